// The checks of TFormSeveralPair's strategy in front of its save: the active short, a pair configured already, the
// balance refresh (off the window's thread), then the engine's checks with the window's boxes.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "positions/PairValidation.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "settings/pairs/SeveralPairState.h"
#include "ui/OffGuiWork.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/PairCheckDialogs.h"
#include "ui/settings/pairs/PairWaitWindow.h"

namespace {

using Icon = UiBridge::Icon;

} // namespace

bool TFormSeveralPair::validateBeforeSave(pairrecord::ControlsSnapshot& snapshot,
                                          settingskit::HourglassCursor& hourglass)
{
    UiBridge& ui = uiBridge();
    const auto stop = [&] {
        hourglass.restore();
        FormSeveralPairRefreshGrid();
        return false;
    };
    const QString exchange = ActiveBirzaName.get();
    const QString pair = comboxValPara->currentText();

    // An active short must be disabled before its pair is edited.
    if (PairLoaded.load() && GetExistOrderShort(pair, exchange, false)) {
        hourglass.restore();
        if (BotRunning.load()) {
            stop();
            ui.messageBox(QStringLiteral("Перед редактированием валютной пары с активированным short остановите бот"),
                          settingskit::CaptionError.toString(), Icon::Error);
            return false;
        }
        if (!ui.askYesNo(QStringLiteral("На валютной паре ") + pair + QStringLiteral(" активен short") + u'\r' +
                             QStringLiteral("Перед редактирование его необходимо отключить (откроется окно выбора)") +
                             QStringLiteral("\r\rПродолжить?"),
                         settingskit::CaptionQuestion.toString(), Icon::Question))
            return stop();
        ShortDisableCancelled.store(false);
        btnShortDisable->click();
        if (ShortDisableCancelled.load())
            return stop();
    }

    // A pair already configured is refused before the exchange is asked anything.
    {
        pairrecord::ControlsSnapshot chosen;
        chosen.pair = pair;
        if (const pairvalidation::Check refusal =
                pairvalidation::checkNotConfigured(chosen, PairLoaded.load(), FormSeveralPair().get().ValPairListBD)) {
            stop();
            ui.messageBox(*refusal, settingskit::CaptionAddError.toString(), Icon::Error);
            return false;
        }
    }

    hourglass.set();
    // The balances come off the window's thread; the grid and the question are the window's own.
    bool refreshed = false;
    {
        const uiwork::Busy busy(this);
        // The window says at once what the save waits for.
        const PairWaitWindow wait(QStringLiteral("Обновление баланса"));
        refreshed = uiwork::awaitOffGui([&] {
            return pairvalidation::refreshBalancesAsking(
                exchange, [this] { uiwork::onGuiThread([this] { FormSeveralPairRefreshGrid(); }); },
                [&](const QString& errorText) {
                    return uiwork::onGuiThread([&] {
                        hourglass.restore();
                        const bool again = ui.askYesNo(
                            QStringLiteral("ОШИБКА API! Выполнить повторный запрос?\rОтвет сервера: ") + errorText,
                            settingskit::CaptionDataError.toString(), Icon::Error);
                        if (again)
                            hourglass.set();
                        return again;
                    });
                });
        });
    }
    if (!refreshed)
        return stop();

    SelectedValPair.set(pair);
    snapshot = controlsSnapshot();
    pairvalidation::WindowState window;
    window.pairLoaded = PairLoaded.load();
    window.configured = FormSeveralPair().get().ValPairListBD;
    window.quoteCaption = STVal->text();
    window.shortQuoteCaption = STValShort->text();
    window.longDepoLabel = lblLongProcentValue->text();
    window.exchangeNoticeHidden = STPodderzkaBirzi->isHidden();
    // The window keeps the minimum trailing threshold the check holds the edit to.
    if (snapshot.trailingStop)
        ::TrailingStopMinProfitInfo(QString(), 2);
    settingskit::PairCheckDialogs dialogs(hourglass);
    const pairvalidation::Outcome outcome = pairvalidation::validatePairSettings(snapshot, window, dialogs);
    if (!snapshot.freezOff)
        chkboxFreezOFF->setChecked(false);
    if (outcome.passed())
        return true;
    stop();
    if (outcome.refusal)
        ui.messageBox(*outcome.refusal, settingskit::CaptionAddError.toString(), Icon::Error);
    return false;
}
