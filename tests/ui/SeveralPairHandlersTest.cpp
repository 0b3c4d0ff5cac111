// The pair settings window's option handlers on a real database, offscreen: the switch boxes and what they govern,
// the short page, the deposit edits, the boxes stored at once, the active-short buttons, and deleting a pair with the
// price refresh against the fake exchange.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>

#include "../exchanges/ReferenceTestFixture.h"
#include "HeldRequest.h"
#include "LogAssert.h"
#include "Screenshot.h"
#include "PairRows.h"
#include "SilentEcho.h"
#include "TextLiteral.h"
#include "database/accessors/PriceAccessors.h"
#include "exchanges/ActivationHooks.h"
#include "pump/PumpSettings.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/InternetCheck.h"
#include "services/log/Log.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "settings/pairs/SeveralPairState.h"
#include "trading/prices/TickerStatistics.h"
#include "ui/main/WindowRegistry.h"
#include "ui/orders/FormManualDisableActiveShort.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/SeveralPairGridModel.h"
#include "ui/settings/pairs/SeveralPairWindows.h"

namespace {

using testsupport::S;
using Answer = UiBridge::Answer;
using Columns = testsupport::PairColumns;

// Fixture of the window's tests. The handlers read and write process-wide state (the active
// exchange, the pair and currency lists, balances, hooks), so the constructor gives it known
// values and the destructor puts it back, which keeps one test's state out of the next. A test
// works on m_window and reads the effect from the controls, from the recorded calls in m_ui or
// from the database.
class SeveralPairHandlers : public ReferenceTest
{
protected:
    // The window is built last, so whatever it reads of the shared state while it is being built
    // is already the state of this test. The window exists before a test body or a derived
    // constructor adds rows; the grid takes those rows up later, when showWindow() runs.
    SeveralPairHandlers()
    {
        ActiveBirzaName.set(S(u"EXMO"));
        ArrayValutnayaPara.set({S(u"BTC/USDT"), S(u"LTC/BTC"), S(u"ETH/BTC")});
        ::FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set({S(u"BTC"), S(u"USDT"), S(u"LTC"), S(u"ETH")});
        m_window = std::make_unique<TFormSeveralPair>();
    }
    // The window goes first, while the state and hooks it may still use are in place. The hooks
    // follow: tests install lambdas that capture their own locals by reference, and those locals
    // are gone by now, so a hook left installed would write to dead variables when a later test
    // calls it.
    ~SeveralPairHandlers() override
    {
        m_window.reset();
        setParsingStatValParHook({});
        setSeveralPairRoutineHooks({});
        setSeveralPairWindowHooks({});
        http::setEchoFactory({});
        ::FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
        ViewBalanceStore.clear();
        ArrayValutnayaPara.set({});
        ArrayCriptovaluta.set({});
        SLValutnayaParaTrade.set({});
        // The trade count, the loaded flag and the chosen pair are left changed by loading and
        // deleting. A later test that builds a new window would otherwise start as if a pair were
        // already loaded.
        ValPairTradeCount.store(0);
        PairLoaded.store(false);
        SelectedValPair.set({});
        LogViewLines.set(std::nullopt);
        BotRunning = false;
    }

    // A stored row of the active exchange: the columns named, usable defaults for the rest the loader reads.
    void row(const QString& pair, Columns columns = {})
    {
        const Columns defaults{{S(u"DEPOPROCENT"), S(u"0")},
                               {S(u"DEPO"), S(u"10")},
                               {S(u"PROCENTSELL"), S(u"0.65")},
                               {S(u"PROCENTBUY"), S(u"0.35")},
                               {S(u"TYPESTRATEGY"), S(u"агрессивная")},
                               {S(u"TIMEPRICE"), S(u"10")},
                               {S(u"NOTBUY"), S(u"нет")},
                               {S(u"HOLDORDERBUY"), S(u"5")},
                               {S(u"HOLDORDERSELL"), S(u"0")},
                               {S(u"SMSNOTIFICATIONUPTIME"), S(u"10")},
                               {S(u"SMSNOTIFICATIONDOWNTIME"), S(u"10")},
                               {S(u"SHORTCOUNTORDERS"), S(u"5")},
                               {S(u"SHORTKOEFFICIENT"), S(u"1")},
                               {S(u"SHORTPROFIT"), S(u"0.8")},
                               {S(u"SHORTPROCENTDOWNKURS"), S(u"2")},
                               {S(u"SHORTDEPO"), S(u"0")},
                               {S(u"STOPLOSS"), S(u"нет")},
                               {S(u"DONOTBUYIFTHEPRICEISHIGH"), S(u"0")},
                               {S(u"MAXPROFITBUY"), S(u"0")},
                               {S(u"MAXPROFITSELL"), S(u"0")},
                               {S(u"NOTBUYNOWAFTERSELL"), S(u"нет")},
                               {S(u"AUTOFREEZBUY"), S(u"нет")}};
        // The exchange is fixed to the EXMO that the constructor made active. The caller's columns
        // and the defaults are handed over apart, so a test names just what matters to it, such as
        // SHORTPROFIT "1.5" in place of "0.8".
        testsupport::insertPairRow(database(), pair, S(u"EXMO"), std::move(columns), defaults);
    }

