// The activation of the active exchange against the fake exchange of each dialect and a real database: the steps in
// their order, the fatal ends, the window record, the reachability test, the API keys and the manual pair refresh.

#include "ReferenceTestFixture.h"
#include "LogAssert.h"
#include "RecordingUiBridge.h"
#include "SocksPeers.h"
#include "TextLiteral.h"

#include "app/ExchangeActivation.h"
#include "core/Core.h"
#include "database/accessors/ApiKeys.h"
#include "database/accessors/PriceAccessors.h"
#include "exchanges/Activation.h"
#include "exchanges/ActivationHooks.h"
#include "exchanges/ActivationRecord.h"
#include "exchanges/ActiveBirza.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "settings/ActiveBirzaChoice.h"
#include "trading/prices/TickerStatistics.h"

#include <QtCore/qfile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;
using testsupport::S;

// One round of the step-order test runs for each entry, so a dialect added here must also meet
// that test's expectations: eleven pairs, BTC among the currencies and, except for YoBit, a
// minimum quantity of 0.001 for LTC/BTC.
constexpr ExchangeDialect AllDialects[] = {ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                           ExchangeDialect::Hitbtc, ExchangeDialect::Kuna};

// A bridge for the death tests: the child prints each box, so the parent can match its text.
class PrintingBridge final : public UiBridge
{
public:
    // Registers itself on construction and sets the bridge to null on destruction instead of
    // putting a former one back. That suits its use inside EXPECT_EXIT, whose statement runs in
    // the child process only, so the parent keeps its own bridge.
    PrintingBridge() { setUiBridge(this); }
    ~PrintingBridge() override { setUiBridge(nullptr); }
    void messageBox(const QString& text, const QString& caption, Icon) override
    {
        // Each carriage return and each line feed becomes one space, so a pair of them leaves two.
        // The runs of spaces in the death tests' patterns depend on this one-for-one replacement.
        // The text is copied first because replace changes the string it is called on.
        std::fprintf(stderr, "BOX[%s] %s\n", caption.toStdString().c_str(),
                     QString(text).replace(u'\r', u' ').replace(u'\n', u' ').toStdString().c_str());
    }
    // The child answers every question with yes, and with no start-up window reported below, it
    // takes the activation's path outside start-up.
    bool askYesNo(const QString&, const QString&, Icon) override { return true; }
    bool startupWindowVisible() override { return false; }
    QString startupStepLabel() override { return {}; }
    void setStartStepStatus(const QString&, const QString&, int) override {}
    void hideStartStepStatus() override {}
    void showCriticalError() override {}
};

// Fixture for the activation tests: it replaces the window-side hooks with recorders, and puts the
// hooks and the global values that an activation changes back to a neutral state afterwards. State
// left in those globals would leak into the next test of the same process.
class Activation : public ReferenceTest
{
protected:
    Activation()
    {
        installTickerStatistics();
        // The recording lambdas capture the fixture, so the destructor has to clear them. A hook
        // that outlived the test would append to a destroyed list.
        setGenerateCurrentPriceValPairHook([this](const QString& e) { m_hooks << S(u"prices:") + e; });
        // Besides recording the call, this hook publishes the tracked currencies, because later
        // steps of an activation read them from the shared list. The hook below names BTC alone,
        // which is why the balance history test expects a single row.
        setGenerateFormMyBalanceHook([this](const QString& e) {
            m_hooks << S(u"history:") + e;
            SLTypeCriptovalutaMyBalance.set(GetTypeCriptovalutaMyBalance(e));
        });
        setGetTypeCriptovalutaMyBalanceHook([](const QString&) { return QStringList{S(u"BTC")}; });
        setShortMinProcentDownKursHintHook([this](const QString& v) { m_hooks << S(u"hint:") + v; });
        // The one test that expects a yes/no question turns this setting off first; the others run
        // with it on.
        SetConfValue(u"core", u"autorun", u"true");
    }
    // Clears the hooks and then the globals. BotRunning matters most here: tests set it to true,
    // and the settings view and the API key record behave differently while it is set.
    ~Activation() override
    {
        setParsingStatValParHook({});
        setGenerateCurrentPriceValPairHook({});
        setGenerateFormMyBalanceHook({});
        setGetTypeCriptovalutaMyBalanceHook({});
        setShortMinProcentDownKursHintHook({});
        SLTypeCriptovalutaMyBalance.set({});
        MainStatus.write([](MainStatusTexts& t) { t = MainStatusTexts(); });
        KomissiyaBirza = 0;
        ProcentFirstTrailingStopValue = 0;
        SLValutnayaParaTrade.set({});
        BotRunning = false;
    }

    // The fake of the dialect with `pairs` pairs: LTC/BTC, BTC/USDT and further coins against BTC.
    QString startWithPairs(ExchangeDialect dialect, int pairs = 11)
    {
        // Ten coins are the supply for the pairs added to those the fake already has. With two
        // there at the start, 12 pairs use up all ten, and a higher request would read past the
        // end of the array.
        static const char* const Coins[] = {"ETH", "XRP", "DOGE", "ADA", "DOT", "TRX", "XLM", "EOS", "ZEC", "NEO"};
        testsupport::FakeExchange& fake = startFake(dialect);
        // The loop ends on the total number of pairs, not on the number added: starting from two,
        // a request for 11 adds nine coins, ETH to ZEC, and a request for 10 adds eight. Pair,
        // currency and ticker are added together so that the fake's lists agree with each other.
        fake.edit([pairs](testsupport::FakeState& s) {
            for (int i = 0; int(s.pairs.size()) < pairs; ++i) {
                s.pairs.push_back({Coins[i], "BTC"});
                s.currencies.push_back(Coins[i]);
                s.tickers[std::string(Coins[i]) + "/BTC"] = {"0.001", "0.0011", "0.00105"};
            }
        });
        return exchangeName(dialect);
    }

