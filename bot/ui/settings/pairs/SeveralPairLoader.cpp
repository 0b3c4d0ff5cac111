// Loading a configured pair into the controls of TFormSeveralPair, the strategy pages and short availability.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "database/accessors/TradingCyclePairs.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "settings/pairs/SeveralPairRules.h"
#include "settings/pairs/SeveralPairState.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/SeveralPairGridModel.h"

namespace {

using C = PairColumn;
using severalpair::loadValue;

// Copies one stored pair row into the window's controls and keeps the enabled, ticked and visible
// states in line with the chosen strategy page. A grid choice goes through edtValparClick, which
// replaces unreadable spin values, and then loadRow, which fills the controls in a fixed order.
// Page changes go through PageControlStrategyChange, which applies the same option rules to
// whatever the controls hold at that moment. The two paths share PairLoaded, the SeveralPairState
// record and the open tab, so these must be set before the steps that read them.
const QString Yes = QStringLiteral("да");

// A number edit: the text, or empty when it is "0".
void numberOrEmpty(QLineEdit* edit, const QString& value, QStringView empty = u"0")
{
    // The comparison is by text, not by number: "0" gives an empty edit, while "0.0" or "0.00"
    // would be shown as stored.
    edit->setText(value == empty ? QString() : value);
}

void enable(std::initializer_list<QWidget*> widgets, bool on)
{
    for (QWidget* w : widgets)
        w->setEnabled(on);
}

} // namespace

// The kind comes from the caption of the open tab, while showPage uses the numeric value of the
// kind as a tab index. Captions, tab order and the order of StrategyKind therefore have to change
// together. With no tab open the result is nullopt.
std::optional<StrategyKind> TFormSeveralPair::activeStrategy() const
{
    const int index = PageControlStrategy->currentIndex();
    if (index < 0)
        return std::nullopt;
    return strategyKindOfCaption(PageControlStrategy->tabText(index));
}

// Without a kind the page already open stays, so a later activeStrategy() then answers for that
// page and not for the row.
void TFormSeveralPair::showPage(std::optional<StrategyKind> kind)
{
    if (!kind)
        return;
    // Qt emits currentChanged inside setCurrentIndex, so the flag is up while directly connected
    // handlers run. It is set to false afterwards, not put back to its earlier value.
    m_loading = true;
    PageControlStrategy->setCurrentIndex(int(*kind));
    m_loading = false;
}

// A ticked box means its own value is not typed by hand, so the label and edit beside it are
// locked. The ticks are read here and not changed, which is why loadRow sets both boxes before it
// calls this.
void TFormSeveralPair::longOptionsRule()
{
    chkboxProcentBuy->setEnabled(true);
    chkboxRaznicaCeni->setEnabled(true);
    enable({lblProcentBuy, edtProcentBuy}, !chkboxProcentBuy->isChecked());
    enable({lblRaznicaCeni, edtRaznicaCeni}, !chkboxRaznicaCeni->isChecked());
    chkboxAutoBuyFreez->setEnabled(true);
    // An exchange named in neither branch leaves the stop loss box and the notice as they were.
    // The notice is more than decoration: validateBeforeSave passes its hidden state to the
    // checks.
    const QString exchange = ActiveBirzaName.get();
    if (exchange == u"YOBIT") {
        chkboxStopLoss->setEnabled(false);
        STPodderzkaBirzi->setText(QStringLiteral("(биржа ") + exchange + QStringLiteral(" не поддерживается)"));
        STPodderzkaBirzi->show();
    } else if (exchange == u"EXMO" || exchange == u"BINANCE" || exchange == u"HITBTC" || exchange == u"KUNA") {
        chkboxStopLoss->setEnabled(true);
        STPodderzkaBirzi->hide();
    }
}

// Locks the buy and sell percent edits together with their boxes but leaves their text, whereas
// loadRow also empties the two edits for this strategy. The sell percent comes from the state
// loadRow stored, because no row is at hand when the user just changes the page.
void TFormSeveralPair::maxProfitOptions()
{
    enable({lblProcentBuy, edtProcentBuy, chkboxProcentBuy, lblRaznicaCeni, edtRaznicaCeni, chkboxRaznicaCeni}, false);
    chkboxAutoBuyFreez->setChecked(false);
    chkboxAutoBuyFreez->setEnabled(false);
    edtAutoBuyFreezProcentDown->clear();
    edtAutoBuyFreezProcentUp->clear();
    TrailingStopMinProfitInfo(FormSeveralPair().get().LoadedProcentSell, 3);
}