    // A real mouse click needs a laid-out, exposed window, so this comes before load().
    // ASSERT_TRUE leaves just this helper when it fails; callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that the test stops too.
    void showWindow()
    {
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Loads a stored pair the way a user does, with a left click in the middle of its first cell.
    // The click goes to the viewport because visualRect() gives viewport coordinates. The pair
    // must be in the database before the window is shown; if it is not in the model the helper
    // fails with the pair's name.
    void load(const QString& pair)
    {
        const int r = m_window->model->rowOf(pair);
        ASSERT_GE(r, 0) << pair.toStdString();
        const QRect cell = m_window->DBGridEhSettingsValPair->visualRect(m_window->model->index(r, 0));
        QTest::mouseClick(m_window->DBGridEhSettingsValPair->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // A pair chosen in the list (new-pair mode).
    void choose(const QString& pair)
    {
        // The list is reduced to the one pair, so index 0 is that pair whatever was there before.
        // PairLoaded is cleared last: whatever the list's change handlers do with the flag, it
        // ends up false, which is what makes the window treat the pair as new.
        m_window->comboxValPara->clear();
        m_window->comboxValPara->addItem(pair);
        m_window->comboxValPara->setCurrentIndex(0);
        PairLoaded.store(false);
    }

    // Reads one column straight from the database, so a test sees what was stored and not what the
    // window shows. The filter is the pair name alone; that is enough because row() stores one
    // exchange's rows. Both values go into a single arg() call, which fills the two places in one
    // pass.
    QString stored(const QString& column, const QString& pair)
    {
        return database().scalar(S(u"select %1 from VALUTNAYAPARA where VALPAIR = '%2'").arg(column, pair));
    }
    // Counts the whole table with no filter by exchange or pair, so a delete that took the wrong
    // number of rows shows up as well.
    int rows() { return database().scalar(S(u"select count(*) from VALUTNAYAPARA")).toInt(); }

    // Finds a control by its object name, so the table of switches can be written as plain names.
    // A wrong name is reported with EXPECT because the ASSERT macros cannot be used in a function
    // that returns a value; the caller still gets the null pointer.
    template <typename T = QWidget> T* control(const QString& name)
    {
        T* w = m_window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    // Held by pointer so that the destructor can end the window at a chosen moment, ahead of the
    // shared state.
    std::unique_ptr<TFormSeveralPair> m_window;
};

// ------------------------------------------------------------------ switches

TEST_F(SeveralPairHandlers, EachSwitchGovernsItsControlsBothWays)
{
    // One row of the table: a box and what must happen to other controls when it is ticked and
    // unticked. The names are object names looked up with control(). The loop below prepares the
    // opposite state before each change, so that an expectation cannot be met by a value that was
    // there already.
    struct Switch
    {
        const char* box;
        QStringList onWhenTicked;   // enabled ticked, disabled unticked
        QStringList onWhenUnticked; // the reverse
        // Line edits that are filled with "5" before the untick and must be empty after it.
        QStringList emptiedUnticked;
        // Boxes that are ticked before the untick and must have lost their tick after it.
        QStringList untickedWithIt;
        // Controls that must be disabled after the untick although ticking the box alone does not
        // enable them. Example: chkboxNotHoldOrderBuy enables chkboxNotHoldOrderBuyMinProcent, and
        // it is that second box that enables edtNotHoldOrderBuyProcent; unticking the first must
        // still switch the edit off.
        QStringList offAfterUntick = {};
        // The counterpart for ticking: edits that are filled before the tick and must be empty
        // after it, as with the price that chekboxFirstSellRinok makes pointless.
        QStringList emptiedTicked = {};
    };
    // Turns UTF-16 literals into a QStringList, which keeps the table rows down to the names.
    const auto L = [](std::initializer_list<const char16_t*> names) {
        QStringList list;
        for (const char16_t* n : names)
            list.append(S(n));
        return list;
    };
    const QStringList vkEvents =
        L({u"chkboxVKOrderBuy", u"chkboxVKOrderSell", u"chkboxVKStopLoss", u"chkboxVKTrailingStop",
           u"chkboxVKShortEnabled", u"chkboxVKShortDisable", u"chkboxVKActiveShortTrailing", u"chkboxVKPriceLimit"});
    QStringList telegramEvents = vkEvents;
    // The Telegram boxes mirror the VK ones, so their names are derived: "chkboxVKOrderBuy"
    // becomes "chkboxTelegramOrderBuy". A new event box added to the VK list is therefore expected
    // under both prefixes.
    telegramEvents.replaceInStrings(S(u"chkboxVK"), S(u"chkboxTelegram"));
    // Set before the loop because the chkboxTrailingStop row depends on it: with a common percent
    // other than "0" the window hides and disables the pair's own edit, and the row would fail.
    SetConfValue(conf::section::core, conf::key::ProcentFirstTrailingStop, u"0");
    // chkboxShortEnable needs a chosen pair; without one it shows a refusal and unticks itself,
    // and its row could not pass.
    choose(S(u"BTC/USDT"));
    // The rows run one after another on the same window, and each leaves its box unticked. A
    // dependent box such as chkboxFreezOFF can be tested while its parent is off, because
    // setChecked() also works on a disabled button and still runs the handler.
    const Switch switches[] = {
        {"chkboxProcentBuy", {}, L({u"lblProcentBuy", u"edtProcentBuy"}), {}, {}},
        {"chkboxRaznicaCeni", {}, L({u"lblRaznicaCeni", u"edtRaznicaCeni"}), {}, {}},
        {"chkboxStategyAgressiveStakan", {}, L({u"lblStrategyAgressive", u"SPPriceValueStrategyAgressive"}), {}, {}},
        {"chkboxNotHoldOrderBuy", L({u"chkboxNotHoldOrderBuyMinProcent"}), L({u"lblHoldOrder", u"SpinHold"}),
         L({u"edtNotHoldOrderBuyProcent"}), L({u"chkboxNotHoldOrderBuyMinProcent"}), L({u"edtNotHoldOrderBuyProcent"})},
        {"chkboxNotHoldOrderBuyMinProcent",
         L({u"edtNotHoldOrderBuyProcent"}),
         {},
         L({u"edtNotHoldOrderBuyProcent"}),
         {}},
        {"chkboxNotHoldOrderSell", {}, L({u"lblHoldSell", u"SpinHoldSell"}), {}, {}},
        {"chkboxPriceBuyHigh", L({u"edtPriceBuyHigh"}), {}, L({u"edtPriceBuyHigh"}), {}},
        {"chkboxAutoBuyFreez",
         L({u"lblAutoBuyFreezProcentDown", u"edtAutoBuyFreezProcentDown", u"lblAutoBuyFreezPeriodDown",
            u"SPAutoBuyFreezPeriodDown", u"lblAutoBuyFreezDisable", u"lblAutoBuyFreezProcentUp",
            u"edtAutoBuyFreezProcentUp", u"lblAutoBuyFreezPeriodUp", u"SPAutoBuyFreezPeriodUp",
            u"chkboxAutoBuyFreezTime"}),
         {},
         L({u"edtAutoBuyFreezProcentDown", u"edtAutoBuyFreezProcentUp"}),
         L({u"chkboxAutoBuyFreezTime"}),
         L({u"SPAutoBuyFreezPeriodTime"})},
        {"chkboxAutoBuyFreezTime", L({u"SPAutoBuyFreezPeriodTime"}), {}, {}, {}},
        {"chkboxStopLoss",
         L({u"lblProcentStopLoss", u"edtProcentStopLoss", u"lblILIStop", u"lblFiksStopLoss", u"edtFiksStopLoss",
            u"chkboxTrailingStop", u"chkboxFreezOFF"}),
         {},
         L({u"edtProcentStopLoss", u"edtFiksStopLoss"}),
         L({u"chkboxTrailingStop", u"chkboxFreezOFF"})},
        {"chkboxFreezOFF",
         L({u"lblFreezOFFProcent", u"edtFreezOFFProcent", u"lblFreezOFFTime", u"SPFreezOFFTime"}),
         {},
         {},
         {}},
        {"chekboxFirstSellRinok",
         {},
         L({u"edtFirstSellPrice", u"lblFirstSellPrice"}),
         {},
         {},
         {},
         L({u"edtFirstSellPrice"})},
        {"chkboxZashitaCeni",
         L({u"lblZashitaCeni", u"edtZashitaCeni", u"lblEditCountZashitaCeni", u"SPEditCountZashitaCeni"}),
         {},
         L({u"edtZashitaCeni"}),
         {}},
        {"chkboxVKNotification", vkEvents, {}, {}, vkEvents},
        {"chkboxTelegramNotification", telegramEvents, {}, {}, telegramEvents},
        {"chkboxSMSNotificationEnableUP",
         L({u"lblSMSNotificationProcentUP", u"edSMSNotificationProcentUP", u"STSMSNotificationProcentUP",
            u"chkboxSMSNotificationProcentAutoUP", u"lblSMSNotificationTimeUP", u"SPSMSNotificationTimeUP",
            u"STSMSNotificationTimeUP", u"lblSMSNotificationMonitoringUP", u"radiobtnSMSNotificationMonitoringBuyUP",
            u"radiobtnSMSNotificationMonitoringSellUP"}),
         {},
         {},
         {}},
        {"chkboxSMSNotificationProcentAutoDOWN",
         {},
         L({u"lblSMSNotificationProcentDOWN", u"edSMSNotificationProcentDOWN", u"STSMSNotificationProcentDOWN"}),
         {},
         {}},
        {"chkboxShortProfitAuto", {}, L({u"lblShortProfit", u"edtShortProfit"}), {}, {}},
        {"chkboxShortProcentDownKursAuto", {}, L({u"lblShortProcentDownKurs", u"edtShortProcentDownKurs"}), {}, {}},
        {"chkboxShortEnable",
         L({u"GBShortDepo", u"lblShortFAQ", u"edtShortDepo", u"lblShortKoefficient", u"edtShortKoefficient",
            u"chkboxShortKoefficientAuto", u"lblShortProcentDownKurs", u"edtShortProcentDownKurs",
            u"chkboxShortProcentDownKursAuto", u"lblShortProfit", u"edtShortProfit", u"chkboxShortProfitAuto",
            u"lblShortOrdersCount", u"SPShortOrdersCount", u"chkboxShortOrdersSetkaEnable",
            u"chkboxEnableTralingActivShort", u"btnShortOrdersReport", u"btnAddDepoShort",
            u"lblEnableProcentAllDownShort"}),
         {},
         {},
         L({u"chkboxEnableTralingActivShort"})},
        // With the common break-even percent "0" the pair's own edit is used.
        {"chkboxTrailingStop",
         L({u"edtPorogTrailingStop", u"lblPorogTrailingStop", u"btnEmulationTrailingAndStopLoss",
            u"chkboxEnableTralingActivShort", u"lblProcentFirstTrailingStop", u"edtProcentFirstTrailingStop",
            u"stProcentFirstTrailingStop"}),
         {},
         L({u"edtPorogTrailingStop"}),
         L({u"chkboxEnableTralingActivShort"})},
        {"chkboxFirstSell",
         L({u"lblFirstSellPrice", u"edtFirstSellPrice", u"lblFirstSellQuantity", u"edtFirstSellQuantity",
            u"chekboxFirstSellRinok"}),
         {},
         L({u"edtFirstSellPrice", u"edtFirstSellQuantity"}),
         L({u"chekboxFirstSellRinok"})},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.box);
        // Looked up as QAbstractButton, the base class that has setChecked(), so the row does not
        // depend on the exact button class of the control.
        auto* box = control<QAbstractButton>(QString::fromLatin1(s.box));
        ASSERT_NE(box, nullptr);
        // Qt signals a toggle only when the state really changes. Starting from unticked makes
        // sure that the setChecked(true) below reaches the handler even for a box that is ticked
        // by default.
        box->setChecked(false);
        for (const QString& name : s.emptiedTicked)
            control<QLineEdit>(name)->setText(S(u"5"));
        box->setChecked(true);
        for (const QString& name : s.onWhenTicked)
            EXPECT_TRUE(control(name)->isEnabled()) << name.toStdString() << " ticked";
        for (const QString& name : s.onWhenUnticked)
            EXPECT_FALSE(control(name)->isEnabled()) << name.toStdString() << " ticked";
        for (const QString& name : s.emptiedTicked)
            EXPECT_TRUE(control<QLineEdit>(name)->text().isEmpty()) << name.toStdString();

        // The dependent boxes are ticked before the edits are filled, and the order matters. In
        // the chkboxFirstSell row, ticking chekboxFirstSellRinok empties edtFirstSellPrice; filled
        // earlier, the edit would be empty before the untick and the check further down would
        // prove nothing.
        for (const QString& name : s.untickedWithIt)
            control<QAbstractButton>(name)->setChecked(true);
        for (const QString& name : s.emptiedUnticked)
            control<QLineEdit>(name)->setText(S(u"5"));
        box->setChecked(false);
        // The two lists are joined because both must be disabled now; offAfterUntick was left out
        // of the check after the tick, since those controls need a second box as well.
        for (const QString& name : s.onWhenTicked + s.offAfterUntick)
            EXPECT_FALSE(control(name)->isEnabled()) << name.toStdString() << " unticked";
        for (const QString& name : s.onWhenUnticked)
            EXPECT_TRUE(control(name)->isEnabled()) << name.toStdString() << " unticked";
        for (const QString& name : s.emptiedUnticked)
            EXPECT_TRUE(control<QLineEdit>(name)->text().isEmpty()) << name.toStdString();
        for (const QString& name : s.untickedWithIt)
            EXPECT_FALSE(control<QAbstractButton>(name)->isChecked()) << name.toStdString();
    }
    // Automatic freezing off also puts the delayed order's period back to 5.
    m_window->chkboxAutoBuyFreez->setChecked(true);
    // The period is set to 40 first, a value other than the expected 5, so the last step shows a
    // real reset and not an untouched default. The loop could not cover this, as it checks just
    // the enabled state of the spin box.
    m_window->chkboxAutoBuyFreezTime->setChecked(true);
    m_window->SPAutoBuyFreezPeriodTime->setValue(40);
    m_window->chkboxAutoBuyFreez->setChecked(false);
    EXPECT_EQ(m_window->SPAutoBuyFreezPeriodTime->value(), 5);
    // Covers the loop too: none of the switches may bring up a message when a pair is chosen and
    // the values are in order.
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

// Two cases in which a handler depends on something outside the window: the common break-even
// percent from the settings, and the name of the active exchange. Both are read when the box is
// ticked, so the test changes them while the box is unticked and then ticks it.
TEST_F(SeveralPairHandlers, TrailingStopWithTheCommonPercentAndFirstSellOnYobit)
{
    TFormSeveralPair& w = *m_window;
    SetConfValue(conf::section::core, conf::key::ProcentFirstTrailingStop, u"0.2");
    // The trailing stop belongs to the stop loss: unticking chkboxStopLoss unticks and disables
    // it. The parent is therefore ticked first, as a user would have to do.
    w.chkboxStopLoss->setChecked(true);
    w.chkboxTrailingStop->setChecked(true);
    // isHidden() tells whether the control itself was hidden. The window is not shown in this
    // test, so isVisible() would be false for every control and could not tell the edit from the
    // info label.
    EXPECT_TRUE(w.edtProcentFirstTrailingStop->isHidden());
    EXPECT_FALSE(w.edtProcentFirstTrailingStop->isEnabled());
    EXPECT_TRUE(w.stProcentFirstTrailingStop->isHidden());
    EXPECT_FALSE(w.lblProcentFirstTrailingStopInfo->isHidden());
    EXPECT_EQ(w.lblProcentFirstTrailingStopInfo->text(), S(u"общий 0.2 %"));
    // Unticked with a common percent: the break-even controls keep their state.
    w.chkboxTrailingStop->setChecked(false);
    EXPECT_TRUE(w.lblProcentFirstTrailingStopInfo->isEnabled());

    choose(S(u"LTC/BTC"));
    w.chkboxFirstSell->setChecked(true);
    EXPECT_TRUE(w.chekboxFirstSellRinok->isEnabled());
    EXPECT_EQ(w.chekboxFirstSellRinok->text(), S(u"Продовать сразу"));
    // Unticked before the exchange changes, so that the next setChecked(true) is a real change and
    // the handler runs again with the new name. On YOBIT the sell-at-once box must stay disabled
    // and say why in its text.
    w.chkboxFirstSell->setChecked(false);
    ActiveBirzaName.set(S(u"YOBIT"));
    w.chkboxFirstSell->setChecked(true);
    EXPECT_FALSE(w.chekboxFirstSellRinok->isEnabled());
    EXPECT_EQ(w.chekboxFirstSellRinok->text(), S(u"Продовать сразу (биржа YOBIT не поддерживается)"));
}

// ------------------------------------------------------------------ short page

TEST_F(SeveralPairHandlers, ShortSwitchesAndTheScenarioOfANewPair)
{
    TFormSeveralPair& w = *m_window;
    // No pair: the refusal, and the box unticked again.
    w.comboxValPara->clear();
    // The handler unticks the box from within its own toggle. That second toggle must not bring a
    // second message, which is why the recorded calls are counted and not merely searched.
    w.chkboxShortEnable->setChecked(true);
    EXPECT_FALSE(w.chkboxShortEnable->isChecked());
    EXPECT_EQ(m_ui.calls()
                  .filter(S(u"messageBox|Ошибка|Отсутствует выбранная валютная пара\r\nВыберите валютную пару"))
                  .size(),
              1);

    // A new pair: the scenario chosen with the three buttons fills the coefficient.
    choose(S(u"BTC/USDT"));
    // Pairs an answer of the three-button question with the text that must then stand in the
    // coefficient edit.
    struct Scenario
    {
        Answer answer;
        const char16_t* coefficient;
    };
    // The buttons captioned "1", "2" and "3" come back as Yes, No and Abort and give 1, 0.9 and
    // 1.1. Closing the question chooses nothing, so the typed 0.7 stays; 0.7 differs from the
    // other three, which makes an unwanted change visible.
    for (const Scenario& s : {Scenario{Answer::Yes, u"1"}, Scenario{Answer::No, u"0.9"},
                              Scenario{Answer::Abort, u"1.1"}, Scenario{Answer::Closed, u"0.7"}}) {
        SCOPED_TRACE(S(s.coefficient).toStdString());
        // Unticking comes before the text is set, because unticking empties the edit; the other
        // way round the 0.7 would be lost.
        w.chkboxShortKoefficientAuto->setChecked(false);
        w.edtShortKoefficient->setText(S(u"0.7"));
        // Queued ahead of the tick: the question is asked inside setChecked(), which returns when
        // the answer has been dealt with.
        m_ui.queueButtonAnswer(s.answer);
        w.chkboxShortKoefficientAuto->setChecked(true);
        EXPECT_EQ(w.edtShortKoefficient->text(), S(s.coefficient));
        // Holds for the closed question as well: the box stays ticked, so the edit is locked even
        // though no scenario was picked.
        EXPECT_FALSE(w.edtShortKoefficient->isEnabled());
        const RecordingUiBridge::Box box = m_ui.boxes().last();
        EXPECT_EQ(box.caption, S(u"Выбор сценария докупки"));
        EXPECT_EQ(box.buttonCaptions, (QStringList{S(u"1"), S(u"2"), S(u"3")}));
    }
    // Unticking empties the edit.
    w.chkboxShortKoefficientAuto->setChecked(false);
    EXPECT_TRUE(w.edtShortKoefficient->isEnabled());
    EXPECT_TRUE(w.edtShortKoefficient->text().isEmpty());

    // A loaded pair asks nothing and keeps the text.
    const int boxes = int(m_ui.boxes().size());
    // The flag alone separates a stored pair from a new one here. For a stored pair the
    // coefficient on the page is the user's own, so ticking the box must neither ask nor overwrite
    // it; the number of boxes is compared with the count taken just before.
    PairLoaded.store(true);
    w.edtShortKoefficient->setText(S(u"0.95"));
    w.chkboxShortKoefficientAuto->setChecked(true);
    EXPECT_EQ(w.edtShortKoefficient->text(), S(u"0.95"));
    EXPECT_EQ(int(m_ui.boxes().size()), boxes);

    // The total fall follows the percent, its "Авто" and the level count; a lone separator reads as empty.
    w.chkboxShortProcentDownKursAuto->setChecked(false);
    w.edtShortProcentDownKurs->setText(S(u"0.5"));
    // The total is the percent times the number of levels: 0.5 x 5 = 2.5.
    w.SPShortOrdersCount->setValue(5);
    EXPECT_EQ(w.lblEnableProcentAllDownShort->text(), S(u"Общий % падения\r2.5%"));
    // A comma on its own is what the edit holds when a user has just begun to type a fraction. It
    // must leave the label without a number instead of a zero or a conversion error.
    w.edtShortProcentDownKurs->setText(S(u","));
    EXPECT_EQ(w.lblEnableProcentAllDownShort->text(), S(u"Общий % падения"));
    w.chkboxShortProcentDownKursAuto->setChecked(true);
    // With "Авто" ticked the edit no longer counts, though a lone comma was the last thing typed
    // into it: three levels give 6 %, that is 2 % a level.
    w.SPShortOrdersCount->setValue(3);
    EXPECT_EQ(w.lblEnableProcentAllDownShort->text(), S(u"Общий % падения\r6%"));

    // The minimum arrives with a comma and must appear in the hint with a point, as 0.5. Just the
    // start of the hint is compared, up to the line break.
    w.ShortMinProcentDownKursHint(S(u"0,5"));
    EXPECT_TRUE(w.edtShortProcentDownKurs->toolTip().startsWith(
        S(u"Минимальное значение % падения курса составляет 0.5% для изменения этого значения\r")));
}

TEST_F(SeveralPairHandlers, ActiveShortButtonsRefuseWhileTheBotRunsOrStops)
{
    // The stored short profit is 1.5 and not the 0.8 of the defaults, so the 0.8 expected further
    // down cannot have come from the row.
    row(S(u"BTC/USDT"), {{S(u"SHORTPROFIT"), S(u"1.5")}, {S(u"SHORTENABLE"), S(u"да")}});
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;
    choose(S(u"BTC/USDT"));

    // Set around the one call. The handler is called directly here and below, so the test does not
    // depend on whether the button is enabled at that moment.
    BotRunning = true;
    w.btnShortDisableClick();
    BotRunning = false;
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка|Для данного действия остановите бот"));

    // Stopped, with the log list: the end-of-short dialog, captioned for the pair, modeless for a new pair.
    TFormManualDisableActiveShort dialog;
    // The window gets a plain pointer to a dialog on this test's stack, and the window outlives
    // the test body. The pointer has to be taken back before the dialog goes out of scope, which
    // the setManualDisableActiveShort(nullptr) below does.
    w.setManualDisableActiveShort(&dialog);
    // The empty list is enough: the value is optional, and what counts is that a list is there.
    // The fixture's destructor takes it away again.
    LogViewLines.set(QStringList());
    // First the typed profit: with "Авто" off the dialog must receive the edit's 1.5. Later the
    // box is ticked and the same handler must pass 0.8 instead.
    w.chkboxShortProfitAuto->setChecked(false);
    w.edtShortProfit->setText(S(u"1.5"));
    w.btnShortDisableClick();
    // The handler has returned and the dialog is still on screen, so it was opened without
    // blocking; a modal run would have held the test here.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), S(u"Отмена активного short валютной пары BTC/USDT"));
    EXPECT_EQ(dialog.CurrentValPair, S(u"BTC/USDT"));
    EXPECT_EQ(dialog.ProfitShortCurrentValPair, S(u"1.5"));
    EXPECT_EQ(dialog.x(), w.x() + 30);
    // Hidden before the second call so that the handler has to open it again with fresh values.
    dialog.hide();
    w.chkboxShortProfitAuto->setChecked(true);
    w.btnShortDisableClick();
    EXPECT_EQ(dialog.ProfitShortCurrentValPair, S(u"0.8"));
    dialog.hide();
    w.setManualDisableActiveShort(nullptr);

    // Without the add-deposit window: a line and a box instead of nothing.
    w.btnAddDepoShortClick();
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка|Окно добавления депо в short недоступно"));
    // With it: the texts of the pair's view at left + 90.
    ViewBalanceStore.setBalance(S(u"USDT"), S(u"321"));
    // The balance was changed after the pair had been chosen, so the change handler is run by hand
    // to make the window read the 321.
    w.comboxValParaChange();
    AddDepoShortView shown;
    QPoint at;
    SeveralPairWindowHooks hooks;
    // Stands in for the add-deposit window and keeps what it would have been given. It captures
    // locals of this test by reference, so it must not be called after the test ends; the
    // fixture's destructor removes it.
    hooks.showAddDepoShort = [&](const AddDepoShortView& view, QPoint topLeft) {
        shown = view;
        at = topLeft;
    };
    setSeveralPairWindowHooks(hooks);
    w.btnAddDepoShortClick();
    EXPECT_EQ(shown.lblOstatokDepo, S(u"Свободное депо: 321 USDT"));
    EXPECT_EQ(shown.ExistDepo, S(u"321"));
    EXPECT_EQ(shown.STVal2, S(u"USDT"));
    // No price of the pair was stored in this test, so the hint shows 0 and still names the
    // currency.
    EXPECT_EQ(shown.edtOneLevelPriceHint, S(u"Текущая цена покупки - 0 USDT"));
    EXPECT_EQ(shown.CurrentValutnayaPara, S(u"BTC/USDT"));
    EXPECT_EQ(at.x(), w.x() + 90);
}

// ------------------------------------------------------------------ deposits

TEST_F(SeveralPairHandlers, PercentDepositRefusesAbove100AndAsksAt100)
{
    TFormSeveralPair& w = *m_window;
    ViewBalanceStore.setBalance(S(u"USDT"), S(u"200"));
    choose(S(u"BTC/USDT"));
    // Fills the currency label and the title with the free deposit. The 200 USDT are the base of
    // the percentages below.
    w.ViewDepoValPair(S(u"BTC/USDT"), S(u"EXMO"), 0);
    EXPECT_EQ(w.STVal->text(), S(u"USDT"));
    EXPECT_EQ(w.GBDepoView->title(), S(u" Депо (свободное депо: 200 USDT) "));

    // The handler writes into the edit that it is handling: 150 is refused and replaced with 99,
    // and this change runs the handler again. The message must still come once, and the amount
    // must follow the corrected text: 200 x 99 / 100 = 198, shown with eight decimals.
    w.edtDepoProcent->setText(S(u"150"));
    EXPECT_EQ(w.edtDepoProcent->text(), S(u"99"));
    EXPECT_EQ(
        m_ui.calls().filter(S(u"messageBox|Ошибка добавления|\"% от депо\" больше чем 100% не может быть")).size(), 1);
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: 198.00000000 USDT"));

    // Emptied so that the next text is typed into a blank edit and not over the 99 left by the
    // refusal.
    w.edtDepoProcent->clear();
    // Exactly 100 is allowed but has to be confirmed. With No the edit falls back to 99, with Yes
    // it keeps 100 and the amount becomes the whole 200.
    m_ui.queueAnswer(false);
    w.edtDepoProcent->setText(S(u"100"));
    EXPECT_EQ(w.edtDepoProcent->text(), S(u"99"));
    m_ui.queueAnswer(true);
    w.edtDepoProcent->setText(S(u"100"));
    EXPECT_EQ(w.edtDepoProcent->text(), S(u"100"));
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: 200.00000000 USDT"));
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 2);

    // A lone separator changes nothing; without a pair the percent cannot be computed.
    const int calls = int(m_ui.calls().size());
    // A separator alone is an unfinished number, so neither edit may bring a message or touch the
    // amount shown for the last valid entry.
    w.edtDepoProcent->setText(S(u","));
    w.edtDepo->setText(S(u"."));
    EXPECT_EQ(int(m_ui.calls().size()), calls);
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: 200.00000000 USDT"));
    w.edtDepo->clear();
    // With no pair there is no currency and so no balance to take a percent of. The entry is
    // thrown away with a message instead of showing an amount of nothing.
    w.comboxValPara->clear();
    w.edtDepoProcent->setText(S(u"50"));
    EXPECT_TRUE(w.edtDepoProcent->text().isEmpty());
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка расчета|Не выбрана валютная пара"));

    // The fixed deposit shows itself with "."; clicking the other edit empties this one.
    choose(S(u"BTC/USDT"));
    w.edtDepo->setText(S(u"12,5"));
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: 12.5 USDT"));
    // A deposit is either a percent or a fixed sum. It is the click into the other edit that
    // empties this one, before anything is typed there, and the amount label loses its number at
    // once.
    QTest::mouseClick(w.edtDepoProcent, Qt::LeftButton);
    EXPECT_TRUE(w.edtDepo->text().isEmpty());
    EXPECT_FALSE(w.chkboxShortEnable->isChecked());
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: "));
}

TEST_F(SeveralPairHandlers, QuickFillLabelsAndTheStopLossEdits)
{
    TFormSeveralPair& w = *m_window;
    choose(S(u"BTC/USDT"));
    // A free balance of 0: the fixed deposit keeps its text, the percent is emptied.
    ViewBalanceStore.setBalance(S(u"USDT"), S(u"0"));
    w.edtDepo->setText(S(u"7"));
    w.edtDepoProcent->setText(S(u"10"));
    // The two edits are both filled beforehand to show which one the label touches. A free balance
    // of 0 gives no sum to fill in, so the 7 stays, while the percent is dropped.
    QTest::mouseClick(w.lblEdtDepoManualProcent[1], Qt::LeftButton);
    EXPECT_EQ(w.edtDepo->text(), S(u"7"));
    EXPECT_TRUE(w.edtDepoProcent->text().isEmpty());
    ViewBalanceStore.setBalance(S(u"USDT"), S(u"80"));
    // 25 % of the free 80 USDT is 20. The handler takes the percent as its argument, so no
    // particular label is needed here.
    w.lblEdtDepoManualProcentClick(25);
    EXPECT_EQ(w.edtDepo->text(), S(u"20"));

    // The stop loss is a percent or a fixed price.
    w.chkboxStopLoss->setChecked(true);
    // Setting the texts from code leaves both edits filled; the exclusion hangs on the mouse
    // click. The test clicks each edit in turn to show that it works in both directions and that
    // the clicked edit keeps its own text.
    w.edtProcentStopLoss->setText(S(u"3"));
    w.edtFiksStopLoss->setText(S(u"0.01"));
    QTest::mouseClick(w.edtProcentStopLoss, Qt::LeftButton);
    EXPECT_TRUE(w.edtFiksStopLoss->text().isEmpty());
    EXPECT_EQ(w.edtProcentStopLoss->text(), S(u"3"));
    w.edtFiksStopLoss->setText(S(u"0.01"));
    QTest::mouseClick(w.edtFiksStopLoss, Qt::LeftButton);
    EXPECT_TRUE(w.edtProcentStopLoss->text().isEmpty());

    // The freeze label toggles its box.
    const bool frozen = w.chkboxNotBuy->isChecked();
    // Compared with the state read just before, so the check holds whichever way the box starts.
    QTest::mouseClick(w.lblNotBuy, Qt::LeftButton);
    EXPECT_NE(w.chkboxNotBuy->isChecked(), frozen);
}

// ------------------------------------------------------------------ stored at once

TEST_F(SeveralPairHandlers, FreezeAfterSellIsStoredAtOnce)
{
    // Stored as "да", the same state that the box is given by hand before the load.
    row(S(u"BTC/USDT"), {{S(u"NOTBUYNOWAFTERSELL"), S(u"да")}});
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;
    // Ticked before the load, the box does not change with it: the first-click rule is still to come.
    w.comboxValPara->clear();
    // Loading "да" into a box that is already ticked is no change, so Qt sends no toggle and the
    // handler does not run. That keeps NotBuyAfterSellFirstClick set, which the steps below start
    // from.
    w.chkboxNotBuyAfterSell->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(load(S(u"BTC/USDT")));
    ASSERT_TRUE(w.chkboxNotBuyAfterSell->isChecked());
    ASSERT_TRUE(::FormSeveralPair().get().NotBuyAfterSellFirstClick);

    // The first click after the load unticks: stored, and the flag stays.
    w.chkboxNotBuyAfterSell->setChecked(false);
    // The value is read from the database straight after the click: the box stores itself, with no
    // save button involved.
    EXPECT_EQ(stored(S(u"NOTBUYNOWAFTERSELL"), S(u"BTC/USDT")), S(u"нет"));
    EXPECT_TRUE(::FormSeveralPair().get().NotBuyAfterSellFirstClick);

    // Ticking while automatic freezing is on asks; No leaves the box ticked and the row as it was.
    w.chkboxAutoBuyFreez->setChecked(true);
    // No answer is queued, and the test's bridge then answers No. Window and row disagree from
    // here on: the box is ticked while the row still says "нет".
    w.chkboxNotBuyAfterSell->setChecked(true);
    EXPECT_TRUE(w.chkboxNotBuyAfterSell->isChecked());
    EXPECT_EQ(stored(S(u"NOTBUYNOWAFTERSELL"), S(u"BTC/USDT")), S(u"нет"));
    // 18 characters are exactly "askYesNo|Уточнение", the kind of call and the caption; the
    // wording of the question is left out of the check.
    EXPECT_EQ(m_ui.calls().last().left(18), S(u"askYesNo|Уточнение"));

    // Yes stores it and ends the first-click rule.
    w.chkboxNotBuyAfterSell->setChecked(false);
    // The box was unticked just before, as ticking a ticked box would not run the handler. With
    // Yes queued the same tick is now written to the row.
    m_ui.queueAnswer(true);
    w.chkboxNotBuyAfterSell->setChecked(true);
    EXPECT_EQ(stored(S(u"NOTBUYNOWAFTERSELL"), S(u"BTC/USDT")), S(u"да"));
    // The column was "нет" from the row's defaults and must read "нет" still, although
    // chkboxAutoBuyFreez was ticked in the window before the question.
    EXPECT_EQ(stored(S(u"AUTOFREEZBUY"), S(u"BTC/USDT")), S(u"нет"));
    EXPECT_FALSE(::FormSeveralPair().get().NotBuyAfterSellFirstClick);

    // The start pair: stored with a pair, refused without one.
    SetConfValue(conf::section::core, conf::key::ResetTradingCycle, u"false");
    // Unticked first so that the tick is a change whatever the box showed after the load. The
    // start pair is kept with the exchange in BIRZA and not in the pair's own row.
    w.chkboxTradingCycleValutnayaPara->setChecked(false);
    w.chkboxTradingCycleValutnayaPara->setChecked(true);
    EXPECT_EQ(database().scalar(S(u"select VALUTNAYAPARA_START from BIRZA where NAMEBIRZA = 'EXMO'")), S(u"BTC/USDT"));
    w.comboxValPara->clear();
    w.chkboxTradingCycleValutnayaPara->setChecked(false);
    w.chkboxTradingCycleValutnayaPara->setChecked(true);
    // With no pair the box has to take its own tick back; otherwise it would show a start pair
    // that was not stored.
    EXPECT_FALSE(w.chkboxTradingCycleValutnayaPara->isChecked());
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка добавления|Не выбрана валютная пара"));
}

// ------------------------------------------------------------------ deleting

class SeveralPairDelete : public SeveralPairHandlers
{
protected:
    // Adds a fake exchange and two rows to the base fixture, whose constructor has already built
    // the window. The rows reach the grid when the window is shown, so a test must go through
    // showAndChoose() before it deletes. Two rows let a test see that just the chosen one goes.
    SeveralPairDelete()
    {
        startFake(testsupport::ExchangeDialect::Exmo);
        installTickerStatistics();
        row(S(u"LTC/BTC"));
        row(S(u"BTC/USDT"));
    }

    // Brings the window to the point where a delete is possible. The last check matters most: the
    // handler deletes the pair held in GridValPair, so a click that missed the row is caught here
    // and not as a puzzling delete result.
    void showAndChoose(const QString& pair)
    {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        ASSERT_NO_FATAL_FAILURE(load(pair));
        ASSERT_EQ(::FormSeveralPair().get().GridValPair, pair);
    }
    // Counts the log lines of the outer resend, the one made by the price refresh. Resends made
    // inside a single request do not write this line, which lets a test tell the two levels apart.
    int resendLines() { return logCount(S(u"ОШИБКА API! Отправка повторного запроса...(ParsingStatValPar)")); }
    int priceWindows() { return m_ui.count(S(u"showInitializationWindow")); }
    // The handler asks for the open orders before it deletes a pair; the tests compare this number
    // before and after a delete to see whether the exchange was asked.
    size_t openOrderRequests() { return m_fake->requestsTo("/v1/user_open_orders").size(); }
    // Counts by prefix, since rfind() with position 0 matches just at the start of the path. The
    // list is copied into a local first so that both iterators belong to the same container.
    int tickerRequests()
    {
        const auto all = m_fake->requests();
        return int(
            std::count_if(all.begin(), all.end(), [](const auto& r) { return r.path.rfind("/v1/ticker", 0) == 0; }));
    }
};

TEST_F(SeveralPairDelete, TheRememberedQuestionAndTheRefreshAfterEitherAnswer)
{
    ASSERT_NO_FATAL_FAILURE(showAndChoose(S(u"LTC/BTC")));
    TFormSeveralPair& w = *m_window;

    // "Нет": the row stays, the dependent views and the prices are still refreshed.
    m_ui.queueCheckedAnswer({Answer::No, true});
    // The answer is No with the "do not show again" box ticked. The tick must not count:
    // remembering it after a No would make the next delete run without a question.
    w.btnDel->click();
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::ConfirmValPairDel, u"true"), S(u"true"));
    EXPECT_TRUE(m_ui.calls().contains(S(u"showInitializationWindow|Обновление текущих цен|12")));
    // The progress window has to be closed again after the refresh; one left open would stay over
    // the pair window.
    EXPECT_TRUE(m_ui.calls().contains(S(u"freeInitializationWindow")));
    EXPECT_GT(tickerRequests(), 0);
    const RecordingUiBridge::Box question = m_ui.boxes().last();
    EXPECT_EQ(question.caption, S(u"Уточнение удаления из БД"));
    // ASSERT and not EXPECT, because the next two lines read through the optional.
    ASSERT_TRUE(question.layout.has_value());
    EXPECT_EQ(question.layout->height, 150);
    EXPECT_EQ(question.layout->checkTop, 100);
    ASSERT_EQ(m_ui.count(S(u"checkBoxButtonBox")), 1);
    EXPECT_TRUE(
        m_ui.calls()
            .filter(S(u"checkBoxButtonBox|"))
            .first()
            .startsWith(S(
                u"checkBoxButtonBox|Уточнение удаления из БД|Вы точно хотите удалить валютную пару LTC/BTC?|Да;Нет|Не "
                u"показывать больше это сообщение")));

    // "Да" with the box ticked: stored "false", the pair's open orders looked at first, the row deleted.
    const size_t before = openOrderRequests();
    // The same question, answered Yes and with the box ticked. Now the tick is stored, as "false"
    // under ConfirmValPairDel, and that is what lets the later delete in this test go through
    // without a question.
    m_ui.queueCheckedAnswer({Answer::Yes, true});
    w.btnDel->click();
    EXPECT_EQ(rows(), 1);
    EXPECT_GT(openOrderRequests(), before);
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::ConfirmValPairDel, u"true"), S(u"false"));
    // After the delete nothing is chosen: the remembered pair is cleared and the delete button
    // disabled, so a second press cannot act on the row that is gone. The grid and the trade count
    // drop from 2 to 1 along with the table.
    EXPECT_TRUE(::FormSeveralPair().get().GridValPair.isEmpty());
    EXPECT_FALSE(w.btnDel->isEnabled());
    EXPECT_EQ(w.btnDel->text(), S(u"Удалить пару"));
    EXPECT_EQ(w.btnADD->text(), S(u"Добавить пару"));
    EXPECT_EQ(w.model->rowCount(), 1);
    EXPECT_EQ(ValPairTradeCount.load(), 1);

