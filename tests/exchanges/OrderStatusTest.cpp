// Order status and trade history against the fake exchange of each dialect.

#include "OrderTestFixture.h"

#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderRequests.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "services/Globals.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;

const QString Pair = QStringLiteral("LTC/BTC");

class OrderStatus : public OrderTest
{
protected:
    QString status(const char* id, bool pump = false)
    {
        return GetOrderTrade(QString::fromLatin1(id), Pair, name(m_fake->dialect()), pump);
    }
    QString history() { return GetUserTrade(Pair, name(m_fake->dialect())); }

    // A filled LTC/BTC buy with these fills.
    void addFilledOrder(const std::string& id, const std::vector<std::string>& quantities)
    {
        m_fake->edit([&](testsupport::FakeState& state) {
            testsupport::FakeOrder order;
            order.id = id;
            order.clientId = "c" + id;
            order.pair = "LTC/BTC";
            order.side = "buy";
            order.price = "0.00350000";
            order.quantity = "1.00000000";
            order.executed = "1.00000000";
            order.status = "filled";
            order.created = state.serverTime - 120;
            int fill = 0;
            for (const std::string& quantity : quantities)
                order.fills.push_back(
                    {id + std::to_string(++fill), "0.00350000", quantity, "0", state.serverTime - 60});
            state.orders.push_back(order);
        });
    }
};

struct StatusCase
{
    ExchangeDialect dialect;
    const char* method;
    const char* path;
    const char* sent; // the query (without the signature) or the body
    const char* filledWord;
};

TEST_F(OrderStatus, AFilledOrderShowsTheExchangesFilledWord)
{
    const StatusCase cases[] = {
        {ExchangeDialect::Exmo, "POST", "/v1/order_trades", "nonce=1613663518000&order_id=900", "type"},
        {ExchangeDialect::Binance, "GET", "/api/v3/order",
         "timestamp=1613663518000&orderId=900&symbol=LTCBTC&recvWindow=60000", "FILLED"},
        {ExchangeDialect::Yobit, "POST", "/tapi", "method=OrderInfo&nonce=1613663518&order_id=900", "\"status\":1"},
        // HitBTC: no nonce; the client order id under its v3 name.
        {ExchangeDialect::Hitbtc, "GET", "/api/3/spot/history/order", "symbol=LTCBTC&client_order_id=c900",
         "\"status\":\"filled\""},
        {ExchangeDialect::Kuna, "GET", "/api/v2/trades/my", "access_key=KEYk3y9&market=ltcbtc&tonce=1613663518000",
         "\"order_id\":"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(name(c.dialect).toStdString());
        exchange(c.dialect);
        addFilledOrder("900", {"1.00000000"});
        addClientId(QStringLiteral("900"), QStringLiteral("c900"));
        ManualError = true;

        const QString result = status("900");
        EXPECT_TRUE(result.contains(QString::fromLatin1(c.filledWord))) << result.toStdString();
        EXPECT_EQ(exchanges::orderStateOf(name(c.dialect), result, QStringLiteral("900")),
                  exchanges::OrderState::Filled)
            << result.toStdString();
        EXPECT_FALSE(RequestError);
        EXPECT_FALSE(ManualError);
        EXPECT_TRUE(onlyRequestWas(c.method, c.path, c.sent));
        // Kuna has no status request: it reads the order's state from the trade history.
        EXPECT_EQ(m_fake->kindOf(m_fake->requests().front()), c.dialect == ExchangeDialect::Kuna
                                                                   ? testsupport::RequestKind::TradeHistory
                                                                   : testsupport::RequestKind::OrderStatus);
        m_db.database().execute(QStringLiteral("delete from ORDERID_STRING"));
    }
}

// EXMO answers "Error 50304: Order was not found" for an open order without trades: an answer, asked once, with no
// error line and no flag.
TEST_F(OrderStatus, ExmoOrderWithoutTradesIsAnAnswerNotAFailure)
{
    exchange(ExchangeDialect::Exmo);
    addOpenOrder("900");
    const qsizetype before = logLines().size();
    QString answer;
    int passes = 0;
    EXPECT_TRUE(exchanges::resendApi(exchanges::readingLoop([&] {
        ++passes;
        exchanges::PassOutcome outcome;
        answer = GetOrderTrade(QStringLiteral("900"), QStringLiteral("LTC/BTC"), QStringLiteral("EXMO"), false,
                               &outcome);
        return outcome;
    })));
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(exmoNoTradesYet(answer)) << answer.toStdString();
    EXPECT_FALSE(RequestError);
    EXPECT_EQ(logLines().mid(before), QStringList{});
    // EXMO's word for an order it does not know: its reader takes it as "no trades", no failure to resend.
    EXPECT_EQ(exchanges::refusalOf(exchanges::Birza::Exmo, answer).kind, exchanges::RefusalKind::NoSuchOrder);
    EXPECT_EQ(m_fake->requestsTo("/v1/order_trades").size(), 1u);
    EXPECT_FALSE(exmoNoTradesYet(QStringLiteral("{\"result\":false,\"error\":\"Error 40005: Wrong signature\"}")));
}

TEST_F(OrderStatus, BinanceNoLongerKnowingTheOrderIsAnErrorTextWithoutFlag)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Binance);
    ManualError = true;
    exchanges::PassOutcome pass;
    const QString result = GetOrderTrade(QStringLiteral("901"), Pair, QStringLiteral("BINANCE"), false, &pass);
    EXPECT_TRUE(pass.ok);
    EXPECT_TRUE(result.startsWith(QStringLiteral("ОШИБКА! ")));
    EXPECT_TRUE(result.contains(u"Order does not exist")) << result.toStdString();
    EXPECT_EQ(result, QStringLiteral("ОШИБКА! ") + RequestErrorText.get());
    EXPECT_FALSE(RequestError);
    EXPECT_FALSE(ManualError);
    EXPECT_EQ(fake.requests().size(), 1u);
}

