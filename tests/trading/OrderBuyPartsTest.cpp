// The follow-up of a pair's buy orders: the duplicate test of a filled buy's rows, and the open-row pass against the
// fake exchange.

#include <gtest/gtest.h>

#include "FakeBuyOrders.h"
#include "FakeExchange.h"
#include "LogAssert.h"
#include "OrderCreateFixture.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Core.h"
#include "core/DateTimeText.h"
#include "database/accessors/PriceAccessors.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/views/OpenOrdersWorkTable.h"
#include "trading/booking/FillCommission.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/openorders/OrderBuyParts.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/prices/TickerStatistics.h"

namespace {

using testsupport::S;

class OrderBuyPartsRows : public DatabaseTest
{
protected:
    // A booked row of buy 501 on EXMO with quantity 0.5.
    void row(const QString& sell, const QString& sellyes)
    {
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, TYPEORDER, TYPERECORDS, "
                             u"TYPEPOSITION, SELL, SELLYES) values ('501', 'LTC/BTC', 'EXMO', '0.5', 'buy', 'ботом', "
                             u"'long', '%1', '%2')")
                               .arg(sell, sellyes));
    }
};

TEST_F(OrderBuyPartsRows, DuplicateRowsOfAFilledBuy)
{
    const struct Case
    {
        const char* what;
        QList<QStringList> rows; // SELL, SELLYES
        bool clone;
    } cases[] = {
        {"two rows with SELLYES set", {{S(u"Да"), S(u"Нет")}, {S(u"Да"), S(u"Да")}}, true},
        {"two rows with empty SELLYES and SELL Нет", {{S(u"Нет"), S(u"")}, {S(u"Нет"), S(u"")}}, true},
        {"one row", {{S(u"Нет"), S(u"")}}, false},
        {"two rows with empty SELLYES and SELL Да", {{S(u"Да"), S(u"")}, {S(u"Да"), S(u"")}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(S(u"delete from ORDERBUY"));
        for (const QStringList& r : c.rows)
            row(r[0], r[1]);
        EXPECT_EQ(GetTrashCloneOrderIDBuy(S(u"501"), S(u"0.5"), S(u"LTC/BTC"), S(u"EXMO")), c.clone);
    }
    // The quantity is compared as text: another spelling of the same amount finds no rows.
    database().execute(S(u"delete from ORDERBUY"));
    row(S(u"Да"), S(u"Нет"));
    row(S(u"Да"), S(u"Да"));
    EXPECT_FALSE(GetTrashCloneOrderIDBuy(S(u"501"), S(u"0.50"), S(u"LTC/BTC"), S(u"EXMO")));
}

class OrderBuyPartsExchange : public OrderCreateTest
{
protected:
    OrderBuyPartsExchange()
    {
        http::setInstantWaits(true);
        conf(conf::section::core, conf::key::AutoSellOldOrdersHistory, u"true");
        sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = 'агрессивная', PROCENTSELL = '1.5'"));
        setAddTrashOrderHook([this](const QString&, const QString&, const QString& id) { m_trashed << id; });
    }
    ~OrderBuyPartsExchange() override
    {
        setAddTrashOrderHook({});
        HomeForm.SG.setRows({});
        TimeBirza.set({});
        http::setInstantWaits(false);
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
        RequestError = false;
    }

    // The exchange clock at the fake's server time, so that the history pass reads its records.
    void clockAtServerTime()
    {
        TimeBirza.set(QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(serverTime() * 1000))));
    }
    long long serverTime() const { return m_fake->state().serverTime; }

    // A buy on the fake with one fill of its whole quantity at `time` (Unix seconds).
    void filledBuy(const std::string& id, const std::string& price, const std::string& quantity, long long time)
    {
        testsupport::addFakeBuy(*m_fake, id, price, quantity, "filled", quantity);
        m_fake->edit([&](testsupport::FakeState& state) {
            state.orders.back().created = time;
            state.orders.back().fills.push_back({"1" + id, price, quantity, "0", time});
        });
    }
    // An unsold bought row of the bot, bought at 100 to be sold at 101.5.
    void buyRow(const QString& id, const QString& quantity, const QString& sellYes, const QString& parts = S(u"FALSE"),
                const QString& birza = S(u"EXMO"))
    {
        sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, PRICE, TYPEORDER, TYPERECORDS, "
              u"TYPEPOSITION, SELL, SELLYES, ORDERPARTS, DATETIMELOCAL, SUMMASELL) values ('%1', 'LTC/BTC', '%5', '%2', "
              u"'100', 'buy', 'ботом', 'long', 'Нет', '%3', '%4', '%6', '101.5')")
                .arg(id, quantity, sellYes, parts, birza, QString::fromStdString(core::GetDate())));
    }
    struct Trade
    {
        std::string quantity;
        std::string price;
        long long age; // seconds before the server time
    };
    // The only order on the fake: an LTC/BTC buy at 100 of `quantity` with these trades.
    void tradedBuy(const std::string& id, const std::string& quantity, const std::string& status,
                   const std::vector<Trade>& trades)
    {
        m_fake->edit([&](testsupport::FakeState& s) {
            s.orders.clear();
            testsupport::FakeOrder order;
            order.id = id;
            order.pair = "LTC/BTC";
            order.side = "buy";
            order.price = "100";
            order.quantity = quantity;
            order.status = status;
            order.created = s.serverTime - trades.front().age;
            double executed = 0;
            for (const Trade& t : trades) {
                order.fills.push_back({id + std::to_string(order.fills.size()), t.price, t.quantity, "0",
                                       s.serverTime - t.age});
                executed += std::stod(t.quantity);
            }
            order.executed = QString::number(executed).toStdString();
            s.orders.push_back(order);
        });
    }
    int rowsOf(const QString& id)
    {
        return database().scalar(S(u"select count(*) from ORDERBUY where ORDERID='%1'").arg(id)).toInt();
    }
    // The open-orders grid with one buy row of the pair.
    static void gridBuy(const QString& id)
    {
        const OpenOrdersWorkTable::Row header{};
        OpenOrdersWorkTable::Row row{};
        row[OpenOrdersWorkTable::OrderId] = id;
        row[OpenOrdersWorkTable::Pair] = S(u"LTC_BTC");
        row[OpenOrdersWorkTable::Operation] = S(u"buy");
        HomeForm.SG.setRows({header, row});
    }

    QStringList m_trashed;
};