    // The next delete asks nothing; with AutoCancelOrderBuyDelValPair "false" the exchange's orders stay unasked.
    SetConfValue(conf::section::core, conf::key::AutoCancelOrderBuyDelValPair, u"false");
    ASSERT_NO_FATAL_FAILURE(load(S(u"BTC/USDT")));
    // Both counts are taken after the load and right before the click, so requests made by loading
    // the pair do not blur the comparison.
    const int questions = m_ui.count(S(u"checkBoxButtonBox"));
    const size_t orders = openOrderRequests();
    w.btnDel->click();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(m_ui.count(S(u"checkBoxButtonBox")), questions);
    EXPECT_EQ(openOrderRequests(), orders);
    EXPECT_EQ(w.model->rowCount(), 0);
    EXPECT_EQ(ValPairTradeCount.load(), 0);

    // Nothing chosen: the refusal only.
    w.btnDelClick();
    // The handler was called directly, because click() does nothing on a disabled button. Even so
    // it must check for a chosen pair by itself.
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка удаления|Не выбрана строка с валютной парой"));
}

TEST_F(SeveralPairDelete, AValueOtherThanTrueOrFalseAsks)
{
    // The setting is text from a file, so it can hold something other than the two expected words.
    // Such a value must lead to the question and not to a delete without one.
    SetConfValue(conf::section::core, conf::key::ConfirmValPairDel, u"maybe");
    ASSERT_NO_FATAL_FAILURE(showAndChoose(S(u"LTC/BTC")));
    m_ui.queueCheckedAnswer({Answer::Yes, false});
    m_window->btnDel->click();
    EXPECT_EQ(m_ui.count(S(u"checkBoxButtonBox")), 1);
    EXPECT_EQ(rows(), 1);
    // Yes without the tick deletes the row but leaves the setting as it was; the odd value is not
    // replaced with "true" either.
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::ConfirmValPairDel, u"true"), S(u"maybe"));
}