    // Log expectations count matching lines in the whole day's file, so a test with several cases
    // removes the file before each one; otherwise a line from an earlier case would be counted
    // again.
    static void clearDayLog() { QFile::remove(testsupport::dayLogPath()); }

    // The hook calls in the order they came, as a prefix and the argument, for example
    // "prices:EXMO". Comparing the whole list therefore checks order and number as well as the
    // arguments.
    QStringList m_hooks;
};

// The debug timing names, as the activation writes them, in the order of its steps.
const QStringList TimedSteps = {
    S(u"NewValutnayaPara - "),       S(u"BIRZATypeValutnayaPara - "),      S(u"NewCriptovaluta - "),
    S(u"BIRZATypeCriptovaluta - "),  S(u"BIRZATypePumpBalance - "),        S(u"ViewMyBalance - "),
    S(u"FormGenerateCurrentTradePrice - "), S(u"ViewMyProfit - "),         S(u"MyBalanceActive - "),
    S(u"ActiveBirzaSettingsView - "), S(u"NoVisibleNullBalance - "),       S(u"VirtialValutnayaParaBalance - "),
    S(u"ParsingStatValPar - "),      S(u"LimitsCriptovaluta - ")};

TEST_F(Activation, EachExchangeRunsItsStepsInOrderOutsideStartUp)
{
    for (const ExchangeDialect dialect : AllDialects) {
        const QString exchange = startWithPairs(dialect);
        SCOPED_TRACE(exchange.toStdString());
        // Timing lines are written only with this setting on, and they are what the test reads the
        // order of the steps from.
        SetConfValue(u"deb", u"enabled", u"true");
        // A value that differs from the defaults seen elsewhere in these tests, 0.3 for EXMO and
        // 0.25 for KUNA, so the check for 0.15 further down proves that the fee came from this
        // exchange's own key.
        SetConfValue(u"core", S(u"Fee_") + exchange, u"0.15");
        // An order left over from an earlier run. The activation must remove it, which the count
        // of 0 below confirms.
        database().execute(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, BIRZA) values ('1', 'LTC/BTC', '%1')")
                               .arg(exchange));
        // The price row has to exist beforehand: new rows are written at start-up, and this
        // activation runs outside it. Without the row, the minimum quantity read below would have
        // no place to be stored.
        database().execute(
            S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA) values ('LTC/BTC', '%1')").arg(exchange));
        // This counter is global, so the value left by the previous exchange would otherwise carry
        // over into this round. The log, the recorded calls and the hook list are emptied for the
        // same reason.
        LimitsValPairCount = 0;
        clearDayLog();
        m_ui.clear();
        m_hooks.clear();

        InitializationActiveBirza(exchange);

        // The debug lines show every timed call, in order.
        QStringList timed;
        // Each log line is compared with every step name and each hit is appended in log order.
        // The comparison with TimedSteps then fails for a missing step, a repeated one and a
        // changed order alike.
        for (const QString& line : logLines())
            for (const QString& step : TimedSteps)
                if (line.contains(step))
                    timed << step;
        EXPECT_EQ(timed, TimedSteps);

        // Outside start-up: its own window, no marks, the windows' record.
        const QStringList calls = m_ui.calls();
        // The window must be the very first call to the bridge, ahead of any other output. Using
        // value(0) gives an empty string when nothing was recorded, so the check fails with a
        // message instead of an index error.
        EXPECT_EQ(calls.value(0), S(u"showInitializationWindow|Инициализация биржи %1|12").arg(exchange));
        EXPECT_EQ(m_ui.count(S(u"freeInitializationWindow")), 1);
        EXPECT_EQ(m_ui.count(S(u"setStartStepStatus")), 0);
        EXPECT_TRUE(calls.contains(S(u"applyActivationRecord|%1|adaptation").arg(exchange)));
        EXPECT_TRUE(calls.contains(S(u"applyActivationRecord|%1|settingsView").arg(exchange)));
        // The exact list also shows that the hint hook was not called, since its setting is not
        // switched on in this test.
        EXPECT_EQ(m_hooks, (QStringList{S(u"prices:") + exchange, S(u"history:") + exchange}));

        EXPECT_EQ(column(S(u"select count(*) from OPENORDERS")), QStringList{S(u"0")});
        EXPECT_EQ(ArrayValutnayaPara.get().size(), 11);
        EXPECT_TRUE(ArrayCriptovaluta.get().contains(S(u"BTC")));
        EXPECT_EQ(SLValutnayaParaTrade.get(), QStringList()) << "no pair is configured";
        // Limits (CheckLimitsOrders is "true" by default; YoBit keeps them for its virtual pairs only).
        if (dialect != ExchangeDialect::Yobit) {
            const QString minimum =
                column(S(u"select MIN_QUANTITY from PRICEALLVALUTNAYAPARA where BIRZA = '%1'").arg(exchange)).value(0);
            // The parsed number is compared rather than the text, so trailing zeros in the stored
            // decimal make no difference. With no row, value(0) gives an empty text and the check
            // fails.
            EXPECT_EQ(numbers::tryParse(minimum), 0.001) << minimum.toStdString();
        }
        EXPECT_DOUBLE_EQ(KomissiyaBirza.load(), 0.15);
        // No trailing stop is configured here, so this is the default.
        EXPECT_DOUBLE_EQ(ProcentFirstTrailingStopValue.load(), 0.2);
        EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << m_ui.calls().join(u'\n').toStdString();
    }
}