TEST_F(OrderBuyPartsExchange, AnOpenRowUnknownToTheExchangeIsRemovedOnlyAfterAnAnswer)
{
    const struct Case
    {
        const char* what;
        int statusFailures;
        bool removed;
    } cases[] = {
        {"the exchange no longer knows the order", 0, true},
        {"no answer to the order's state after the last try", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, PRICE, TYPEORDER, TYPERECORDS, "
              u"TYPEPOSITION, SELL, SELLYES) values ('601', 'LTC/BTC', 'EXMO', '0.5', '100', 'buy', 'ботом', 'long', "
              u"'Нет', '')"));
        if (c.statusFailures)
            m_fake->failNext("/v1/order_trades", c.statusFailures, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});
        const qsizetype before = logLines().size();

        runOrderBuyParts(Pair, S(u"EXMO"));

        EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY where ORDERID='601'")),
                  c.removed ? S(u"0") : S(u"1"));
        EXPECT_EQ(logLines().mid(before).filter(S(u"Обнаружена мусорная запись (по БД запись есть, а на бирже ее нет). "
                                                  u"Ордер 601")).size(),
                  c.removed ? 1 : 0)
            << logLines().mid(before).join(u'\n').toStdString();
    }
}

TEST_F(OrderBuyPartsExchange, TheHistoryWindowTakesItsEdges)
{
    // [core] BuyOrderParts 5: the window runs from now + 10 s - 5 min up to now.
    conf(conf::section::core, conf::key::BuyOrderParts, u"5");
    const struct Case
    {
        const char* what;
        long long offset; // from the server time
        bool booked;
    } cases[] = {
        {"at the window start", -290, true},
        {"one second before the start", -291, false},
        {"at now", 0, true},
        {"one second after now", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case's sell stands in OPENORDERS from its placement on, as the next read would store it: each case
        // starts without it, so that no deposit is taken by the case before.
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from OPENORDERS"));
        m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
        clockAtServerTime();
        filledBuy("901", "100", "1", serverTime() + c.offset);

        runOrderBuyParts(Pair, S(u"EXMO"));

        EXPECT_EQ(rowsOf(S(u"901")), c.booked ? 1 : 0);
        EXPECT_EQ(sent().filter(S(u"EXMO|LTC_BTC|sell|")).isEmpty(), !c.booked) << sent().join(u' ').toStdString();
        m_fake->clearRequests();
    }
}

TEST_F(OrderBuyPartsExchange, TheHistoryLoopHandlesAtMost1001Records)
{
    const QString line = S(u"ОШИБКА! (OrderBuyParts) Ушли в вечный цикл, выход из цикла...");
    const struct Case
    {
        const char* what;
        int oldRecords; // outside the window, before the two fills in it
        bool lastBooked;
    } cases[] = {
        {"1,001 records: all handled", 999, true},
        {"1,002 records: the last one left", 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from OPENORDERS"));
        clockAtServerTime();
        m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
        for (int i = 0; i < c.oldRecords; ++i)
            filledBuy(std::to_string(10000 + i), "100", "1", serverTime() - 86400);
        filledBuy("901", "100", "1", serverTime() - 10);
        filledBuy("902", "100", "1", serverTime() - 10);
        const qsizetype before = logLines().size();

        runOrderBuyParts(Pair, S(u"EXMO"));

        EXPECT_EQ(rowsOf(S(u"901")), 1);
        EXPECT_EQ(rowsOf(S(u"902")), c.lastBooked ? 1 : 0);
        EXPECT_EQ(logLines().mid(before).filter(line).size(), c.lastBooked ? 0 : 1);
    }
}

TEST_F(OrderBuyPartsExchange, AFillBeyondTheFixedDepositIsBookedOnlyAfterRoomIsMade)
{
    const struct Case
    {
        const char* what;
        const char* price; // of the fill of 1 LTC; the pair's fixed deposit is 1000
        const char16_t* ignoreDeposit; // [core] IgnorFIksDepoAddBuyLongOrder
        bool ladderOrder;             // the open buy 902 is a short-ladder buy
        bool ownOrder;                // the only open buy is 901 itself, filled in part, in place of 902
        bool booked;
        bool cancelled;
    } cases[] = {
        {"within the deposit", "500", u"false", false, false, true, false},
        {"beyond it, not to be made room for", "2000", u"false", false, false, false, false},
        {"beyond it, the other open buy cancelled", "2000", u"true", false, false, true, true},
        {"beyond it, the only open buy a ladder order", "2000", u"true", true, false, false, false},
        // Cancelling it would set the order, and so its fill, aside for good.
        {"beyond it, the only open buy the fill's own order", "2000", u"true", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from OPENORDERS"));
        sql(S(u"delete from ORDERBUYSHORT"));
        m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
        conf(conf::section::core, conf::key::IgnorFIksDepoAddBuyLongOrder, c.ignoreDeposit);
        clockAtServerTime();
        filledBuy("901", c.price, "1", serverTime() - 10);
        const std::string open = c.ownOrder ? "901" : "902";
        if (c.ownOrder)
            m_fake->edit([](testsupport::FakeState& s) {
                s.orders.back().quantity = "2";
                s.orders.back().status = "partly";
            });
        else
            testsupport::addFakeBuy(*m_fake, "902", "90", "1");
        sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, AMOUNT, BIRZA) values "
              u"('%1', 'LTC/BTC', 'buy', '90', '1', '90', 'EXMO')")
                .arg(QString::fromStdString(open)));
        if (c.ladderOrder)
            sql(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, SELL) values "
                  u"('1', '902', 'LTC/BTC', 'EXMO', 'buy', 'Нет')"));
        m_fake->clearRequests();
        const qsizetype before = logLines().size();

        runOrderBuyParts(Pair, S(u"EXMO"));

        EXPECT_EQ(rowsOf(S(u"901")), c.booked ? 1 : 0);
        EXPECT_EQ(testsupport::fakeStatus(*m_fake, open),
                  c.cancelled ? S(u"cancelled") : c.ownOrder ? S(u"partly") : S(u"open"));
        EXPECT_EQ(logLines().mid(before).filter(S(u"Отмена ордера ") + QString::fromStdString(open)).size(),
                  c.cancelled ? 1 : 0)
            << logLines().mid(before).join(u'\n').toStdString();
    }
}

