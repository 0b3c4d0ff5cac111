// The refreshes with resends against the fake exchange of each dialect: which requests a refresh sends, how failed
// passes are logged, paused, counted and resent under the shared counter, and how Stop, exceptions and values that
// are no number end them; the bid of one pair read from each exchange's ticker and the question after a failure.

#include "../exchanges/ReferenceTestFixture.h"

#include "database/accessors/PriceAccessors.h"
#include "exchanges/Endpoints.h"
#include "exchanges/orders/AccountRequests.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/Waits.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;

// Compared as a whole line, whereas ResendLine is matched as a prefix because the server's answer
// follows it. The two texts tell a failed ticker pass from a failed open-orders pass in the counts
// below.
constexpr const char* TickerLine = "ОШИБКА API! Отправка повторного запроса...(ParsingStatValPar)";
constexpr const char* ResendLine = "ОШИБКА API! Отправка повторного запроса. Ответ сервера: ";

// The enum value is the index into the table, so the paths stand in the order of ExchangeDialect.
// A new dialect needs its entry at the matching position here and in accountPath, or the read runs
// past the end of the array.
const char* openOrdersPath(ExchangeDialect dialect)
{
    static const char* const Paths[] = {"/v1/user_open_orders", "/api/v3/openOrders", "/tapi", "/api/3/spot/order",
                                        "/api/v2/orders"};
    return Paths[int(dialect)];
}

// Yobit's entry is the same "/tapi" as in openOrdersPath, so a count of requests by path cannot
// tell its balance reads from its order reads.
const char* accountPath(ExchangeDialect dialect)
{
    static const char* const Paths[] = {"/v1/user_info", "/api/v3/account", "/tapi", "/api/3/spot/balance",
                                        "/api/v2/members/me"};
    return Paths[int(dialect)];
}

// Replaces the two far ends of a refresh, the order store and the price ticker, with recorders,
// while the open-order, balance and bid requests still go to the fake exchange. The cases steer
// the ticker through m_tickerAction and read the outcome from the recorded lists, the log and the
// shared flags.
class Refresh : public ReferenceTest
{
protected:
    Refresh()
    {
        OpenOrdersHooks hooks;
        // The hook takes the place of the database store, so a parsed order shows up in m_added as
        // id, pair and exchange, for example "77|LTC/BTC|BINANCE".
        hooks.openOrdersStore = [this](const std::vector<OpenOrderValues>& orders, const QString& exchange) {
            for (const OpenOrderValues& o : orders)
                m_added.append(o.orderId + u'|' + o.pair + u'|' + exchange);
        };
        setOpenOrdersHooks(hooks);
        setParsingStatValParHook([this](const QString& pair, const QString& exchange, int list) {
            m_tickerCalls.append(pair + u'|' + exchange + u'|' + QString::number(list));
            // The flag is cleared before the action runs: a call without an action counts as a
            // success even after an earlier failure, and an action that sets the flag or throws
            // has the last word.
            RequestError = false;
            if (m_tickerAction)
                m_tickerAction(int(m_tickerCalls.size()));
        });
        openorders::setBalanceRelayout([this] { ++m_relayouts; });
        // speedDelays() counts waits of exactly this length, so the two values have to change
        // together.
        SpeedDelay = 250;
    }
    // The hooks are global and hold this fixture's address. Left installed, they would write into
    // a destroyed object when a later test refreshes.
    ~Refresh() override
    {
        setOpenOrdersHooks({});
        setParsingStatValParHook({});
        openorders::setBalanceRelayout({});
        FormViewBalanceVisible = false;
        HomeForm.SG.setRows({});
    }

    // The fake of the dialect with an open LTC/BTC buy "77"; the bot running.
    testsupport::FakeExchange& exchangeWithOrder(ExchangeDialect dialect)
    {
        testsupport::FakeExchange& fake = startFake(dialect);
        // Every dialect starts from the same order, so the expected texts differ by exchange name
        // alone and one successful pass adds exactly one entry to m_added.
        fake.edit([](testsupport::FakeState& s) {
            testsupport::FakeOrder order;
            order.id = "77";
            order.clientId = "c77";
            order.pair = "LTC/BTC";
            order.side = "buy";
            order.price = "0.00350000";
            order.quantity = "2";
            order.created = 1613663000;
            s.orders.push_back(order);
        });
        ArrayCriptovaluta.set({QStringLiteral("BTC"), QStringLiteral("LTC"), QStringLiteral("USDT")});
        ArrayValutnayaPara.set({QStringLiteral("LTC/BTC"), QStringLiteral("BTC/USDT")});
        // Set again for each case, because the Stop case further down leaves it false and a
        // refresh depends on it to go on resending.
        BotRunning = true;
        return fake;
    }