TEST_F(Activation, StartUpShowsItsLabelsAndMarksSixteenToNineteen)
{
    const QString exchange = startWithPairs(ExchangeDialect::Binance);
    // This flag alone moves the activation to its start-up path: progress goes to the labels of
    // the start-up window, and no separate initialization window may appear.
    m_ui.setStartupWindowVisible(true);
    SetConfValue(u"core", u"CheckLimitsOrders", u"false");

    InitializationActiveBirza(exchange);

    // The activation's own labels (the routines it calls write their progress in between), marks and hidings.
    const QString label = S(u"showStartupStep|Инициализация биржи BINANCE (%1) ...");
    const QStringList ownLabels{label.arg(S(u"поиск валютных пар")), label.arg(S(u"создание окна баланса")),
                                label.arg(S(u"создание окна цен")), label.arg(S(u"настройка под биржу"))};
    // Keeps the activation's own labels, the hidings and the marks. A call to
    // showInitializationWindow is kept too, although none is expected, so that its appearance
    // would break the comparison.
    QStringList seen;
    // A mark is recorded as name, two texts and a number. Sections 0 to 1 and everything from
    // section 3 are joined, which drops the second text: "setStartStepStatus|OK|text|16" becomes
    // "setStartStepStatus|OK|16".
    for (const QString& call : m_ui.calls())
        if (ownLabels.contains(call) || call == u"hideStartStepStatus" || call.startsWith(u"showInitializationWindow"))
            seen << call;
        else if (call.startsWith(u"setStartStepStatus"))
            seen << call.section(u'|', 0, 1) + u'|' + call.section(u'|', 3);
    // Both lists are joined into one text with a line for each call, so a failure prints a
    // readable difference. Marks 16 and 17 follow the first label directly, while 18 and 19 each
    // close a later one.
    EXPECT_EQ(seen.join(u'\n').toStdString(), (QStringList{S(u"hideStartStepStatus"), label.arg(S(u"поиск валютных пар")),
                                 S(u"setStartStepStatus|OK|16"), S(u"setStartStepStatus|OK|17"),
                                 S(u"hideStartStepStatus"), label.arg(S(u"создание окна баланса")),
                                 S(u"hideStartStepStatus"), label.arg(S(u"создание окна цен")),
                                 S(u"setStartStepStatus|OK|18"), S(u"hideStartStepStatus"),
                                 label.arg(S(u"настройка под биржу")), S(u"setStartStepStatus|OK|19")})
                                    .join(u'\n')
                                    .toStdString());
    // Without [deb] enabled no timing line is written.
    EXPECT_EQ(logCount(S(u"NewValutnayaPara - ")), 0);
}

TEST_F(Activation, TheWindowRecordFollowsTheExchange)
{
    // The values that vary with the exchange. YoBit is the case without stop-loss, and its lack of
    // support shows in three places: the disabled checkbox, the visible notice and the longer
    // caption for selling at once.
    struct Case
    {
        ExchangeDialect dialect;
        bool stopLoss;
        QString firstSell;
        qint64 buyColour;
        qint64 sellColour;
    };
    const Case cases[] = {
        {ExchangeDialect::Yobit, false, S(u"Продавать сразу (биржа YOBIT не поддерживается)"), 4175162, 1776639},
        {ExchangeDialect::Exmo, true, S(u"Продавать сразу"), 6994790, 8286463},
        {ExchangeDialect::Kuna, true, S(u"Продавать сразу"), 15757614, 4664061},
    };
    for (const Case& c : cases) {
        const QString exchange = startWithPairs(c.dialect);
        SCOPED_TRACE(exchange.toStdString());
        InitializationActiveBirza(exchange);

        const ActivationRecord record = lastActivationRecord();
        // Has to be an assertion that ends the test, because the next line dereferences the
        // optional part of the record.
        ASSERT_TRUE(record.adaptation);
        const ActivationRecord::Adaptation& a = *record.adaptation;
        EXPECT_EQ(a.chkboxStopLossEnabled, c.stopLoss);
        EXPECT_EQ(a.STPodderzkaBirziVisible, !c.stopLoss);
        EXPECT_EQ(a.chekboxFirstSellRinokCaption, c.firstSell);
        // The notice's text and colour are checked only where the notice is visible, that is for
        // YoBit.
        if (!c.stopLoss) {
            EXPECT_EQ(a.STPodderzkaBirziCaption, S(u"(биржа YOBIT не поддерживается)"));
            EXPECT_EQ(a.STPodderzkaBirziColour, 8875373);
        }
        EXPECT_EQ(a.buyColour, c.buyColour);
        // The filling colour of the last price follows the exchange's buy colour, so both are held
        // against the same expected value.
        EXPECT_EQ(a.lastPriceOrderBuyFillingColour, c.buyColour);
        EXPECT_EQ(a.sellColour, c.sellColour);
        EXPECT_EQ(a.freezColour, 238364);
        EXPECT_EQ(a.lblNotBuyColour, 13669470);
        EXPECT_EQ(a.btnADDCaption, S(u"Добавить пару"));
        EXPECT_EQ(a.btnDelCaption, S(u"Удалить пару"));
        EXPECT_FALSE(a.btnDelEnabled);
        EXPECT_EQ(a.feeEditName, S(u"edtFee_") + exchange);
        // No fee is stored for these exchanges in this test, so the edit must show the default
        // that belongs to the exchange.
        EXPECT_EQ(a.feeText, activation::FeeDefault(exchange));
        EXPECT_EQ(a.windowCaptions.value(0).second, S(u"История торгов (%1)").arg(exchange));
        EXPECT_EQ(a.windowCaptions.value(5).second, S(u"Тех анализ валютных пар (%1)").arg(exchange));
        EXPECT_EQ(a.limitPeriodItems, (QStringList{S(u"час"), S(u"день"), S(u"месяц")}));
        EXPECT_EQ(a.chkboxProxyEnableBirzaCaption, S(u"для биржи ") + exchange);
        EXPECT_TRUE(a.chkboxAutoScrollEnabled);
        EXPECT_FALSE(a.pumpLogTabVisible) << "no pump settings";
        EXPECT_EQ(MainStatus.get().lblMyBalanceAllHint, S(u"Показать окно с балансом"));
    }
}

