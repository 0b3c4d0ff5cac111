// TFormEditValPairFly's save: the controls read as the pair save reads them, the editor's checks, the update of the
// pair's row while the bot trades, and the pair's name colour on the current-price board.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include "positions/PairValidation.h"
#include "services/Globals.h"
#include "services/views/PriceBoard.h"
#include "settings/pairs/PairRecordForm.h"
#include "trading/booking/FreezePair.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/FormEditValPairFly.h"
#include "ui/settings/pairs/PairCheckDialogs.h"
#include "ui/settings/pairs/PairControls.h"

pairrecord::ControlsSnapshot TFormEditValPairFly::controlsSnapshot() const
{
    pairrecord::ControlsSnapshot c;
    c.pair = CurrentValPair;
    c.exchange = ActiveBirzaName.get();
    const int tab = PageControlStrategy->currentIndex();
    if (tab >= 0 && PageControlStrategy->isTabVisible(tab))
        c.kind = strategyKindOfCaption(PageControlStrategy->tabText(tab));
    settingskit::readSharedControls(*this, c);
    return c;
}

void TFormEditValPairFly::btnEditClick()
{
    settingskit::HourglassCursor hourglass;
    UiBridge& ui = uiBridge();
    pairrecord::ControlsSnapshot snapshot = controlsSnapshot();
    settingskit::PairCheckDialogs dialogs(hourglass);
    const pairvalidation::Outcome outcome =
        pairvalidation::validateRunningPairEdit(snapshot, STVal->text(), dialogs, MinimalTrailingStopPorogValue);
    if (!outcome.passed()) {
        hourglass.restore();
        if (outcome.refusal)
            ui.messageBox(*outcome.refusal, outcome.caption, UiBridge::Icon::Error);
        return;
    }
    const pairrecord::Formed formed = pairrecord::runningPairRecord(snapshot);
    if (!formed.record) {
        hourglass.restore();
        ui.messageBox(formed.refusal, settingskit::CaptionError.toString(), UiBridge::Icon::Error);
        return;
    }
    // The trading thread reads the row at its next pass; the freeze thread may write it too, the last writer wins.
    if (!pairrecord::updateRunningPair(*formed.record)) {
        // Nothing was stored: the name keeps its colour and the window keeps what was typed.
        hourglass.restore();
        ui.messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                      settingskit::CaptionDataError.toString(), UiBridge::Icon::Error);
        return;
    }
    hourglass.restore();
    priceBoard().setColour(PriceBoard::rowName(CurrentValPair),
                           chkboxNotBuy->isChecked() ? pairfreeze::freezColour() : 0);
    accept();
}