// Short availability depends on the open page, so it is worked out again on each change. An empty
// kind compares unequal to both MaxProfit and Pump: it gets the long options and an enabled save
// button.
void TFormSeveralPair::PageControlStrategyChange()
{
    CheckShortAvailableSeveralPair();
    const std::optional<StrategyKind> kind = activeStrategy();
    if (kind == StrategyKind::MaxProfit)
        maxProfitOptions();
    else
        longOptionsRule();
    btnADD->setEnabled(kind != StrategyKind::Pump);
}

// Reads the open page and both deposit edits, so the caller must have set them first. When the
// short is not available its box is also unticked, because controlsSnapshot reads that box whether
// or not the panel is visible.
void TFormSeveralPair::CheckShortAvailableSeveralPair()
{
    const bool available =
        severalpair::shortAvailable(activeStrategy(), edtDepo->text(), edtDepoProcent->text(),
                                    GetConfValue(conf::section::core, conf::key::ProcentDepoType, u"Fiks"));
    PanelShort->setVisible(available);
    lblShortError->setVisible(!available);
    if (!available)
        chkboxShortEnable->setChecked(false);
}

void TFormSeveralPair::edtValparClick()
{
    const int row = currentRow();
    // The row is checked against the model as well as for a negative value, since it is used as an
    // index into rows() below.
    if (ValPairTradeCount.load() == 0 || row < 0 || row >= model->rowCount()) {
        // Nothing to load: only the last two steps, for an empty pair.
        MassEditValPairPrepare();
        LastPriceOrderBuyFillingForm(QString(), ActiveBirzaName.get(), 0);
        // Only the enabled state is set here; the tick stays as it was, because there is no pair
        // to compare with the stored one.
        chkboxTradingCycleValutnayaPara->setEnabled(
            GetConfValue(conf::section::core, conf::key::ResetTradingCycle, u"true") != u"true");
        return;
    }
    // This is a copy, so the defaults put in below do not change the row held by the grid model.
    // They are in the controls from then on, and a later save takes its values from the controls.
    PairStrategyRecord stored = model->rows()[std::size_t(row)];
    const QString pair = stored[C::VALPAIR].value_or(QString());
    // A spin column that holds no whole number would stop the load halfway and a save would write the half-loaded
    // controls back: the whole row is checked first and each such column loads its design default.
    const QList<severalpair::BadSpinColumn> bad = severalpair::badSpinColumns(stored);
    if (!bad.isEmpty()) {
        // An empty text means there is nothing to report, but the defaults are applied all the
        // same.
        const QString text = severalpair::badSpinColumnsText(pair, bad);
        if (!text.isEmpty()) {
            AddLog(QStringLiteral("ОШИБКА! %1"), {text});
            uiBridge().messageBox(text, settingskit::CaptionDataError.toString(), UiBridge::Icon::Error);
        }
        stored = severalpair::withSpinDefaults(std::move(stored), bad);
    }
    loadRow(stored);
}

