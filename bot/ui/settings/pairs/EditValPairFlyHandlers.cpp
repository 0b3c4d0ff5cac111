// TFormEditValPairFly: showing and filling the window from the pair's row, and the handlers that tie its controls
// together (switches, deposit fields, the box stored at once, the help labels).

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "settings/pairs/EditValPairFly.h"
#include "settings/pairs/SeveralPairTexts.h"
#include "trading/booking/RealisedDepo.h"
#include "ui/settings/Controls.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/FormEditValPairFly.h"
#include "ui/settings/pairs/PairControls.h"

namespace {

using namespace conf;
using settingskit::enable;

// Clears a flag when the scope ends, also when a handler throws.
struct FlagScope
{
    // The destructor writes false and not the former value, so two scopes on one flag must not
    // nest: the inner one would end the outer one's protection.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    // A copy would clear the flag at its own end, while the first scope is still running.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    bool& m_flag;
};

} // namespace

// ------------------------------------------------------------------ showing

bool TFormEditValPairFly::open(const QString& pair, bool modal)
{
    // Set before FormShow(), which fills the window for this pair; the deposit handlers that run
    // during the fill read it too.
    CurrentValPair = pair;
    if (!FormShow())
        return false;
    // Both centres are subtracted to get the top left corner: on a free area of 1920x1040 at the
    // origin a window of 800x600 goes to (959-399, 519-299), that is (560, 220).
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    // exec() comes back once the window is closed, show() at once. The true returned below
    // therefore says that the window was shown, not that something was saved.
    if (modal) {
        exec();
    } else {
        show();
        raise();
    }
    return true;
}

bool TFormEditValPairFly::FormShow()
{
    if (!SetEditValPairFlyNotification(CurrentValPair, ActiveBirzaName.get()))
        return false;
    // Arms the question of chkboxNotBuyAfterSellClick() anew for this showing; a fill that failed
    // leaves the flag as it was.
    EditFreezAfterSell = true;
    return true;
}

bool TFormEditValPairFly::SetEditValPairFlyNotification(const QString& pair, const QString& exchange)
{
    setWindowTitle(QStringLiteral("Редактирование ") + pair);
    btnEdit->setText(QStringLiteral("Редактировать\r\n") + pair);
    // For each of the three channels either the error label or the channel's own controls show.
    const flyeditor::NotificationsSet set = flyeditor::configuredNotifications();
    lblSMSNotificationError->setVisible(!set.sms);
    GBSMSNotificationUp->setVisible(set.sms);
    GBSMSNotificationDown->setVisible(set.sms);
    lblVKNotificationError->setVisible(!set.vk);
    vk[0]->setVisible(set.vk);
    GBVK->setVisible(set.vk);
    lblTelegramNotificationError->setVisible(!set.telegram);
    telegram[0]->setVisible(set.telegram);
    GBTelegram->setVisible(set.telegram);
    PageBuy->setCurrentIndex(0);
    PageControl1->setCurrentIndex(0);
    // Before the fill, because the deposit handlers that the fill sets off read the quote text
    // from STVal, which is written here.
    ViewDepoValPair(pair, exchange);
    LastPriceOrderBuyFillingForm(pair, exchange, 1);
    return EditValPairFlyFormAdd(pair, exchange);
}

void TFormEditValPairFly::ViewDepoValPair(const QString& pair, const QString& exchange)
{
    const severalpair::DepoView view = severalpair::ViewDepoValPair(pair, exchange);
    STVal->setText(view.quote);
    STVal2->setText(view.quote);
    lblBuyFAQ->setText(view.buyFaq(false));
    const bool showBalance = GetConfValue(section::core, key::ViewBalanceInSeveralPair, u"true") == u"true";
    GBDepoView->setTitle(view.depoGroupCaption(showBalance));
    // Emptied before the amount is worked out, so with the balance shown the line below can come
    // from the percent edit alone.
    if (showBalance)
        edtDepo->clear();
    // A plain amount is looked at last and wins over the percent; with both edits empty the amount
    // stays empty.
    QString amount;
    if (!edtDepoProcent->text().isEmpty())
        amount = GetDepoProcentSumma(edtDepoProcent->text(), pair);
    if (!edtDepo->text().isEmpty())
        amount = edtDepo->text();
    lblLongProcentValue->setText(severalpair::longProcentValue(amount, STVal->text()));
    edtPriceBuyHigh->setToolTip(view.currentBuyHint());
}