TEST_F(OrderBuyPartsExchange, OpenRowsOlderThanADayWaitUnlessOldOnesAreExamined)
{
    const struct Case
    {
        const char* what;
        int ageMinutes;
        const char16_t* everyAge; // [core] AutoSellOldOrdersHistory
        bool examined;
    } cases[] = {
        {"1,440 minutes old", 1440, u"false", true},
        {"1,441 minutes old", 1441, u"false", false},
        {"1,441 minutes old, old rows examined", 1441, u"true", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        conf(conf::section::core, conf::key::AutoSellOldOrdersHistory, c.everyAge);
        // Half a minute more than the whole minutes, so that the age reads the same while the test runs.
        const std::optional<core::DateTime> now = core::parseDateTime(core::GetDate());
        ASSERT_TRUE(now.has_value());
        const std::int64_t booked = core::toNaiveMsecs(*now) - (c.ageMinutes * 60LL + 30) * 1000;
        buyRow(S(u"601"), S(u"0.5"), S(u""));
        sql(S(u"update ORDERBUY set DATETIMELOCAL='%1'")
                .arg(QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(booked)))));
        m_fake->clearRequests();

        runOrderBuyParts(Pair, S(u"EXMO"));

        EXPECT_EQ(m_fake->requestsTo("/v1/order_trades").empty(), !c.examined);
        // The exchange does not know the order: an examined row is removed.
        EXPECT_EQ(rowsOf(S(u"601")), c.examined ? 0 : 1);
    }
}