// Two levels of resending are tested: a request repeats itself, and the refresh repeats the whole
// request when that was not enough. Neither level may go on without end, or the delete button
// would hang while the exchange is down.
TEST_F(SeveralPairDelete, ThePriceRefreshResendsAtMostTenTimes)
{
    SetConfValue(conf::section::core, conf::key::ConfirmValPairDel, u"false");
    SetConfValue(conf::section::core, conf::key::AutoCancelOrderBuyDelValPair, u"false");
    ASSERT_NO_FATAL_FAILURE(showAndChoose(S(u"LTC/BTC")));
    TFormSeveralPair& w = *m_window;

    // Three failed requests, then an answer: the prices are stored and the counter is cleared.
    CountErrorAPI = 0;
    // Three failures and then the fake's normal answer: 3 + 1 = 4 requests, all within the first
    // request's own resends. The outer level therefore writes no line, and the error counter is
    // back at 0 for the next request.
    m_fake->failNext("/v1/ticker/", 3, {testsupport::FakeFault::Kind::Status, 502, "ticker down", {}});
    w.btnDel->click();
    EXPECT_EQ(tickerRequests(), 4);
    EXPECT_EQ(resendLines(), 0) << "the request's own resends sufficed";
    EXPECT_EQ(CountErrorAPI.load(), 0);
    // The price that must be there is that of BTC/USDT, the pair that remains after LTC/BTC was
    // deleted.
    EXPECT_FALSE(
        database().scalar(S(u"select BUY from PRICEALLVALUTNAYAPARA where VALUTNAYAPARA = 'BTC/USDT'")).isEmpty());
    EXPECT_EQ(rows(), 1);

    // Failing always: the refresh gives up after at most CountRepeatAPI resends, and the handler ends.
    ASSERT_NO_FATAL_FAILURE(load(S(u"BTC/USDT")));
    // The number is far larger than what can be sent, so no attempt succeeds. The count before the
    // click is kept because the ticker requests of the first part are in the same list.
    m_fake->failNext("/v1/ticker/", 100000, {testsupport::FakeFault::Kind::Status, 502, "ticker down", {}});
    const int before = tickerRequests();
    w.btnDel->click();
    EXPECT_GE(resendLines(), 1);
    EXPECT_LE(resendLines(), CountRepeatAPI);
    // The upper bound of the two levels together: one first try plus CountRepeatAPI resends, each
    // made of at most CountRepeatAPI requests. With a value of 10 that would be 11 x 10 = 110.
    EXPECT_LE(tickerRequests() - before, (CountRepeatAPI + 1) * CountRepeatAPI);
    // The row is gone although the prices could not be had, since the refresh comes after the
    // delete. Two deletes must also have closed the progress window exactly twice, the failed
    // refresh included.
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(m_ui.count(S(u"freeInitializationWindow")), 2);
}