void TFormEditValPairFly::LastPriceOrderBuyFillingForm(const QString& pair, const QString& exchange, int target)
{
    // Any target other than 1 does nothing in this window.
    if (target == 1)
        settingskit::showLastOrderBuy(STLastPriceOrderBuyFilling, edtPriceBuyHigh, pair, exchange);
}

bool TFormEditValPairFly::EditValPairFlyFormAdd(const QString& pair, const QString& exchange)
{
    // The two bad outcomes differ for the user: Failed closes the attempt without a box from here,
    // Missing tells that the pair is gone. Either way open() shows no window.
    const flyeditor::PairRowRead read = flyeditor::readPairRow(pair, exchange);
    if (read.outcome == flyeditor::PairRowRead::Outcome::Failed)
        return false;
    // A pair deleted while the price window still showed it: nothing to edit, and a save would write nothing.
    if (read.outcome == flyeditor::PairRowRead::Outcome::Missing) {
        uiBridge().messageBox(flyeditor::missingPairText(pair), settingskit::CaptionError.toString(),
                              UiBridge::Icon::Error);
        return false;
    }
    const flyeditor::FlyFill fill = flyeditor::controlsOfRecord(read.row);
    // An error text does not stop the fill: it is logged and shown, then the controls take what
    // controlsOfRecord gave, and the window opens.
    if (!fill.errorText.isEmpty()) {
        AddLog(QStringLiteral("ОШИБКА! %1"), {fill.errorText});
        uiBridge().messageBox(fill.errorText, settingskit::CaptionDataError.toString(), UiBridge::Icon::Error);
    }
    applyControls(fill.controls);
    return true;
}