TEST_F(Activation, SettingsTextsThatAreNoNumberFallBackToTheDefaultWithOneLine)
{
    struct Case
    {
        QString text;
        double value;
        bool line;
    };
    // A comma counts as a decimal separator, so "0,7" gives 0.7. Zero is a valid value and must
    // not be taken for a missing one: "0" gives 0 without a log line, whereas "abc" and the empty
    // text both give 0.2 and one line.
    const Case trailing[] = {{S(u"0"), 0.0, false}, {S(u"0.5"), 0.5, false}, {S(u"0,7"), 0.7, false},
                             {S(u"abc"), 0.2, true}, {S(u""), 0.2, true}};
    for (const Case& c : trailing) {
        SCOPED_TRACE(c.text.toStdString());
        clearDayLog();
        EXPECT_DOUBLE_EQ(activation::procentFirstTrailingStopValue(c.text), c.value);
        EXPECT_EQ(logCount(S(u"ProcentFirstTrailingStop = ") + c.text), c.line ? 1 : 0);
    }
    clearDayLog();
    // The percent sign makes this text no number; the comma alone would have been accepted. The
    // result is KUNA's default of 0.25, and the log has to name both the rejected text and the
    // value used instead.
    EXPECT_DOUBLE_EQ(activation::feeValue(S(u"KUNA"), S(u"1,5%")), 0.25);
    EXPECT_EQ(logCount(S(u"Fee_KUNA = 1,5%")), 1);
    EXPECT_EQ(logCount(S(u"по умолчанию 0.25")), 1);

    // Through the activation: a missing key reads 0.2, "0" reads 0.
    const QString exchange = startWithPairs(ExchangeDialect::Exmo);
    SetConfValue(u"core", u"CheckLimitsOrders", u"false");
    // A value that neither the default nor the settings would give, so that reading 0.2 afterwards
    // proves the activation wrote it.
    ProcentFirstTrailingStopValue = 5;
    InitializationActiveBirza(exchange);
    EXPECT_DOUBLE_EQ(ProcentFirstTrailingStopValue.load(), 0.2);
    EXPECT_DOUBLE_EQ(KomissiyaBirza.load(), 0.3);
    // The second activation must read the setting again: 0.2 turns into 0, although nothing but
    // the stored text has changed.
    SetConfValue(u"core", u"ProcentFirstTrailingStop", u"0");
    InitializationActiveBirza(exchange);
    EXPECT_DOUBLE_EQ(ProcentFirstTrailingStopValue.load(), 0.0);
}

TEST_F(Activation, ATotalCurrencyOutsideTheListChoosesNoRadioAndKeepsTheLabel)
{
    const QString exchange = startWithPairs(ExchangeDialect::Hitbtc);
    // DOGE is not among the three currencies offered for HITBTC, which are USD, RUB and BTC, so no
    // radio button matches and the total keeps the text set below.
    SetConfValue(u"core", u"MyBalanceView_HITBTC", u"DOGE");
    SetConfValue(u"core", u"MinProcentDownShort", u"true");
    // Written with a comma, but expected with a point in the hint, so the value is normalized
    // before it reaches the hook.
    SetConfValue(u"core", u"MinProcentDownShortValue", u"0,75");
    MainStatus.write([](MainStatusTexts& t) { t.lblMyBalanceAll = S(u"1.5 BTC"); });

    InitializationActiveBirza(exchange);

    const ActivationRecord record = lastActivationRecord();
    ASSERT_TRUE(record.settingsView);
    EXPECT_EQ(record.settingsView->checkedBalanceRadio, QString());
    EXPECT_EQ(record.settingsView->balanceRadioNames,
              (QStringList{S(u"RBMyBalance_HITBTC_USD"), S(u"RBMyBalance_HITBTC_RUB"), S(u"RBMyBalance_HITBTC_BTC")}));
    EXPECT_EQ(MainStatus.get().lblMyBalanceAll, S(u"1.5 BTC"));
    EXPECT_EQ(MainStatus.get().lblMyBalanceAllHint,
              S(u"Показать окно с балансом\rВ общий подсчет не входит баланс из \"Main Account\""));
    EXPECT_TRUE(m_hooks.contains(S(u"hint:0.75")));
}

