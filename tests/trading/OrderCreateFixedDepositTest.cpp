// The cancel of a pair's open bot buys once its fixed deposit is used up, against the fake EXMO: which rows are
// cancelled, the order's record read after a refused cancel, the stops, and a delete that fails.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "OrderCreateFixture.h"
#include "exchanges/ApiResend.h"
#include "services/Globals.h"
#include "trading/ordercreate/OrderCreateSide.h"

#include <functional>

namespace {

using testsupport::S;
using Row = OpenOrdersWorkTable::Row;

class OrderCreateFixedDeposit : public OrderCreateTest
{
public:
    ~OrderCreateFixedDeposit() override { HomeForm.SG.setRows({}); }

    // An unsold long buy row of the bot.
    void buyRow(const QString& id)
    {
        sql(QStringLiteral("insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, SELL, TYPERECORDS, TYPEPOSITION, "
                           "TYPEORDER, QUANTITY, PRICE, ORDERSELLS) values ('%1', 'LTC/BTC', 'EXMO', 'Нет', 'ботом', "
                           "'long', 'buy', '1', '0.003', '0.003')")
                .arg(id));
    }
    // An open order on the fake exchange.
    void openOnExchange(const std::string& id)
    {
        m_fake->edit([&](testsupport::FakeState& state) {
            testsupport::FakeOrder order;
            order.id = id;
            order.pair = "LTC/BTC";
            order.side = "buy";
            order.price = "0.003";
            order.quantity = "1";
            state.orders.push_back(order);
        });
    }
    // The exchange refuses to cancel this open order.
    void refuseCancels(const std::string& id)
    {
        m_fake->edit([&](testsupport::FakeState& state) { state.refusedCancels = {id}; });
    }
    // The grid shows these orders (id, pair as the grid writes it, operation) after its header row.
    static void grid(const QList<QStringList>& orders)
    {
        QVector<Row> rows(1);
        for (const QStringList& order : orders) {
            Row row;
            row[OpenOrdersWorkTable::OrderId] = order.value(0);
            row[OpenOrdersWorkTable::Pair] = order.value(1);
            row[OpenOrdersWorkTable::Operation] = order.value(2);
            rows.push_back(row);
        }
        HomeForm.SG.setRows(rows);
    }
    // The next cancels fail with an error status.
    void failCancels(int times)
    {
        m_fake->failNext("/v1/order_cancel", times, {testsupport::FakeFault::Kind::Status, 500, "{}", {}});
    }
    QStringList buyRows() { return column(S(u"select ORDERID from ORDERBUY order by ORDERID")); }
    std::size_t cancels() const { return m_fake->requestsTo("/v1/order_cancel").size(); }
    std::size_t statusRequests() const { return m_fake->requestsTo("/v1/order_trades").size(); }
};

TEST_F(OrderCreateFixedDeposit, CancelsTheShownBuysAndDeletesTheirRows)
{
    const QString cancelled = S(u"Сумма реализованного депо и ордера стоящего на покупке больше допустимого лимита "
                                u"депо, отмена ордера ");
    struct Case
    {
        const char* what;
        std::function<void(OrderCreateFixedDeposit&)> setup;
        QStringList rowsLeft;
        std::size_t cancels;
        std::size_t statusRequests;
        QStringList lines; // the beginnings of the main log lines that hold `cancelled`
    };
    const std::vector<Case> cases = {
        {"no open bot buy rows: nothing is sent",
         [](OrderCreateFixedDeposit&) {
             grid({{S(u"101"), S(u"LTC_BTC"), S(u"buy")}});
         },
         {},
         0,
         0,
         {}},
        {"a shown buy is cancelled and its row deleted",
         [](OrderCreateFixedDeposit& t) {
             t.buyRow(S(u"101"));
             t.openOnExchange("101");
             grid({{S(u"101"), S(u"LTC_BTC"), S(u"buy")}});
         },
         {},
         1,
         0,
         {cancelled + S(u"101")}},
        {"rows the grid does not show as the pair's buys stay",
         [](OrderCreateFixedDeposit& t) {
             for (const char16_t* id : {u"102", u"103", u"104"}) {
                 t.buyRow(S(id));
                 t.openOnExchange(QString::fromUtf16(id).toStdString());
             }
             grid({{S(u"102"), S(u"BTC_USDT"), S(u"buy")}, {S(u"103"), S(u"LTC_BTC"), S(u"sell")}});
         },
         {S(u"102"), S(u"103"), S(u"104")},
         0,
         0,
         {}},
        {"a refused cancel of an order the exchange reports cancelled deletes the row",
         [](OrderCreateFixedDeposit& t) {
             t.buyRow(S(u"105"));
             grid({{S(u"105"), S(u"LTC_BTC"), S(u"buy")}});
         },
         {},
         1,
         1,
         {cancelled + S(u"105")}},
        // Its trades answer "Order was not found" as a cancelled order's do: the open-order list shows it open.
        {"a refused cancel of an order still open without trades keeps the row",
         [](OrderCreateFixedDeposit& t) {
             t.buyRow(S(u"108"));
             t.openOnExchange("108");
             t.refuseCancels("108");
             grid({{S(u"108"), S(u"LTC_BTC"), S(u"buy")}});
         },
         {S(u"108")},
         1,
         0,
         {}},
        // The refused cancel reads the order's record itself, as part of the cancel, whether the bot runs or not.
        {"a bot stopped: a refused cancel of an order the exchange reports cancelled still deletes the row",
         [](OrderCreateFixedDeposit& t) {
             BotRunning = false;
             t.buyRow(S(u"106"));
             grid({{S(u"106"), S(u"LTC_BTC"), S(u"buy")}});
         },
         {},
         1,
         1,
         {cancelled + S(u"106")}},
        {"a cancel whose resends run out keeps the row",
         [](OrderCreateFixedDeposit& t) {
             t.buyRow(S(u"107"));
             t.openOnExchange("107");
             t.failCancels(CountRepeatAPI);
             grid({{S(u"107"), S(u"LTC_BTC"), S(u"buy")}});
         },
         {S(u"107")},
         std::size_t(CountRepeatAPI),
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchanges::beginTradingRun(); // each case is a run of its own: no cancel held from the one before
        sql(S(u"delete from ORDERBUY"));
        BotRunning = true;
        CountErrorAPI = 0;
        m_fake->clearRequests();
        const qsizetype before = logLines().size();
        c.setup(*this);
        FiksLimitOrderBuyCancel(Pair, S(u"EXMO"));
        EXPECT_EQ(buyRows(), c.rowsLeft);
        EXPECT_EQ(cancels(), c.cancels);
        EXPECT_EQ(statusRequests(), c.statusRequests);
        // Each line names the order, then its description.
        const QStringList lines = logLines().mid(before).filter(cancelled);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.lines[i] + u' ')) << lines[i].toStdString();
    }
}