// Writes the row into the controls. Setting a box or an edit can run its handler in the middle of
// the fill, so a box comes before the texts its handler empties, and enabled states are written
// out as well, since a box that does not change runs no handler.
void TFormEditValPairFly::applyControls(const flyeditor::FlyControls& c)
{
    // While this is set, chkboxNotBuyAfterSellClick() returns at once, so loading a row stores
    // nothing and asks nothing. The other handlers do not look at it.
    const FlagScope filling(m_filling);
    // The percent goes first: edtDepoChange(), run by the amount's text, leaves the line alone
    // while a percent is there.
    edtDepoProcent->setText(c.edtDepoProcent);
    edtDepo->setText(c.edtDepo);

    chkboxRaznicaCeni->setChecked(c.chkboxRaznicaCeni);
    edtRaznicaCeni->setText(c.edtRaznicaCeni);
    chkboxProcentBuy->setChecked(c.chkboxProcentBuy);
    edtProcentBuy->setText(c.edtProcentBuy);

    // With no strategy in the row no tab is left visible. controlsSnapshot() takes the kind from
    // the current tab just when that tab is visible, so hiding them also keeps the previous pair's
    // strategy out of the save.
    for (int i = 0; i < PageControlStrategy->count(); ++i)
        PageControlStrategy->setTabVisible(i, false);
    if (c.strategy) {
        switch (*c.strategy) {
        case StrategyKind::Agressive:
            SPPriceValueStrategyAgressive->setValue(c.SPPriceValueStrategyAgressive);
            chkboxStategyAgressiveStakan->setChecked(c.chkboxStategyAgressiveStakan);
            break;
        case StrategyKind::Umerennaya:
            SPPriceValueStrategyUmerennaya->setValue(c.SPPriceValueStrategyUmerennaya);
            break;
        case StrategyKind::MaxProfit:
            SPMaxProfitTime->setValue(c.SPMaxProfitTime);
            break;
        case StrategyKind::Pump:
            break;
        }
        // Pump brings no profit limits, so both edits keep their texts.
        if (c.strategy != StrategyKind::Pump) {
            edtMaxProfitBuy->setText(c.edtMaxProfitBuy);
            edtMaxProfitSell->setText(c.edtMaxProfitSell);
        }
        // The enum's value serves as the tab index: the order of StrategyKind and the order of the
        // tabs must stay the same.
        const int tab = static_cast<int>(*c.strategy);
        PageControlStrategy->setTabVisible(tab, true);
        PageControlStrategy->setCurrentIndex(tab);
    }
    enable({lblRaznicaCeni, edtRaznicaCeni}, c.raznicaCeniEnabled);
    enable({lblProcentBuy, edtProcentBuy}, c.procentBuyEnabled);
    // An optional: without a value the two boxes keep their enabled state, which is different from
    // being told to disable them.
    if (c.autoBoxesEnabled)
        enable({chkboxProcentBuy, chkboxRaznicaCeni}, *c.autoBoxesEnabled);

    chkboxNotHoldOrderBuy->setChecked(c.chkboxNotHoldOrderBuy);
    enable({lblHoldOrder, SpinHold}, !c.chkboxNotHoldOrderBuy);
    chkboxNotHoldOrderBuyMinProcent->setEnabled(c.chkboxNotHoldOrderBuy);
    chkboxNotHoldOrderBuyMinProcent->setChecked(c.chkboxNotHoldOrderBuyMinProcent);
    if (c.chkboxNotHoldOrderBuy) {
        // Needs both boxes: the edit opens when the minimum-percent box is ticked too, and its
        // text is written after that box, whose untick handler empties it.
        edtNotHoldOrderBuyProcent->setEnabled(c.chkboxNotHoldOrderBuyMinProcent);
        edtNotHoldOrderBuyProcent->setText(c.edtNotHoldOrderBuyProcent);
    } else {
        SpinHold->setValue(c.SpinHold);
        // As the unticked order-book box leaves it.
        edtNotHoldOrderBuyProcent->clear();
        edtNotHoldOrderBuyProcent->setEnabled(true);
    }

    chkboxNotBuyAfterSell->setChecked(c.chkboxNotBuyAfterSell);
    chkboxNotBuy->setChecked(c.chkboxNotBuy);

    if (c.autoBuyFreezEnabled)
        chkboxAutoBuyFreez->setEnabled(*c.autoBuyFreezEnabled);
    chkboxAutoBuyFreez->setChecked(c.chkboxAutoBuyFreez);
    // The delay box follows the row: a box left ticked by the previous pair would be saved for this one.
    chkboxAutoBuyFreezTime->setChecked(c.chkboxAutoBuyFreezTime);
    // With the box unticked the stored delay is not loaded, and the spin box keeps the number it
    // has.
    if (c.chkboxAutoBuyFreezTime)
        SPAutoBuyFreezPeriodTime->setValue(c.SPAutoBuyFreezPeriodTime);
    // After chkboxAutoBuyFreez, whose handler empties both percent edits on unticking; texts
    // written earlier would be lost.
    edtAutoBuyFreezProcentDown->setText(c.edtAutoBuyFreezProcentDown);
    SPAutoBuyFreezPeriodDown->setValue(c.SPAutoBuyFreezPeriodDown);
    edtAutoBuyFreezProcentUp->setText(c.edtAutoBuyFreezProcentUp);
    SPAutoBuyFreezPeriodUp->setValue(c.SPAutoBuyFreezPeriodUp);

    chkboxPriceBuyHigh->setChecked(c.chkboxPriceBuyHigh);
    edtPriceBuyHigh->setEnabled(c.chkboxPriceBuyHigh);
    // After the box as well, since unticking it empties this edit.
    edtPriceBuyHigh->setText(c.edtPriceBuyHigh);
    chkboxAllowHighProfit->setChecked(c.chkboxAllowHighProfit);

    for (QCheckBox* const* boxes : {vk, telegram}) {
        const std::array<bool, 9>& values = boxes == vk ? c.vk : c.telegram;
        // Entry 0 is the master box and has to go first: unticking it unticks the other eight,
        // which then take their own values from the row.
        for (std::size_t i = 0; i < values.size(); ++i)
            boxes[i]->setChecked(values[i]);
    }

    chkboxZashitaCeni->setChecked(c.chkboxZashitaCeni);
    enable({lblZashitaCeni, edtZashitaCeni, lblEditCountZashitaCeni, SPEditCountZashitaCeni}, c.chkboxZashitaCeni);
    edtZashitaCeni->setText(c.edtZashitaCeni);
    SPEditCountZashitaCeni->setValue(c.SPEditCountZashitaCeni);

    // The box's handler runs on a change only; with the state unchanged the dependent controls are set again.
    if (chkboxTrailingStop->isChecked() == c.chkboxTrailingStop)
        chkboxTrailingStopClick();
    else
        chkboxTrailingStop->setChecked(c.chkboxTrailingStop);
    // Both texts follow the box, because its handler may change the edits it governs.
    edtPorogTrailingStop->setText(c.edtPorogTrailingStop);
    edtProcentFirstTrailingStop->setText(c.edtProcentFirstTrailingStop);
    // After the trailing stop, whose handler disables and unticks the switch when the stop is off.
    chkboxEnableTralingActivShort->setEnabled(c.shortToLongEnabled);
    chkboxEnableTralingActivShort->setChecked(c.chkboxEnableTralingActivShort);
}

