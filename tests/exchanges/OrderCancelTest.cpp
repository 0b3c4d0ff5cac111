// The order cancel against the fake exchange of each dialect.

#include "OrderTestFixture.h"

#include "FakeExchangeLayout.h"
#include "LogAssert.h"
#include "exchanges/ApiResend.h"
#include "core/Clock.h"
#include "exchanges/orders/OrderCancel.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "services/http/Echo.h"
#include "services/http/InternetCheck.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;

constexpr ExchangeDialect AllDialects[] = {ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                           ExchangeDialect::Hitbtc, ExchangeDialect::Kuna};

const QString Pair = QStringLiteral("LTC/BTC");

class OrderCancel : public OrderTest
{
protected:
    QString cancel(const char* id, bool deleteOpenOrder = false, bool pump = false)
    {
        return GetOrderCencel(QString::fromLatin1(id), Pair, name(m_fake->dialect()), pump, deleteOpenOrder);
    }
    QString trashed(const char* id) const
    {
        return Pair + u'|' + name(m_fake->dialect()) + u'|' + QString::fromLatin1(id);
    }
    // The cancels the exchange received.
    int cancels() const
    {
        int n = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requests())
            n += m_fake->kindOf(r) == testsupport::RequestKind::Cancel;
        return n;
    }
    std::string status(const std::string& id) const
    {
        for (const testsupport::FakeOrder& order : m_fake->state().orders)
            if (order.id == id)
                return order.status;
        return {};
    }
};

struct CancelCase
{
    ExchangeDialect dialect;
    const char* method;
    const char* path;
    const char* sent; // the body of a POST, else the query
    std::vector<http::Wait> waits;
};

TEST_F(OrderCancel, AnOpenOrderIsCancelledWithTheExchangesSignedRequest)
{
    const CancelCase cases[] = {
        {ExchangeDialect::Exmo, "POST", "/v1/order_cancel", "nonce=1613663518000&order_id=101", {}},
        {ExchangeDialect::Binance,
         "DELETE",
         "/api/v3/order",
         "symbol=LTCBTC&orderId=101&recvWindow=60000&timestamp=1613663518000",
         {}},
        {ExchangeDialect::Yobit,
         "POST",
         "/tapi",
         "method=CancelOrder&nonce=1613663518&order_id=101",
         {http::Wait::PauseApi}},
        {ExchangeDialect::Hitbtc, "DELETE", "/api/3/spot/order/c101", "", {}},
        // Kuna's tonce is the second nonce of the call; each parameter goes once, in the signed address.
        {ExchangeDialect::Kuna,
         "POST",
         "/api/v2/order/delete",
         "access_key=KEYk3y9&id=101&tonce=1613663518001",
         {http::Wait::SpeedDelay}},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(name(c.dialect).toStdString());
        exchange(c.dialect);
        m_trashed.clear();
        m_openOrdersDeleted.clear();
        addOpenOrder("101");
        addOpenOrder("102");
        if (c.dialect == ExchangeDialect::Hitbtc) {
            addClientId(QStringLiteral("101"), QStringLiteral("c101"));
            addClientId(QStringLiteral("102"), QStringLiteral("c102"));
        }

        const QString result = cancel("101");
        EXPECT_FALSE(RequestError);
        EXPECT_FALSE(result.isEmpty());
        EXPECT_FALSE(result.contains(u"ОШИБКА")) << result.toStdString();
        EXPECT_EQ(status("101"), "cancelled");
        EXPECT_TRUE(onlyRequestWas(c.method, c.path, c.sent));
        // The fake knows the request for a cancel (the end-to-end road checks by kind what reached the exchange).
        EXPECT_EQ(m_fake->kindOf(m_fake->requests().front()), testsupport::RequestKind::Cancel);
        EXPECT_EQ(waitKinds(), c.waits);
        EXPECT_EQ(m_trashed, QStringList{trashed("101")});
        EXPECT_TRUE(m_openOrdersDeleted.isEmpty());

        // Asked to, the cancel also deletes the open-order row.
        cancel("102", true);
        EXPECT_EQ(status("102"), "cancelled");
        EXPECT_EQ(m_trashed, (QStringList{trashed("101"), trashed("102")}));
        EXPECT_EQ(m_openOrdersDeleted, QStringList{QStringLiteral("102|LTC/BTC|") + name(c.dialect)});
        EXPECT_TRUE(noSecretShown());
    }
}

