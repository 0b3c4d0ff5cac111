// The withdrawal of long buy orders against the fake exchange and a real database: which ids it takes, the ladder
// buys it leaves, the refusal and its state check, a failed delete, and the stop of the trading thread it needs
// before it withdraws the orders of every pair.

#include "../exchanges/OrderTestFixture.h"

#include "FailureLines.h"
#include "LogAssert.h"
#include "TextLiteral.h"
#include "exchanges/orders/OrderState.h"
#include "services/Globals.h"
#include "services/views/MainStatus.h"
#include "trading/openorders/AutoCancelBuy.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;

const QString Pair = QStringLiteral("LTC/BTC");
const QString StopLine = QStringLiteral("ОШИБКА! Автоматическая отмена ордера \"buy\" не удалась, бот не до конца "
                                        "остановлен");
const QString Stopped = QStringLiteral("Кол-во ордеров buy (0) | sell (0)");

class AutoCancelBuy : public OrderTest
{
protected:
    AutoCancelBuy()
    {
        MainStatus.write([](MainStatusTexts& s) { s.RECurrentOrdersCount = S(u"Кол-во ордеров buy (2) | sell (1)"); });
    }
    ~AutoCancelBuy() override
    {
        BotRunning = false;
        HomeForm.MarketSellEnabled = false;
        setAutoCancelStopWait(std::chrono::seconds(60));
        MainStatus.write([](MainStatusTexts& s) { s.RECurrentOrdersCount.clear(); });
    }

    // An open buy on the fake, its OPENORDERS row, and the bot's unsold long row in ORDERBUY.
    void longBuy(const std::string& id, bool openRow = true)
    {
        addOpenOrder(id);
        const QString orderId = QString::fromStdString(id);
        const QString birza = name(m_fake->dialect());
        if (openRow)
            m_db.database().execute(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) "
                                      u"values ('%1', 'LTC/BTC', 'buy', '0.0035', '%2')")
                                        .arg(orderId, birza));
        m_db.database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, "
                                  u"TYPEORDER, SELL, TYPERECORDS, TYPEPOSITION, BIRZA) values ('%1', 'LTC/BTC', '1', "
                                  u"'0.0035', '0.0035', 'buy', 'Нет', 'ботом', 'long', '%2')")
                                    .arg(orderId, birza));
    }
    // An open short-ladder buy on the fake with its OPENORDERS and ORDERBUYSHORT rows.
    void ladderBuy(const std::string& id)
    {
        addOpenOrder(id);
        const QString orderId = QString::fromStdString(id);
        const QString birza = name(m_fake->dialect());
        m_db.database().execute(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) values "
                                  u"('%1', 'LTC/BTC', 'buy', '0.0035', '%2')")
                                    .arg(orderId, birza));
        m_db.database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, SELL, TYPEORDER, "
                                  u"BIRZA) values ('1', '%1', 'LTC/BTC', 'Нет', 'buy', '%2')")
                                    .arg(orderId, birza));
    }
    QString status(const std::string& id) const
    {
        for (const testsupport::FakeOrder& order : m_fake->state().orders)
            if (order.id == id)
                return QString::fromStdString(order.status);
        return {};
    }
    QStringList bought()
    {
        return testsupport::queryRows(m_db.database().admin(), S(u"select ORDERID from ORDERBUY order by ORDERID"));
    }
    QStringList withdrawnLines() const
    {
        QStringList lines;
        for (const QString& line : testsupport::dayLogTexts())
            if (line.startsWith(u"Автоматическая отмена ордера \"buy\" "))
                lines << line.section(u' ', 4, 4);
        return lines;
    }
};