void TFormSeveralPair::loadRow(const PairStrategyRecord& row)
{
    // Nearly all columns are read through this lambda and compared as text. TYPESTRATEGY is the
    // exception: pageOfStoredKind gets the stored optional itself.
    const auto v = [&](PairColumn column) { return loadValue(row, column); };
    const auto yes = [&](PairColumn column) { return v(column) == Yes; };
    // toInt() gives 0 for text that is not a whole number, and QSpinBox limits the value to its
    // own range. Neither reports anything, so bad columns have to be caught before loadRow.
    const auto spinValue = [&](QSpinBox* spin, PairColumn column) { spin->setValue(v(column).toInt()); };
    const QString exchange = ActiveBirzaName.get();

    // Marks the window as editing: saveStrategy then updates instead of inserting, and
    // MassEditValPairPrepare at the end of this load needs the flag to offer mass editing.
    PairLoaded.store(true);
    const QString pair = v(C::VALPAIR);
    // EditedValPair is read again by MassEditValPairPrepare below, and LoadedProcentSell by
    // maxProfitOptions on a later page change.
    FormSeveralPair().with([&](SeveralPairState& s) {
        s.NotBuyAfterSellFirstClick = true;
        s.EditedValPair = pair;
        s.LoadedProcentSell = v(C::PROCENTSELL);
    });
    // 1.
    comboxValPara->clear();
    comboxValPara->addItem(pair);
    comboxValPara->setCurrentIndex(0);
    // 2.
    ViewDepoValPair(pair, exchange, 0);

    // 3. The columns.
    numberOrEmpty(edtDepoProcent, v(C::DEPOPROCENT));
    numberOrEmpty(edtDepo, v(C::DEPO));
    // The text "0.65" stands for the automatic value: the box is ticked and the edit is empty and
    // locked. A stored "0.7" is shown in an open edit with the box unticked, and so would "0.650"
    // be, as the texts differ.
    if (v(C::PROCENTSELL) != u"0.65") {
        enable({edtRaznicaCeni, lblRaznicaCeni}, true);
        edtRaznicaCeni->setText(v(C::PROCENTSELL));
        chkboxRaznicaCeni->setChecked(false);
    } else {
        edtRaznicaCeni->clear();
        enable({edtRaznicaCeni, lblRaznicaCeni}, false);
        chkboxRaznicaCeni->setChecked(true);
    }
    if (v(C::PROCENTBUY) != u"0.35") {
        edtProcentBuy->setText(v(C::PROCENTBUY));
        enable({edtProcentBuy, lblProcentBuy}, true);
        chkboxProcentBuy->setChecked(false);
    } else {
        edtProcentBuy->clear();
        enable({edtProcentBuy, lblProcentBuy}, false);
        chkboxProcentBuy->setChecked(true);
    }
    const std::optional<StrategyKind> kind = severalpair::pageOfStoredKind(row[C::TYPESTRATEGY]);
    // The page must be open before the steps below, since CheckShortAvailableSeveralPair and the
    // trailing stop block ask activeStrategy().
    showPage(kind);
    if (kind == StrategyKind::Agressive || kind == StrategyKind::Umerennaya) {
        if (kind == StrategyKind::Agressive) {
            spinValue(SPPriceValueStrategyAgressive, C::TIMEPRICE);
            // A stored time of "0" is shown by this box; any other value leaves it unticked and is
            // carried by the spin.
            chkboxStategyAgressiveStakan->setChecked(v(C::TIMEPRICE) == u"0");
        } else {
            spinValue(SPPriceValueStrategyUmerennaya, C::TIMEPRICE);
        }
        // These two edits belong to the MaxProfit page. They get fixed values here so that those
        // of a pair loaded earlier do not stay behind.
        edtMaxProfitBuy->setText(QStringLiteral("35"));
        edtMaxProfitSell->setText(QStringLiteral("10"));
        longOptionsRule();
        btnADD->setEnabled(true);
    } else if (kind == StrategyKind::MaxProfit) {
        edtMaxProfitBuy->setText(v(C::MAXPROFITBUY));
        edtMaxProfitSell->setText(v(C::MAXPROFITSELL));
        // Undoes the percent block above, which has already filled or cleared these edits from the
        // row.
        edtProcentBuy->clear();
        edtRaznicaCeni->clear();
        enable({lblProcentBuy, edtProcentBuy, chkboxProcentBuy, lblRaznicaCeni, edtRaznicaCeni, chkboxRaznicaCeni},
               false);
        spinValue(SPMaxProfitTime, C::MAXPOFITTIME);
        chkboxAutoBuyFreez->setChecked(false);
        chkboxAutoBuyFreez->setEnabled(false);
        edtAutoBuyFreezProcentDown->clear();
        edtAutoBuyFreezProcentUp->clear();
        TrailingStopMinProfitInfo(v(C::PROCENTSELL), 3);
        btnADD->setEnabled(true);
    } else if (kind == StrategyKind::Pump) {
        // A Pump row can be viewed but not saved from this page, as in PageControlStrategyChange.
        btnADD->setEnabled(false);
    }
    if (v(C::HOLDORDERBUY) != u"0") {
        enable({lblHoldOrder, SpinHold}, true);
        spinValue(SpinHold, C::HOLDORDERBUY);
        chkboxNotHoldOrderBuy->setChecked(false);
    } else {
        enable({lblHoldOrder, SpinHold}, false);
        chkboxNotHoldOrderBuy->setChecked(true);
        // The minimum percent is looked at only when the buy hold is "0", and its edit is open
        // only while its own box is ticked.
        if (yes(C::STAKANCHANGEPRICEMIN)) {
            chkboxNotHoldOrderBuyMinProcent->setChecked(true);
            edtNotHoldOrderBuyProcent->setEnabled(true);
            edtNotHoldOrderBuyProcent->setText(v(C::STAKANCHANGEPRICEMINPROCENT));
        } else {
            chkboxNotHoldOrderBuyMinProcent->setChecked(false);
            edtNotHoldOrderBuyProcent->clear();
            edtNotHoldOrderBuyProcent->setEnabled(false);
        }
    }
    if (v(C::HOLDORDERSELL) != u"0") {
        enable({lblHoldSell, SpinHoldSell}, true);
        spinValue(SpinHoldSell, C::HOLDORDERSELL);
        chkboxNotHoldOrderSell->setChecked(false);
    } else {
        enable({lblHoldSell, SpinHoldSell}, false);
        chkboxNotHoldOrderSell->setChecked(true);
    }
    chkboxOrderSellBefore->setChecked(yes(C::ORDERSELLBEFORE));
    if (yes(C::FIRSTSELL)) {
        chkboxFirstSell->setChecked(true);
        enable({lblFirstSellQuantity, edtFirstSellQuantity}, true);
        edtFirstSellQuantity->setText(v(C::FIRSTSELLQUANTITY));
        // Any value other than "нет" counts as a sale at market, unlike the other flags, which
        // need exactly "да". The price edit is then emptied and locked, because a price applies
        // only to the other case.
        if (v(C::FIRSTSELLNOW) != u"нет") {
            chekboxFirstSellRinok->setChecked(true);
            edtFirstSellPrice->clear();
            enable({lblFirstSellPrice, edtFirstSellPrice}, false);
        } else {
            chekboxFirstSellRinok->setChecked(false);
            enable({lblFirstSellPrice, edtFirstSellPrice}, true);
            edtFirstSellPrice->setText(v(C::FIRSTSELLPRICE));
        }
    } else {
        chkboxFirstSell->setChecked(false);
        chekboxFirstSellRinok->setChecked(false);
        chekboxFirstSellRinok->setEnabled(false);
        enable({lblFirstSellQuantity, edtFirstSellQuantity, lblFirstSellPrice, edtFirstSellPrice}, false);
        edtFirstSellQuantity->clear();
        edtFirstSellPrice->clear();
    }
    chkboxNotBuyAfterSell->setChecked(yes(C::NOTBUYNOWAFTERSELL));
    chkboxNotBuy->setChecked(yes(C::NOTBUY));
    // A text that is neither of the two leaves the radio buttons as they were.
    if (v(C::TYPEORDERS) == u"лимит")
        RBBuySellLimits->setChecked(true);
    else if (v(C::TYPEORDERS) == u"рынок")
        RBBuySellMarket->setChecked(true);
    if (yes(C::AUTOFREEZBUY)) {
        chkboxAutoBuyFreez->setChecked(true);
        // The delay has no flag of its own: "0" means none. The spin then keeps its former value
        // and only the box shows that it does not count.
        const bool delayed = v(C::AUTOFREEZBUYTIMEVALUE) != u"0";
        chkboxAutoBuyFreezTime->setChecked(delayed);
        if (delayed)
            spinValue(SPAutoBuyFreezPeriodTime, C::AUTOFREEZBUYTIMEVALUE);
    } else {
        chkboxAutoBuyFreez->setChecked(false);
        chkboxAutoBuyFreezTime->setChecked(false);
    }
    numberOrEmpty(edtAutoBuyFreezProcentDown, v(C::AUTOFREEZBUYPROCENTDOWN));
    spinValue(SPAutoBuyFreezPeriodDown, C::AUTOFREEZBUYTIMEDOWN);
    numberOrEmpty(edtAutoBuyFreezProcentUp, v(C::AUTOFREEZBUYPROCENTUP));
    spinValue(SPAutoBuyFreezPeriodUp, C::AUTOFREEZBUYTIMEUP);
    // YoBit takes no market order: the trading run treats a stored stop loss as off, and the window shows it so.
    if (yes(C::STOPLOSS) && ActiveBirzaName.get() != u"YOBIT") {
        chkboxStopLoss->setChecked(true);
        numberOrEmpty(edtProcentStopLoss, v(C::STOPLOSSPROCENT));
        numberOrEmpty(edtFiksStopLoss, v(C::STOPLOSSFIKS));
    } else {
        chkboxStopLoss->setChecked(false);
        edtProcentStopLoss->clear();
        edtFiksStopLoss->clear();
    }
    if (yes(C::FREEZVALPAIROFF)) {
        chkboxFreezOFF->setChecked(true);
        edtFreezOFFProcent->setText(v(C::FREEZVALPAIROFFPROCENT));
        spinValue(SPFreezOFFTime, C::FREEZVALPAIROFFTIME);
    } else {
        chkboxFreezOFF->setChecked(false);
        edtFreezOFFProcent->clear();
        // The spin cannot be emptied like the edit, so it goes back to 30 and does not keep the
        // value of the pair loaded before.
        SPFreezOFFTime->setValue(30);
    }
    if (yes(C::TRAILINGSTOP)) {
        // The MaxProfit branch above has already made its own call with another mode, and a second
        // one here would follow it with mode 1.
        if (activeStrategy() != StrategyKind::MaxProfit)
            TrailingStopMinProfitInfo(v(C::PROCENTSELL), 1);
        chkboxTrailingStop->setChecked(true);
        numberOrEmpty(edtPorogTrailingStop, v(C::TRAILINGSTOPPOROG));
        edtProcentFirstTrailingStop->setText(v(C::TRAILINGSTOPFIRSTPROCENT));
    } else {
        chkboxTrailingStop->setChecked(false);
        edtPorogTrailingStop->clear();
        edtProcentFirstTrailingStop->clear();
    }
    if (v(C::DONOTBUYIFTHEPRICEISHIGH) != u"0") {
        chkboxPriceBuyHigh->setChecked(true);
        edtPriceBuyHigh->setText(v(C::DONOTBUYIFTHEPRICEISHIGH));
        edtPriceBuyHigh->setEnabled(true);
    } else {
        chkboxPriceBuyHigh->setChecked(false);
        edtPriceBuyHigh->setEnabled(false);
        edtPriceBuyHigh->clear();
    }
    chkboxAllowHighProfit->setChecked(yes(C::HIGHTPROFIT));
    // Row 0 is up and row 1 is down, the order sms[] uses too. Within a row the order is enabled,
    // percent, time, one SMS, type, and the loop below picks the columns by these positions.
    const PairColumn smsColumns[2][5] = {
        {C::SMSNOTIFICATIONUP, C::SMSNOTIFICATIONUPROCENT, C::SMSNOTIFICATIONUPTIME, C::SMSNOTIFICATIONUPONESMS,
         C::SMSNOTIFICATIONUPTYPE},
        {C::SMSNOTIFICATIONDOWN, C::SMSNOTIFICATIONDOWNROCENT, C::SMSNOTIFICATIONDOWNTIME, C::SMSNOTIFICATIONDOWNONESMS,
         C::SMSNOTIFICATIONDOWNTYPE},
    };
    for (int i = 0; i < 2; ++i) {
        const SmsControls& c = sms[i];
        c.enable->setChecked(yes(smsColumns[i][0]));
        // A percent of "2" is shown as automatic: ticked box, empty edit. A stored "5" appears as
        // 5 with the box unticked.
        const bool automatic = v(smsColumns[i][1]) == u"2";
        c.procent->setText(automatic ? QString() : v(smsColumns[i][1]));
        c.procentAuto->setChecked(automatic);
        spinValue(c.time, smsColumns[i][2]);
        c.oneSms->setChecked(yes(smsColumns[i][3]));
        if (v(smsColumns[i][4]) == u"покупка")
            c.monitoringBuy->setChecked(true);
        else if (v(smsColumns[i][4]) == u"продажа")
            c.monitoringSell->setChecked(true);
    }
    // The control arrays and the column arrays are matched by index alone, so a reordering in one
    // of them must be made in its partner.
    for (int i = 0; i < 9; ++i) {
        vk[i]->setChecked(yes(pairvalue::VkColumns[i]));
        telegram[i]->setChecked(yes(pairvalue::TelegramColumns[i]));
    }
    // Placed after the deposit edits and the page, on which the answer depends.
    CheckShortAvailableSeveralPair();
    // Two stored texts, "1" and "1.1", count as automatic. The coefficient is still written into
    // the locked edit, so the user sees which one applies.
    const bool autoKoefficient = v(C::SHORTKOEFFICIENT) == u"1" || v(C::SHORTKOEFFICIENT) == u"1.1";
    // The box before the text: unticking "Авто" empties the edit, which would lose a stored manual coefficient.
    chkboxShortKoefficientAuto->setChecked(autoKoefficient);
    edtShortKoefficient->setText(v(C::SHORTKOEFFICIENT));
    enable({edtShortKoefficient, lblShortKoefficient}, !autoKoefficient);
    const bool shortOn = yes(C::SHORTENABLE);
    // Three cases: "0.8" is automatic whether the short is on or off, a value such as "1.5" is
    // shown when the short is on, and with the short off the edit stays empty.
    if (v(C::SHORTPROFIT) == u"0.8") {
        edtShortProfit->clear();
        enable({edtShortProfit, lblShortProfit}, false);
        chkboxShortProfitAuto->setChecked(true);
    } else if (shortOn) {
        edtShortProfit->setText(v(C::SHORTPROFIT));
        lblShortProfit->setEnabled(true);
        chkboxShortProfitAuto->setChecked(false);
    } else {
        edtShortProfit->clear();
        lblShortProfit->setEnabled(false);
    }
    numberOrEmpty(edtShortDepo, v(C::SHORTDEPO));
    if (v(C::SHORTPROCENTDOWNKURS) != u"2") {
        edtShortProcentDownKurs->setText(v(C::SHORTPROCENTDOWNKURS));
        chkboxShortProcentDownKursAuto->setChecked(false);
        enable({lblShortProcentDownKurs, edtShortProcentDownKurs}, shortOn);
        // Cleared after the box is unticked, so a stored "3" with the short off ends as an empty,
        // locked edit with an unticked box.
        if (!shortOn)
            edtShortProcentDownKurs->clear();
    } else {
        edtShortProcentDownKurs->clear();
        chkboxShortProcentDownKursAuto->setChecked(true);
        enable({lblShortProcentDownKurs, edtShortProcentDownKurs}, false);
    }
    spinValue(SPShortOrdersCount, C::SHORTCOUNTORDERS);
    chkboxShortOrdersSetkaEnable->setChecked(yes(C::SHORTALLORDERS));
    chkboxEnableTralingActivShort->setChecked(yes(C::TRAILINGACTIVESHORT));
    chkboxShortEnable->setChecked(shortOn);
    // This group follows a lookup by pair and exchange. It is separate from PanelShort, whose
    // visibility depends on strategy and deposit.
    GBShortEnable->setVisible(GetExistOrderShortForm(pair, exchange));
    // The off state is the literal text "null", so a stored "0" counts as switched on.
    if (v(C::ZASHITACENIPROCENT) != u"null") {
        chkboxZashitaCeni->setChecked(true);
        edtZashitaCeni->setText(v(C::ZASHITACENIPROCENT));
        enable({edtZashitaCeni, lblZashitaCeni, lblEditCountZashitaCeni}, true);
        spinValue(SPEditCountZashitaCeni, C::ZASHITACENICOUNT);
    } else {
        chkboxZashitaCeni->setChecked(false);
        edtZashitaCeni->clear();
        enable({edtZashitaCeni, lblZashitaCeni, lblEditCountZashitaCeni}, false);
        SPEditCountZashitaCeni->setValue(1);
    }

    // 4. and 5.
    MassEditValPairPrepare();
    LastPriceOrderBuyFillingForm(pair, exchange, 0);
    // When the setting is "true" the box is locked and its tick left alone. Otherwise it is ticked
    // only if the pair stored for this exchange is the loaded one.
    if (GetConfValue(conf::section::core, conf::key::ResetTradingCycle, u"true") == u"true") {
        chkboxTradingCycleValutnayaPara->setEnabled(false);
    } else {
        chkboxTradingCycleValutnayaPara->setChecked(GetTradingCycleValutnayaPara(exchange) == pair);
        chkboxTradingCycleValutnayaPara->setEnabled(true);
    }
}