TEST_F(OrderCancel, ARefusedOrUnknownCancelIsJudgedByTheOrdersRecord)
{
    enum class Order { Cancelled, Filled, OpenRefused, Unknown };
    const struct Case
    {
        ExchangeDialect dialect;
        Order order;
        const char* answerPart; // in the failure text after the routine's line
    } cases[] = {
        // EXMO says "Order was not found" for a cancelled and for a filled order alike; its open-order list and the
        // order's trades tell them apart.
        {ExchangeDialect::Exmo, Order::Cancelled, nullptr},
        {ExchangeDialect::Exmo, Order::Filled, "Error 50304: Order was not found"},
        {ExchangeDialect::Exmo, Order::OpenRefused, "\"result\":false"},
        // Binance's and HitBTC's gone words, likewise, name no fate of their own.
        {ExchangeDialect::Binance, Order::Cancelled, nullptr},
        {ExchangeDialect::Binance, Order::Filled, "Unknown order sent"},
        {ExchangeDialect::Binance, Order::Unknown, "Unknown order sent"},
        {ExchangeDialect::Hitbtc, Order::Cancelled, nullptr},
        {ExchangeDialect::Hitbtc, Order::Filled, "Order not found"},
        {ExchangeDialect::Yobit, Order::Cancelled, nullptr},
        {ExchangeDialect::Yobit, Order::Filled, "invalid order id"},
        {ExchangeDialect::Yobit, Order::OpenRefused, "\"success\":0"},
        // Kuna keeps no record of an ended order: "Order#405 doesn't exist." and its open orders and trades.
        {ExchangeDialect::Kuna, Order::Cancelled, nullptr},
        {ExchangeDialect::Kuna, Order::Filled, "doesn't exist"},
        {ExchangeDialect::Kuna, Order::OpenRefused, "Failed to cancel order"},
    };
    const char* states[] = {"cancelled", "filled", "open, refused", "unknown"};
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.dialect).toStdString() + ", " + states[static_cast<int>(c.order)]);
        exchange(c.dialect);
        m_trashed.clear();
        m_openOrdersDeleted.clear();
        if (c.order != Order::Unknown)
            addOpenOrder("405");
        addClientId(QStringLiteral("405"), QStringLiteral("c405"));
        if (c.order == Order::Cancelled)
            m_fake->edit([](testsupport::FakeState& state) { state.orders.front().status = "cancelled"; });
        else if (c.order == Order::Filled)
            m_fake->fill("405");
        else if (c.order == Order::OpenRefused)
            m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels = {"405"}; });

        exchanges::PassOutcome pass;
        exchanges::OrderFate fate = exchanges::OrderFate::Unknown;
        const QString result = GetOrderCencel(QStringLiteral("405"), Pair, name(c.dialect), false, true, &pass, &fate);
        EXPECT_FALSE(RequestError);
        EXPECT_TRUE(pass.ok);
        if (c.order == Order::Cancelled) {
            EXPECT_EQ(result, QStringLiteral("ОК"));
            EXPECT_EQ(fate, exchanges::OrderFate::Cancelled);
            EXPECT_EQ(m_trashed, QStringList{trashed("405")});
            EXPECT_EQ(m_openOrdersDeleted.size(), 1);
            continue;
        }
        EXPECT_TRUE(result.startsWith(QStringLiteral("ОШИБКА! не удается отменить ордер 405\r\n")))
            << result.toStdString();
        EXPECT_TRUE(result.contains(QString::fromLatin1(c.answerPart))) << result.toStdString();
        EXPECT_EQ(fate, c.order == Order::Filled        ? exchanges::OrderFate::Filled
                        : c.order == Order::OpenRefused ? exchanges::OrderFate::Open
                                                        : exchanges::OrderFate::Unknown);
        // Not cancelled: the order is neither set aside nor dropped from the open orders.
        EXPECT_TRUE(m_trashed.isEmpty());
        EXPECT_TRUE(m_openOrdersDeleted.isEmpty());
        if (c.order == Order::OpenRefused) {
            EXPECT_EQ(status("405"), "open");
        }
    }
}