// The fill checks' questions (on the book? traded? ended untraded?), answered by the order's state read by field.
TEST(OrderStateQuestions, AreAnsweredByTheOrdersState)
{
    enum Question { Open, Filled, Cancelled };
    struct Case
    {
        const char16_t* birza;
        Question question;
        const char16_t* answer;
        bool found;
    };
    const Case cases[] = {
        // EXMO's "no trades" answer is open: a cancelled order answers alike, and the order's fate tells them apart.
        {u"EXMO", Cancelled, u"{\"result\":false,\"error\":\"Error 50304: Order was not found '5'\"}", false},
        {u"EXMO", Open, u"{\"result\":false,\"error\":\"Error 50304: Order was not found '5'\"}", true},
        {u"EXMO", Filled, u"{\"type\":\"buy\",\"trades\":[{\"order_id\":5,\"quantity\":\"1\"}]}", true},
        {u"BINANCE", Cancelled, u"{\"orderId\":5,\"status\":\"CANCELED\"}", true},
        {u"BINANCE", Cancelled, u"{\"orderId\":5,\"status\":\"EXPIRED_IN_MATCH\"}", true},
        {u"BINANCE", Filled, u"{\"orderId\":5,\"status\":\"NEW\"}", false},
        // Traded in part: the callers compare the executed quantity.
        {u"BINANCE", Filled, u"{\"orderId\":5,\"status\":\"PARTIALLY_FILLED\"}", true},
        {u"BINANCE", Filled, u"{\"orderId\":5,\"status\":\"EXPIRED\"}", false},
        {u"BINANCE", Open, u"{\"symbol\":\"NEWTUSDT\",\"clientOrderId\":\"NEW1\",\"status\":\"FILLED\"}", false},
        {u"BINANCE", Filled, u"{\"symbol\": \"NEWTUSDT\", \"clientOrderId\": \"NEW1\", \"status\": \"FILLED\"}", true},
        {u"YOBIT", Cancelled, u"{\"success\":1,\"return\":{\"5\":{\"pair\":\"ltc_btc\",\"status\":2}}}", true},
        {u"YOBIT", Cancelled, u"{\"success\":1,\"return\":{\"5\":{\"pair\":\"ltc_btc\",\"status\":0}}}", false},
        {u"YOBIT", Cancelled, u"{ \"success\": 1, \"return\": { \"5\": { \"status\": \"2\" } } }", true},
        {u"YOBIT", Cancelled, u"{\"success\":0,\"error\":\"\\\"status\\\":2\"}", false},
        {u"HITBTC", Filled, u"[{\"id\":5,\"client_order_id\":\"c5\",\"status\":\"filled\",\"quantity\":\"1\"}]", true},
        // Kuna's answer is the order's trade: it names the order.
        {u"KUNA", Filled, u"{\"order_id\":5,\"volume\":\"1\"}", true},
        {u"KUNA", Filled, u"{\"order_id\":6,\"volume\":\"1\"}", false},
        // The retired slot asks nothing: never yes, whatever the answer.
        {u"Нет", Cancelled, u"cancel canceled CANCELED", false},
        {u"Нет", Open, u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.birza).toStdString() + " " + S(c.answer).toStdString());
        const exchanges::OrderState state = exchanges::orderStateOf(S(c.birza), S(c.answer), S(u"5"));
        const bool yes = c.question == Open     ? exchanges::onBook(state)
                         : c.question == Filled ? exchanges::traded(state)
                                                : exchanges::endedUnfilled(state);
        EXPECT_EQ(yes, c.found);
    }
}

TEST_F(AutoCancelBuy, LongBuysOfThePairGoLadderBuysStay)
{
    exchange(ExchangeDialect::Exmo);
    longBuy("101");
    longBuy("102");
    ladderBuy("103");

    AutoCancelOrderBuyLong(Pair, S(u"EXMO"));

    EXPECT_EQ(status("101"), S(u"cancelled"));
    EXPECT_EQ(status("102"), S(u"cancelled"));
    EXPECT_EQ(status("103"), S(u"open"));
    EXPECT_TRUE(bought().isEmpty());
    // In the table's own order; compared sorted.
    QStringList withdrawn = withdrawnLines();
    withdrawn.sort();
    EXPECT_EQ(withdrawn, (QStringList{S(u"101"), S(u"102")}));
    // Each cancel asked for its OPENORDERS row to go.
    m_openOrdersDeleted.sort();
    EXPECT_EQ(m_openOrdersDeleted, (QStringList{S(u"101|LTC/BTC|EXMO"), S(u"102|LTC/BTC|EXMO")}));
}