void TFormEditValPairFly::FormClose()
{
    // Every showing starts from an unticked trailing-stop box; its handler empties and disables what it governs.
    if (chkboxTrailingStop->isChecked())
        chkboxTrailingStop->setChecked(false);
}

// accept(), reject() and the window's close button all end here, so one override covers them.
// btnEditClick() has read the controls and stored the row before it calls accept(), so unticking
// the box now cannot change what was saved.
void TFormEditValPairFly::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFormEditValPairFly::openHelp(int topic)
{
    // The help window is optional: without an installed callback the click leaves one log line.
    if (m_help)
        m_help(topic);
    else
        AddLog(QStringLiteral("Окно %1 не подключено"), {QStringLiteral("TFormWebFAQ")});
}

// ------------------------------------------------------------------ handlers

void TFormEditValPairFly::connectHandlers()
{
    using settingskit::connectSwitch;
    // The price fields of this box and the next are open for typing while the box is unticked, the
    // reverse of the boxes further down that open theirs when ticked.
    connectSwitch(this, {.box = chkboxProcentBuy, .whenUnticked = {lblProcentBuy, edtProcentBuy}});
    connectSwitch(this, {.box = chkboxRaznicaCeni, .whenUnticked = {lblRaznicaCeni, edtRaznicaCeni}});
    // Unlike the pair window, unticking leaves the minimum-percent edit enabled (and empty).
    connectSwitch(this, {.box = chkboxNotHoldOrderBuy,
                         .whenTicked = {chkboxNotHoldOrderBuyMinProcent},
                         .whenUnticked = {lblHoldOrder, SpinHold},
                         .untickedWhenUnticked = {chkboxNotHoldOrderBuyMinProcent},
                         .then = [this](bool ticked) {
                             if (!ticked) {
                                 edtNotHoldOrderBuyProcent->clear();
                                 // Unticking the minimum-percent box sets off its own handler,
                                 // which disables this edit; here it is enabled again.
                                 edtNotHoldOrderBuyProcent->setEnabled(true);
                             }
                         }});
    connectSwitch(this, {.box = chkboxNotHoldOrderBuyMinProcent,
                         .whenTicked = {edtNotHoldOrderBuyProcent},
                         .emptiedWhenUnticked = {edtNotHoldOrderBuyProcent}});
    connectSwitch(
        this, {.box = chkboxPriceBuyHigh, .whenTicked = {edtPriceBuyHigh}, .emptiedWhenUnticked = {edtPriceBuyHigh}});
    connectSwitch(this,
                  {.box = chkboxAutoBuyFreez,
                   .whenTicked = {lblAutoBuyFreezProcentDown, edtAutoBuyFreezProcentDown, lblAutoBuyFreezPeriodDown,
                                  SPAutoBuyFreezPeriodDown, lblAutoBuyFreezProcentUp, edtAutoBuyFreezProcentUp,
                                  lblAutoBuyFreezPeriodUp, SPAutoBuyFreezPeriodUp, chkboxAutoBuyFreezTime},
                   .emptiedWhenUnticked = {edtAutoBuyFreezProcentDown, edtAutoBuyFreezProcentUp},
                   .untickedWhenUnticked = {chkboxAutoBuyFreezTime},
                   .then = [this](bool ticked) {
                       if (!ticked) {
                           // The delay goes back to 5 instead of keeping the number typed, and is
                           // locked together with its box.
                           SPAutoBuyFreezPeriodTime->setValue(5);
                           SPAutoBuyFreezPeriodTime->setEnabled(false);
                       }
                   }});
    connectSwitch(this, {.box = chkboxAutoBuyFreezTime, .whenTicked = {SPAutoBuyFreezPeriodTime}});
    connectSwitch(this,
                  {.box = chkboxZashitaCeni,
                   .whenTicked = {lblZashitaCeni, edtZashitaCeni, lblEditCountZashitaCeni, SPEditCountZashitaCeni},
                   .emptiedWhenUnticked = {edtZashitaCeni}});
    for (QCheckBox* const* master : {vk, telegram}) {
        // The ranges run from entry 1 up to but not including entry 9: eight boxes under the
        // master, nine in all, as many as applyControls() fills.
        connectSwitch(this, {.box = master[0],
                             .whenTicked = std::vector<QWidget*>(master + 1, master + 9),
                             .untickedWhenUnticked = std::vector<QAbstractButton*>(master + 1, master + 9)});
    }
    // The design state: the minimum-percent edit starts disabled.
    edtNotHoldOrderBuyProcent->setEnabled(false);
    settingskit::onClick(chkboxTrailingStop, this, [this] { chkboxTrailingStopClick(); });
    settingskit::onClick(chkboxNotBuyAfterSell, this, [this] { chkboxNotBuyAfterSellClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });

    // textChanged also fires for setText() and clear(), so these two run during the fill and when
    // one deposit field empties the other. The press handlers below answer to the user alone.
    connect(edtDepo, &QLineEdit::textChanged, this, [this] { edtDepoChange(); });
    connect(edtDepoProcent, &QLineEdit::textChanged, this, [this] { edtDepoProcentChange(); });
    settingskit::onPress(edtDepo, this, [this] { edtDepoClick(); });
    settingskit::onPress(edtDepoProcent, this, [this] { edtDepoProcentClick(); });
    // In the order of the label array: entry 0 is the 10% label, entry 4 the 100% one. The number
    // is copied into the handler, as the array is gone when a label is pressed.
    const int percents[5] = {10, 25, 50, 75, 100};
    for (int i = 0; i < 5; ++i)
        settingskit::onPress(lblEdtDepoManualProcent[i], this,
                             [this, p = percents[i]] { lblEdtDepoManualProcentClick(p); });
    settingskit::onPress(lblNotBuy, this, [this] { chkboxNotBuy->toggle(); });
    const std::pair<QLabel*, int> helpLabels[] = {
        {lblInfoStrategyAggresive, 1}, {lblInfoStrategyUmerennaya, 2}, {lblInfoStrategyMaxProfit, 3}};
    for (const auto& [l, topic] : helpLabels) {
        // The init capture makes a copy of the topic that outlives the local table.
        settingskit::onPress(l, this, [this, topic = topic] { openHelp(topic); });
        settingskit::installHoverStyle(l, QStringLiteral("font-style: italic; text-decoration: underline;"),
                                       QStringLiteral("font-style: italic;"));
    }
}