// The acceptance is the answer's success member and the gone words the refusal's own words, in any layout: a refusal
// whose text holds "true" elsewhere is no cancel.
TEST_F(OrderCancel, TheAnswerIsReadByItsMembersInEveryLayout)
{
    const struct Case
    {
        const char* name;
        ExchangeDialect dialect;
        const char* path;
        int status;
        const char* body;
        bool cancelled; // taken, or gone and the record says cancelled
    } cases[] = {
        {"EXMO spaced", ExchangeDialect::Exmo, "/v1/order_cancel", 200, "{\"result\": true, \"error\": \"\"}", true},
        {"EXMO reordered", ExchangeDialect::Exmo, "/v1/order_cancel", 200, "{\"error\":\"\",\"result\":true}", true},
        {"EXMO refusal that names true", ExchangeDialect::Exmo, "/v1/order_cancel", 200,
         "{\"result\":false,\"error\":\"Error 50052: Insufficient funds, hold true\"}", false},
        {"YoBit spaced", ExchangeDialect::Yobit, "/tapi", 200,
         "{ \"success\": 1, \"return\": { \"order_id\": 801, \"funds\": { \"btc\": 1 } } }", true},
        {"Binance gone, spaced", ExchangeDialect::Binance, "/api/v3/order", 400,
         "{ \"code\": -2011, \"msg\": \"Unknown order sent.\" }", true},
        {"Binance refusal that quotes the gone words", ExchangeDialect::Binance, "/api/v3/order", 400,
         "{\"code\":-1100,\"msg\":\"Illegal characters found in parameter 'Unknown order sent'.\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = exchange(c.dialect);
        m_trashed.clear();
        addOpenOrder("801");
        // A gone order's record says cancelled; a refused one's says open.
        if (c.cancelled && c.status != 200)
            fake.edit([](testsupport::FakeState& state) { state.orders.front().status = "cancelled"; });
        fake.failNext(c.path, 1, {FakeFault::Kind::Status, c.status, c.body, {}});
        exchanges::OrderFate fate = exchanges::OrderFate::Unknown;
        const QString result =
            GetOrderCencel(QStringLiteral("801"), Pair, name(c.dialect), false, true, nullptr, &fate);
        EXPECT_EQ(m_trashed, c.cancelled ? QStringList{trashed("801")} : QStringList()) << result.toStdString();
        EXPECT_EQ(fate == exchanges::OrderFate::Cancelled, c.cancelled) << result.toStdString();
    }
}

// EXMO refused 141 cancels of a listed order in a minute, and Binance 242 with "Market is closed." (a refusal returned
// before the order's record was read). Any cancel the exchange itself refuses while it still lists the order goes out
// at most once a minute, whatever its code or words; the calls meanwhile answer the same refusal at once, the first
// after the minute sends again. A failure on the way (no answer, 5xx, a firewall's 403 without the exchange's code, a
// stale tonce) is no refusal: the caller's loop resends it.
TEST_F(OrderCancel, ACancelRefusedWhileListedGoesOutAtMostOnceAMinute)
{
    const struct Case
    {
        const char* name;
        ExchangeDialect dialect;
        const char* method; // the cancel's, for a scripted answer; none: the fake's own refusal
        const char* path;
        int status;
        const char* body;
        bool refused; // the exchange's word: held for a minute; else resent
    } cases[] = {
        {"EXMO 50173", ExchangeDialect::Exmo, nullptr, nullptr, 0, nullptr, true},
        {"YoBit refusal", ExchangeDialect::Yobit, nullptr, nullptr, 0, nullptr, true},
        {"Binance -2011 Market is closed.", ExchangeDialect::Binance, nullptr, nullptr, 0, nullptr, true},
        {"HitBTC refusal", ExchangeDialect::Hitbtc, nullptr, nullptr, 0, nullptr, true},
        {"Kuna 2003", ExchangeDialect::Kuna, nullptr, nullptr, 0, nullptr, true},
        {"Binance -2010, spaced", ExchangeDialect::Binance, "DELETE", "/api/v3/order", 400,
         "{ \"code\": -2010, \"msg\": \"Account has insufficient balance for requested action.\" }", true},
        {"Binance -1000, reordered", ExchangeDialect::Binance, "DELETE", "/api/v3/order", 400,
         "{\"msg\":\"An unknown error occurred while processing the request.\",\"code\":-1000}", true},
        {"HitBTC validation error", ExchangeDialect::Hitbtc, "DELETE", "/api/3/spot/order/c405", 400,
         "{\"error\":{\"code\":10001,\"message\":\"Validation error\"}}", true},
        {"Binance 503", ExchangeDialect::Binance, "DELETE", "/api/v3/order", 503,
         "{\"code\":-1001,\"msg\":\"Internal error; unable to process your request.\"}", false},
        {"Binance firewall 403", ExchangeDialect::Binance, "DELETE", "/api/v3/order", 403,
         "<html><body>403 Forbidden</body></html>", false},
        {"Binance -1021", ExchangeDialect::Binance, "DELETE", "/api/v3/order", 400,
         "{\"code\":-1021,\"msg\":\"Timestamp for this request is outside of the recvWindow.\"}", false},
        {"Kuna stale tonce", ExchangeDialect::Kuna, "POST", "/api/v2/order/delete", 401,
         "{\"error\":{\"code\":2006,\"message\":\"The tonce 5 has already been used by access key k.\"}}", false},
        {"HitBTC 429", ExchangeDialect::Hitbtc, "DELETE", "/api/3/spot/order/c405", 429,
         "{\"error\":{\"code\":429,\"message\":\"Too many requests\",\"description\":\"\"}}", false},
    };
    core::clock::setUtcForTest(1'700'000'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = exchange(c.dialect);
        exchanges::beginWorkingPeriod();
        m_trashed.clear();
        addOpenOrder("405");
        addClientId(QStringLiteral("405"), QStringLiteral("c405"));
        if (c.method)
            fake.failNextOf(c.method, c.path, 100, {FakeFault::Kind::Status, c.status, c.body, {}});
        else
            fake.edit([](testsupport::FakeState& state) { state.refusedCancels = {"405"}; });
        if (!c.refused) {
            exchanges::PassOutcome pass;
            EXPECT_EQ(GetOrderCencel(QStringLiteral("405"), Pair, name(c.dialect), false, true, &pass), QString());
            EXPECT_FALSE(pass.ok);
            EXPECT_TRUE(RequestError);
            GetOrderCencel(QStringLiteral("405"), Pair, name(c.dialect), false, true);
            EXPECT_EQ(cancels(), 2) << "resent";
            EXPECT_TRUE(m_trashed.isEmpty());
            RequestError = false;
            continue;
        }
        // A pass every 2.5 s for a minute (the stop loss asking each time), then the first pass after it.
        for (int call = 0; call < 24; ++call) {
            exchanges::PassOutcome pass;
            exchanges::OrderFate fate = exchanges::OrderFate::Unknown;
            const QString result =
                GetOrderCencel(QStringLiteral("405"), Pair, name(c.dialect), false, true, &pass, &fate);
            EXPECT_TRUE(result.startsWith(QStringLiteral("ОШИБКА! не удается отменить ордер 405\r\n")))
                << result.toStdString();
            EXPECT_TRUE(pass.ok);
            EXPECT_EQ(fate, exchanges::OrderFate::Open);
            core::clock::advanceForTest(2500);
        }
        EXPECT_EQ(cancels(), 1);
        EXPECT_FALSE(RequestError);
        EXPECT_TRUE(m_trashed.isEmpty());
        EXPECT_EQ(status("405"), "open");

        GetOrderCencel(QStringLiteral("405"), Pair, name(c.dialect), false, true);
        EXPECT_EQ(cancels(), 2);
        // A new working period (Start) asks again at once.
        exchanges::beginWorkingPeriod();
        GetOrderCencel(QStringLiteral("405"), Pair, name(c.dialect), false, true);
        EXPECT_EQ(cancels(), 3);
    }
    core::clock::resetForTest();
}

// Kuna's "Order#405 doesn't exist." (2004) on a cancel was held as a refusal of a listed order and sent again every
// minute. Each exchange's word that it knows no such order is never a standing order: nothing is held, whatever the
// lists still show, so the next call asks again; the order's record then books it (judged above).
TEST_F(OrderCancel, AnOrderTheExchangeDoesNotKnowIsNeverHeldAsStanding)
{
    const struct Case
    {
        ExchangeDialect dialect;
        FakeFault fault;
    } cases[] = {
        {ExchangeDialect::Exmo, {FakeFault::Kind::ExchangeError, 0, "Error 50304: Order was not found '405'", {}}},
        {ExchangeDialect::Binance,
         {FakeFault::Kind::Status, 400, "{\"code\":-2011,\"msg\":\"Unknown order sent.\"}", {}}},
        {ExchangeDialect::Binance,
         {FakeFault::Kind::Status, 400, "{\"code\":-2013,\"msg\":\"Order does not exist.\"}", {}}},
        {ExchangeDialect::Yobit, {FakeFault::Kind::ExchangeError, 0, "invalid order id", {}}},
        {ExchangeDialect::Hitbtc,
         {FakeFault::Kind::Status, 400, "{\"error\":{\"code\":20002,\"message\":\"Order not found\"}}", {}}},
        {ExchangeDialect::Kuna,
         {FakeFault::Kind::Status,
          404,
          "{\"error\": {\"message\": \"Order#405 doesn't exist.\", \"code\": 2004}}",
          {}}},
    };
    core::clock::setUtcForTest(1'700'000'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.dialect).toStdString() + ": " + c.fault.body);
        testsupport::FakeExchange& fake = exchange(c.dialect);
        exchanges::beginWorkingPeriod();
        m_trashed.clear();
        addOpenOrder("405");
        addClientId(QStringLiteral("405"), QStringLiteral("c405"));
        fake.failEvery(testsupport::RequestKind::Cancel, c.fault);
        for (int call = 1; call <= 2; ++call) {
            exchanges::PassOutcome pass;
            exchanges::OrderFate fate = exchanges::OrderFate::Unknown;
            const QString result =
                GetOrderCencel(QStringLiteral("405"), Pair, name(c.dialect), false, true, &pass, &fate);
            EXPECT_TRUE(result.startsWith(QStringLiteral("ОШИБКА! не удается отменить ордер 405\r\n")))
                << result.toStdString();
            EXPECT_TRUE(pass.ok);
            EXPECT_FALSE(RequestError);
            EXPECT_NE(fate, exchanges::OrderFate::Open);
            EXPECT_EQ(cancels(), call) << "sent again, not held";
            core::clock::advanceForTest(2500);
        }
        EXPECT_TRUE(m_trashed.isEmpty());
        EXPECT_FALSE(exchanges::heldCancelRefusal(name(c.dialect), Pair, QStringLiteral("405")).has_value());
    }
    core::clock::resetForTest();
}

// EXMO's "Error 50304" means what the call that got it asked: a read of the order's trades hears "no trades yet" (an
// answer that reads as nothing executed, asked once); a cancel hears an order the exchange does not know, whose fate
// is looked up and booked. Neither is resent, each in the loop its callers run it in.
TEST_F(OrderCancel, ExmoNotFoundIsReadByTheCallThatGotIt)
{
    const struct Case
    {
        const char* path;
        std::function<void(const std::string& id)> call;
    } cases[] = {
        {"/v1/order_trades",
         [this](const std::string& id) {
             QString answer;
             EXPECT_TRUE(exchanges::resendApi(exchanges::readingLoop([&] {
                 exchanges::PassOutcome outcome;
                 answer = GetOrderTrade(QString::fromStdString(id), Pair, QStringLiteral("EXMO"), false, &outcome);
                 return outcome;
             })));
             const exchanges::OrderProgress progress =
                 exchanges::orderProgressOf(u"EXMO", answer, QString::fromStdString(id));
             ASSERT_TRUE(progress.readable()) << answer.toStdString();
             EXPECT_EQ(*progress.executed, 0.0);
             EXPECT_TRUE(m_trashed.isEmpty());
         }},
        {"/v1/order_cancel",
         [this](const std::string& id) {
             QString result;
             EXPECT_TRUE(exchanges::resendApi(exchanges::readingLoop([&] {
                 exchanges::PassOutcome outcome;
                 result =
                     GetOrderCencel(QString::fromStdString(id), Pair, QStringLiteral("EXMO"), false, true, &outcome);
                 return outcome;
             })));
             EXPECT_EQ(result, QStringLiteral("ОК"));
             EXPECT_EQ(m_trashed, QStringList{trashed(id.c_str())});
             // The fate: the open orders, then the trades.
             EXPECT_EQ(m_fake->requestsTo("/v1/user_open_orders").size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testsupport::FakeExchange& fake = exchange(ExchangeDialect::Exmo);
        m_trashed.clear();
        // Cancelled at the exchange without a trade: EXMO answers both calls with its "not found".
        addOpenOrder("407");
        fake.edit([](testsupport::FakeState& state) { state.orders.back().status = "cancelled"; });
        const qsizetype before = testsupport::dayLogTexts().size();
        c.call("407");
        EXPECT_EQ(m_fake->requestsTo(c.path).size(), 1u);
        EXPECT_FALSE(RequestError);
        EXPECT_EQ(testsupport::dayLogTexts().mid(before), QStringList{});
    }
}

TEST_F(OrderCancel, AFailedReadOfTheOrdersRecordIsResent)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Exmo);
    addOpenOrder("406");
    fake.edit([](testsupport::FakeState& state) { state.orders.front().status = "cancelled"; });
    fake.failNext("/v1/user_open_orders", 1, {FakeFault::Kind::Status, 502, "bad", {}});
    exchanges::PassOutcome pass;
    EXPECT_EQ(GetOrderCencel(QStringLiteral("406"), Pair, QStringLiteral("EXMO"), false, true, &pass), QString());
    EXPECT_TRUE(RequestError);
    EXPECT_FALSE(pass.ok);
    EXPECT_TRUE(pass.errorText.contains(u"502")) << pass.errorText.toStdString();
    EXPECT_TRUE(m_trashed.isEmpty());
    EXPECT_TRUE(m_openOrdersDeleted.isEmpty());

    EXPECT_EQ(GetOrderCencel(QStringLiteral("406"), Pair, QStringLiteral("EXMO"), false, true, &pass),
              QStringLiteral("ОК"));
    EXPECT_FALSE(RequestError);
    EXPECT_EQ(m_trashed, QStringList{trashed("406")});
}

TEST_F(OrderCancel, NothingIsSentForPairZeroOrAHitbtcOrderWithoutItsClientId)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Hitbtc);
    addOpenOrder("500");
    EXPECT_EQ(GetOrderCencel(QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("HITBTC"), false, true),
              QString());
    EXPECT_TRUE(testsupport::dayLogIs(
        testsupport::DayLog::Main,
        {QStringLiteral("ОШИБКА! Не удается определить валютную пару для отмены ордера 500, ордер создан не ботом "
                        "или это short ордер")}));

    EXPECT_EQ(cancel("500", true), QStringLiteral("ОШИБКА! не удается найти OrderIDStr из ордера 500"));
    // An empty client id would name HitBTC's cancel of all orders.
    addClientId(QStringLiteral("501"), QString());
    EXPECT_EQ(cancel("501", true), QStringLiteral("ОШИБКА! не удается найти OrderIDStr из ордера 501"));
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(m_trashed.isEmpty());
    EXPECT_TRUE(m_openOrdersDeleted.isEmpty());
    EXPECT_EQ(status("500"), "open");
}