TEST_F(AutoCancelBuy, WithoutOpenRowsTheUnsoldBuyRowsAreTaken)
{
    exchange(ExchangeDialect::Exmo);
    longBuy("201", false);

    AutoCancelOrderBuyLong(Pair, S(u"EXMO"));

    EXPECT_EQ(status("201"), S(u"cancelled"));
    EXPECT_TRUE(bought().isEmpty());
}

TEST_F(AutoCancelBuy, RefusedCancelIsCheckedByTheOrdersStateWhileTheBotRuns)
{
    // The open orders are read in the table's own order, so each case holds whichever order comes first.
    struct Case
    {
        const char* what;
        ExchangeDialect dialect;
        bool running;
        bool manualSale;
        QStringList left;  // bought rows left
        int stateRequests; // the orders' states asked
        int cancels;       // cancel requests sent
    };
    const Case cases[] = {
        // Both orders are gone already: EXMO refuses their cancels, and the state request no longer finds them.
        {"gone, running", ExchangeDialect::Exmo, true, false, {}, 2, 2},
        // A refused cancel reads the order's record as part of the cancel, whether the bot runs or not.
        {"gone, stopped", ExchangeDialect::Exmo, false, false, {}, 2, 2},
        // A manual sale holds back the exchange requests themselves: nothing goes out, nothing is withdrawn.
        {"gone, manual sale", ExchangeDialect::Exmo, true, true, {S(u"301"), S(u"302")}, 0, 0},
        // YoBit refuses one cancel and still reports that order open: its row stays, the walk goes on.
        {"refused, open", ExchangeDialect::Yobit, true, false, {S(u"301")}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchange(c.dialect);
        m_db.database().execute(S(u"delete from ORDERBUY"));
        m_db.database().execute(S(u"delete from OPENORDERS"));
        longBuy("301");
        longBuy("302");
        m_fake->edit([&](testsupport::FakeState& state) {
            if (c.dialect == ExchangeDialect::Exmo) {
                for (testsupport::FakeOrder& order : state.orders)
                    order.status = "cancelled";
            } else {
                state.refusedCancels = {"301"};
            }
        });
        m_fake->clearRequests();
        BotRunning = c.running;
        HomeForm.MarketSellEnabled = c.manualSale;

        AutoCancelOrderBuyLong(Pair, name(c.dialect));

        EXPECT_EQ(bought(), c.left);
        int stateRequests = 0; // EXMO's order_trades, YoBit's OrderInfo
        int cancels = 0;       // EXMO's order_cancel, YoBit's CancelOrder
        for (const testsupport::RecordedRequest& r : m_fake->requests()) {
            if (r.path.find("order_trades") != std::string::npos || r.body.find("OrderInfo") != std::string::npos)
                ++stateRequests;
            if (r.path.find("order_cancel") != std::string::npos || r.body.find("CancelOrder") != std::string::npos)
                ++cancels;
        }
        EXPECT_EQ(stateRequests, c.stateRequests);
        EXPECT_EQ(cancels, c.cancels);
    }
}

TEST_F(AutoCancelBuy, FailedDeleteEndsTheWalkWithItsLines)
{
    exchange(ExchangeDialect::Exmo);
    longBuy("401");
    longBuy("402");
    m_db.database().execute(S(u"create exception E_NO_DELETE 'no delete'"));
    m_db.database().execute(
        S(u"create trigger ORDERBUY_NO_DELETE for ORDERBUY before delete as begin exception E_NO_DELETE; end"));

    AutoCancelOrderBuyLong(Pair, S(u"EXMO"));

    // The first order read is cancelled and its delete fails; the walk ends before the other one.
    const QString first = status("401") == S(u"cancelled") ? S(u"401") : S(u"402");
    const QString other = first == S(u"401") ? S(u"402") : S(u"401");
    EXPECT_EQ(status(first.toStdString()), S(u"cancelled"));
    EXPECT_EQ(status(other.toStdString()), S(u"open"));
    EXPECT_EQ(bought(), (QStringList{S(u"401"), S(u"402")}));
    QStringList lines = testsupport::dayLogTexts();
    const qsizetype own =
        lines.indexOf(S(u"ОШИБКА! не удалось удалить запись из БД об ордере buy %1 по позиции long").arg(first));
    ASSERT_GE(own, 0) << lines.join(u'\n').toStdString();
    testsupport::expectFailureLines(
        lines.mid(own + 1),
        {tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"процедура: AutoCancelOrderBuyLong"))});
}