TEST_F(SeveralPairDelete, OfflineTheHandlerStillEnds)
{
    SetConfValue(conf::section::core, conf::key::ConfirmValPairDel, u"false");
    SetConfValue(conf::section::core, conf::key::AutoCancelOrderBuyDelValPair, u"false");
    ASSERT_NO_FATAL_FAILURE(showAndChoose(S(u"LTC/BTC")));
    // Counts the echoes across the objects that the factory makes. The factory refers to this
    // local, so it must not outlive the test unused in the settings; the fixture's destructor
    // empties it.
    std::atomic<int> echoes{0};
    // Switched on after the window has been shown and the pair loaded, so that the failing
    // connection check concerns the delete alone. It is switched off again right after the click.
    SetConfValue(conf::section::core, conf::key::checkinternet, u"true");
    http::setEchoFactory([&](const QString&) { return std::make_unique<testsupport::SilentEcho>(echoes); });
    m_window->btnDel->click();
    SetConfValue(conf::section::core, conf::key::checkinternet, u"false");
    // The row is deleted from the local database, which needs no connection, and the open orders
    // are not asked for because of the setting above. What fails is the refresh, and it must still
    // close its progress window.
    EXPECT_EQ(rows(), 1);
    EXPECT_GT(echoes.load(), 0);
    EXPECT_EQ(m_ui.count(S(u"freeInitializationWindow")), 1);
    EXPECT_GE(logCount(S(u"ОШИБКА! Отсутствует интернет подключение...")), 1);
}

