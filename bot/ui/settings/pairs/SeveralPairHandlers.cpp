// The option handlers of TFormSeveralPair: switches that enable the controls they govern, the "Авто" boxes, the
// deposit edits, the short page, the two boxes stored at once, and the active-short buttons.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <vector>

#include "database/accessors/TradingCyclePairs.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/log/LogViews.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "settings/pairs/SeveralPairState.h"
#include "settings/pairs/SeveralPairTexts.h"
#include "trading/booking/RealisedDepo.h"
#include "ui/orders/FormManualDisableActiveShort.h"
#include "ui/settings/Controls.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/PairControls.h"
#include "ui/settings/pairs/SeveralPairWindows.h"

namespace {

using namespace conf;

using settingskit::connectSwitch;
using settingskit::enable;

// A text the key filters let through but that holds no number (a lone separator): the change handlers leave it be.
bool noNumber(const QString& text)
{
    // Empty text is let through as valid, because the handlers must react when an edit is emptied:
    // "" gives false, a lone "," gives true.
    return !text.isEmpty() && !numbers::tryParse(text);
}

} // namespace

// Wires the form's controls: first the boxes that switch others on and off, then clicks, text
// changes, presses and hover styles. It has to run before ViewDepoValPair and
// btnAddDepoShortClick, which both dereference the m_addDepoShort created here.
void TFormSeveralPair::connectOptionHandlers()
{
    m_addDepoShort = std::make_unique<AddDepoShortView>();
    const auto edits = [](std::initializer_list<QLineEdit*> list) { return std::vector<QLineEdit*>(list); };

    connectSwitch(this, {.box = chkboxProcentBuy, .whenUnticked = {lblProcentBuy, edtProcentBuy}});
    connectSwitch(
        this, {.box = chkboxRaznicaCeni, .whenUnticked = {lblRaznicaCeni, edtRaznicaCeni}, .then = [this](bool ticked) {
                   // A ticked box counts as 0 whatever text is left in the edit; unticked, the
                   // edit's text is used.
                   TrailingStopMinProfitInfo(ticked ? QStringLiteral("0") : edtRaznicaCeni->text(), 1);
               }});
    connectSwitch(this, {.box = chkboxStategyAgressiveStakan,
                         .whenUnticked = {lblStrategyAgressive, SPPriceValueStrategyAgressive}});
    // The first of two nested switches. This box governs chkboxNotHoldOrderBuyMinProcent, which in
    // turn governs edtNotHoldOrderBuyProcent through the next switch.
    connectSwitch(this, {.box = chkboxNotHoldOrderBuy,
                         .whenTicked = {chkboxNotHoldOrderBuyMinProcent},
                         .whenUnticked = {lblHoldOrder, SpinHold},
                         .emptiedWhenUnticked = edits({edtNotHoldOrderBuyProcent}),
                         .untickedWhenUnticked = {chkboxNotHoldOrderBuyMinProcent},
                         .then = [this](bool ticked) {
                             // Unticking the outer box shuts both inner levels. The percent edit
                             // is not in whenTicked, because ticking the outer box alone must not
                             // open it.
                             if (!ticked) {
                                 chkboxNotHoldOrderBuyMinProcent->setEnabled(false);
                                 edtNotHoldOrderBuyProcent->setEnabled(false);
                             }
                         }});
    connectSwitch(this, {.box = chkboxNotHoldOrderBuyMinProcent,
                         .whenTicked = {edtNotHoldOrderBuyProcent},
                         .emptiedWhenUnticked = edits({edtNotHoldOrderBuyProcent})});
    connectSwitch(this, {.box = chkboxNotHoldOrderSell, .whenUnticked = {lblHoldSell, SpinHoldSell}});
    connectSwitch(
        this,
        {.box = chkboxPriceBuyHigh, .whenTicked = {edtPriceBuyHigh}, .emptiedWhenUnticked = edits({edtPriceBuyHigh})});
    // SPAutoBuyFreezPeriodTime is missing from whenTicked on purpose of the nesting:
    // chkboxAutoBuyFreezTime opens it through its own switch below.
    connectSwitch(this, {.box = chkboxAutoBuyFreez,
                         .whenTicked = {lblAutoBuyFreezProcentDown, edtAutoBuyFreezProcentDown,
                                        lblAutoBuyFreezPeriodDown, SPAutoBuyFreezPeriodDown, lblAutoBuyFreezDisable,
                                        lblAutoBuyFreezProcentUp, edtAutoBuyFreezProcentUp, lblAutoBuyFreezPeriodUp,
                                        SPAutoBuyFreezPeriodUp, chkboxAutoBuyFreezTime},
                         .emptiedWhenUnticked = edits({edtAutoBuyFreezProcentDown, edtAutoBuyFreezProcentUp}),
                         .untickedWhenUnticked = {chkboxAutoBuyFreezTime},
                         .then = [this](bool ticked) {
                             if (!ticked) {
                                 // The period goes back to 5 and is closed together with the box
                                 // that governs it, so no earlier value stays behind.
                                 SPAutoBuyFreezPeriodTime->setValue(5);
                                 SPAutoBuyFreezPeriodTime->setEnabled(false);
                             }
                         }});
    connectSwitch(this, {.box = chkboxAutoBuyFreezTime, .whenTicked = {SPAutoBuyFreezPeriodTime}});
    // Unticking the stop loss also unticks the trailing stop and chkboxFreezOFF, which depend on
    // it, and empties both the percent and the fixed amount.
    connectSwitch(this, {.box = chkboxStopLoss,
                         .whenTicked = {lblProcentStopLoss, edtProcentStopLoss, lblILIStop, lblFiksStopLoss,
                                        edtFiksStopLoss, chkboxTrailingStop, chkboxFreezOFF},
                         .emptiedWhenUnticked = edits({edtProcentStopLoss, edtFiksStopLoss}),
                         .untickedWhenUnticked = {chkboxTrailingStop, chkboxFreezOFF}});
    connectSwitch(this, {.box = chkboxFreezOFF,
                         .whenTicked = {lblFreezOFFProcent, edtFreezOFFProcent, lblFreezOFFTime, SPFreezOFFTime}});
    // Both boxes govern the same price edit: ticking either one empties and disables it.
    for (QCheckBox* box : {chekboxFirstSellRinok, CheckBox1})
        connectSwitch(this, {.box = box,
                             .whenUnticked = {edtFirstSellPrice, lblFirstSellPrice},
                             .emptiedWhenTicked = edits({edtFirstSellPrice})});
    connectSwitch(this,
                  {.box = chkboxZashitaCeni,
                   .whenTicked = {lblZashitaCeni, edtZashitaCeni, lblEditCountZashitaCeni, SPEditCountZashitaCeni},
                   .emptiedWhenUnticked = edits({edtZashitaCeni})});
    // Each array holds the master box at index 0 and its eight dependants at 1 to 8; master + 9 is
    // the end of the range and is not read. An array with fewer than nine entries would be read
    // past its end.
    for (QCheckBox* const* master : {vk, telegram}) {
        connectSwitch(this, {.box = master[0],
                             .whenTicked = std::vector<QWidget*>(master + 1, master + 9),
                             .untickedWhenUnticked = std::vector<QAbstractButton*>(master + 1, master + 9)});
    }
    // Two levels again: the enable box opens the whole group, and procentAuto within it closes
    // just the percent controls.
    for (const SmsControls& c : sms) {
        connectSwitch(this, {.box = c.enable,
                             .whenTicked = {c.lblProcent, c.procent, c.stProcent, c.procentAuto, c.lblTime, c.time,
                                            c.stTime, c.lblMonitoring, c.monitoringBuy, c.monitoringSell}});
        connectSwitch(this, {.box = c.procentAuto, .whenUnticked = {c.lblProcent, c.procent, c.stProcent}});
    }
    connectSwitch(this, {.box = chkboxShortProfitAuto, .whenUnticked = {lblShortProfit, edtShortProfit}});
    // The label depends on this box as well as on the percent edit and the order count, so all
    // three call shortProcentDownKursAllLabel.
    connectSwitch(this, {.box = chkboxShortProcentDownKursAuto,
                         .whenUnticked = {lblShortProcentDownKurs, edtShortProcentDownKurs},
                         .then = [this](bool) { shortProcentDownKursAllLabel(); }});

    settingskit::onClick(chkboxTrailingStop, this, [this] { chkboxTrailingStopClick(); });
    settingskit::onClick(chkboxFirstSell, this, [this] { chkboxFirstSellClick(); });
    settingskit::onClick(chkboxShortEnable, this, [this] { chkboxShortEnableClick(); });
    settingskit::onClick(chkboxShortKoefficientAuto, this, [this] { chkboxShortKoefficientAutoClick(); });
    settingskit::onClick(chkboxNotBuyAfterSell, this, [this] { chkboxNotBuyAfterSellClick(); });
    settingskit::onClick(chkboxTradingCycleValutnayaPara, this, [this] { chkboxTradingCycleValutnayaParaClick(); });

    connect(edtShortProcentDownKurs, &QLineEdit::textChanged, this, [this] { shortProcentDownKursAllLabel(); });
    connect(SPShortOrdersCount, &QSpinBox::valueChanged, this, [this] { shortProcentDownKursAllLabel(); });
    connect(edtDepo, &QLineEdit::textChanged, this, [this] { edtDepoChange(); });
    connect(edtDepoProcent, &QLineEdit::textChanged, this, [this] { edtDepoProcentChange(); });
    // Hands over the text as typed; the matching box above substitutes 0 when it is ticked.
    connect(edtRaznicaCeni, &QLineEdit::textChanged, this,
            [this](const QString& text) { TrailingStopMinProfitInfo(text, 1); });
    connect(edtProcentBuy, &QLineEdit::textChanged, this, [this] { selectedPairStep(); });
    connect(btnAddDepoShort, &QPushButton::clicked, this, [this] { btnAddDepoShortClick(); });
    connect(btnShortDisable, &QPushButton::clicked, this, [this] { btnShortDisableClick(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(btnDelPumpSettings, &QPushButton::clicked, this, [this] { btnDelPumpSettingsClick(); });

    // A deposit is given either as an amount or as a percentage. Pressing into one edit clears the
    // other, so the two are not filled side by side by hand.
    settingskit::onPress(edtDepo, this, [this] { edtDepoClick(); });
    settingskit::onPress(edtDepoProcent, this, [this] { edtDepoProcentClick(); });
    // The percent and the fixed stop loss exclude each other in the same way.
    settingskit::onPress(edtProcentStopLoss, this, [this] { edtFiksStopLoss->clear(); });
    settingskit::onPress(edtFiksStopLoss, this, [this] { edtProcentStopLoss->clear(); });
    // Pressing into the price edit fetches fresh price hints, since those from the moment the box
    // was ticked may be out of date.
    settingskit::onPress(edtFirstSellPrice, this, [this] {
        CurrentBuySellValPairLabel();
        FormSeveralPairRefreshGrid();
    });
    // Makes the label act as part of its box.
    settingskit::onPress(lblNotBuy, this, [this] { chkboxNotBuy->toggle(); });
    // The order must match lblEdtDepoManualProcent: index 1 is the 25% label. The percentage is
    // captured by value because the array and the counter are gone when the press arrives.
    const int percents[5] = {10, 25, 50, 75, 100};
    for (int i = 0; i < 5; ++i)
        settingskit::onPress(lblEdtDepoManualProcent[i], this,
                             [this, p = percents[i]] { lblEdtDepoManualProcentClick(p); });

    // Link-like labels.
    for (QLabel* l : lblEdtDepoManualProcent)
        settingskit::installHoverStyle(l, QStringLiteral("font-weight: bold;"), QStringLiteral("font-weight: normal;"));
    for (QLabel* l :
         {lblInfoStrategyAggresive, lblInfoStrategyUmerennaya, lblInfoStrategyMaxProfit, lblInfoStrategyPump})
        settingskit::installHoverStyle(l, QStringLiteral("font-style: italic; text-decoration: underline;"),
                                       QStringLiteral("font-style: italic;"));
    settingskit::installHoverStyle(lblAllCountValPair, QStringLiteral("font-weight: bold; text-decoration: underline;"),
                                   QStringLiteral("font-weight: bold;"));
}

// ------------------------------------------------------------------ trailing stop, first sell

void TFormSeveralPair::chkboxTrailingStopClick()
{
    // The rules are in settingskit; this method just tells it which of the form's controls play
    // which part.
    settingskit::trailingStopClick({.box = chkboxTrailingStop,
                                    .porog = edtPorogTrailingStop,
                                    .lblPorog = lblPorogTrailingStop,
                                    .lblFirst = lblProcentFirstTrailingStop,
                                    .first = edtProcentFirstTrailingStop,
                                    .stFirst = stProcentFirstTrailingStop,
                                    .info = lblProcentFirstTrailingStopInfo,
                                    .shortToLong = chkboxEnableTralingActivShort,
                                    .emulation = btnEmulationTrailingAndStopLoss});
}

// Opens or closes the first-sell controls. Price and quantity are emptied in both directions, so
// values from an earlier use are not carried into the next one.
void TFormSeveralPair::chkboxFirstSellClick()
{
    const bool ticked = chkboxFirstSell->isChecked();
    // The sell-at-once box first: unticking it enables the price edit again.
    if (!ticked) {
        chekboxFirstSellRinok->setEnabled(false);
        chekboxFirstSellRinok->setChecked(false);
    }
    enable({lblFirstSellPrice, edtFirstSellPrice, lblFirstSellQuantity, edtFirstSellQuantity}, ticked);
    edtFirstSellPrice->clear();
    edtFirstSellQuantity->clear();
    // Hints and the state of the sell-at-once box matter only while the first sell is on.
    if (ticked) {
        CurrentBuySellValPairLabel();
        const QString exchange = ActiveBirzaName.get();
        // On this exchange the box stays closed and its caption says why. The other branch must
        // restore the caption as well as the state, since the exchange may have changed since the
        // last click.
        if (exchange == u"YOBIT") {
            chekboxFirstSellRinok->setEnabled(false);
            chekboxFirstSellRinok->setText(QStringLiteral("Продовать сразу (биржа ") + exchange +
                                           QStringLiteral(" не поддерживается)"));
        } else {
            chekboxFirstSellRinok->setText(QStringLiteral("Продовать сразу"));
            chekboxFirstSellRinok->setEnabled(true);
        }
    }
    FormSeveralPairRefreshGrid();
}

// Puts the current price and quantity hints on the first-sell edits, and does nothing while the
// first sell is off.
void TFormSeveralPair::CurrentBuySellValPairLabel()
{
    if (!chkboxFirstSell->isChecked())
        return;
    // The namespace is needed: without it the name would resolve to this method.
    const severalpair::FirstSellHints hints =
        severalpair::CurrentBuySellValPairLabel(comboxValPara->currentText(), ActiveBirzaName.get());
    // A hint that is not to be shown is replaced by an empty one, which removes the tooltip of the
    // pair chosen before.
    edtFirstSellPrice->setToolTip(hints.priceShown ? hints.priceHint : QString());
    edtFirstSellQuantity->setToolTip(hints.quantityShown ? hints.quantityHint : QString());
}

// ------------------------------------------------------------------ short page

void TFormSeveralPair::chkboxShortEnableClick()
{
    const bool ticked = chkboxShortEnable->isChecked();
    // The short settings belong to a pair, so without one the box is unticked again and the
    // controls are left as they were.
    if (ticked && comboxValPara->currentText().isEmpty()) {
        uiBridge().messageBox(QStringLiteral("Отсутствует выбранная валютная пара\r\nВыберите валютную пару"),
                              settingskit::CaptionError.toString(), UiBridge::Icon::Error);
        chkboxShortEnable->setChecked(false);
        return;
    }
    enable({GBShortDepo, lblShortFAQ, edtShortDepo, lblShortKoefficient, edtShortKoefficient,
            chkboxShortKoefficientAuto, lblShortProcentDownKurs, edtShortProcentDownKurs,
            chkboxShortProcentDownKursAuto, lblShortProfit, edtShortProfit, chkboxShortProfitAuto, lblShortOrdersCount,
            SPShortOrdersCount, chkboxShortOrdersSetkaEnable, chkboxEnableTralingActivShort, btnShortOrdersReport,
            btnAddDepoShort, lblEnableProcentAllDownShort},
           ticked);
    // Otherwise the box would stay ticked while disabled, and the user could not untick it.
    if (!ticked)
        chkboxEnableTralingActivShort->setChecked(false);
}

// Switches between a coefficient typed by hand and one picked from three scenarios. Unticking
// opens the edit and empties it; ticking closes it and, for a pair that is not loaded, asks for
// the scenario.
void TFormSeveralPair::chkboxShortKoefficientAutoClick()
{
    if (!chkboxShortKoefficientAuto->isChecked()) {
        enable({lblShortKoefficient, edtShortKoefficient}, true);
        edtShortKoefficient->clear();
        return;
    }
    enable({lblShortKoefficient, edtShortKoefficient}, false);
    // A loaded pair keeps the coefficient already in the edit, and filling the form raises no
    // question.
    if (PairLoaded.load())
        return;
    // A new pair: the user picks how the ladder's amounts grow.
    const UiBridge::Answer answer = uiBridge().buttonBox(
        QStringLiteral("Выберите по какому сценарию будет проходить докупка:\r\r1: равными частями\r2: с уменьшением "
                       "объема\r3: с увеличением объема"),
        QStringLiteral("Выбор сценария докупки"), UiBridge::Icon::Question, UiBridge::Buttons::YesNoAbort,
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // Yes, No and Abort stand for the buttons captioned 1, 2 and 3: equal parts give 1, shrinking
    // amounts 0.9 and growing amounts 1.1. Another answer leaves the edit's text as it was.
    switch (answer) {
    case UiBridge::Answer::Yes:
        edtShortKoefficient->setText(QStringLiteral("1"));
        break;
    case UiBridge::Answer::No:
        edtShortKoefficient->setText(QStringLiteral("0.9"));
        break;
    case UiBridge::Answer::Abort:
        edtShortKoefficient->setText(QStringLiteral("1.1"));
        break;
    default:
        break;
    }
}

// Rebuilds the label from the percentage per order and the number of orders. The automatic setting
// counts as 2, so with the box ticked and 5 orders the text is made from "2" and 5, whatever the
// edit holds.
void TFormSeveralPair::shortProcentDownKursAllLabel()
{
    const QString percent =
        chkboxShortProcentDownKursAuto->isChecked() ? QStringLiteral("2") : edtShortProcentDownKurs->text();
    lblEnableProcentAllDownShort->setText(
        severalpair::ShortProcentDownKursAllLabel(percent, SPShortOrdersCount->value()));
}

void TFormSeveralPair::ShortMinProcentDownKursHint(const QString& minimum)
{
    edtShortProcentDownKurs->setToolTip(severalpair::ShortMinProcentDownKursHintText(minimum));
}

// Opens the window through a hook, so this form does not depend on the window's class. With no
// hook set, the user is told and the log gets a line.
void TFormSeveralPair::btnAddDepoShortClick()
{
    const auto& show = severalPairWindowHooks().showAddDepoShort;
    if (!show) {
        AddLog(QStringLiteral("Окно %1 не подключено"), {QStringLiteral("TFormAddDepoShort")});
        uiBridge().messageBox(QStringLiteral("Окно добавления депо в short недоступно"),
                              settingskit::CaptionError.toString(), UiBridge::Icon::Error);
        return;
    }
    // The window works on the values that ViewDepoValPair stored last. It opens relative to the
    // form and the mouse: with the form at x 200 and the cursor at y 700, the point is (290, 440).
    show(*m_addDepoShort, QPoint(x() + 90, QCursor::pos().y() - 260));
}

// Opens the dialog that cancels an active short, but not while the bot is running or still
// stopping. The checks go from the plain flag to the log, and the first that fails ends the
// method.
void TFormSeveralPair::btnShortDisableClick()
{
    if (BotRunning.load()) {
        uiBridge().messageBox(settingskit::StopTheBot.toString(), settingskit::CaptionError.toString(),
                              UiBridge::Icon::Error);
        return;
    }
    bool stopping = false;
    // BotRunning may already be false while the bot is still finishing, so the log decides whether
    // it has stopped. Without a value in LogViewLines the log is not consulted and the bot counts
    // as stopped.
    if (LogViewLines.get().has_value()) {
        try {
            stopping = !BotStoppedByLog();
        } catch (const LogReadError& error) {
            // A log that cannot be read cannot show the stop either: treated as still stopping.
            AddLog(QStringLiteral("ОШИБКА! Не удается прочитать лог бота. %1"), {QString::fromUtf8(error.what())});
            stopping = true;
        }
    }
    if (stopping) {
        uiBridge().messageBox(QStringLiteral("Бот останавливается, подождите..."),
                              settingskit::CaptionInformation.toString(), UiBridge::Icon::Information);
        return;
    }
    // The dialog may be absent; that is logged and nothing opens.
    TFormManualDisableActiveShort* dialog = m_manualDisableActiveShort;
    if (!dialog) {
        AddLog(QStringLiteral("Окно %1 не подключено"), {QStringLiteral("TFormManualDisableActiveShort")});
        return;
    }
    const QString pair = comboxValPara->currentText();
    dialog->move(x() + 30, QCursor::pos().y() - 300);
    dialog->setWindowTitle(QStringLiteral("Отмена активного short валютной пары ") + pair);
    // The dialog's pair and profit are set before it is shown, so it does not open with those of
    // the previous pair.
    dialog->CurrentValPair = pair;
    // Automatic short profit counts as 0.8 here; otherwise the edit's text is passed as typed.
    dialog->ProfitShortCurrentValPair =
        chkboxShortProfitAuto->isChecked() ? QStringLiteral("0.8") : edtShortProfit->text();
    // For a loaded pair the dialog is modal and this call returns after it closes. Otherwise it
    // opens beside the form and the call returns at once.
    if (PairLoaded.load()) {
        dialog->exec();
    } else {
        dialog->show();
        dialog->raise();
    }
}

// ------------------------------------------------------------------ boxes stored at once

void TFormSeveralPair::chkboxNotBuyAfterSellClick()
{
    const QString pair = comboxValPara->currentText();
    if (pair.isEmpty())
        return;
    const QString exchange = ActiveBirzaName.get();
    const bool ticked = chkboxNotBuyAfterSell->isChecked();
    // While this flag is set, a tick that clashes with automatic unfreezing needs the user's
    // consent. Unticking stores the value and leaves the flag set, so a later tick still asks.
    if (FormSeveralPair().get().NotBuyAfterSellFirstClick) {
        if (!ticked) {
            severalpair::NotBuyAfterSell(pair, exchange, false);
            return;
        }
        if ((chkboxAutoBuyFreez->isChecked() || chkboxFreezOFF->isChecked()) &&
            !uiBridge().askYesNo(
                QStringLiteral("При активном параметре \"Заморозка валютной пары после продажи\" - авторазморозка не "
                               "работает\r\rАвторазморозка будет отключена. Продолжить?"),
                settingskit::CaptionQuestion.toString(), UiBridge::Icon::Question))
            return;
    }
    severalpair::NotBuyAfterSell(pair, exchange, ticked);
    // Cleared once a tick has been stored; from then on clicks are stored without the question
    // until the flag is set again.
    FormSeveralPair().with([](SeveralPairState& s) { s.NotBuyAfterSellFirstClick = false; });
}

// Stores the pair for the trading cycle as soon as the box is ticked. Unticking does nothing here,
// so the setChecked(false) below cannot start a second round.
void TFormSeveralPair::chkboxTradingCycleValutnayaParaClick()
{
    if (!chkboxTradingCycleValutnayaPara->isChecked())
        return;
    const QString pair = comboxValPara->currentText();
    if (!pair.isEmpty()) {
        UpdateValutnayaParaTradeCycle(pair, ActiveBirzaName.get());
        return;
    }
    chkboxTradingCycleValutnayaPara->setChecked(false);
    // The message is held back while the form is hidden, so a change made by code does not bring
    // up an error box.
    if (isVisible())
        uiBridge().messageBox(QStringLiteral("Не выбрана валютная пара"), settingskit::CaptionAddError.toString(),
                              UiBridge::Icon::Error);
}

// ------------------------------------------------------------------ deposits

void TFormSeveralPair::ViewDepoValPair(const QString& pair, const QString& exchange, int mode)
{
    // The other modes belong to the windows that show them.
    if (mode != 0)
        return;
    // Read once, so the labels, the hints and the data for the add-deposit window come from the
    // same view.
    const severalpair::DepoView view = severalpair::ViewDepoValPair(pair, exchange);
    // Must come before longProcentValue below, which takes the currency back from STVal.
    for (QLabel* l : {STVal, STVal2StopLoss, STValShort, STFirstSellValPair2})
        l->setText(view.quote);
    STFirstSellValPair1->setText(view.base);
    lblBuyFAQ->setText(view.buyFaq(false));
    lblShortFAQ->setText(view.buyFaq(true));
    // Showing the balance also empties the fixed deposit edit, so in that case the amount further
    // down can come only from the percentage.
    const bool showBalance = GetConfValue(section::core, key::ViewBalanceInSeveralPair, u"true") == u"true";
    GBDepoView->setTitle(view.depoGroupCaption(showBalance));
    if (showBalance)
        edtDepo->clear();
    *m_addDepoShort = {.lblOstatokDepo = view.freeDepoText(),
                       .STVal2 = view.quote,
                       .STValPairOneLevel = view.quote,
                       .edtOneLevelPriceHint = view.currentBuyHint(),
                       .ExistDepo = view.free,
                       .CurrentValutnayaPara = pair};
    // The percentage is worked out first and a fixed amount, if there is one, replaces it. With
    // both edits empty the amount stays empty.
    QString amount;
    if (!edtDepoProcent->text().isEmpty())
        amount = GetDepoProcentSumma(edtDepoProcent->text(), pair);
    if (!edtDepo->text().isEmpty())
        amount = edtDepo->text();
    lblLongProcentValue->setText(severalpair::longProcentValue(amount, STVal->text()));
    edtPriceBuyHigh->setToolTip(view.currentBuyHint());
}

// Prepares the form for a fixed amount. The percentage is cleared first because that fires its
// change handler; resetting the label afterwards makes sure it ends up with the bare prefix.
void TFormSeveralPair::edtDepoClick()
{
    edtDepoProcent->clear();
    lblLongProcentValue->setText(severalpair::LongProcentPrefix.toString());
}

// Prepares the form for a percentage. The short page is not offered with this kind of deposit, so
// its panel is hidden, its box unticked and lblShortError shown instead.
void TFormSeveralPair::edtDepoProcentClick()
{
    edtDepo->clear();
    PanelShort->hide();
    chkboxShortEnable->setChecked(false);
    lblShortError->show();
    lblLongProcentValue->setText(severalpair::LongProcentPrefix.toString());
}

// Follows the fixed deposit as it is typed. A lone separator leaves the label and the short page
// as they are; an empty edit resets the label.
void TFormSeveralPair::edtDepoChange()
{
    const QString text = edtDepo->text();
    if (noNumber(text))
        return;
    // While a percentage is entered, the label shows the amount worked out from it, so the fixed
    // edit must not overwrite it. A comma is shown as a point: "0,5" becomes "0.5".
    if (edtDepoProcent->text().isEmpty()) {
        lblLongProcentValue->setText(
            text.isEmpty() ? severalpair::LongProcentPrefix.toString()
                           : severalpair::longProcentValue(QString(text).replace(u',', u'.'), STVal->text()));
    }
    CheckShortAvailableSeveralPair();
}

// Checks the percentage on each change and shows the amount it comes to. Its own setText and clear
// calls fire textChanged and re-enter this method before they return.
void TFormSeveralPair::edtDepoProcentChange()
{
    const QString text = edtDepoProcent->text();
    switch (severalpair::checkDepoPercent(text)) {
    case severalpair::DepoPercent::Nothing:
        return;
    case severalpair::DepoPercent::Above100:
        uiBridge().messageBox(QStringLiteral("\"% от депо\" больше чем 100% не может быть"),
                              settingskit::CaptionAddError.toString(), UiBridge::Icon::Error);
        // For an entry of 150, the edit becomes 99 and the nested call handles that value, so the
        // outer call must return without working out an amount from the old text.
        edtDepoProcent->setText(QStringLiteral("99"));
        CheckShortAvailableSeveralPair();
        return;
    case severalpair::DepoPercent::Exactly100:
        // Exactly 100 is allowed if the user insists. Otherwise 99 is set and the nested call does
        // the rest, including the check of the short page.
        if (!uiBridge().askYesNo(QStringLiteral("Не рекомендуется выставлять 100% от депо из за алгоритма "
                                                "округления\rОставить 100% от депо?"),
                                 settingskit::CaptionQuestion.toString(), UiBridge::Icon::Question)) {
            edtDepoProcent->setText(QStringLiteral("99"));
            return;
        }
        break;
    case severalpair::DepoPercent::Usable:
        break;
    }
    const QString pair = comboxValPara->currentText();
    // The amount depends on the pair's deposit, so without a pair the percentage is thrown away
    // rather than kept with no amount beside it.
    if (pair.isEmpty()) {
        uiBridge().messageBox(QStringLiteral("Не выбрана валютная пара"), QStringLiteral("Ошибка расчета"),
                              UiBridge::Icon::Error);
        edtDepoProcent->clear();
    } else {
        lblLongProcentValue->setText(severalpair::longProcentValue(GetDepoProcentSumma(text, pair), STVal->text()));
    }
    CheckShortAvailableSeveralPair();
}

// Turns a press on one of the percent labels into a fixed amount: pressing 25 asks for 25% for the
// current pair and puts the result in edtDepo, not in the percent edit.
void TFormSeveralPair::lblEdtDepoManualProcentClick(int percent)
{
    const QString amount = severalpair::DepoManualProcentCalc(comboxValPara->currentText(), percent);
    // Must be cleared before edtDepo is set, because edtDepoChange updates the label only while
    // the percent edit is empty.
    edtDepoProcent->clear();
    // A result of "0" leaves the amount already in the edit untouched.
    if (amount != u"0")
        edtDepo->setText(amount);
}

// Publishes the chosen pair and hides the buy price label when there is nothing to base it on. It
// does not show the label again.
void TFormSeveralPair::selectedPairStep()
{
    const QString pair = comboxValPara->currentText();
    SelectedValPair.set(pair);
    // The automatic setting counts as 0.35, so with the box ticked an empty edit does not hide the
    // label; a missing pair still does.
    const QString buyPercent = chkboxProcentBuy->isChecked() ? QStringLiteral("0.35") : edtProcentBuy->text();
    if (pair.isEmpty() || buyPercent.isEmpty())
        lblPriceBuy->hide();
}
