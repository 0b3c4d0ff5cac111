// The one cancel-and-confirm step against the fake exchange: a cancel the exchange takes, a refusal that the
// order's state turns into "ОК" (and, when asked, a cleared request error), a refusal of an open order, the stop
// test before the state check, and a cancel whose resends give up.

#include "../exchanges/OrderTestFixture.h"

#include <gtest/gtest.h>

#include "TextLiteral.h"
#include "services/Globals.h"
#include "trading/openorders/CancelConfirm.h"

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;
using testsupport::S;

class CancelConfirm : public OrderTest
{
protected:
    ~CancelConfirm() override { CountErrorAPI = 0; }
};

TEST_F(CancelConfirm, OnlyAConfirmedCancelCounts)
{
    enum class Fake { Open, Gone, Filled, Refused };
    const struct Case
    {
        const char* what;
        ExchangeDialect dialect;
        Fake order;
        int cancelFailures;  // failed tries of the cancel request before it goes through
        bool stopBeforeStatus;
        bool statusAfterGiveUp;
        bool confirmed;
        bool ok;             // the answer is "ОК"
        bool gaveUp;
        bool stopped;
        int stateRequests;
        bool filled = false;
        bool counterAtLimit = false; // the shared counter one short of its limit
    } cases[] = {
        {"taken at once", ExchangeDialect::Exmo, Fake::Open, 0, false, true, true, false, false, false, 0},
        // EXMO's refusal reads the order's record at once: not listed open, no trades.
        {"refused, state says cancelled", ExchangeDialect::Exmo, Fake::Gone, 0, false, true, true, true, false, false,
         1},
        // Its trades answer "Order was not found" as for a cancelled order: the open-order list decides.
        {"refused, still open without trades", ExchangeDialect::Exmo, Fake::Refused, 0, false, true, false, false,
         false, false, 0},
        {"refused, filled", ExchangeDialect::Exmo, Fake::Filled, 0, false, true, false, false, false, false, 1, true},
        {"refused, still open", ExchangeDialect::Yobit, Fake::Refused, 0, false, true, false, false, false, false, 1},
        {"resends gave up, stopped before the state", ExchangeDialect::Exmo, Fake::Gone, 10, true, true, false, false,
         true, true, 0},
        {"resends gave up, state says cancelled", ExchangeDialect::Exmo, Fake::Gone, 10, false, true, true, true, true,
         false, 1},
        {"resends gave up, still open without trades", ExchangeDialect::Exmo, Fake::Open, 10, false, true, false, false,
         true, false, 0},
        // What other loops left in the shared counter takes no try from this cancel: resent and taken.
        {"one failure with the shared counter at its limit, resent", ExchangeDialect::Exmo, Fake::Open, 1, false,
         true, true, false, false, false, 0, false, true},
        {"resends gave up, state not asked", ExchangeDialect::Exmo, Fake::Gone, 10, false, false, false, false, true,
         false, 0},
        // Binance answers a cancel of an order it no longer has as unknown: only the state tells cancelled from filled.
        {"unknown to the exchange, state says cancelled", ExchangeDialect::Binance, Fake::Gone, 0, false, true, true,
         true, false, false, 1},
        {"unknown to the exchange, state says filled", ExchangeDialect::Binance, Fake::Filled, 0, false, true, false,
         false, false, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchange(c.dialect);
        addOpenOrder("301");
        m_fake->edit([&](testsupport::FakeState& state) {
            if (c.order == Fake::Gone) {
                for (testsupport::FakeOrder& order : state.orders)
                    order.status = "cancelled";
            } else if (c.order == Fake::Refused) {
                state.refusedCancels = {"301"};
            }
        });
        if (c.order == Fake::Filled)
            m_fake->fill("301");
        if (c.cancelFailures > 0)
            m_fake->failNext("/v1/order_cancel", c.cancelFailures, {FakeFault::Kind::Status, 502, "bad", {}});
        m_fake->clearRequests();
        CountErrorAPI = c.counterAtLimit ? CountRepeatAPI - 1 : 0;
        m_trashed.clear();

        CancelConfirmStep step;
        step.orderId = S(u"301");
        step.pair = S(u"LTC/BTC");
        step.birza = name(c.dialect);
        step.cancelLoop.counter = &CountErrorAPI;
        step.statusLoop.counter = &CountErrorAPI;
        step.stopBeforeStatus = [&] { return c.stopBeforeStatus; };
        step.statusAfterGiveUp = c.statusAfterGiveUp;
        step.clearErrorOnCancelled = true;
        const CancelConfirmResult result = cancelAndConfirmOrder(step);

        EXPECT_EQ(result.confirmed, c.confirmed);
        EXPECT_EQ(result.answer == S(u"ОК"), c.ok) << result.answer.toStdString();
        EXPECT_EQ(result.gaveUp, c.gaveUp);
        EXPECT_EQ(result.stopped, c.stopped);
        EXPECT_EQ(result.filled, c.filled);
        if (!c.confirmed) {
            EXPECT_TRUE(result.answer.isEmpty() || result.answer.contains(u"ОШИБКА")) << result.answer.toStdString();
            // Nothing that depends on the cancel: the order is not set aside.
            EXPECT_TRUE(m_trashed.isEmpty());
        }
        if (c.ok) {
            EXPECT_FALSE(RequestError.load());
        }
        int stateRequests = 0; // EXMO's order_trades, YoBit's OrderInfo, Binance's GET of the order
        for (const testsupport::RecordedRequest& r : m_fake->requests()) {
            if (r.path.find("order_trades") != std::string::npos || r.body.find("OrderInfo") != std::string::npos ||
                (r.method == "GET" && r.path == "/api/v3/order"))
                ++stateRequests;
        }
        EXPECT_EQ(stateRequests, c.stateRequests);
    }
}

// A loop that gave up leaves the shared counter as it found it: a cancel after it still has its resends.
TEST_F(CancelConfirm, ACancelAfterAGiveUpStillHasItsResends)
{
    exchange(ExchangeDialect::Exmo);
    addOpenOrder("301");
    CountErrorAPI = 0;
    CancelConfirmStep step;
    step.orderId = S(u"301");
    step.pair = S(u"LTC/BTC");
    step.birza = name(ExchangeDialect::Exmo);
    step.cancelLoop.counter = &CountErrorAPI;
    step.statusLoop.counter = &CountErrorAPI;
    step.statusAfterGiveUp = false;

    m_fake->failNext("/v1/order_cancel", 10, {FakeFault::Kind::Status, 502, "bad", {}});
    const CancelConfirmResult givenUp = cancelAndConfirmOrder(step);
    ASSERT_TRUE(givenUp.gaveUp);

    m_fake->failNext("/v1/order_cancel", 1, {FakeFault::Kind::Status, 502, "bad", {}});
    m_fake->clearRequests();
    const CancelConfirmResult result = cancelAndConfirmOrder(step);
    EXPECT_FALSE(result.gaveUp);
    EXPECT_TRUE(result.confirmed) << result.answer.toStdString();
    EXPECT_EQ(m_fake->requestsTo("/v1/order_cancel").size(), 2u);
    EXPECT_EQ(CountErrorAPI.load(), 0);
}

} // namespace