TEST_F(SeveralPairDelete, AFailedDeleteKeepsTheRowAndRefreshesNothing)
{
    SetConfValue(conf::section::core, conf::key::ConfirmValPairDel, u"false");
    SetConfValue(conf::section::core, conf::key::AutoCancelOrderBuyDelValPair, u"false");
    ASSERT_NO_FATAL_FAILURE(showAndChoose(S(u"LTC/BTC")));
    // Makes the database itself refuse the delete. The exception has to exist before the trigger
    // that raises it can be created, hence the order of the two statements.
    database().execute(S(u"create exception NO_DELETE 'no delete'"));
    database().execute(
        S(u"create trigger VP_NO_DELETE for VALUTNAYAPARA before delete as begin exception NO_DELETE; end"));
    m_window->btnDel->click();
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    // A failed delete changes nothing, so the refresh is skipped. The chosen pair stays chosen,
    // and the user can try again without another click in the grid.
    EXPECT_EQ(priceWindows(), 0);
    EXPECT_EQ(logCount(S(u"форма: FormSeveralPair")), 1);
    EXPECT_EQ(::FormSeveralPair().get().GridValPair, S(u"LTC/BTC"));
}

// A buy of the pair whose cancel the exchange refuses keeps the pair's row; the routine's box names the buy.
TEST_F(SeveralPairDelete, ABuyNotCancelledKeepsThePair)
{
    // Just the question is switched off. AutoCancelOrderBuyDelValPair is left alone, so the
    // handler looks at the pair's open orders and tries to cancel them before it deletes the row.
    SetConfValue(conf::section::core, conf::key::ConfirmValPairDel, u"false");
    // Puts one open buy of the pair on the fake exchange and names its id among the cancels to
    // refuse. The order is dated a minute before the fake's own clock, so it is not from the
    // future.
    m_fake->edit([](testsupport::FakeState& state) {
        testsupport::FakeOrder order;
        order.id = "B5";
        order.pair = "LTC/BTC";
        order.side = "buy";
        order.price = "95";
        order.quantity = "1";
        order.created = state.serverTime - 60;
        state.orders.push_back(order);
        state.refusedCancels = {"B5"};
    });
    ASSERT_NO_FATAL_FAILURE(showAndChoose(S(u"LTC/BTC")));
    // The row starts with NOTBUY "нет". Checked here so that the tick found at the end is known to
    // come from the refused delete.
    ASSERT_FALSE(m_window->chkboxNotBuy->isChecked());
    m_window->btnDel->click();
    EXPECT_EQ(rows(), 2);
    // The whole list of messages is compared, so one box and no other may have appeared, and it
    // must carry the id of the order that is still open.
    EXPECT_EQ(m_ui.calls().filter(S(u"messageBox|")),
              QStringList{S(u"messageBox|Ошибка удаления|ОШИБКА! Валютная пара LTC/BTC не удалена и заморожена: на "
                            u"бирже не отменены ордера B5")});
    EXPECT_EQ(::FormSeveralPair().get().GridValPair, S(u"LTC/BTC"));
    // The still-open window shows what the database holds: the kept pair frozen, so that its next save keeps it so.
    EXPECT_EQ(stored(S(u"NOTBUY"), S(u"LTC/BTC")).toLower(), S(u"да"));
    EXPECT_TRUE(m_window->chkboxNotBuy->isChecked());
    uitest::screenshot(*m_window, QStringLiteral("h7-pair-window-after-a-refused-delete"));
}