    // Counts from the last clearRecordedWaits(), so a case clears the record after its preparation
    // and before the call it measures.
    static int speedDelays()
    {
        int n = 0;
        for (const http::RecordedWait& w : http::recordedWaits())
            n += w.kind == http::Wait::SpeedDelay && w.time == std::chrono::milliseconds(250) ? 1 : 0;
        return n;
    }

    // The log grows through the whole test. A case passes the log size it noted before its call,
    // and lines of earlier cases stay out of the count.
    int resendLines(int from) const
    {
        int n = 0;
        for (const QString& line : logLines().mid(from))
            n += line.startsWith(QString::fromUtf8(ResendLine)) ? 1 : 0;
        return n;
    }

    QStringList m_added;
    QStringList m_tickerCalls;
    // Gets the number of the ticker call, starting at 1 since the call is recorded first. Empty
    // means the ticker succeeds. An action that captures locals by reference must be dropped
    // before they go out of scope.
    std::function<void(int call)> m_tickerAction;
    int m_relayouts = 0;
};

TEST_F(Refresh, PricesAndOpenOrdersComeFromTheActiveExchange)
{
    struct Case
    {
        ExchangeDialect dialect;
        bool perPair; // the open orders are asked for the pair
    };
    const Case cases[] = {{ExchangeDialect::Exmo, false},
                          {ExchangeDialect::Binance, false},
                          {ExchangeDialect::Yobit, true},
                          {ExchangeDialect::Hitbtc, false},
                          {ExchangeDialect::Kuna, true}};
    for (const Case& c : cases) {
        const QString name = exchangeName(c.dialect);
        SCOPED_TRACE(name.toStdString());
        m_added.clear();
        m_tickerCalls.clear();
        // Starts above zero so that the 0 expected below can come only from the reset on success.
        CountErrorAPI = 3;
        testsupport::FakeExchange& fake = exchangeWithOrder(c.dialect);

        UpdateStatValParAndOpenOrders(QStringLiteral("LTC/BTC"), name, false);

        EXPECT_EQ(m_tickerCalls, QStringList{QStringLiteral("LTC/BTC|") + name + QStringLiteral("|0")});
        const auto asked = fake.requestsTo(openOrdersPath(c.dialect));
        // Stops here on a wrong count, since the next line reads the first element.
        ASSERT_EQ(asked.size(), 1u);
        // Query and body are joined, so the check does not depend on which of them carries a
        // dialect's parameters.
        const std::string sent = asked[0].query + asked[0].body;
        EXPECT_EQ(sent.find(c.dialect == ExchangeDialect::Yobit ? "ltc_btc" : "ltcbtc") != std::string::npos, c.perPair)
            << sent;
        // However the exchange spells the pair in its answer, the store receives it in the
        // program's own form with the slash.
        EXPECT_EQ(m_added, QStringList{QStringLiteral("77|LTC/BTC|") + name});
        EXPECT_FALSE(RequestError);
        EXPECT_EQ(CountErrorAPI.load(), 0) << "a success resets the shared count";
        EXPECT_EQ(resendLines(0), 0);
    }
}