// The order unknown to Binance is its "code" -2013 in the documentation's layout; another refusal that quotes the same
// words is a failed request like any other.
TEST_F(OrderStatus, BinanceUnknownOrderIsReadByTheRefusalsCode)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Binance);
    fake.setLayout(testsupport::DocumentedLayout);
    exchanges::PassOutcome pass;
    QString result = GetOrderTrade(QStringLiteral("901"), Pair, QStringLiteral("BINANCE"), false, &pass);
    EXPECT_TRUE(pass.ok);
    EXPECT_TRUE(result.startsWith(QStringLiteral("ОШИБКА! "))) << result.toStdString();
    EXPECT_FALSE(RequestError);

    fake.failNextOf("GET", "/api/v3/order", 1,
                    {FakeFault::Kind::Status, 400,
                     R"({"code": -1100, "msg": "Illegal characters found in parameter 'Order does not exist'."})", {}});
    result = GetOrderTrade(QStringLiteral("901"), Pair, QStringLiteral("BINANCE"), false, &pass);
    EXPECT_FALSE(pass.ok);
    EXPECT_EQ(result, QString());
    EXPECT_TRUE(RequestError);
}

TEST_F(OrderStatus, AFailedRequestSetsTheFlagsAndAnotherSuccessClearsThem)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Exmo);
    addFilledOrder("902", {"1.00000000"});
    fake.failNext("/v1/order_trades", 1, {FakeFault::Kind::Drop, 0, {}, {}});
    EXPECT_EQ(status("902"), QString());
    EXPECT_TRUE(RequestError);
    EXPECT_TRUE(ManualError);

    EXPECT_TRUE(status("902").contains(u"trade_id"));
    EXPECT_FALSE(RequestError);
    EXPECT_FALSE(ManualError);

    // The pump mode has its own flag and leaves ManualError to the main mode.
    fake.failNext("/v1/order_trades", 1, {FakeFault::Kind::Status, 502, "bad gateway", {}});
    exchanges::PassOutcome pass;
    EXPECT_EQ(GetOrderTrade(QStringLiteral("902"), Pair, QStringLiteral("EXMO"), true, &pass), QString());
    EXPECT_FALSE(pass.ok);
    EXPECT_EQ(pass.errorText, RequestErrorTextPump.get());
    EXPECT_EQ(pass.errorUrl, RequestErrorURLPump.get());
    EXPECT_TRUE(RequestErrorPump);
    EXPECT_TRUE(RequestErrorURLPump.get().contains(u"order_trades/?nonce="));
    EXPECT_FALSE(ManualError);
    EXPECT_TRUE(noSecretShown());
}