TEST_F(OrderCancel, AFailedRequestLeavesTheFlagForTheResendAndTouchesNoTable)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Binance);
    addOpenOrder("600");
    fake.failNext("/api/v3/order", 1, {FakeFault::Kind::Drop, 0, {}, {}});
    EXPECT_EQ(cancel("600", true), QString());
    EXPECT_TRUE(RequestError);
    EXPECT_TRUE(m_trashed.isEmpty());
    EXPECT_TRUE(m_openOrdersDeleted.isEmpty());
    EXPECT_EQ(logCount(QStringLiteral("EIdNotASocket: ")), 1);

    // An error status that is no gone word: resend, nothing trashed; the address is the request's, masked.
    fake.failNext("/api/v3/order", 1,
                  {FakeFault::Kind::Status, 503, "{\"code\":-1001,\"msg\":\"Internal error\"}", {}});
    EXPECT_EQ(cancel("600", true), QString());
    EXPECT_TRUE(RequestError);
    EXPECT_TRUE(RequestErrorURL.get().contains(u"orderId=600"));
    EXPECT_TRUE(RequestErrorURL.get().contains(u"signature=***"));
    EXPECT_TRUE(m_trashed.isEmpty());
    EXPECT_TRUE(noSecretShown());

    // Binance's "insufficient" is the exchange's refusal of this cancel: the order's record says it stays open, and
    // nothing is trashed.
    fake.failNextOf("DELETE", "/api/v3/order", 1,
                    {FakeFault::Kind::Status,
                     400,
                     "{\"code\":-2010,\"msg\":\"Account has insufficient balance for requested action.\"}",
                     {}});
    EXPECT_TRUE(cancel("600", true).startsWith(u"ОШИБКА! не удается отменить ордер 600"));
    EXPECT_FALSE(RequestError);
    EXPECT_TRUE(m_trashed.isEmpty());
    EXPECT_EQ(status("600"), "open");
}