TEST_F(Activation, TheSettingsViewBindsTheExchangeAndLeavesThePairWindowWhileRunning)
{
    const QString exchange = startWithPairs(ExchangeDialect::Kuna);
    // The settings view is called on its own, without an activation, so the list of pairs is
    // filled by hand. Its three entries give the label text "3", while the table row below
    // supplies the single pair configured for trading.
    ArrayValutnayaPara.set({S(u"LTC/BTC"), S(u"BTC/USDT"), S(u"ETH/BTC")});
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA) values ('LTC/BTC', 'KUNA')"));
    SetConfValue(u"core", u"MyBalanceView_KUNA", u"USD");
    SetConfValue(u"core", u"MyBalanceViewComma_KUNA", u"3");

    ActiveBirzaSettingsView(exchange);
    // A copy, not a reference, because the same variable takes the second record after BotRunning
    // is set.
    ActivationRecord::SettingsView view = *lastActivationRecord().settingsView;
    EXPECT_EQ(view.shownTabCaption, exchange);
    EXPECT_EQ(view.checkedBalanceRadio, S(u"RBMyBalance_KUNA_USD"));
    EXPECT_EQ(view.balanceCommaSpinName, S(u"SPEditBalanceComma_KUNA"));
    EXPECT_EQ(view.balanceCommaSpinValue, 3);
    EXPECT_TRUE(view.pairWindowUpdate);
    EXPECT_EQ(view.pairGridExchange, exchange);
    EXPECT_FALSE(pairGridSql.contains(exchange)) << "the name is a parameter, never part of the statement";
    EXPECT_EQ(view.lblAllCountValPair, S(u"3"));
    EXPECT_EQ(view.hiddenMainTabsContaining, S(u"SheetManualTrade_"));
    EXPECT_EQ(SLValutnayaParaTrade.get(), QStringList{S(u"LTC/BTC")});

    // While the bot runs, the pair window must be left as it is: the record asks for no update and
    // names no exchange for the grid. The tab and the balance settings are still renewed.
    BotRunning = true;
    // No number, so the spin box falls back to 8 instead of keeping the 3 from the first call.
    SetConfValue(u"core", u"MyBalanceViewComma_KUNA", u"x");
    ActiveBirzaSettingsView(exchange);
    view = *lastActivationRecord().settingsView;
    EXPECT_FALSE(view.pairWindowUpdate);
    EXPECT_EQ(view.pairGridExchange, QString());
    EXPECT_EQ(view.balanceCommaSpinValue, 8);
}

// "First" refers to the order of the exchange list, not to the position in the caption: with both
// BINANCE and EXMO present, EXMO is replaced although it comes second. Every occurrence of the
// chosen name changes, as the first case shows, and a caption without a listed name stays as it
// is.
TEST(ActivationCaption, TheFirstListedExchangeInTheCaptionIsReplaced)
{
    const struct
    {
        const char16_t* caption;
        const char16_t* expected;
    } cases[] = {
        {u"Korvex (EXMO) EXMO", u"Korvex (KUNA) KUNA"},
        {u"Korvex BINANCE и EXMO", u"Korvex BINANCE и KUNA"},
        {u"Korvex v1.0", u"Korvex v1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.caption).toStdString());
        EXPECT_EQ(mainCaptionFor(QString::fromUtf16(c.caption), S(u"KUNA")), QString::fromUtf16(c.expected));
    }
}

using ActivationDeathTest = Activation;

TEST_F(ActivationDeathTest, TenPairsOrNoExchangeTimeEndTheProgramWithTheBox)
{
    // In this style the child starts the program anew and runs the test up to the statement,
    // instead of continuing from a bare fork that would carry over only the calling thread. The
    // set-up in the loop therefore runs in the child as well and gives it its own fake exchange.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        ExchangeDialect dialect;
        // Ten is the highest number that still counts as a failed list; a separate test shows that
        // eleven pass. The two cases about the time use eleven so that they get beyond this check.
        int pairs;
        const char* failingPath; // fails with 500 for the activation's whole run
        const char* box;
    } cases[] = {
        {ExchangeDialect::Binance, 10, "",
         "ОШИБКА! Не удается получить текущие валютные пары биржи BINANCE Дальнейшая инициализация невозможна   "
         "Возможно на бирже ведутся технические работы"},
        // EXMO's clock answers nothing: the box gives the failed request.
        {ExchangeDialect::Exmo, 11, "/v1/trades/",
         "ОШИБКА! Не удается получить текущее время биржи EXMO Дальнейшая инициализация невозможна   Ответ сервера: "
         ".*500.* Запрос: "},
        // Kuna's time cannot be read and raises: the box carries the message, no request line.
        {ExchangeDialect::Kuna, 11, "/v3/timestamp",
         "ОШИБКА! Не удается получить текущее время биржи KUNA Дальнейшая инициализация невозможна   Ответ сервера: "},
    };
    for (const auto& c : cases) {
        const QString exchange = startWithPairs(c.dialect, c.pairs);
        SCOPED_TRACE(exchange.toStdString());
        // An empty path means that no fault is armed, as in the first case, where the short list
        // of pairs alone ends the program.
        if (*c.failingPath)
            m_fake->failNext(c.failingPath, 100, {FakeFault::Kind::Status, 500, "{}", {}});
        // The child must end with code 1, and its error output must contain the pattern. The
        // pattern is a regular expression, hence the escaped brackets around the caption and the
        // ".*" around the status, whose wording is left open.
        EXPECT_EXIT(
            {
                PrintingBridge printing;
                InitializationActiveBirza(exchange);
            },
            ::testing::ExitedWithCode(1), std::string("BOX\\[Ошибка данных\\] ") + c.box);
    }
}

// A switch whose activation fails ends the program with the exchange active before the switch enabled again, so that
// the next start does not fail on the same exchange; an activation that was no switch changes nothing.
TEST_F(ActivationDeathTest, AFailedSwitchLeavesThePreviousExchangeActive)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Ten pairs are too few, so this activation is certain to end the program.
    const QString failing = startWithPairs(ExchangeDialect::Binance, 10);
    for (const bool switched : {true, false}) {
        SCOPED_TRACE(switched ? "a switch" : "no switch");
        ASSERT_TRUE(activebirza::storeActiveExchange(S(u"EXMO")));
        EXPECT_EXIT(
            {
                PrintingBridge printing;
                // The end prints the exchange the next start would take.
                setPumpProcessesStop(
                    [] { std::fprintf(stderr, "NEXT[%s]\n", GetActiveBirza().toStdString().c_str()); });
                activebirza::finishSwitch();
                if (switched)
                    activebirza::beginSwitch(S(u"EXMO"));
                activebirza::storeActiveExchange(failing);
                InitializationActiveBirza(failing);
            },
            ::testing::ExitedWithCode(1),
            switched ? std::string("NEXT\\[EXMO\\]") : std::string("NEXT\\[BINANCE\\]"));
    }
    // No switch pending in this process: nothing to restore.
    EXPECT_FALSE(activebirza::restoreBeforeSwitch());
}