TEST_F(AutoCancelBuy, EveryPairWaitsForTheTradingThreadToStop)
{
    struct Case
    {
        const char* what;
        bool threadStops;
        bool withdrawn;
    };
    const Case cases[] = {{"the run ends", true, true}, {"the run never ends", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchange(ExchangeDialect::Exmo);
        m_db.database().execute(S(u"delete from ORDERBUY"));
        m_db.database().execute(S(u"delete from OPENORDERS"));
        longBuy("501");
        MainStatus.write([](MainStatusTexts& s) { s.RECurrentOrdersCount = S(u"Кол-во ордеров buy (1) | sell (0)"); });
        setAutoCancelStopWait(c.threadStops ? std::chrono::seconds(30) : std::chrono::milliseconds(50));
        BotRunning = true;
        // A stand-in trading thread: it writes the stopped look once its run flag clears, or never.
        std::atomic<bool> quit{false};
        std::thread trading([&] {
            while (BotRunning.load() && !quit.load())
                std::this_thread::yield();
            if (c.threadStops)
                MainStatus.write([](MainStatusTexts& s) { s.RECurrentOrdersCount = Stopped; });
        });

        AutoCancelOrderBuyLong({}, S(u"EXMO"));
        quit = true;
        trading.join();

        EXPECT_FALSE(BotRunning.load());
        EXPECT_TRUE(testsupport::dayLogTexts().contains(StopLine));
        EXPECT_EQ(status("501") == S(u"cancelled"), c.withdrawn);
        EXPECT_EQ(bought().isEmpty(), c.withdrawn);
    }
}

TEST_F(AutoCancelBuy, OpenBuyAmountsAndTheLadderTest)
{
    exchange(ExchangeDialect::Exmo);
    for (const char16_t* row : {u"'1', 'buy', '0.5'", u"'2', 'buy', '0,25'", u"'3', 'sell', '4'", u"'4', 'buy', null"})
        m_db.database().execute(
            S(u"insert into OPENORDERS (ORDERID, TYPEORDER, AMOUNT, VALUTNAYAPARA, BIRZA) values (%1, 'LTC/BTC', "
              u"'EXMO')")
                .arg(S(row)));
    m_db.database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, SELL, TYPEORDER, BIRZA) "
                              u"values ('1', '2', 'LTC/BTC', 'Нет', 'buy', 'EXMO')"));

    EXPECT_DOUBLE_EQ(GetOpenOrdersBuySummaDepo(Pair, S(u"EXMO")), 0.75);
    EXPECT_DOUBLE_EQ(GetOpenOrdersBuyDepo(S(u"2"), Pair, S(u"EXMO")), 0.25);
    EXPECT_DOUBLE_EQ(GetOpenOrdersBuyDepo(S(u"9"), Pair, S(u"EXMO")), 0);
    EXPECT_EQ(GetOpenOrdersAutoCancelOrderBuyLong({}, S(u"EXMO")), (QStringList{S(u"1"), S(u"4")}));
    EXPECT_FALSE(GetAutoCancelOrderBuy(S(u"2"), Pair, S(u"EXMO")));
    EXPECT_TRUE(GetAutoCancelOrderBuy(S(u"1"), Pair, S(u"EXMO")));

    // A failed read never lets a ladder order through.
    m_db.database().execute(S(u"drop table ORDERBUYSHORT"));
    EXPECT_FALSE(GetAutoCancelOrderBuy(S(u"1"), Pair, S(u"EXMO")));
}

} // namespace