TEST_F(OrderStatus, KunaSumsTheOrdersTradesFromTheHistory)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Kuna);
    addFilledOrder("903", {"0.10000000", "0.25000000", "0.05000000"});
    addFilledOrder("9031", {"7.00000000"});
    const QString result = status("903");
    EXPECT_TRUE(result.startsWith(u'{') && result.endsWith(u'}')) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("\"volume\":\"0.40000000\""))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("\"order_id\":903")));
    EXPECT_TRUE(result.contains(QStringLiteral("\"price\":\"0.00350000\"")));
    EXPECT_EQ(fake.requestsTo("/api/v2/trades/my").size(), 1u);

    // An order without trades gives nothing.
    EXPECT_EQ(status("904"), QString());
}

TEST_F(OrderStatus, HitbtcWithoutClientIdAsksNothing)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Hitbtc);
    addFilledOrder("905", {"1.00000000"});
    RequestError = true;
    EXPECT_EQ(status("905"), QString());
    EXPECT_FALSE(RequestError);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(OrderStatus, HistoryAsksEachExchangeForItsPairForm)
{
    const struct
    {
        ExchangeDialect dialect;
        const char* method;
        const char* path;
        const char* sent;
        const char* recordBegins;
        std::vector<http::Wait> waits;
    } cases[] = {
        {ExchangeDialect::Exmo,
         "POST",
         "/v1/user_trades",
         "nonce=1613663518000&pair=LTC_BTC&offset=0&limit=50",
         "{\"LTC_BTC\":[{\"trade_id\":",
         {}},
        {ExchangeDialect::Binance,
         "GET",
         "/api/v3/allOrders",
         "timestamp=1613663518000&symbol=LTCBTC&recvWindow=60000",
         "[{\"symbol\":\"LTCBTC\",\"orderId\":906,",
         {http::Wait::PauseApi}},
        {ExchangeDialect::Yobit,
         "POST",
         "/tapi",
         "method=TradeHistory&count=100&nonce=1613663518&pair=ltc_btc",
         "{\"success\":1,\"return\":{\"9061\":{\"pair\":\"ltc_btc\",",
         {http::Wait::PauseApi}},
        {ExchangeDialect::Hitbtc,
         "GET",
         "/api/3/spot/history/order",
         "symbol=LTCBTC&limit=100",
         "[{\"id\":906,\"client_order_id\":\"c906\",",
         {}},
        {ExchangeDialect::Kuna,
         "GET",
         "/api/v2/trades/my",
         "access_key=KEYk3y9&market=ltcbtc&tonce=1613663518000",
         "[{\"id\":9061,",
         {http::Wait::SpeedDelay}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.dialect).toStdString());
        exchange(c.dialect);
        addFilledOrder("906", {"1.00000000"});
        const QString result = history();
        EXPECT_TRUE(result.startsWith(QString::fromLatin1(c.recordBegins))) << result.toStdString();
        EXPECT_FALSE(RequestError);
        EXPECT_TRUE(onlyRequestWas(c.method, c.path, c.sent));
        EXPECT_EQ(m_fake->kindOf(m_fake->requests().front()), testsupport::RequestKind::TradeHistory);
        EXPECT_EQ(waitKinds(), c.waits);
    }
}

TEST_F(OrderStatus, EmulatedOrdersAreVirtualButTheHistoryStillGoesOut)
{
    EmulationMode = true;
    for (ExchangeDialect dialect : {ExchangeDialect::Binance, ExchangeDialect::Kuna}) {
        SCOPED_TRACE(name(dialect).toStdString());
        testsupport::FakeExchange& fake = exchange(dialect);
        RequestError = true;
        ManualError = true;
        // An emulation id that the virtual order book does not hold (a real order's status still goes out).
        EXPECT_EQ(status("b907"), QStringLiteral("Emulyation"));
        EXPECT_FALSE(RequestError);
        EXPECT_FALSE(ManualError);
        EXPECT_TRUE(fake.requests().empty());

        history();
        EXPECT_EQ(fake.requests().size(), 1u);
    }
}

} // namespace