// EXMO answers the trades of an open order without any with "Error 50304", pass after pass: a buy the pass's
// open-order list holds is not asked about. Once the list drops it filled, its trades are read, and it is booked and
// sold once; later passes ask nothing more of it.
TEST_F(OrderBuyPartsExchange, AListedExmoBuyIsAskedAboutOnlyOnceTheListDropsIt)
{
    m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
    const QString id = S(u"901");
    testsupport::addFakeBuy(*m_fake, id.toStdString(), "100", "0.5");
    buyRow(id, S(u"0.5"), S(u""));
    gridBuy(id);
    m_fake->clearRequests();

    constexpr int Passes = 3;
    for (int pass = 0; pass < Passes; ++pass)
        runOrderBuyParts(Pair, S(u"EXMO"));

    EXPECT_TRUE(m_fake->requestsTo("/v1/order_trades").empty());
    EXPECT_EQ(rowsOf(id), 1);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(m_trashed.isEmpty());

    ASSERT_TRUE(m_fake->fill(id.toStdString()));
    // Outside the history window: the open-row pass alone decides.
    m_fake->edit([](testsupport::FakeState& s) { s.orders.back().fills.back().time = s.serverTime - 3600; });
    HomeForm.SG.setRows({});
    runOrderBuyParts(Pair, S(u"EXMO"));
    const std::size_t asked = m_fake->requestsTo("/v1/order_trades").size();
    EXPECT_GE(asked, 1U);
    for (int pass = 1; pass < Passes; ++pass)
        runOrderBuyParts(Pair, S(u"EXMO"));

    EXPECT_EQ(m_fake->requestsTo("/v1/order_trades").size(), asked)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(rowsOf(id), 1);
    const QStringList sells = sent().filter(S(u"|sell|"));
    ASSERT_EQ(sells.size(), 1) << logLines().join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(sells.first().section(u'|', 3, 3).toDouble(), 0.5) << sells.first().toStdString();
    EXPECT_TRUE(m_trashed.isEmpty());
}