TEST_F(Activation, ANewBalanceHistoryRowIsAddedForTheTrackedCurrency)
{
    const QString exchange = startWithPairs(ExchangeDialect::Exmo);
    // Earlier on the same day as the test's clock, which the EXMO nonce in the reachability test
    // shows as 07:08:09.
    BotStartTime.set(QDateTime(QDate(2026, 3, 5), QTime(7, 0, 0)));
    InitializationActiveBirza(exchange);
    EXPECT_EQ(column(S(u"select BIRZA from MYBALANCE2")), QStringList{exchange});
}

TEST_F(Activation, TheVirtualPairsGetTheirFirstPrices)
{
    const QString exchange = startWithPairs(ExchangeDialect::Exmo);
    m_fake->edit([](testsupport::FakeState& s) { s.balances["ETH"] = {"2", "0"}; });
    // At start-up, where the price rows of new pairs are written.
    m_ui.setStartupWindowVisible(true);
    InitializationActiveBirza(exchange);
    const QStringList virtualPairs = SLVirtualValPair.get();
    // Ends the test when there are no virtual pairs; otherwise the loop below would run zero times
    // and the test would pass without checking a price.
    ASSERT_FALSE(virtualPairs.isEmpty());
    for (const QString& pair : virtualPairs) {
        SCOPED_TRACE(pair.toStdString());
        const QString buy = column(S(u"select BUY from PRICEALLVALUTNAYAPARA where VALUTNAYAPARA = '%1' and "
                                     "BIRZA = '%2'")
                                       .arg(pair, exchange))
                                .value(0);
        // A missing row or an unreadable price counts as 0 and so fails, just as a stored zero
        // does.
        EXPECT_GT(numbers::tryParse(buy).value_or(0.0), 0.0) << buy.toStdString();
    }
}

TEST_F(Activation, ElevenPairsPassAndLimitsWaitForTheirSwitch)
{
    const QString exchange = startWithPairs(ExchangeDialect::Binance, 11);
    SetConfValue(u"core", u"CheckLimitsOrders", u"false");
    SetConfValue(u"deb", u"enabled", u"true");
    InitializationActiveBirza(exchange);
    EXPECT_EQ(ArrayValutnayaPara.get().size(), 11);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
    // Timing lines are switched on here, so the missing line means that the limits step did not
    // run, not merely that it was not logged.
    EXPECT_EQ(logCount(S(u"LimitsCriptovaluta - ")), 0);
    // The timing line gives the span in words (the test's clock stands still).
    EXPECT_EQ(logCount(S(u"NewValutnayaPara - ") + QString::fromStdString(core::GetTimeDiff(0, 0, 0, 0))), 1);
}

// ------------------------------------------------------------------ the reachability test

TEST_F(Activation, TheReachabilityTestAsksEachExchangeOnce)
{
    const struct
    {
        ExchangeDialect dialect;
        const char* path;
    } cases[] = {{ExchangeDialect::Exmo, "/v1/ticker/"},
                 {ExchangeDialect::Binance, "/api/v3/time"},
                 {ExchangeDialect::Yobit, "/api/3/info"},
                 {ExchangeDialect::Hitbtc, "/api/3/public/currency"},
                 {ExchangeDialect::Kuna, "/v3/timestamp"}};
    for (const auto& c : cases) {
        testsupport::FakeExchange& fake = startFake(c.dialect);
        const QString exchange = exchangeName(c.dialect);
        SCOPED_TRACE(exchange.toStdString());
        // Set beforehand so that the check after the call proves a successful test clears an error
        // left by an earlier request.
        RequestError = true;
        EXPECT_TRUE(GetProvaiderBot(exchange));
        EXPECT_FALSE(RequestError.load());
        // Exactly one request: the reachability test may neither repeat a successful call nor ask
        // for anything more. It also has to end the test on failure, because the EXMO checks read
        // element 0.
        ASSERT_EQ(fake.requests().size(), 1u);
        if (c.dialect == ExchangeDialect::Exmo) {
            // The local time as nonce (yyyymmddhhnnsszzz), no key.
            EXPECT_EQ(fake.requests()[0].query, "nonce=20260305070809000");
            EXPECT_EQ(fake.requests()[0].key, "");
        }

        // An empty but successful answer is no answer.
        fake.clearRequests();
        // Success of the transport is not enough: the status is fine, but the empty body must
        // still give false, and without a box.
        answerNext(c.path, "");
        EXPECT_FALSE(GetProvaiderBot(exchange));
        EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
    }
}

// A SIGTERM during the start-up's reachability test: the end cut the request, the exchange did not fail, so no
// line or box reports it on any exchange.
TEST_F(Activation, AReachabilityTestTheEndCutsReportsNothing)
{
    for (const ExchangeDialect dialect :
         {ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit, ExchangeDialect::Hitbtc,
          ExchangeDialect::Kuna}) {
        startFake(dialect);
        const QString exchange = exchangeName(dialect);
        SCOPED_TRACE(exchange.toStdString());
        m_ui.clear();
        // The log is not cleared between exchanges. Its length before the call is noted instead,
        // and only the lines added after it are examined.
        const qsizetype before = logLines().size();
        ExitRequested = true;
        const bool reached = GetProvaiderBot(exchange);
        // Lowered before the first expectation, because the flag is global: left up, it would make
        // the next exchange's requests, and later tests, look like part of a shutdown.
        ExitRequested = false;
        EXPECT_FALSE(reached);
        EXPECT_TRUE(logLines().mid(before).isEmpty()) << logLines().mid(before).join(u'\n').toStdString();
        EXPECT_TRUE(m_ui.calls().isEmpty()) << m_ui.calls().join(u'\n').toStdString();
    }
}