// A failed pass is logged, paused for and counted, then sent again; the kind of failure decides what the line says
// and what reaches the caller.
TEST_F(Refresh, FailedPassesAreLoggedPausedAndResent)
{
    // The numbers are totals for one call that starts with the shared count at 4. Ticker failures
    // and open-order failures have separate line counts because they write different texts.
    struct Case
    {
        const char* name;
        std::function<void(Refresh&)> arrange;
        int tickerCalls;
        int orderRequests;
        int tickerLines;
        int resendLines;
        int pauses;
        int counterAfter;
        bool throwsToCaller;
        int ordersAdded;
    };
    const std::string binancePath = openOrdersPath(ExchangeDialect::Binance);
    // The fake's answer with the order's price made no number.
    const auto badPrice = [&](int times) {
        // Takes a genuine answer through the program's own request and spoils one field, so the
        // rest stays in the form the parser expects.
        QString body = GetUserOpenOrdersBINANCE();
        // Without this match the replacement would change nothing and the case would feed the
        // parser a good price.
        ASSERT_TRUE(body.contains(u"\"price\":\"0.00350000\"")) << body.toStdString();
        body.replace(QStringLiteral("\"price\":\"0.00350000\""), QStringLiteral("\"price\":\"x.y\""));
        // The request that fetched the template must not count. Left in the record, it would turn
        // the expected 2 requests of the single bad price into 3.
        m_fake->clearRequests();
        answerNext(openOrdersPath(ExchangeDialect::Binance), body.toStdString(), times);
    };
    // Two refusals give 3 requests, 2 lines and 2 pauses, with one ticker call because that half
    // had already succeeded. A raising ticker is logged and paused for once, then reaches the
    // caller with no order request sent and the count still 4. Ten bad prices give 10 lines but 9
    // pauses, as nothing is waited for after the last try.
    const Case cases[] = {
        {"open orders refused twice",
         [&](Refresh&) {
             m_fake->failNext(binancePath, 2, {FakeFault::Kind::Status, 500, "busy", {}});
         },
         1, 3, 0, 2, 2, 0, false, 1},
        {"ticker failed once",
         [&](Refresh&) {
             // Fails the first call alone: the second succeeds, and only then does the single
             // open-orders request go out.
             m_tickerAction = [](int call) {
                 if (call == 1) {
                     RequestError = true;
                     RequestErrorText.set(QStringLiteral("ticker down"));
                 }
             };
         },
         2, 1, 1, 0, 1, 0, false, 1},
        {"ticker raised", [&](Refresh&) { m_tickerAction = [](int) { throw std::runtime_error("no row"); }; }, 1, 0, 1,
         0, 1, 4, true, 0},
        {"order price no number once", [&](Refresh&) { badPrice(1); }, 1, 2, 0, 1, 1, 0, false, 1},
        // The ticker's success reset the count, so the parse fails ten times; the loop that gave up takes its count
        // back.
        {"order price no number for good", [&](Refresh&) { badPrice(100); }, 1, 10, 0, 10, 9, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_added.clear();
        m_tickerCalls.clear();
        m_tickerAction = {};
        CountErrorAPI = 4;
        testsupport::FakeExchange& fake = exchangeWithOrder(ExchangeDialect::Binance);
        // The preparation needs the fake started above and may itself send a request, so the waits
        // are cleared and the log position is taken after it.
        c.arrange(*this);
        http::clearRecordedWaits();
        const int before = int(logLines().size());

        bool thrown = false;
        try {
            UpdateStatValParAndOpenOrders(QStringLiteral("LTC/BTC"), QStringLiteral("BINANCE"), false);
        } catch (const std::exception&) {
            thrown = true;
        }

        EXPECT_EQ(thrown, c.throwsToCaller);
        EXPECT_EQ(int(m_tickerCalls.size()), c.tickerCalls);
        EXPECT_EQ(int(fake.requestsTo(binancePath).size()), c.orderRequests);
        EXPECT_EQ(int(logLines().mid(before).count(QString::fromUtf8(TickerLine))), c.tickerLines);
        EXPECT_EQ(resendLines(before), c.resendLines);
        EXPECT_EQ(speedDelays(), c.pauses);
        EXPECT_EQ(CountErrorAPI.load(), c.counterAfter);
        EXPECT_EQ(int(m_added.size()), c.ordersAdded);
    }
}

TEST_F(Refresh, BalancesComeFromTheActiveExchangesAccount)
{
    for (const ExchangeDialect dialect : {ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                          ExchangeDialect::Hitbtc, ExchangeDialect::Kuna}) {
        const QString name = exchangeName(dialect);
        SCOPED_TRACE(name.toStdString());
        testsupport::FakeExchange& fake = exchangeWithOrder(dialect);
        ViewBalanceStore.clear();
        // Zeroes are put in first, so the amounts checked below must have come from the exchange's
        // answer.
        for (const char* currency : {"BTC", "LTC", "USDT"})
            ViewBalanceStore.set(QString::fromLatin1(currency), QStringLiteral("0"), QStringLiteral("0"));
        CountErrorAPI = 2;

        UpdateUserBalanceRepeat(name);

        EXPECT_GE(fake.requestsTo(accountPath(dialect)).size(), 1u);
        // Compared as numbers, because the dialects may write the same amount with different
        // trailing zeros.
        EXPECT_EQ(numbers::parse(ViewBalanceStore.balance(QStringLiteral("LTC"))), 3.0);
        EXPECT_EQ(numbers::parse(ViewBalanceStore.balance(QStringLiteral("USDT"))), 1000.0);
        EXPECT_EQ(numbers::parse(ViewBalanceStore.order(QStringLiteral("BTC"))), 0.01);
        EXPECT_EQ(CountErrorAPI.load(), 0);
    }
}

// A Binance buy that fills between the step's balance read and its open-order read is seen gone from the list: that
// counts as a change like a placement or cancel, so the step's later read goes out and the free coins a sell of the
// buy asks for hold what the fill delivered. Without it the read stays left out.
TEST_F(Refresh, ABinanceBuySeenFilledMakesTheStepsLaterBalanceReadGoOut)
{
    for (const bool fills : {false, true}) {
        SCOPED_TRACE(fills ? "the buy fills" : "the buy stays open");
        testsupport::FakeExchange& fake = exchangeWithOrder(ExchangeDialect::Binance);
        const QString binance = QStringLiteral("BINANCE");
        const QString pair = QStringLiteral("LTC/BTC");
        ViewBalanceStore.clear();
        for (const char* currency : {"BTC", "LTC", "USDT"})
            ViewBalanceStore.set(QString::fromLatin1(currency), QStringLiteral("0"), QStringLiteral("0"));
        const auto reads = [&] { return fake.requestsTo(accountPath(ExchangeDialect::Binance)).size(); };
        // The step before listed the buy.
        UpdateStatValParAndOpenOrders(pair, binance, true);
        // Begins the step with a balance read while the buy is still open. The refresh before it
        // has to come first: the buy must have been listed once for its absence to be noticed
        // later.
        openorders::readStepBalances(binance);
        ASSERT_EQ(numbers::parse(GetBalanceValue(5, pair)), 3.0);
        const std::size_t readsBefore = reads();

        if (fills) {
            // Filled behind the program's back, after the step's balance read. The stored coins
            // are now out of date, and only the next open-orders refresh can reveal it.
            ASSERT_TRUE(fake.fill("77"));
        }
        // Passing true leaves the ticker out. This refresh must stand between the fill and the
        // balance read, because it is where the buy is found missing and the step's balances stop
        // holding.
        UpdateStatValParAndOpenOrders(pair, binance, true);
        openorders::readBalancesUnlessStepHolds(binance);

        EXPECT_EQ(reads(), readsBefore + (fills ? 1 : 0));
        EXPECT_EQ(numbers::parse(GetBalanceValue(5, pair)), fills ? 5.0 : 3.0) << "the 2 LTC the buy delivered";
        // Ends the step so that the next round does not begin with balances held from this one.
        openorders::endStepBalances();
    }
}

TEST_F(Refresh, TheBidOfThePairIsReadFromEachExchangesTicker)
{
    // The bid is compared as text, so the digits must come through as the ticker wrote them:
    // "50000.10" keeps its last zero. A pair the ticker does not list gives "0".
    struct Case
    {
        ExchangeDialect dialect;
        const char* pair;
        const char* bid;
    };
    const Case cases[] = {
        {ExchangeDialect::Exmo, "LTC/BTC", "0.00350000"},
        {ExchangeDialect::Exmo, "BTC/USDT", "50000.10"},
        {ExchangeDialect::Binance, "LTC/BTC", "0.00350000"},
        {ExchangeDialect::Binance, "BTC/USDT", "50000.10"},
        {ExchangeDialect::Yobit, "LTC/BTC", "0.00350000"},
        {ExchangeDialect::Hitbtc, "LTC/BTC", "0.00350000"},
        {ExchangeDialect::Hitbtc, "BTC/USDT", "50000.10"},
        {ExchangeDialect::Kuna, "LTC/BTC", "0.00350000"},
        {ExchangeDialect::Kuna, "BTC/USDT", "50000.10"},
        {ExchangeDialect::Binance, "ETH/BTC", "0"},
        {ExchangeDialect::Kuna, "ETH/BTC", "0"},
    };
    for (const Case& c : cases) {
        const QString name = exchangeName(c.dialect);
        SCOPED_TRACE(name.toStdString() + " " + c.pair);
        startFake(c.dialect);
        CountErrorAPI = 0;
        EXPECT_EQ(GetCurrentBuyBirzaTicker(QString::fromLatin1(c.pair), name), QString::fromLatin1(c.bid));
        // A pair missing from a good answer is not a failed request, so the user is not asked. The
        // calls are not cleared between cases, so 0 here covers the earlier ones too.
        EXPECT_EQ(m_ui.count(QStringLiteral("askYesNo")), 0);
    }
}

// The pair's entry is found by its exact key, never inside another pair's: T/USDT after DOT/USDT, in the layouts
// the exchanges' documentation writes (Binance: blanks after ':' and lines of their own).
TEST_F(Refresh, TheBidIsThePairsOwnNotOneWhoseKeyHoldsIt)
{
    struct Case
    {
        ExchangeDialect dialect;
        const char* path;
        const char* answer;
    };
    // "DOTUSDT" ends in "TUSDT" and stands first, so a plain text search for the shorter key would
    // land in the wrong entry and return 5.10000000 instead of 0.99900000. The second layout adds
    // the blanks and line breaks that a search for a compact key would miss.
    const Case cases[] = {
        {ExchangeDialect::Binance, "/api/v3/ticker/bookTicker",
         "[{\"symbol\":\"DOTUSDT\",\"bidPrice\":\"5.10000000\",\"bidQty\":\"1.00\",\"askPrice\":\"5.20000000\","
         "\"askQty\":\"1.00\"},{\"symbol\":\"TUSDT\",\"bidPrice\":\"0.99900000\",\"bidQty\":\"1.00\","
         "\"askPrice\":\"1.00100000\",\"askQty\":\"1.00\"}]"},
        {ExchangeDialect::Binance, "/api/v3/ticker/bookTicker",
         "[\n  {\n    \"symbol\": \"DOTUSDT\",\n    \"bidPrice\": \"5.10000000\",\n    \"bidQty\": \"1.00\",\n"
         "    \"askPrice\": \"5.20000000\",\n    \"askQty\": \"1.00\"\n  },\n  {\n    \"symbol\": \"TUSDT\",\n"
         "    \"bidPrice\": \"0.99900000\",\n    \"bidQty\": \"1.00\",\n    \"askPrice\": \"1.00100000\",\n"
         "    \"askQty\": \"1.00\"\n  }\n]"},
        // EXMO's ticker as the fake writes it, DOT_USDT first.
        {ExchangeDialect::Exmo, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "fake's own");
        // Both pairs need an entry in the pair list and in the tickers. The bid is the first
        // ticker value, the ask the second.
        startFake(c.dialect).edit([](testsupport::FakeState& s) {
            for (const char* base : {"DOT", "T"}) {
                testsupport::FakePair pair;
                pair.base = base;
                pair.quote = "USDT";
                s.pairs.push_back(pair);
            }
            s.tickers["DOT/USDT"] = {"5.10000000", "5.20000000", "5.1"};
            s.tickers["T/USDT"] = {"0.99900000", "1.00100000", "1"};
        });
        if (c.answer)
            answerNext(c.path, c.answer);
        EXPECT_EQ(GetCurrentBuyBirzaTicker(QStringLiteral("T/USDT"), exchangeName(c.dialect)),
                  QStringLiteral("0.99900000"));
    }
}

// After a failed ticker request the user decides whether to ask again, as often as it fails; the shared count of
// the refreshes is left alone.
TEST_F(Refresh, AFailedTickerAsksTheUserBeforeEachResend)
{
    struct Case
    {
        const char* name;
        int failures;
        std::vector<bool> answers;
        const char* result;
        int questions;
    };
    // One question follows each failure, so the queued answers match the questions in number. In
    // the third case the first request and two resends fail, and the "no" to the third question
    // returns an empty text. Twelve failures go past the ten tries at which the automatic
    // refreshes give up, showing that no such limit applies here.
    const Case cases[] = {
        {"yes after one failure", 1, {true}, "0.00350000", 1},
        {"no after one failure", 1, {false}, "", 1},
        {"yes, yes, then no", 100, {true, true, false}, "", 3},
        {"twelve failures, always yes", 12, std::vector<bool>(12, true), "0.00350000", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = exchangeWithOrder(ExchangeDialect::Exmo);
        m_ui.clear();
        for (const bool yes : c.answers)
            m_ui.queueAnswer(yes);
        CountErrorAPI = 7;
        http::clearRecordedWaits();
        const int before = int(logLines().size());
        fake.failNext("/v1/ticker/", c.failures, {FakeFault::Kind::Status, 502, "ticker down", {}});

        EXPECT_EQ(GetCurrentBuyBirzaTicker(QStringLiteral("LTC/BTC"), QStringLiteral("EXMO")),
                  QString::fromUtf8(c.result));

        const QStringList questions = m_ui.calls().filter(QStringLiteral("askYesNo|"));
        EXPECT_EQ(int(questions.size()), c.questions);
        for (const QString& q : questions) {
            EXPECT_TRUE(q.startsWith(QStringLiteral("askYesNo|Ошибка данных|ОШИБКА API! Выполнить повторный "
                                                    "запрос?\rОтвет сервера: ")))
                << q.toStdString();
            EXPECT_TRUE(q.contains(QStringLiteral("ticker down"))) << q.toStdString();
        }
        // The line and the pause belong to the failure, not to the resend: the case answered "no"
        // at once still has one of each, though nothing is sent again.
        EXPECT_EQ(resendLines(before), c.questions);
        EXPECT_EQ(speedDelays(), c.questions);
        EXPECT_EQ(CountErrorAPI.load(), 7);
    }
}

TEST_F(Refresh, EdgeCasesOfTheRefreshesAndTheBid)
{
    const std::string ordersPath = openOrdersPath(ExchangeDialect::Binance);
    const auto failOrders = [&](Refresh&) {
        // 1000 refusals outlast the two calls of ten tries that use them, so neither call can end
        // by succeeding.
        m_fake->failNext(ordersPath, 1000, {FakeFault::Kind::Status, 500, "busy", {}});
    };
    // The defaults describe a routine that leaves no trace, so a case names just the values it
    // changes. An expected bid of "" also fits the routines that return no bid.
    struct Case
    {
        const char* name;
        ExchangeDialect dialect;
        // Runs the routine; gives the bid where the routine is the ticker's.
        std::function<QString(Refresh&)> act;
        int tickerCalls = 0;
        int orderRequests = 0;
        bool requestErrorAfter = false;
        int counterAfter = 0;
        const char* bid = "";
        int relayouts = 0;
    };
    // For BTC/USDT on HitBTC both BTCUSD and BTCUSDT are accepted. BTCUSD comes first here, so the
    // bid is 50001.5 and not 50003.5; ETHBTC ahead of them must be passed over.
    const QString hitbtcBoth =
        QStringLiteral("{\"ETHBTC\":{\"ask\":\"1\",\"bid\":\"0.5\",\"timestamp\":\"t\"},"
                       "\"BTCUSD\":{\"ask\":\"50002\",\"bid\":\"50001.5\",\"timestamp\":\"t\"},"
                       "\"BTCUSDT\":{\"ask\":\"50004\",\"bid\":\"50003.5\",\"timestamp\":\"t\"}}");
    const Case cases[] = {
        {"empty pair: no ticker, open orders refreshed", ExchangeDialect::Binance,
         [](Refresh&) {
             UpdateStatValParAndOpenOrders({}, QStringLiteral("BINANCE"), false);
             return QString();
         },
         0, 1},
        {"SkipTicker: open orders only", ExchangeDialect::Binance,
         [](Refresh&) {
             UpdateStatValParAndOpenOrders(QStringLiteral("LTC/BTC"), QStringLiteral("BINANCE"), true);
             return QString();
         },
         0, 1},
        // A loop that gave up leaves the count as it found it: the next call has its ten tries again.
        {"ten failures in a row, then a call with its own ten tries", ExchangeDialect::Binance,
         [&](Refresh&) {
             failOrders(*this);
             UpdateStatValParAndOpenOrders({}, QStringLiteral("BINANCE"), true);
             EXPECT_TRUE(RequestError);
             EXPECT_EQ(CountErrorAPI.load(), 0);
             // Checked between the calls, as the total of 20 afterwards could not show that the
             // first one stopped at ten.
             EXPECT_EQ(m_fake->requestsTo(ordersPath).size(), 10u);
             UpdateStatValParAndOpenOrders({}, QStringLiteral("BINANCE"), true);
             return QString();
         },
         0, 20, true, 0},
        {"Stop during the pause of a resend ends the loop", ExchangeDialect::Binance,
         [&](Refresh&) {
             // A real pause, long enough that only a Stop can end it in time.
             http::setInstantWaits(false);
             // Ten minutes in milliseconds: the join below returns in reasonable time only if Stop
             // interrupts the wait.
             SpeedDelay = 600000;
             // Atomic because the refresh thread writes it while this thread polls it.
             std::atomic<int> calls{0};
             m_tickerAction = [&](int) {
                 ++calls;
                 RequestError = true;
             };
             std::thread refresh(
                 [] { UpdateStatValParAndOpenOrders(QStringLiteral("LTC/BTC"), QStringLiteral("BINANCE"), false); });
             // Stop must not come before the loop has reached the ticker, or the case would not
             // exercise a refresh already under way.
             while (calls.load() == 0)
                 std::this_thread::yield();
             BotRunning = false;
             // After Stop the ticker is not asked again, but the open orders are still requested
             // once. That request succeeds, which is why the flag is expected false at the end.
             refresh.join();
             // The action refers to the local counter, so it goes before the lambda returns. The
             // instant waits and the short delay are restored for the cases that follow.
             m_tickerAction = {};
             http::setInstantWaits(true);
             SpeedDelay = 250;
             return QString();
         },
         1, 1, false, 0},
        {"HitBTC BTC/USDT: the entry that comes first is read", ExchangeDialect::Hitbtc,
         [&](Refresh&) {
             answerNext("/api/3/public/ticker", hitbtcBoth.toStdString());
             return GetCurrentBuyBirzaTicker(QStringLiteral("BTC/USDT"), QStringLiteral("HITBTC"));
         },
         0, 0, false, 0, "50001.5"},
        {"EXMO ticker without the pair", ExchangeDialect::Exmo,
         [&](Refresh&) {
             m_fake->edit([](testsupport::FakeState& s) { s.tickers.erase("LTC/BTC"); });
             return GetCurrentBuyBirzaTicker(QStringLiteral("LTC/BTC"), QStringLiteral("EXMO"));
         },
         0, 0, false, 0, "0"},
        {"balance window closed: no relayout", ExchangeDialect::Binance,
         [](Refresh&) {
             FormViewBalanceVisible = false;
             UpdateUserBalanceRepeat(QStringLiteral("BINANCE"));
             return QString();
         },
         0, 0, false, 0, "", 0},
        {"balance window open: relaid once", ExchangeDialect::Binance,
         [](Refresh&) {
             FormViewBalanceVisible = true;
             UpdateUserBalanceRepeat(QStringLiteral("BINANCE"));
             return QString();
         },
         0, 0, false, 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_tickerCalls.clear();
        m_tickerAction = {};
        m_relayouts = 0;
        CountErrorAPI = 0;
        // Comes before the act because the lambdas use m_fake, and gives each case a fake of its
        // own dialect with the bot running.
        exchangeWithOrder(c.dialect);

        EXPECT_EQ(c.act(*this), QString::fromUtf8(c.bid));

        EXPECT_EQ(int(m_tickerCalls.size()), c.tickerCalls);
        // ordersPath is Binance's, so the count has a meaning for that dialect alone.
        if (c.dialect == ExchangeDialect::Binance) {
            EXPECT_EQ(int(m_fake->requestsTo(ordersPath).size()), c.orderRequests);
        }
        EXPECT_EQ(RequestError.load(), c.requestErrorAfter);
        EXPECT_EQ(CountErrorAPI.load(), c.counterAfter);
        EXPECT_EQ(m_relayouts, c.relayouts);
    }
}

} // namespace