// The order's first part is booked and put up for sale; the rest of its trades is not booked yet. Gone from the grid
// and off the book, the open row keeps the traded rest alone; while the exchange or the grid lists the order, it waits.
TEST_F(OrderBuyPartsExchange, APartlyExecutedExmoOrderGoneFromTheGridKeepsOnlyItsTradedRest)
{
    const struct Case
    {
        const char* what;
        bool inGrid;
        bool markedParts;
        const char* status; // on the exchange
        bool cut;
    } cases[] = {
        {"not listed, not marked", false, false, "cancelled", true},
        {"still listed in the grid", true, false, "partly", false},
        {"not in the grid, still open on the exchange", false, false, "partly", false},
        {"marked as partly bought", false, true, "cancelled", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        m_trashed.clear();
        tradedBuy("701", "1", c.status, {{"0.2", "100", 600}, {"0.3", "100", 500}});
        // The part already bought and put up for sale, and the open rest.
        buyRow(S(u"701"), S(u"0.2"), S(u"Да"), c.markedParts ? S(u"TRUE") : S(u"FALSE"));
        buyRow(S(u"701"), S(u"0.8"), S(u""), c.markedParts ? S(u"TRUE") : S(u"FALSE"));
        HomeForm.SG.setRows({});
        if (c.inGrid)
            gridBuy(S(u"701"));
        m_fake->clearRequests();
        const qsizetype before = logLines().size();

        runOrderBuyParts(Pair, S(u"EXMO"));

        EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY where ORDERID='701' and SELLYES='Да'")), S(u"1"));
        EXPECT_EQ(rowsOf(S(u"701")), 2);
        EXPECT_EQ(database().scalar(S(u"select QUANTITY from ORDERBUY where ORDERID='701' and SELLYES<>'Да'")),
                  c.cut ? S(u"0.3") : S(u"0.8"));
        EXPECT_EQ(sent().size(), c.cut ? 1 : 0) << sent().join(u' ').toStdString();
        EXPECT_EQ(m_trashed, c.cut ? QStringList{S(u"701")} : QStringList{});
        EXPECT_TRUE(logLines().mid(before).filter(S(u"Обнаружена мусорная запись")).isEmpty());
    }
}

// Kuna's status is the order's trades summed: only trades that come to the booked quantity make the buy filled.
// Kuna and EXMO answer an order's status with its trades: a buy is sold once they come to its booked quantity, never
// whole while only a part is traded (on EXMO one trade of half the quantity carries the order's total amount).
TEST_F(OrderBuyPartsExchange, AKunaOrExmoBuyIsSoldOnlyOnceItsTradesComeToItsQuantity)
{
    const struct Exchange
    {
        testsupport::ExchangeDialect dialect;
        const char16_t* name;
        const char16_t* sell; // the whole sell's beginning; none: only the part fills (EXMO's whole fills are sold
                              // on the end-to-end road)
    } exchanges[] = {{testsupport::ExchangeDialect::Kuna, u"KUNA", u"KUNA|ltcbtc|sell|0.500|101.5"},
                     {testsupport::ExchangeDialect::Exmo, u"EXMO", nullptr}};
    const struct Case
    {
        const char* what;
        std::vector<std::string> trades;
        bool inGrid;
        bool sold;
        int rowsLeft;
        bool onExmo = true; // EXMO books the part of an order gone with a part traded (a test of its own)
    } cases[] = {
        {"one trade of the whole quantity", {"0.5"}, false, true, 1},
        {"two trades that come to it", {"0.2", "0.3"}, false, true, 1},
        {"half traded, the rest listed open", {"0.25"}, true, false, 1},
        // Gone from the open orders with only a part traded: the unsold row goes, nothing is sold whole.
        {"half traded, no longer listed", {"0.25"}, false, false, 0, false},
    };
    for (const Exchange& e : exchanges) {
        SCOPED_TRACE(S(e.name).toStdString());
        switchExchange(e.dialect);
        sql(S(u"delete from VALUTNAYAPARA"));
        pairRows(S(e.name));
        sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = 'агрессивная', PROCENTSELL = '1.5'"));
        ActiveBirzaName.set(S(e.name));
        for (const Case& c : cases) {
            if ((c.sold && !e.sell) || (!c.onExmo && e.dialect == testsupport::ExchangeDialect::Exmo))
                continue;
            SCOPED_TRACE(c.what);
            sql(S(u"delete from ORDERBUY"));
            m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
            double executed = 0;
            for (const std::string& t : c.trades)
                executed += std::stod(t);
            testsupport::addFakeBuy(*m_fake, "801", "100", "0.5", executed >= 0.5 ? "filled" : "partly",
                                    QString::number(executed).toStdString());
            m_fake->edit([&](testsupport::FakeState& state) {
                // Outside the history window: the open-row pass alone decides.
                const long long at = state.serverTime - 3600;
                state.orders.back().created = at;
                int n = 0;
                for (const std::string& t : c.trades)
                    state.orders.back().fills.push_back({"80" + std::to_string(++n), "100", t, "0", at});
            });
            buyRow(S(u"801"), S(u"0.5"), S(u""), S(u"FALSE"), S(e.name));
            HomeForm.SG.setRows({});
            if (c.inGrid)
                gridBuy(S(u"801"));
            m_fake->clearRequests();

            runOrderBuyParts(Pair, S(e.name));

            const QStringList sells = sent();
            ASSERT_EQ(sells.size(), c.sold ? 1 : 0) << logLines().join(u'\n').toStdString();
            if (c.sold) {
                EXPECT_TRUE(sells.first().startsWith(S(e.sell))) << sells.first().toStdString();
            }
            EXPECT_EQ(rowsOf(S(u"801")), c.rowsLeft);
        }
    }
    ActiveBirzaName.set({});
}

// An EXMO buy filled in part and then cancelled: its row keeps the part bought, at the trades' price, holds the deposit
// of that part alone and is sold for it; the cancelled rest is gone. Rows that already carry a sell hold their part.
TEST_F(OrderBuyPartsExchange, AnExmoBuyFilledInPartThenCancelledIsBookedAndSoldForItsPart)
{
    const struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> trades; // quantity, price
        const char* status;                                      // the order on the exchange
        const char16_t* soldPart;                                // a row of the order whose sell stands; none: null
        const char16_t* row;                                     // "QUANTITY|PRICE|ORDERSELLS|ORDERPARTS|SELL"
        const char16_t* sell;                                    // the sell sent; none: null
    } cases[] = {
        {"one trade of half, then cancelled", {{"0.25", "100"}}, "cancelled", nullptr,
         u"0.25|100|25.00000000|TRUE|Да", u"EXMO|LTC_BTC|sell|0.250|101.500000"},
        {"two trades at two prices, then cancelled", {{"0.1", "100"}, {"0.15", "90"}}, "cancelled", nullptr,
         u"0.25|94|23.50000000|TRUE|Да", u"EXMO|LTC_BTC|sell|0.250|95.410000"},
        {"a first part already booked and put up for sale", {{"0.1", "100"}, {"0.15", "100"}}, "cancelled", u"0.1",
         u"0.15|100|15.00000000|TRUE|Да", u"EXMO|LTC_BTC|sell|0.150|101.500000"},
        // Gone from the grid, yet the exchange still lists it: nothing is cut while its rest may trade.
        {"still open on the exchange", {{"0.25", "100"}}, "partly", nullptr, u"0.5|100|50|FALSE|Нет", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        m_trashed.clear();
        // Outside the history window: the open-row pass alone decides.
        std::vector<Trade> trades;
        for (const auto& [quantity, price] : c.trades)
            trades.push_back({quantity, price, 3600});
        tradedBuy("801", "0.5", c.status, trades);
        if (c.soldPart) {
            buyRow(S(u"801"), S(c.soldPart), S(u"Нет"));
            sql(S(u"update ORDERBUY set SELL = 'Да', ORDERIDSELL = '999'"));
        }
        buyRow(S(u"801"), S(u"0.5"), S(u""));
        sql(S(u"update ORDERBUY set ORDERSELLS = '50' where SELL = 'Нет'"));
        HomeForm.SG.setRows({});
        m_fake->clearRequests();
        const qsizetype before = logLines().size();

        runOrderBuyParts(Pair, S(u"EXMO"));

        const QStringList rows = testsupport::queryRows(
            database().admin(), S(u"select QUANTITY || '|' || PRICE || '|' || ORDERSELLS || '|' || ORDERPARTS || '|' || "
                                  u"SELL from ORDERBUY where ORDERID='801' and (ORDERIDSELL is null or ORDERIDSELL <> "
                                  u"'999')"));
        EXPECT_EQ(rows, QStringList{S(c.row)}) << logLines().mid(before).join(u'\n').toStdString();
        EXPECT_EQ(sent(), c.sell ? QStringList{S(c.sell)} : QStringList{});
        EXPECT_EQ(m_trashed, c.sell ? QStringList{S(u"801")} : QStringList{});
        EXPECT_EQ(logLines().mid(before).filter(S(u"был куплен частично")).size(), c.sell ? 1 : 0);
        if (c.soldPart) {
            EXPECT_EQ(database().scalar(S(u"select QUANTITY from ORDERBUY where ORDERIDSELL='999'")), S(c.soldPart));
        }
    }
}

// An EXMO buy resting on the book trades 40 %: the history books the part as its own row and sells it, and that sell
// cancels the rest of the order. The part's row keeps its sell and stop loss (the row of the rest alone goes), and the
// line names the part's figures, not those of the whole order.
TEST_F(OrderBuyPartsExchange, ThePartOfARestingExmoBuyKeepsItsRowWhenTheSellCancelsTheRest)
{
    clockAtServerTime();
    tradedBuy("801", "0.5", "partly", {{"0.2", "100", 10}});
    buyRow(S(u"801"), S(u"0.5"), S(u""));
    HomeForm.SG.setRows({});
    m_fake->clearRequests();
    const qsizetype before = logLines().size();

    runOrderBuyParts(Pair, S(u"EXMO"));

    const QStringList placed = sent();
    ASSERT_EQ(placed, QStringList{S(u"EXMO|LTC_BTC|sell|0.200|101.500000")})
        << logLines().mid(before).join(u'\n').toStdString();
    EXPECT_EQ(testsupport::fakeStatus(*m_fake, "801"), S(u"cancelled"));
    const QStringList rows = testsupport::queryRows(
        database().admin(),
        S(u"select QUANTITY || '|' || SELL || '|' || coalesce(STOPLOSS, 'null') || '|' || "
          u"coalesce(ORDERIDSELL, 'null') from ORDERBUY where ORDERID='801'"));
    ASSERT_EQ(rows.size(), 1) << rows.join(u'\n').toStdString();
    const QStringList row = rows.front().split(u'|');
    EXPECT_EQ(row[0], S(u"0.2"));
    EXPECT_EQ(row[1], S(u"Да"));
    EXPECT_NE(row[2], S(u"null"));
    EXPECT_NE(row[3], S(u"null"));
    const QStringList cancelled = logLines().mid(before).filter(S(u"был отменен т.к. был выставлен ордер на продажу"));
    ASSERT_EQ(cancelled.size(), 1) << logLines().mid(before).join(u'\n').toStdString();
    EXPECT_TRUE(cancelled.front().contains(S(u"ордер на продажу ") + row[3] + S(u" (0.2"))) << cancelled.front().toStdString();
}

// Binance as the exchange of the pass, with the pair's rows, its limits (step 0.001) and the strategy.
class OrderBuyPartsBinance : public OrderBuyPartsExchange
{
protected:
    OrderBuyPartsBinance()
    {
        switchExchange(testsupport::ExchangeDialect::Binance);
        sql(S(u"delete from VALUTNAYAPARA"));
        pairRows(S(u"BINANCE"));
        sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = 'агрессивная', PROCENTSELL = '1.5'"));
        ActiveBirzaName.set(S(u"BINANCE"));
        fillcommission::forgetPlacements();
        // The balance rows of the exchange's currencies, as the balance window builds them at activation.
        ViewBalanceStore.set(S(u"LTC"), S(u"0"), S(u"0"));
        ViewBalanceStore.set(S(u"BTC"), S(u"0"), S(u"0"));
    }
    ~OrderBuyPartsBinance() override
    {
        ViewBalanceStore.clear();
        ActiveBirzaName.set({});
        KomissiyaBirza = 0;
    }
    // A sell open on the account (placed by whoever) and its OPENORDERS row, as the pair step's refresh left it.
    void openSell(const std::string& id, const std::string& quantity)
    {
        m_fake->edit([&](testsupport::FakeState& state) {
            testsupport::FakeOrder order;
            order.id = id;
            order.clientId = "c" + id;
            order.pair = "LTC/BTC";
            order.side = "sell";
            order.price = "101.5";
            order.quantity = quantity;
            order.created = state.serverTime - 30;
            state.orders.push_back(order);
        });
        sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, AMOUNT, BIRZA) values "
              u"('%1', 'LTC/BTC', 'sell', '101.5', '%2', '0', 'BINANCE')")
                .arg(QString::fromStdString(id), QString::fromStdString(quantity)));
    }
};