TEST_F(OrderCancel, CallersResendThroughTheOneResendLoopWithTheirOwnOutcome)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Binance);
    addOpenOrder("610");
    fake.failNext("/api/v3/order", 1, {FakeFault::Kind::Status, 503, "{\"code\":-1001,\"msg\":\"busy\"}", {}});
    QString result;
    int passes = 0;
    const bool done = exchanges::resendApi(exchanges::readingLoop([&] {
        ++passes;
        exchanges::PassOutcome pass;
        result = GetOrderCencel(QStringLiteral("610"), Pair, QStringLiteral("BINANCE"), false, true, &pass);
        // Another thread's failure meanwhile must not reach this loop's line.
        RequestErrorText.set(QStringLiteral("other thread"));
        return pass;
    }));
    EXPECT_TRUE(done);
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(result.contains(u"CANCELED"));
    EXPECT_EQ(m_trashed, QStringList{trashed("610")});
    const QStringList resends = logLines().filter(QStringLiteral("ОШИБКА API! Отправка повторного запроса"));
    ASSERT_EQ(resends.size(), 1);
    EXPECT_TRUE(resends[0].contains(u"HTTP/1.1 503")) << resends[0].toStdString();
    EXPECT_TRUE(resends[0].contains(u"orderId=610") && resends[0].contains(u"signature=***"));
    EXPECT_FALSE(resends[0].contains(u"other thread"));

    // A cancel the exchange no longer knows needs no resend.
    exchanges::PassOutcome pass;
    GetOrderCencel(QStringLiteral("610"), Pair, QStringLiteral("BINANCE"), false, false, &pass);
    EXPECT_TRUE(pass.ok);
    EXPECT_TRUE(pass.errorText.contains(u"Unknown order sent"));
}