// Runs on a click and also straight from applyControls(), so it has to give the same result when
// repeated with the box unchanged.
void TFormEditValPairFly::chkboxTrailingStopClick()
{
    settingskit::trailingStopClick({.box = chkboxTrailingStop,
                                    .porog = edtPorogTrailingStop,
                                    .lblPorog = lblPorogTrailingStop,
                                    .lblFirst = lblProcentFirstTrailingStop,
                                    .first = edtProcentFirstTrailingStop,
                                    .stFirst = stProcentFirstTrailingStop,
                                    .info = lblProcentFirstTrailingStopInfo,
                                    .shortToLong = chkboxEnableTralingActivShort});
}

void TFormEditValPairFly::chkboxNotBuyAfterSellClick()
{
    // While the window fills, the box takes the stored value: nothing to store and nothing to ask.
    if (m_filling)
        return;
    const QString exchange = ActiveBirzaName.get();
    const bool ticked = chkboxNotBuyAfterSell->isChecked();
    // The question was already answered with Yes in this showing: both ticking and unticking are
    // now stored at once, without asking again.
    if (!EditFreezAfterSell) {
        severalpair::NotBuyAfterSell(CurrentValPair, exchange, ticked);
        return;
    }
    // Unticking needs no consent. The flag stays set, so a later tick still asks.
    if (!ticked) {
        severalpair::NotBuyAfterSell(CurrentValPair, exchange, false);
        return;
    }
    // The question comes up just when the automatic unfreeze is ticked; otherwise the short
    // circuit goes straight on to storing.
    if (chkboxAutoBuyFreez->isChecked() &&
        !uiBridge().askYesNo(
            QStringLiteral("При активном параметре \"Заморозка валютной пары после продажи\" - авторазморозка не "
                           "работает\r\rАвторазморозка будет отключена. Продолжить?"),
            settingskit::CaptionQuestion.toString(), UiBridge::Icon::Question))
        return;
    severalpair::NotBuyAfterSell(CurrentValPair, exchange, true);
    // Cleared after a stored tick, whether or not the question was shown; FormShow() sets it
    // again.
    EditFreezAfterSell = false;
}