namespace {

TEST_F(OrderStatus, HitbtcClientIdsGoIntoTheAddressEncoded)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Hitbtc);
    addOpenOrder("908");
    fake.edit([](testsupport::FakeState& state) { state.orders.back().clientId = "a b/c&d"; });
    addClientId(QStringLiteral("908"), QStringLiteral("a b/c&d"));

    EXPECT_TRUE(status("908").contains(u"\"client_order_id\":\"a b/c&d\""));
    EXPECT_TRUE(onlyRequestWas("GET", "/api/3/spot/history/order", "symbol=LTCBTC&client_order_id=a%20b%2Fc%26d"));
}

// Each exchange's status answer, as its documentation writes it, read by the status member's exact value: never by a
// word that a symbol or client id holds, quoted numbers or bare, blanks or none.
TEST(OrderState, EachExchangesStatusValueReadsAsItsState)
{
    using exchanges::OrderState;
    struct Case
    {
        const char* birza;
        const char* answer;
        OrderState state;
        bool tradedSome; // the order's reading names a part or all of it traded
    };
    const auto binance = [](const char* status, const char* executed) {
        return std::string("{\"symbol\":\"NEWTUSDT\",\"orderId\":5,\"orderListId\":-1,"
                           "\"clientOrderId\":\"NEWCANCELED1\",\"price\":\"0.10000000\",\"origQty\":\"10.00000000\","
                           "\"executedQty\":\"") +
               executed +
               "\",\"cummulativeQuoteQty\":\"0.00000000\",\"status\":\"" + status +
               "\",\"timeInForce\":\"GTC\",\"type\":\"LIMIT\",\"side\":\"BUY\",\"time\":1499827319559,"
               "\"updateTime\":1499827319559,\"isWorking\":true,\"workingTime\":1499827319559,"
               "\"origQuoteOrderQty\":\"0.00000000\",\"selfTradePreventionMode\":\"NONE\"}";
    };
    const std::string binanceAnswers[] = {
        binance("NEW", "0.00000000"),         binance("PARTIALLY_FILLED", "4.00000000"),
        binance("FILLED", "10.00000000"),     binance("CANCELED", "0.00000000"),
        binance("CANCELED", "4.00000000"),    binance("EXPIRED", "4.00000000"),
        binance("EXPIRED_IN_MATCH", "0.00000000"), binance("REJECTED", "0.00000000"),
        binance("PENDING_CANCEL", "0.00000000"),   binance("SOMETHING_NEW", "0.00000000"),
    };
    const Case cases[] = {
        // Orders of NEWTUSDT whose client id holds NEW and CANCELED: each reads as its own status says.
        {"BINANCE", binanceAnswers[0].c_str(), OrderState::Open, false},
        {"BINANCE", binanceAnswers[1].c_str(), OrderState::PartlyFilled, true},
        {"BINANCE", binanceAnswers[2].c_str(), OrderState::Filled, true},
        {"BINANCE", binanceAnswers[3].c_str(), OrderState::Cancelled, false},
        {"BINANCE", binanceAnswers[4].c_str(), OrderState::Cancelled, true},
        {"BINANCE", binanceAnswers[5].c_str(), OrderState::Expired, true},
        {"BINANCE", binanceAnswers[6].c_str(), OrderState::Expired, false},
        {"BINANCE", binanceAnswers[7].c_str(), OrderState::Rejected, false},
        {"BINANCE", binanceAnswers[8].c_str(), OrderState::Open, false},
        {"BINANCE", binanceAnswers[9].c_str(), OrderState::Unknown, false},
        {"BINANCE", "{ \"symbol\": \"TUSDT\", \"status\": \"FILLED\", \"executedQty\": 2 }", OrderState::Filled, true},
        {"BINANCE", "ОШИБКА! 400 Bad Request {\"code\":-2013,\"msg\":\"Order does not exist.\"}", OrderState::Unknown,
         false},
        {"BINANCE", "", OrderState::Unknown, false},
        // YoBit's OrderInfo: the entry of the order id, status a number or a text of one.
        {"YOBIT", "{\"success\":1,\"return\":{\"5\":{\"pair\":\"ltc_btc\",\"type\":\"buy\",\"start_amount\":10,"
                  "\"amount\":10,\"rate\":0.1,\"timestamp_created\":1418654530,\"status\":0}}}",
         OrderState::Open, false},
        {"YOBIT", "{\"success\":1,\"return\":{\"5\":{\"start_amount\":10,\"amount\":4,\"status\":0}}}",
         OrderState::PartlyFilled, true},
        {"YOBIT", "{\"success\":1,\"return\":{\"5\":{\"start_amount\":10,\"amount\":0,\"status\":\"1\"}}}",
         OrderState::Filled, true},
        {"YOBIT", "{ \"success\": 1, \"return\": { \"5\": { \"start_amount\": 10, \"amount\": 10, \"status\": 2 } } }",
         OrderState::Cancelled, false},
        {"YOBIT", "{\"success\":1,\"return\":{\"5\":{\"start_amount\":10,\"amount\":6,\"status\":3}}}",
         OrderState::Cancelled, true},
        {"YOBIT", "{\"success\":1,\"return\":{\"6\":{\"start_amount\":10,\"amount\":0,\"status\":1}}}",
         OrderState::Unknown, false},
        {"YOBIT", "{\"success\":0,\"error\":\"\\\"status\\\":1\"}", OrderState::Unknown, false},
        // HitBTC v3's history of the client id.
        {"HITBTC", "[{\"id\":5,\"client_order_id\":\"new\",\"symbol\":\"LTCBTC\",\"status\":\"new\","
                   "\"quantity\":\"1\",\"quantity_cumulative\":\"0\"}]",
         OrderState::Open, false},
        {"HITBTC", "[{\"id\":5,\"status\":\"suspended\",\"quantity\":\"1\",\"quantity_cumulative\":\"0\"}]",
         OrderState::Open, false},
        {"HITBTC", "[{\"id\":5,\"status\":\"partiallyFilled\",\"quantity\":\"1\",\"quantity_cumulative\":\"0.4\"}]",
         OrderState::PartlyFilled, true},
        {"HITBTC", "[{\"id\":5,\"status\":\"filled\",\"quantity\":\"1\",\"quantity_cumulative\":\"1\"}]",
         OrderState::Filled, true},
        {"HITBTC", "[{\"id\":5,\"status\":\"canceled\",\"quantity\":\"1\",\"quantity_cumulative\":\"0\"}]",
         OrderState::Cancelled, false},
        {"HITBTC", "[{\"id\":5,\"status\":\"expired\",\"quantity\":\"1\",\"quantity_cumulative\":\"0.5\"}]",
         OrderState::Expired, true},
        {"HITBTC", "[]", OrderState::Unknown, false},
        // EXMO's order_trades: trades listed, or none yet.
        {"EXMO", "{\"type\":\"buy\",\"in_currency\":\"LTC\",\"in_amount\":\"1\",\"out_currency\":\"BTC\","
                 "\"out_amount\":\"0.004\",\"trades\":[{\"trade_id\":3,\"date\":1435488248,\"type\":\"buy\","
                 "\"pair\":\"LTC_BTC\",\"order_id\":5,\"quantity\":1,\"price\":0.004,\"amount\":0.004}]}",
         OrderState::Filled, true},
        {"EXMO", "{\"result\": false, \"error\": \"Error 50304: Order was not found '5'\"}", OrderState::Open, false},
        {"EXMO", "{\"result\":false,\"error\":\"Error 40016: Maintenance work in progress\"}", OrderState::Unknown,
         false},
        // Kuna: the order's trade, its volume summed.
        {"KUNA", "{\"id\":9,\"price\":\"0.004\",\"volume\":\"1\",\"market\":\"ltcbtc\",\"side\":\"bid\","
                 "\"order_id\":5}",
         OrderState::Filled, true},
        {"KUNA", "{\"id\":9,\"volume\":\"1\",\"order_id\":6}", OrderState::Unknown, false},
        {"KUNA", "", OrderState::Unknown, false},
        // The retired slot of the exchange list.
        {"Нет", "{\"status\":\"FILLED\"}", OrderState::Unknown, false},
    };
    for (const Case& c : cases) {
        const QString birza = QString::fromUtf8(c.birza);
        const QString answer = QString::fromUtf8(c.answer);
        SCOPED_TRACE(std::string(c.birza) + " " + c.answer);
        EXPECT_EQ(exchanges::orderStateOf(birza, answer, QStringLiteral("5")), c.state);
        EXPECT_EQ(exchanges::orderProgressOf(birza, answer, QStringLiteral("5")).tradedSome(), c.tradedSome);
    }
}