TEST_F(OrderCancel, APumpCallTouchesOnlyThePumpStateAndLog)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Exmo);
    addOpenOrder("700");
    RequestError = true;
    RequestErrorText.set(QStringLiteral("main text"));
    RequestErrorURL.set(QStringLiteral("main url"));
    fake.failNext("/v1/order_cancel", 1, {FakeFault::Kind::Drop, 0, {}, {}});

    EXPECT_EQ(cancel("700", false, true), QString());
    EXPECT_TRUE(RequestErrorPump);
    EXPECT_FALSE(RequestErrorTextPump.get().isEmpty());
    // (The program-wide Internet check before every request clears the main flag; the cancel itself does not.)
    EXPECT_EQ(RequestErrorText.get(), QStringLiteral("main text"));
    EXPECT_EQ(RequestErrorURL.get(), QStringLiteral("main url"));
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(pumpLogLines().size(), 1);
    EXPECT_TRUE(pumpLogLines().value(0).startsWith(QStringLiteral("EIdNotASocket: ")));

    // The resend succeeds: the pump flag clears, the main state stays.
    const QString result = cancel("700", false, true);
    EXPECT_TRUE(result.contains(u"true"));
    EXPECT_FALSE(RequestErrorPump);
    EXPECT_EQ(RequestErrorText.get(), QStringLiteral("main text"));
}