TEST_F(Activation, AnExmoErrorStatusReportsAndKeepsAWorkingListProxy)
{
    std::string whyNot;
    const std::unique_ptr<testsupport::SocksPeer> peer = testsupport::SocksPeer::startMicrosocks(&whyNot);
    // The test needs a working proxy program. Where none can be started, it is skipped with the
    // reason instead of failing.
    if (!peer)
        GTEST_SKIP() << whyNot;
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Exmo);
    SetConfValue(u"proxy", u"TypeProxy", u"биржа");
    SetConfValue(u"proxy", u"ProxyList", u"true");
    // One line of the list: address, port and type separated by semicolons. The bytes are kept so
    // that the file can be compared with them exactly after the failed request.
    const QByteArray working = "127.0.0.1;" + QByteArray::number(peer->port()) + ";Socks5\r\n";
    // The name is appended without a separator, so BotPath has to end with one.
    QFile list(BotPath.get() + S(u"proxy.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(working);
    // Closing writes the buffered line to disk before the reachability test reads the list, and
    // lets the same object be opened again for reading later.
    list.close();

    fake.failNext("/v1/ticker/", 1, {FakeFault::Kind::Status, 500, "maintenance", {}});
    EXPECT_FALSE(GetProvaiderBot(S(u"EXMO")));

    EXPECT_TRUE(RequestError.load());
    // The stored text is the status line, " / " and the body of the answer. The box repeats it in
    // full, whereas the log line checked below carries the status line alone.
    EXPECT_EQ(RequestErrorText.get(), S(u"HTTP/1.1 500 Internal Server Error / maintenance"));
    EXPECT_TRUE(RequestErrorURL.get().contains(S(u"/v1/ticker/?nonce=")));
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка данных|ОШИБКА! \rОтвет сервера: HTTP/1.1 500 Internal "
                                         "Server Error / maintenance")});
    EXPECT_EQ(logCount(S(u"ОШИБКА: HTTP/1.1 500 Internal Server Errorфункция: GetProvaiderBot")), 1);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), working) << "the proxy answered; only the server behind it failed";
    EXPECT_EQ(logCount(S(u"удаление из прокси-листа")), 0);
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].from.empty(), false);
}

TEST_F(Activation, ABinanceErrorStatusShowsTheMessageAndTheAnswer)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    fake.failNext("/api/v3/time", 2, {FakeFault::Kind::Status, 418, "{\"code\":-1}", {}});
    EXPECT_FALSE(GetProvaiderBot(S(u"BINANCE")));
    // The box names the status twice: first as the message, then as the start of the server's
    // answer, which adds the body. Exactly one such box may appear.
    EXPECT_EQ(m_ui.count(S(u"messageBox|Ошибка данных|ОШИБКА! HTTP/1.1 418 I'm a teapot\rОтвет сервера: HTTP/1.1 418 "
                           "I'm a teapot / {\"code\":-1}")),
              1)
        << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(logCount(S(u"функция: GetProvaiderBot")), 1);
}

TEST_F(Activation, OtherFailuresOfTheReachabilityTestReportAndGiveFalse)
{
    // EXMO's own client losing the connection, or finding nobody at the address: the exchange is out of reach. The
    // transport's reason is the answer the start-up's one box shows; no internal-error line, no box of its own.
    testsupport::FakeExchange& exmo = startFake(ExchangeDialect::Exmo);
    exmo.failNext("/v1/ticker/", 1, {FakeFault::Kind::Drop, 200, "{}", {}});
    EXPECT_FALSE(GetProvaiderBot(S(u"EXMO")));
    EXPECT_TRUE(RequestError.load());
    EXPECT_TRUE(m_ui.calls().isEmpty()) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(logCount(S(u"ВНУТРЕННЯЯ ОШИБКА")), 0);
    // Needed for the next check as well: with an empty reason, the search would shrink to the
    // function's name and match any of its lines.
    EXPECT_FALSE(RequestErrorText.get().isEmpty());
    EXPECT_EQ(logCount(RequestErrorText.get() + S(u"функция: GetProvaiderBot")), 1);
    EXPECT_TRUE(RequestErrorURL.get().contains(S(u"/v1/ticker/?nonce=")));

    // Kuna's error status during start-up: the line of the test, and its public request asks whether to go on.
    testsupport::FakeExchange& kuna = startFake(ExchangeDialect::Kuna);
    // With autorun off and the start-up window visible, a failed public request asks whether to
    // repeat it, so a yes is queued for that question.
    SetConfValue(u"core", u"autorun", u"false");
    m_ui.setStartupWindowVisible(true);
    m_ui.queueAnswer(true);
    m_ui.clear();
    kuna.failNext("/v3/timestamp", 2, {FakeFault::Kind::Status, 503, "down", {}});
    EXPECT_FALSE(GetProvaiderBot(S(u"KUNA")));
    EXPECT_EQ(m_ui.count(S(u"askYesNo|Ошибка данных|ОШИБКА API! Выполнить повторный запрос?\rОтвет сервера: HTTP/1.1 "
                           "503 Service Unavailable")),
              1)
        << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(logCount(S(u"ОШИБКА: HTTP/1.1 503 Service Unavailableфункция: GetProvaiderBot")), 1);
}

// ------------------------------------------------------------------ API keys