// The exchange holds the delete's first request until the window's own timer lets it go: only a loop that turns while
// the request is out ends the delete; the window is greyed meanwhile and usable again after.
TEST_F(SeveralPairDelete, TheLoopTurnsAndTheWindowIsBusyWhileTheExchangeIsAsked)
{
    SetConfValue(conf::section::core, conf::key::ConfirmValPairDel, u"false");
    ASSERT_NO_FATAL_FAILURE(showAndChoose(S(u"LTC/BTC")));
    // The click runs inside the helper, which holds the request back and reports whether it was
    // let go and whether the window looked busy meanwhile. A delete that blocked the thread would
    // keep the window's timer from firing, and released would be false.
    const uitest::HeldRequestRun run =
        uitest::runWithHeldRequest(*m_fake, *m_window->btnADD, [this] { m_window->btnDel->click(); });
    EXPECT_TRUE(run.released) << "the event loop stood still while the exchange was asked";
    EXPECT_TRUE(run.busyMeanwhile) << "the window showed no sign of being busy";
    EXPECT_TRUE(m_window->btnADD->isEnabled());
    EXPECT_EQ(rows(), 1);
    // On a failure the recorded calls are printed, which shows at once which message came up.
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << m_ui.calls().join(u'\n').toStdString();
}