// The first echo fails with an error, every later one is answered.
class FailsOnce final : public http::Echo
{
public:
    explicit FailsOnce(int& sent) : m_sent(sent) {}
    http::EchoResult send(std::chrono::milliseconds) override
    {
        if (m_sent++ == 0)
            return {http::EchoReply::Failed, http::FailureKind::Socket, QStringLiteral("sendmsg: unreachable")};
        return {http::EchoReply::Answered, http::FailureKind::None, {}};
    }

private:
    int& m_sent;
};

TEST_F(OrderCancel, APumpCallsInternetWaitWritesThePumpLine)
{
    exchange(ExchangeDialect::Exmo);
    addOpenOrder("710");
    setConf(conf::section::core, conf::key::checkinternet, u"true");
    int echoes = 0;
    http::setEchoFactory([&echoes](const QString&) { return std::make_unique<FailsOnce>(echoes); });
    EXPECT_TRUE(cancel("710", false, true).contains(u"true"));
    EXPECT_EQ(pumpLogLines(), QStringList{QStringLiteral(
                                  "PUMP. ОШИБКА! Отправка повторного запроса. Ответ сервера: sendmsg: unreachable")});
}

TEST_F(OrderCancel, InEmulationNothingIsSentAndTheCancelCountsOnEveryExchange)
{
    EmulationMode = true;
    int debugLines = 0;
    for (ExchangeDialect dialect : AllDialects) {
        SCOPED_TRACE(name(dialect).toStdString());
        testsupport::FakeExchange& fake = exchange(dialect);
        m_trashed.clear();
        setConf(conf::section::deb, conf::key::enabled, u"true");
        // No client id row: HitBTC looks nothing up either.
        EXPECT_EQ(cancel("800", true), QStringLiteral("Emulyation"));
        EXPECT_FALSE(RequestError);
        EXPECT_TRUE(fake.requests().empty());
        EXPECT_EQ(m_trashed, QStringList{trashed("800")});
        EXPECT_EQ(logCount(QStringLiteral("ServerOtvet - Emulyation")), ++debugLines);
        setConf(conf::section::deb, conf::key::enabled, u"false");
    }
    EmulationMode = false;
    PumpEmulationMode = true;
    exchange(ExchangeDialect::Binance);
    EXPECT_EQ(cancel("801", false, true), QStringLiteral("Emulyation"));
    EXPECT_TRUE(m_fake->requests().empty());
}

} // namespace

