// The checks of TFormSeveralPair's strategy in front of its save: the active short, the balance refresh, then the
// engine's checks with the window's boxes.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "positions/PairValidation.h"
#include "positions/ShortRecords.h"
#include "services/Globals.h"
#include "settings/SeveralPairHooks.h"
#include "settings/SeveralPairState.h"
#include "ui/settings/FormSeveralPair.h"
#include "ui/settings/SettingsKit.h"

namespace {

using Icon = UiBridge::Icon;

// Boxes of the checks: the normal cursor while a box shows, the hourglass again once the save goes on.
class WindowDialogs final : public pairvalidation::Dialogs
{
public:
    explicit WindowDialogs(settingskit::HourglassCursor& hourglass) : m_hourglass(hourglass) {}

    bool ask(const pairvalidation::Question& question) override
    {
        m_hourglass.restore();
        const bool yes = uiBridge().askYesNo(question.text, question.caption, question.icon);
        // After a No the normal cursor stays; the hourglass returns just for the work that follows
        // a Yes.
        if (yes)
            m_hourglass.set();
        return yes;
    }
    UiBridge::CheckedAnswer remembered(const pairvalidation::Remembered& box) override
    {
        m_hourglass.restore();
        // One caption per button: the list must match the Buttons value picked below from the same
        // flag, two captions for yesNo and one otherwise.
        const QStringList captions =
            box.yesNo ? QStringList{settingskit::ButtonYes.toString(), settingskit::ButtonNo.toString()}
                      : QStringList{settingskit::ButtonOk.toString()};
        const UiBridge::CheckedAnswer answer =
            uiBridge().checkBoxButtonBox(box.text, box.caption, box.icon, captions, box.checkCaption,
                                         {.height = box.height,
                                          .checkTop = box.checkTop,
                                          .checked = false,
                                          .buttons = box.yesNo ? UiBridge::Buttons::YesNo : UiBridge::Buttons::Ok});
        // Set again whatever the answer, unlike ask(): the checks go on with it, and if they end
        // without passing, stop() in validateBeforeSave puts the normal cursor back.
        m_hourglass.set();
        return answer;
    }
    void writeCoreSetting(QStringView key, QStringView value) override
    {
        settingskit::writeSetting(conf::section::core, key, value);
    }

private:
    // Borrowed from the caller of validateBeforeSave, so this object must not outlive that call;
    // it is built on its stack.
    settingskit::HourglassCursor& m_hourglass;
};

} // namespace

// False comes back with the normal cursor and a refreshed grid. The snapshot is an output, filled
// after the balance refresh, so a stop before that point leaves the caller's object as it was.
bool TFormSeveralPair::validateBeforeSave(pairrecord::ControlsSnapshot& snapshot,
                                          settingskit::HourglassCursor& hourglass)
{
    UiBridge& ui = uiBridge();
    // Returns false so that a refusal can be written as "return stop()"; where a message has to
    // follow, it is called for its effects and the result is dropped.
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
        // Cleared before the click, because click() runs directly connected handlers before it
        // returns: the flag read afterwards then tells of this choice and not of an earlier
        // cancelled one.
        ShortDisableCancelled.store(false);
        btnShortDisable->click();
        if (ShortDisableCancelled.load())
            return stop();
    }

    // The short branch may have left the normal cursor, so the hourglass is set anew for the
    // balance request.
    hourglass.set();
    const bool refreshed = pairvalidation::refreshBalancesAsking(
        exchange, [this] { FormSeveralPairRefreshGrid(); },
        [&](const QString& errorText) {
            hourglass.restore();
            const bool again =
                ui.askYesNo(QStringLiteral("ОШИБКА API! Выполнить повторный запрос?\rОтвет сервера: ") + errorText,
                            settingskit::CaptionDataError.toString(), Icon::Error);
            if (again)
                hourglass.set();
            return again;
        });
    if (!refreshed)
        return stop();

    SelectedValPair.set(pair);
    // Read after the short was disabled and the balances came in, so the checks see the controls
    // as those steps left them.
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
    WindowDialogs dialogs(hourglass);
    const pairvalidation::Outcome outcome = pairvalidation::validatePairSettings(snapshot, window, dialogs);
    // The checks get the snapshot itself and freezOff is looked at after them, so the box follows
    // what they left there. It works one way: false unticks the box, also when the save is then
    // refused, while true ticks nothing.
    if (!snapshot.freezOff)
        chkboxFreezOFF->setChecked(false);
    if (outcome.passed())
        return true;
    // The grid is refreshed before the refusal shows. An outcome that did not pass may carry no
    // text; the save then ends without a further box here.
    stop();
    if (outcome.refusal)
        ui.messageBox(*outcome.refusal, settingskit::CaptionAddError.toString(), Icon::Error);
    return false;
}