// A second program folder (or a rebuilt database) on the account: the history finds a filled buy the books lack, and
// its coins stand in an open sell that no row of the books names. It is left out, never sold a second time.
TEST_F(OrderBuyPartsBinance, AFoundBuyWhoseCoinsAnOpenSellHoldsIsNeverSoldTwice)
{
    const QString leftOut = S(u"Ордер на покупку 5000000001 (1.000 LTC по цене 100.000000 BTC) не добавлен в БД: его "
                              u"монеты уже выставлены на продажу ордером 5000000002");
    const struct Case
    {
        const char* what;
        std::string sellQuantity;
        bool sellIsOurs; // a bought row of the books names the open sell
        bool soldAgain;
    } cases[] = {
        {"its sell of what the commission left", "0.998", false, false},
        {"its sell of the whole bought quantity", "1.000", false, false},
        {"the open sell is the books' own", "0.998", true, true},
        {"an open sell of far fewer coins", "0.500", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from OPENORDERS"));
        sql(S(u"delete from TRASH_ORDERS"));
        m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
        clockAtServerTime();
        filledBuy("5000000001", "100", "1.000", serverTime() - 60);
        openSell("5000000002", c.sellQuantity);
        if (c.sellIsOurs)
            sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, PRICE, TYPEORDER, TYPERECORDS, "
                  u"TYPEPOSITION, SELL, ORDERIDSELL, SELLYES) values ('4000000001', 'LTC/BTC', 'BINANCE', '0.998', "
                  u"'100', 'buy', 'ботом', 'long', 'Да', '5000000002', '')"));
        m_fake->clearRequests();
        const qsizetype before = logLines().size();

        // Two passes: the buy is judged once.
        runOrderBuyParts(Pair, S(u"BINANCE"));
        runOrderBuyParts(Pair, S(u"BINANCE"));

        EXPECT_EQ(sent().filter(S(u"|sell|")).size(), c.soldAgain ? 1 : 0) << sent().join(u' ').toStdString();
        EXPECT_EQ(rowsOf(S(u"5000000001")), c.soldAgain ? 1 : 0);
        EXPECT_EQ(logLines().mid(before).filter(leftOut).size(), c.soldAgain ? 0 : 1)
            << logLines().mid(before).join(u'\n').toStdString();
        EXPECT_EQ(logLines().mid(before).filter(S(u"В БД добавлен ордер на покупку 5000000001")).size(),
                  c.soldAgain ? 1 : 0);
    }
}