TEST_F(Activation, ApiKeysAreStoredSealedAndOnlyForAddOrEdit)
{
    APIEdit(S(u"k1"), S(u"plain-secret"), S(u"EXMO"), S(u"add"));
    EXPECT_EQ(BirzaAPIKey.get(), S(u"k1"));
    EXPECT_EQ(BirzaAPISecret.get(), S(u"plain-secret"));
    // Key and secret are joined with a bar because the helper returns one column. Neither may be
    // readable in the row, while the two getters below must give back the plain values.
    QStringList rows = column(S(u"select K || '|' || S from API where BIRZA = 'EXMO'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0].contains(S(u"plain-secret")));
    EXPECT_FALSE(rows[0].startsWith(S(u"k1|")));
    EXPECT_EQ(GetAPIKey(S(u"EXMO")), S(u"k1"));
    EXPECT_EQ(GetAPISecret(S(u"EXMO")), S(u"plain-secret"));

    APIEdit(S(u"k2"), S(u"s2"), S(u"EXMO"), S(u"edit"));
    EXPECT_EQ(GetAPIKey(S(u"EXMO")), S(u"k2"));
    EXPECT_EQ(GetAPISecret(S(u"EXMO")), S(u"s2"));
    EXPECT_EQ(BirzaAPIKey.get(), S(u"k1")) << "the settings window sets the globals before an edit";

    // The mode is compared exactly: "Add" with a capital letter is as unknown as "delete" or an
    // empty text, and each must leave the stored pair and the number of rows unchanged.
    for (const QString& mode : {S(u"Add"), S(u"delete"), S(u"")}) {
        SCOPED_TRACE(mode.toStdString());
        APIEdit(S(u"k3"), S(u"s3"), S(u"EXMO"), mode);
        EXPECT_EQ(GetAPIKey(S(u"EXMO")), S(u"k2"));
        EXPECT_EQ(column(S(u"select count(*) from API")), QStringList{S(u"1")});
    }
    // Neither the added secret nor the edited one may reach the log, in whatever line.
    for (const QString& line : logLines())
        EXPECT_FALSE(line.contains(S(u"plain-secret")) || line.contains(S(u"s2")));
}

TEST_F(Activation, AFailingApiStatementLeavesTableAndGlobals)
{
    BirzaAPIKey.set(S(u"old"));
    BirzaAPISecret.set(S(u"old-secret"));
    // An exchange name of 300 characters makes the insert fail. The globals must still hold the
    // old pair afterwards, so they may change only once the statement has succeeded.
    const QString tooLong = QString(300, u'X');
    APIEdit(S(u"k"), S(u"s"), tooLong, S(u"add"));
    EXPECT_EQ(BirzaAPIKey.get(), S(u"old"));
    EXPECT_EQ(BirzaAPISecret.get(), S(u"old-secret"));
    EXPECT_EQ(column(S(u"select count(*) from API")), QStringList{S(u"0")});
    EXPECT_EQ(logCount(S(u"процедура: APIEdit")), 1);
}

TEST_F(Activation, LoadedKeysGoToTheSettingsRecordAndAreLockedWhileRunning)
{
    APIEdit(S(u"key-k"), S(u"secret-s"), S(u"HITBTC"), S(u"add"));
    // Emptied so that the values found after loading can only have come from the table; adding the
    // keys had already set both globals.
    BirzaAPIKey.set({});
    BirzaAPISecret.set({});
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running);
        BotRunning = running;
        m_ui.clear();
        LoadAPIKeysBirza(S(u"HITBTC"));
        EXPECT_EQ(BirzaAPIKey.get(), S(u"key-k"));
        EXPECT_EQ(BirzaAPISecret.get(), S(u"secret-s"));
        const ActivationRecord::ApiKeys keys = *lastActivationRecord().apiKeys;
        EXPECT_EQ(keys.keyEditName, S(u"edtAPIKey_HITBTC"));
        EXPECT_EQ(keys.secretEditName, S(u"edtAPISecret_HITBTC"));
        EXPECT_EQ(keys.secret, S(u"secret-s"));
        // While the bot runs, the edits are locked and the notice about it is shown, but the keys
        // themselves are loaded in both rounds.
        EXPECT_EQ(keys.editsEnabled, !running);
        EXPECT_EQ(keys.blockInfoVisible, running);
        EXPECT_EQ(m_ui.calls(), QStringList{S(u"applyActivationRecord|HITBTC|apiKeys")});
    }
}

// ------------------------------------------------------------------ manual pair refresh

TEST_F(Activation, TheManualRefreshBoxesAndClosesOnlyAnOpenPairWindow)
{
    const QString exchange = startWithPairs(ExchangeDialect::Exmo, 12);
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open);
        FormSeveralPairVisible = open;
        m_ui.clear();
        RefreshValutnayaParaBirza(exchange);
        QStringList expected{S(u"showInitializationWindow|Обновление валютных пар|10"),
                             S(u"freeInitializationWindow")};
        // The order is part of the check: the box about the refreshed pairs comes before the
        // window is closed. With the window closed already, neither call may appear.
        if (open)
            expected << S(u"messageBox|Успех|Валютные пары обновлены. Для применения изменений необходимо "
                          "переоткрыть окно \"Настройка валютных пар\"")
                     << S(u"closeFormSeveralPair");
        EXPECT_EQ(m_ui.calls(), expected);
        EXPECT_EQ(ArrayValutnayaPara.get().size(), 12);
        // The second round refreshes the same twelve pairs, so a count that stays at 12 shows that
        // the table's rows are replaced and not added to.
        EXPECT_EQ(column(S(u"select count(*) from EXMO_TYPEVALUTNAYAPARA")), QStringList{S(u"12")});
    }
    // The log is not cleared between the rounds, so this counts one line for each of the two
    // refreshes, with the pair window closed and open.
    EXPECT_EQ(logCount(S(u"Ручное обновление валютных пар")), 2);
}

} // namespace