// What an order executed, read once per exchange: the quantity and its average price where the answer names them,
// and an answer that does not read is no reading at all, never "nothing traded".
TEST(OrderProgress, EachExchangesAnswerReadsAsWhatTheOrderExecuted)
{
    struct Case
    {
        const char* birza;
        const char* answer;
        double executed; // -1: the answer does not read
        double price;    // 0: none named
    };
    const Case cases[] = {
        {"BINANCE", R"({"status":"CANCELED","origQty":"10","executedQty":"4","cummulativeQuoteQty":"0.4"})", 4, 0.1},
        {"BINANCE", R"({"status":"NEW","origQty":"10","executedQty":"0","cummulativeQuoteQty":"0"})", 0, 0},
        {"BINANCE", R"({"status":"FILLED","origQty":"10"})", -1, 0},
        {"BINANCE", "ОШИБКА! 400 Bad Request {\"code\":-2013,\"msg\":\"Order does not exist.\"}", -1, 0},
        {"BINANCE", "", -1, 0},
        {"YOBIT", R"({"success":1,"return":{"5":{"start_amount":10,"amount":6,"status":3}}})", 4, 0},
        {"YOBIT", R"({"success":1,"return":{"5":{"start_amount":10,"status":0}}})", -1, 0},
        {"HITBTC",
         R"([{"id":5,"status":"canceled","quantity":"1","quantity_cumulative":"0.4",)"
         R"("price_average":"0.0035"}])",
         0.4, 0.0035},
        {"HITBTC", "[]", -1, 0},
        {"EXMO", R"({"trades":[{"quantity":"0.3","amount":"30"},{"quantity":0.1,"amount":11}]})", 0.4, 102.5},
        {"EXMO", R"({"result":false,"error":"Error 50304: Order was not found '5'"})", 0, 0},
        {"EXMO", R"({"result":false,"error":"Error 40016: Maintenance work in progress"})", -1, 0},
        {"EXMO", R"({"trades":[{"quantity":"0.3"}]})", -1, 0},
        {"EXMO", "", -1, 0},
        {"KUNA", R"({"id":9,"volume":"0.4","order_id":5})", 0.4, 0},
        {"KUNA", R"({"id":9,"order_id":5})", -1, 0},
        {"KUNA", R"({"id":9,"volume":"1","order_id":6})", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.birza) + " " + c.answer);
        const exchanges::OrderProgress progress =
            exchanges::orderProgressOf(QString::fromUtf8(c.birza), QString::fromUtf8(c.answer), QStringLiteral("5"));
        ASSERT_EQ(progress.readable(), c.executed >= 0);
        if (c.executed < 0) {
            EXPECT_FALSE(progress.tradedSome());
            EXPECT_FALSE(progress.tradedLessThan(1));
            continue;
        }
        EXPECT_DOUBLE_EQ(*progress.executed, c.executed);
        EXPECT_EQ(progress.averagePrice.has_value(), c.price > 0);
        if (c.price > 0) {
            EXPECT_DOUBLE_EQ(*progress.averagePrice, c.price);
        }
    }
}

} // namespace