// The sell of a filled Binance buy asks for what the commission left of the bought coins: the account's trades of
// the order name it. Where they cannot be read, the sell of the bought quantity less the fee setting's share is
// refused for want of coins and goes out once more for the free balance, never above the bought quantity, cut to
// the step; MINIMAL keeps what the cut leaves.
TEST_F(OrderBuyPartsBinance, TheSellOfAFilledBuyAsksForWhatWasDelivered)
{
    const QString freeLine = S(u"Свободный баланс");
    const struct Case
    {
        const char* what;
        std::string fee;      // LTC the fill's commission took, named in the trades
        std::string free;     // LTC free on the account
        std::string heldElse; // LTC held by another open sell
        bool tradesRead;
        QStringList placed; // the sells' quantities, in order
        int freeLines;
        QString minimal; // MINIMAL's quantity of the buy; empty: no row
    } cases[] = {
        {"the trades name the commission", "0.0015", "0.9985", "0", true, {S(u"0.998")}, 0, S(u"0.0005")},
        {"the commission is paid in BNB", "0", "1.000", "0", true, {S(u"1.000")}, 0, {}},
        {"the trades cannot be read", "0.0015", "0.9985", "0", false, {S(u"0.999"), S(u"0.998")}, 1, S(u"0.0005")},
        {"never above the bought quantity", "0", "1.5", "1.0", false, {S(u"0.999")}, 0, {}},
        {"no coin left", "0.0015", "0", "0", false, {S(u"0.999")}, 0, {}},
    };
    KomissiyaBirza = 0.1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case's buy is order 801: what an earlier case learnt of its commission is not this one's.
        fillcommission::forgetPlacements();
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from MINIMAL"));
        m_fake->edit([&](testsupport::FakeState& s) {
            s.orders.clear();
            s.checkFunds = true;
            s.balances["LTC"] = {c.free, "0"};
        });
        testsupport::addFakeBuy(*m_fake, "801", "100", "1.000", "filled", "1.000");
        m_fake->edit([&](testsupport::FakeState& s) {
            // Outside the history window: the open-row pass alone decides.
            const long long at = s.serverTime - 3600;
            s.orders.back().created = at;
            s.orders.back().fills.push_back({"9801", "100", "1.000", c.fee, at, c.fee == "0" ? "BNB" : "LTC"});
            if (c.heldElse != "0")
                s.orders.push_back({"802", "c802", "LTC/BTC", "sell", "limit", "200", c.heldElse, "0", "open", at, {}});
        });
        if (!c.tradesRead)
            m_fake->failNext("/api/v3/myTrades", 1,
                             {testsupport::FakeFault::Kind::Status, 400, "{\"code\":-1000,\"msg\":\"unknown\"}", {}});
        buyRow(S(u"801"), S(u"1.000"), S(u""), S(u"FALSE"), S(u"BINANCE"));
        HomeForm.SG.setRows({});
        m_fake->clearRequests();
        const qsizetype before = logLines().size();

        runOrderBuyParts(Pair, S(u"BINANCE"));

        QStringList quantities;
        for (const QString& line : sent().filter(S(u"|sell|")))
            quantities << line.section(u'|', 3, 3);
        EXPECT_EQ(quantities, c.placed) << logLines().mid(before).join(u'\n').toStdString();
        EXPECT_EQ(logLines().mid(before).filter(freeLine).size(), c.freeLines);
        const QString minimal = database().scalar(S(u"select QUANTITY from MINIMAL where ORDERID = '801'"));
        if (c.minimal.isEmpty())
            EXPECT_EQ(minimal, QString());
        else
            EXPECT_NEAR(minimal.toDouble(), c.minimal.toDouble(), 1e-12);
    }
}