void TFormEditValPairFly::edtDepoClick()
{
    // A press in one deposit field empties the other, so that the amount has a single source.
    edtDepoProcent->clear();
    lblLongProcentValue->setText(severalpair::LongProcentPrefix.toString());
}

void TFormEditValPairFly::edtDepoProcentClick()
{
    edtDepo->clear();
    // Reset by hand, because edtDepoChange(), run by the clear() above, returns early while a
    // percent is still typed.
    lblLongProcentValue->setText(severalpair::LongProcentPrefix.toString());
}

void TFormEditValPairFly::edtDepoChange()
{
    // As long as a percent is there the line belongs to it, and edtDepoProcentChange() writes it.
    if (!edtDepoProcent->text().isEmpty())
        return;
    const QString text = edtDepo->text();
    // A decimal comma becomes a point on a copy, "0,5" to "0.5", so the field keeps what was
    // typed.
    lblLongProcentValue->setText(text.isEmpty()
                                     ? severalpair::LongProcentPrefix.toString()
                                     : severalpair::longProcentValue(QString(text).replace(u',', u'.'), STVal->text()));
}

void TFormEditValPairFly::edtDepoProcentChange()
{
    const QString text = edtDepoProcent->text();
    // A text that is no number (a lone separator passes the key filter) leaves the line as it is.
    switch (severalpair::checkDepoPercent(text)) {
    case severalpair::DepoPercent::Nothing:
        return;
    case severalpair::DepoPercent::Above100:
        uiBridge().messageBox(QStringLiteral("\"% от депо\" больше чем 100% не может быть"),
                              settingskit::CaptionAddError.toString(), UiBridge::Icon::Error);
        // setText() runs this handler again before it returns, and that inner call works out the
        // line for 99. Going on here would overwrite it with the amount of the old text: after
        // typing 150 the line would show 150% beside a field of 99.
        edtDepoProcent->setText(QStringLiteral("99"));
        return;
    case severalpair::DepoPercent::Exactly100:
        if (!uiBridge().askYesNo(QStringLiteral("Не рекомендуется выставлять 100% от депо из за алгоритма "
                                                "округления\rОставить 100% от депо?"),
                                 settingskit::CaptionQuestion.toString(), UiBridge::Icon::Question)) {
            // The same inner call as above writes the line for 99. A Yes leaves the switch and the
            // amount is worked out for 100.
            edtDepoProcent->setText(QStringLiteral("99"));
            return;
        }
        break;
    case severalpair::DepoPercent::Usable:
        break;
    }
    lblLongProcentValue->setText(
        severalpair::longProcentValue(GetDepoProcentSumma(text, CurrentValPair), STVal->text()));
}

void TFormEditValPairFly::lblEdtDepoManualProcentClick(int percent)
{
    const QString amount = severalpair::DepoManualProcentCalc(CurrentValPair, percent);
    // Before the amount is set: edtDepoChange() returns while a percent is present, and the line
    // would not follow the new amount.
    edtDepoProcent->clear();
    // An amount of "0" is not written; edtDepo then keeps its text although the percent has been
    // emptied.
    if (amount != u"0")
        edtDepo->setText(amount);
}