// An order the exchange no longer knows, by the refusal's documented "code" (and Binance's -2011 "msg"), in every
// layout the documentation allows: the gone words quoted back in another refusal, or another rejection of the same
// code, say nothing.
TEST(OrderUnknownToExchange, ReadsTheRefusalsCodeAndMessage)
{
    using exchanges::Birza;
    const struct Case
    {
        const char* name;
        Birza birza;
        std::string body;
        bool unknown;
    } cases[] = {
        {"Binance query: no such order", Birza::Binance, R"({"code":-2013,"msg":"Order does not exist."})", true},
        {"Binance cancel: unknown order", Birza::Binance, R"({"code":-2011,"msg":"Unknown order sent."})", true},
        {"Binance cancel refused otherwise", Birza::Binance,
         R"({"code":-2011,"msg":"Order was not canceled due to cancel restrictions."})", false},
        {"Binance quoting the words in a parameter", Birza::Binance,
         R"({"code":-1100,"msg":"Illegal characters found in parameter 'Order does not exist'."})", false},
        {"Binance quoting the cancel's words", Birza::Binance,
         R"({"code":-1100,"msg":"Illegal characters found in parameter 'Unknown order sent'."})", false},
        {"HitBTC order not found", Birza::Hitbtc,
         R"({"error":{"code":20002,"message":"Order not found","description":""}})", true},
        {"HitBTC order not found, no description", Birza::Hitbtc,
         R"({"error":{"code":20002,"message":"Order not found"}})", true},
        {"HitBTC another refusal", Birza::Hitbtc,
         R"({"error":{"code":20001,"message":"Insufficient funds","description":"Order not found"}})", false},
        {"EXMO", Birza::Exmo, R"({"code":-2013,"msg":"Order does not exist."})", false},
        {"Kuna order doesn't exist", Birza::Kuna, R"({"error":{"code":2004,"message":"Order#5 doesn't exist."}})",
         true},
        {"Kuna's code from HitBTC", Birza::Hitbtc, R"({"error":{"code":2004,"message":"Order#5 doesn't exist."}})",
         false},
        {"HitBTC's code from Kuna", Birza::Kuna, R"({"error":{"code":20002,"message":"Order not found"}})", false},
    };
    for (const Case& c : cases) {
        for (const testsupport::AnswerLayout& laidOut : testsupport::answerLayouts(c.body)) {
            const std::string& body = laidOut.answer;
            SCOPED_TRACE(std::string(c.name) + " (" + laidOut.name + "): " + body);
            const QString errorText = QStringLiteral("HTTP/1.1 400 Bad Request / ") + QString::fromStdString(body);
            EXPECT_EQ(orderUnknownToExchange(c.birza, errorText), c.unknown);
        }
    }
    // No error status: a transport failure that happens to carry the words.
    EXPECT_FALSE(orderUnknownToExchange(Birza::Binance, QStringLiteral("Order does not exist")));
}