TEST_F(SeveralPairHandlers, DeletingThePumpSettingsAsksThenRefreshesTheStatus)
{
    TFormSeveralPair& w = *m_window;
    // No: nothing. Yes without the routine: said so.
    w.btnDelPumpSettingsClick();
    // The first call had no answer queued and so counted as No. This one is answered Yes, but no
    // delete routine is installed yet: the user must be told, and the status must not be refreshed
    // as if something had been deleted.
    m_ui.queueAnswer(true);
    w.btnDelPumpSettingsClick();
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка|Удаление настройки недоступно"));
    EXPECT_EQ(m_ui.count(S(u"refreshPumpStatus")), 0);

    QStringList deleted;
    SeveralPairRoutineHooks hooks;
    // The routine receives the name of the exchange, so the settings of the active one are deleted
    // and no others.
    hooks.deletePumpSettings = [&](const QString& exchange) { deleted.append(exchange); };
    setSeveralPairRoutineHooks(hooks);
    m_ui.queueAnswer(true);
    w.btnDelPumpSettingsClick();
    EXPECT_EQ(deleted, QStringList{S(u"EXMO")});
    EXPECT_EQ(m_ui.calls().last(), S(u"refreshPumpStatus|0|0|0"));
    // Three clicks, three questions: the first answered No, the other two Yes. The question comes
    // before the check for the routine.
    EXPECT_EQ(m_ui.calls().filter(S(u"askYesNo|Уточнение|Точно удалить настройку?")).size(), 3);
}

TEST_F(SeveralPairHandlers, ThePumpSwitchOffAndDeletionReachTheStoredSettings)
{
    TFormSeveralPair& w = *m_window;
    // Installs the program's own pump routines in place of the small lambda used in the test
    // above, so that this test reaches the real tables.
    pump::installSeveralPairPumpHooks();
    // One row in each of the three pump tables, tied together by the exchange and, for the last
    // two, by the group "0.001". Deleting the settings has to empty all three.
    database().execute(S(u"insert into PUMP_SETTINGS0 (PUMPENABLED, BIRZA, PUMPTYPE) values ('да', 'EXMO', 'авто')"));
    database().execute(
        S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('LTC/BTC', '0.001', 'EXMO')"));
    database().execute(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, DEPO, BIRZA) values ('0.001', '1 BTC', 'EXMO')"));
    // Tells the window that the exchange has pump settings, that they are on and not paused; the
    // test then starts from the box for pausing them.
    w.applyPumpStatus({.pumpExchange = true, .enabled = true, .tempDisabled = false});
    // Pausing comes first, so the second round has a stored "да" to overwrite. The value is
    // written by FormClose() and not by the tick, which is why the window is closed in both
    // rounds.
    for (bool off : {true, false}) {
        SCOPED_TRACE(off);
        w.chkboxStategyPumpDisabled->setChecked(off);
        w.FormClose();
        EXPECT_EQ(database().scalar(S(u"select TEMPDISABLED from PUMP_SETTINGS0")), off ? S(u"да") : S(u"нет"));
    }
    m_ui.queueAnswer(true);
    w.btnDelPumpSettingsClick();
    for (const char16_t* table : {u"PUMP_SETTINGS0", u"PUMP_SETTINGS_VALPAIR", u"PUMP_SETTINGS"})
        EXPECT_EQ(database().scalar(S(u"select count(*) from ") + QString::fromUtf16(table)), S(u"0"));
    EXPECT_EQ(m_ui.calls().last(), S(u"refreshPumpStatus|0|0|0"));
}

// The program's windows install the short hint that the exchange activation sets, and take it away again.
TEST(SeveralPairInstalledHooks, TheActivationSetsTheShortFallHint)
{
    {
        // The registry lives in an inner block so that it is destroyed before the last call of the
        // test. That call must then find no window and do nothing, instead of reaching the one
        // that has just been destroyed.
        WindowRegistry windows;
        ShortMinProcentDownKursHint(S(u"0,5"));
        // Lets the event loop deliver the hint in case it was posted to the window and not set
        // directly.
        QCoreApplication::processEvents();
        EXPECT_TRUE(windows.formSeveralPair().edtShortProcentDownKurs->toolTip().startsWith(
            S(u"Минимальное значение % падения курса составляет 0.5% ")));
    }
    ShortMinProcentDownKursHint(S(u"0,7")); // nothing left to reach
}

} // namespace