TEST_F(OrderCreateFixedDeposit, AFailedDeleteReportsAndLooksAtNoFurtherRow)
{
    sql(S(u"create exception KEEP_ROW 'kept'"));
    sql(S(u"create trigger ORDERBUY_KEEP for ORDERBUY before delete as begin exception KEEP_ROW; end"));
    for (const char* id : {"201", "202"}) {
        buyRow(QString::fromLatin1(id));
        openOnExchange(id);
    }
    grid({{S(u"201"), S(u"LTC_BTC"), S(u"buy")}, {S(u"202"), S(u"LTC_BTC"), S(u"buy")}});
    const qsizetype before = logLines().size();
    FiksLimitOrderBuyCancel(Pair, S(u"EXMO"));
    EXPECT_EQ(cancels(), 1u);
    testsupport::expectFailureLines(logLines().mid(before),
                                    {S(u"ОШИБКА! не удалось удалить запись из БД об ордере buy 201 по позиции long"),
                                     tradingtest::summaryLine({}),
                                     tradingtest::detailLine({}, S(u"процедура: FiksLimitOrderBuyCancel"))});
    EXPECT_EQ(buyRows(), (QStringList{S(u"201"), S(u"202")}));
}

TEST_F(OrderCreateFixedDeposit, ASellOfAPairWithItsDepositUsedUpCancelsItsBuysInstead)
{
    // Beyond the fixed deposit of 1000 (one spent exactly still sells: OrderCreateChecks).
    sql(S(u"update VALUTNAYAPARA set DEPOREALISED = '1000.5'"));
    buyRow(S(u"301"));
    openOnExchange("301");
    grid({{S(u"301"), S(u"LTC_BTC"), S(u"buy")}});
    place(order(S(u"sell"), S(u"1"), S(u"0.003")));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(cancels(), 1u);
    EXPECT_TRUE(buyRows().isEmpty());
}

} // namespace
