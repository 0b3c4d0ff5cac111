// Order status and trade history against the fake exchange of each dialect.

#include "OrderTestFixture.h"

#include "exchanges/ApiResend.h"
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
    EXPECT_EQ(exchanges::refusalOf(answer).kind, exchanges::RefusalKind::None);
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

} // namespace