// A filled buy the history shows and the books hold is sold already: the pass asks the exchange nothing more of it,
// however often it runs (only EXMO books an order's fills one by one and counts them).
TEST_F(OrderBuyPartsBinance, ABookedBuyOfTheHistoryCostsNoRequestAPass)
{
    m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
    clockAtServerTime();
    filledBuy("801", "100", "1.000", serverTime() - 60);
    HomeForm.SG.setRows({});
    // The first pass books the fill and puts it up for sale.
    runOrderBuyParts(Pair, S(u"BINANCE"));
    ASSERT_EQ(rowsOf(S(u"801")), 1) << logLines().join(u'\n').toStdString();
    ASSERT_EQ(sent().filter(S(u"|sell|")).size(), 1);
    m_fake->clearRequests();

    for (int pass = 0; pass < 3; ++pass)
        runOrderBuyParts(Pair, S(u"BINANCE"));

    std::vector<std::string> asked;
    for (const testsupport::RecordedRequest& request : m_fake->requests())
        if (request.method == "GET" && request.path == "/api/v3/order")
            asked.push_back(request.query);
    EXPECT_TRUE(asked.empty()) << asked.size() << " status requests, the first " << asked.front();
    EXPECT_EQ(rowsOf(S(u"801")), 1);
    EXPECT_TRUE(sent().filter(S(u"|sell|")).isEmpty()) << "sold again";
}

// A Binance buy found cancelled after a part of it was bought (its cancel's answer lost, say): its row is cut to the
// bought part and sold, never dropped as a row the exchange does not know.
TEST_F(OrderBuyPartsBinance, ACancelledBuyWithABoughtPartKeepsItsRow)
{
    m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
    testsupport::addFakeBuy(*m_fake, "801", "100", "1.000", "cancelled", "0.400");
    m_fake->edit([](testsupport::FakeState& s) {
        // Outside the history window: the open-row pass alone decides.
        const long long at = s.serverTime - 3600;
        s.orders.back().created = at;
        s.orders.back().fills.push_back({"9801", "100", "0.400", "0", at, "BNB"});
    });
    buyRow(S(u"801"), S(u"1.000"), S(u""), S(u"FALSE"), S(u"BINANCE"));
    HomeForm.SG.setRows({});
    m_fake->clearRequests();
    const qsizetype before = logLines().size();

    runOrderBuyParts(Pair, S(u"BINANCE"));

    EXPECT_EQ(database().scalar(S(u"select QUANTITY||'|'||ORDERPARTS from ORDERBUY where ORDERID='801'")),
              S(u"0.400|TRUE"))
        << logLines().mid(before).join(u'\n').toStdString();
    EXPECT_TRUE(logLines().mid(before).filter(S(u"Обнаружена мусорная запись")).isEmpty());
    const QStringList sells = sent().filter(S(u"|sell|"));
    ASSERT_EQ(sells.size(), 1) << logLines().mid(before).join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(sells.front().section(u'|', 3, 3).toDouble(), 0.4);
}

TEST_F(OrderBuyPartsExchange, InEmulationAnOpenVirtualBuyKeepsItsRow)
{
    const OrderBookingHooks saved = orderBookingHooks();
    installTickerStatistics();
    virtualorders::forgetKeptOrders();
    ActiveBirzaName.set(S(u"EXMO"));
    EmulationMode = true;
    ordercreate::Inputs in = order(S(u"buy"), S(u"1"), S(u"900"));
    place(in);
    ASSERT_TRUE(OrderCreateOK);
    const QString id = database().scalar(S(u"select first 1 ORDERID from VIRTUALORDERS"));
    ASSERT_FALSE(id.isEmpty());
    sql(S(u"update ORDERBUY set DATETIMELOCAL='%1'").arg(QString::fromStdString(core::GetDate())));
    ASSERT_EQ(rowsOf(id), 1);
    gridBuy(id);
    m_fake->clearRequests();

    runOrderBuyParts(Pair, S(u"EXMO"));

    EmulationMode = false;
    ActiveBirzaName.set({});
    setOrderBookingHooks(saved);
    setParsingStatValParHook({});
    virtualorders::forgetKeptOrders();
    EXPECT_EQ(rowsOf(id), 1);
    EXPECT_TRUE(m_fake->noRequestTo({"/v1/order_trades", "/v1/order_create", "/v1/order_cancel"}));
    EXPECT_TRUE(m_trashed.isEmpty());
}

} // namespace
