// The trailing re-placement and the sold-order check against the fake exchange: what reaches the exchange, what
// becomes of the row, and the lines written, on a pair with stop loss and trailing stop.

#include "../trading/OrderCreateFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QtCore/qfile.h>
#include <QtCore/qlist.h>

#include "LogAssert.h"

#include "positions/SoldOrders.h"
#include "positions/StopLoss.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/pumpstate/PumpBands.h"

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakePlacement;
using testsupport::S;
using namespace positions;

// Builds on the order-creation fixture: LTC/BTC on EXMO with stop loss and trailing stop switched
// on, instant HTTP waits and a recorder in place of the freeze hook. A test writes a bought row,
// sets the stored prices and gives the fake exchange an order of the same id, then calls the step
// under test and compares the requests, the row and the log. The row and the fake's order are
// separate records, so a test can make them disagree on purpose.
class ExchangeSteps : public OrderCreateTest
{
protected:
    ExchangeSteps()
    {
        http::setInstantWaits(true);
        KomissiyaBirza = 0.1;
        // The hooks in force are saved first and then copied, so the copy changes just the freeze
        // hook and keeps the others.
        m_hooks = orderBookingHooks();
        OrderBookingHooks hooks = m_hooks;
        // The lambda holds this and writes to a member, so it must not outlive the fixture. An
        // entry reads like LTC/BTC|BINANCE.
        hooks.freezingValutnayaPara = [this](const QString& pair, const QString& birza) {
            m_frozen << pair + u'|' + birza;
        };
        setOrderBookingHooks(hooks);
        pairSettings(S(u"EXMO"));
    }
    ~ExchangeSteps() override
    {
        // The recording hook has to go before m_frozen is destroyed. The hooks, counters, flags
        // and band state reset here are program-wide and would otherwise carry over into the next
        // test.
        setOrderBookingHooks(m_hooks);
        http::setInstantWaits(false);
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
        CountErrorAPIPump = 0;
        HomeForm.MarketSellEnabled = false;
        pump::bandState(u"Pump0_100")->PumpTradeOrderIDSell.set(QString());
    }
    void pairSettings(const QString& birza)
    {
        // An update reaches just the rows that exist by then, and of these the ones of the given
        // exchange. A test on another exchange must add its pair rows first and call this
        // afterwards.
        sql(S(u"update VALUTNAYAPARA set STOPLOSS='да', STOPLOSSPROCENT='2', TRAILINGSTOP='да', "
              u"TRAILINGSTOPPOROG='1', TRAILINGSTOPFIRSTPROCENT='0.2', SHORTENABLE='нет' where BIRZA='%1'")
                .arg(birza));
    }
    // A bought row of the pair with its sell order placed; `sellyes` "Нет" while unsold.
    void row(const QString& birza, const QString& orderIdSell, const QString& summaSell,
             const QString& sellyes = S(u"Нет"), const QString& more = {})
    {
        // The buy id is derived from the sell id: sell order 301 belongs to row B301, which is how
        // the tests find the row again after ORDERIDSELL has changed. A non-empty `more` must hold
        // exactly two quoted values, for PUMP and TYPEPUMP; when it is empty, both the column
        // names and the values drop out of the statement.
        sql(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, "
              u"TYPEORDER, PRICE, QUANTITY, ORDERSELLS, KOMISSIYA, STOPLOSS, TRAILINGPRICE, SUMMASELL, SUMM, SELL, "
              u"SELLYES%5) values ('B%2', '%2', 'LTC/BTC', '%1', 'ботом', 'long', 'buy', '100', '1', '100', '0.1', "
              u"'100.4', '101.2', '%3', '110', 'Да', '%4'%6)")
                .arg(birza, orderIdSell, summaSell, sellyes, more.isEmpty() ? QString() : S(u", PUMP, TYPEPUMP"),
                     more.isEmpty() ? QString() : S(u", ") + more));
    }
    void prices(const QString& buy, const QString& sell)
    {
        // There is no where clause, so the prices apply whichever exchange the test runs on.
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='%1', SELL='%2'").arg(buy, sell));
    }
    QString value(const QString& column, const QString& where)
    {
        // A NULL comes back as the text NULL, which keeps it apart from an empty string in the
        // comparisons.
        return database().scalar(S(u"select coalesce(%1, 'NULL') from ORDERBUY where %2").arg(column, where));
    }
    // The fake's open order of that id on LTC/BTC.
    void fakeOrder(const std::string& id, const std::string& status, const std::string& executed = "0",
                   const std::string& quantity = "1")
    {
        m_fake->edit([&](testsupport::FakeState& state) {
            testsupport::FakeOrder order;
            order.id = id;
            order.clientId = "c" + id;
            order.pair = "LTC/BTC";
            order.side = "sell";
            order.price = "110";
            order.quantity = quantity;
            order.executed = executed;
            order.status = status;
            order.created = state.serverTime - 60;
            // An order with something executed also gets one trade of that amount, dated between
            // its creation and the fake's present time. Order 602 with 1 executed gets trade 6021
            // of 1 at 110; with nothing executed there are no trades.
            if (executed != "0")
                order.fills.push_back({id + "1", "110", executed, "0", state.serverTime - 30});
            state.orders.push_back(order);
        });
    }
    std::size_t requestsTo(const char* fragment) const
    {
        std::size_t n = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requests())
            if (r.path.find(fragment) != std::string::npos)
                ++n;
        return n;
    }

    OrderBookingHooks m_hooks;
    QStringList m_frozen;
};

// Pins the boundary as inclusive. With S 105, a Q of 100 leaves a gap of 5, exactly 5 % of Q, and
// the order is replaced; a Q of 99.99 leaves 5.01, slightly more than 5 % of Q, and the order
// stays. Zero prices must not pass for a gap of zero.
TEST_F(ExchangeSteps, ReplacementOnlyWhenThePriceComesNear)
{
    const struct Case
    {
        const char* what;
        const char16_t* placed; // SUMMASELL
        const char16_t* sell;   // current sell price Q
        bool cancelled;
    } cases[] = {
        {"Q 99.99 against S 105: stays", u"105", u"99.99", false},
        {"no current sell price and no placed price: nothing sent", u"0", u"0", false},
        {"Q 100 against S 105: cancelled and placed again", u"105", u"100", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        row(S(u"EXMO"), S(u"301"), QString::fromUtf16(c.placed));
        prices(S(u"101"), QString::fromUtf16(c.sell));
        fakeOrder("301", "open");
        m_fake->clearRequests();
        TrailingStopCheckOrder(S(u"301"), Pair, S(u"EXMO"), false, {}, {});
        EXPECT_EQ(requestsTo("order_cancel"), c.cancelled ? 1u : 0u);
        if (c.cancelled) {
            // The assertion has to end the test here, because first() below needs a non-empty
            // list.
            ASSERT_EQ(sent().size(), 1);
            EXPECT_TRUE(sent().first().startsWith(u"EXMO|LTC_BTC|sell|")) << sent().first().toStdString();
            // The match stops after 107.5, so trailing zeros in the sent price do not matter. The
            // new price lies above both the old 105 and the current 100.
            EXPECT_TRUE(sent().first().contains(u"|107.5")) << sent().first().toStdString();
            EXPECT_EQ(linesWith(S(u"Отмена ордера 301")).size(), 1);
        } else {
            EXPECT_TRUE(sent().isEmpty());
        }
        // The stop and trailing levels have to survive in either outcome: replacing the order
        // moves the sell price, not the levels.
        EXPECT_EQ(value(S(u"STOPLOSS"), S(u"ORDERID='B301'")), S(u"100.4"));
        EXPECT_EQ(value(S(u"TRAILINGPRICE"), S(u"ORDERID='B301'")), S(u"101.2"));
    }
}

// The old order is cancelled but no new one comes into being, so the row must not go on naming
// 301. Both ways out of the retry loop, running out of tries and being interrupted, have to leave
// the same row and one error line.
TEST_F(ExchangeSteps, AReplacementWithoutANewOrderLeavesTheRowUnsold)
{
    const struct Case
    {
        const char* what;
        bool stop; // a manual action begins once the first placement reached the exchange: no further tries
    } cases[] = {
        {"ten failed placements", false},
        {"a manual action in the loop", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(testsupport::dayLogPath());
        sql(S(u"delete from ORDERBUY"));
        row(S(u"EXMO"), S(u"301"), S(u"105"));
        prices(S(u"101"), S(u"100"));
        // The previous case's cancelled 301 must not stand beside the new one: the exchange holds one order an id.
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        fakeOrder("301", "open");
        // Ten faults cover all ten tries that the uninterrupted case counts below, so no placement
        // gets through there.
        m_fake->failNext("/v1/order_create", 10, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});
        m_fake->clearRequests();
        std::atomic<bool> done{false};
        // Raises the manual-sale flag from a second thread, since the call under test blocks this
        // one. It waits for the first recorded placement, which is why the requests are cleared
        // beforehand: a placement left from the previous case would raise the flag too early.
        // Without c.stop the thread ends at once.
        std::thread watcher([&] {
            while (c.stop && !done && requestsTo("order_create") == 0)
                std::this_thread::yield();
            if (c.stop)
                HomeForm.MarketSellEnabled = true;
        });
        TrailingStopCheckOrder(S(u"301"), Pair, S(u"EXMO"), false, {}, {});
        // Releases the watcher if no placement was ever sent; otherwise join would wait forever.
        // The watcher may still raise the flag on its way out, so the flag is lowered after the
        // join.
        done = true;
        watcher.join();
        HomeForm.MarketSellEnabled = false;
        if (c.stop)
            EXPECT_LT(requestsTo("order_create"), 10u);
        else
            EXPECT_EQ(requestsTo("order_create"), 10u);
        // The inner coalesce is needed because joining a NULL with || makes the whole text NULL.
        // The row starts with SELL "Да" and id 301, so both parts show a change.
        EXPECT_EQ(value(S(u"SELL") + S(u"||'|'||coalesce(ORDERIDSELL, 'NULL')"), S(u"ORDERID='B301'")), S(u"Нет|NULL"))
            << logLines().join(u'\n').toStdString();
        EXPECT_EQ(linesWith(S(u"ОШИБКА! Ордер на продажу 301")).size(), 1);
        EXPECT_FALSE(SellBoughtOrder);
    }
}

// The exchange refuses the cancel and still lists the order as open. Placing again would then put
// a second sell beside the first, so the row must keep id 301 and nothing may be sent.
TEST_F(ExchangeSteps, ACancelRefusedWithoutTheCancelledStateKeepsTheOrder)
{
    switchExchange(ExchangeDialect::Binance);
    pairRows(S(u"BINANCE"));
    pairSettings(S(u"BINANCE"));
    ActiveBirzaName.set(S(u"BINANCE"));
    row(S(u"BINANCE"), S(u"301"), S(u"105"));
    prices(S(u"101"), S(u"100"));
    fakeOrder("301", "open");
    m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels = {"301"}; });
    TrailingStopCheckOrder(S(u"301"), Pair, S(u"BINANCE"), false, {}, {});
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(value(S(u"ORDERIDSELL"), S(u"ORDERID='B301'")), S(u"301"));
    EXPECT_TRUE(linesWith(S(u"Отмена ордера 301")).isEmpty());
    // Cancels are counted by the DELETE method here, not by a path fragment as in the EXMO tests.
    std::size_t cancels = 0;
    for (const testsupport::RecordedRequest& request : m_fake->requests())
        cancels += request.method == "DELETE";
    EXPECT_EQ(cancels, 1u) << "a cancel the exchange refuses while it lists the order goes out once, not ten times";
}

// The counterpart of the test above: the order already stands as cancelled at the exchange, so
// nothing is left to cancel and the replacement has to go ahead at the same 107.5 as on EXMO.
TEST_F(ExchangeSteps, ACancelRefusedForAnOrderAlreadyCancelledPlacesAgain)
{
    switchExchange(ExchangeDialect::Binance);
    pairRows(S(u"BINANCE"));
    pairSettings(S(u"BINANCE"));
    ActiveBirzaName.set(S(u"BINANCE"));
    row(S(u"BINANCE"), S(u"301"), S(u"105"));
    prices(S(u"101"), S(u"100"));
    fakeOrder("301", "cancelled");
    TrailingStopCheckOrder(S(u"301"), Pair, S(u"BINANCE"), false, {}, {});
    ASSERT_EQ(sent().size(), 1) << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(sent().first().contains(u"|107.5")) << sent().first().toStdString();
    EXPECT_NE(value(S(u"ORDERIDSELL"), S(u"ORDERID='B301'")), S(u"301"));
}

TEST_F(ExchangeSteps, EmulationSendsNothing)
{
    // The row and prices below are the ones that lead to a replacement in the other tests, so the
    // silence comes from this flag and not from a price that is too far away.
    EmulationMode = true;
    row(S(u"EXMO"), S(u"301"), S(u"105"));
    prices(S(u"101"), S(u"100"));
    TrailingStopCheckOrder(S(u"301"), Pair, S(u"EXMO"), false, {}, {});
    OrderSellsInSell(Pair, S(u"EXMO"), {});
    EXPECT_TRUE(m_fake->noRequestTo({"/v1/order_cancel", "/v1/order_create", "/v1/order_trades"}));
}

TEST_F(ExchangeSteps, ReplacementRebooksTheSameRow)
{
    // The cancel and the placement follow each other within the clock's resolution.
    m_fake->setNonceChecks(false);
    row(S(u"EXMO"), S(u"301"), S(u"105"));
    prices(S(u"101"), S(u"100"));
    fakeOrder("301", "open");
    // The count is taken before the call, as a replacement booked as a new row would leave the old
    // row behind and count the purchase twice.
    const QString rows = database().scalar(S(u"select count(*) from ORDERBUY"));
    TrailingStopCheckOrder(S(u"301"), Pair, S(u"EXMO"), false, {}, {});
    EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY")), rows);
    EXPECT_EQ(value(S(u"ORDERIDSELL"), S(u"ORDERID='B301'")), S(u"5001")) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(value(S(u"STOPLOSS"), S(u"ORDERID='B301'")), S(u"100.4"));
    EXPECT_EQ(value(S(u"TRAILINGPRICE"), S(u"ORDERID='B301'")), S(u"101.2"));
    EXPECT_EQ(value(S(u"SELLYES"), S(u"ORDERID='B301'")), S(u"Нет"));
    EXPECT_FALSE(SellBoughtOrder);
}

// For a pump order the replacement is handed to the pump hook with the buy id B301, not the sell
// id, and marked as a trailing update.
TEST_F(ExchangeSteps, PumpReplacementGoesToThePumpBooking)
{
    const QString thread = S(u"Pump0_100");
    // The two settings rows belong together through GROUPSETTINGS: the first ties the pair to the
    // group, the second holds the group's percentages.
    sql(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('LTC/BTC', '0.000001', 'EXMO')"));
    sql(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, STOPLOSS, TRAILINGSTOP, BIRZA) values ('0.000001', '2', '1', "
          u"'EXMO')"));
    // The band's sell order is open: its row is unsold.
    row(S(u"EXMO"), S(u"301"), S(u"105"), S(u"Нет"), S(u"'Да', 'Pump0_100'"));
    prices(S(u"101"), S(u"100"));
    fakeOrder("301", "open");
    pump::bandState(thread)->PumpTradeOrderIDSell.set(S(u"301"));
    QList<PumpOrderBooking> booked;
    // Starts from the hooks now in force, so the freeze recorder stays. The new lambda refers to
    // the local list and may be called only while this test body runs; the fixture's destructor
    // then restores the saved set.
    OrderBookingHooks hooks = orderBookingHooks();
    hooks.orderCreatePumpPotok = [&](const PumpOrderBooking& order) { booked << order; };
    setOrderBookingHooks(hooks);

    TrailingStopCheckOrder(S(u"301"), Pair, S(u"EXMO"), true, thread, S(u"101"));

    ASSERT_EQ(booked.size(), 1) << pumpLines().join(u'\n').toStdString();
    EXPECT_EQ(booked[0].threadName, thread);
    EXPECT_EQ(booked[0].orderIdOrBuyId, S(u"B301"));
    EXPECT_EQ(booked[0].type, S(u"sell"));
    EXPECT_TRUE(booked[0].trailingUpdate);
    EXPECT_EQ(pumpLines().filter(S(u"Pump0_100. Отмена ордера 301")).size(), 1);
}

TEST_F(ExchangeSteps, AFinishedPumpEndsTheBandsPairs)
{
    const QString thread = S(u"Pump0_100");
    sql(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('LTC/BTC', '0.000001', 'EXMO')"));
    sql(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, STOPLOSS, TRAILINGSTOP, BIRZA) values ('0.000001', '2', '1', "
          u"'EXMO')"));
    sql(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, PUMPENABLED, ORDERBUY, TYPEPUMP) values ('LTC/BTC', 'EXMO', 'да', "
          u"'да', 'Pump0_100')"));
    // SELLYES "Да" marks the row as sold, which together with the empty sell id of the band below
    // makes up the finished pump.
    row(S(u"EXMO"), S(u"301"), S(u"105"), S(u"Да"), S(u"'Да', 'Pump0_100'"));
    prices(S(u"101"), S(u"100"));
    pump::BandState* band = pump::bandState(thread);
    band->PumpTradeOrderIDSell.set(QString());
    band->PumpActive = true;
    m_fake->clearRequests();

    // A raise is due (102 against 100.4), but the band's order is gone: the pump ends, nothing is raised or sent.
    TrailingStopCheckOrder(S(u"301"), Pair, S(u"EXMO"), true, thread, S(u"102"));

    EXPECT_FALSE(band->PumpActive.load());
    EXPECT_EQ(value(S(u"STOPLOSS"), S(u"ORDERID='B301'")), S(u"100.4"));
    EXPECT_EQ(requestsTo("order_cancel"), 0u);
}

// Moves the fixture to Binance for the check that compares sell orders in the database with their
// state at the exchange. The base constructor has already set up EXMO, so an EXMO test here has to
// switch back.
class SoldOrderCheck : public ExchangeSteps
{
protected:
    SoldOrderCheck()
    {
        switchExchange(ExchangeDialect::Binance);
        pairRows(S(u"BINANCE"));
        pairSettings(S(u"BINANCE"));
        ActiveBirzaName.set(S(u"BINANCE"));
    }
    void openRow(const QString& id)
    {
        sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, STOPLOSS, TRAILINGSTOP, BIRZA) values "
              u"('%1', 'LTC/BTC', 'sell', '---', '---', 'BINANCE')")
                .arg(id));
    }
    int openRows() { return database().scalar(S(u"select count(*) from OPENORDERS")).toInt(); }
};

// Four rows, one for each state the exchange can answer with: open, filled, cancelled and partly
// filled. Just the filled one, 602, may become sold, and just the cancelled one, 603, is reported.
TEST_F(SoldOrderCheck, BooksFilledOrdersAndReportsCancelledOnes)
{
    sql(S(u"update VALUTNAYAPARA set NOTBUYNOWAFTERSELL='да' where BIRZA='BINANCE'"));
    row(S(u"BINANCE"), S(u"601"), S(u"110"));
    row(S(u"BINANCE"), S(u"602"), S(u"110"));
    row(S(u"BINANCE"), S(u"603"), S(u"110"));
    row(S(u"BINANCE"), S(u"604"), S(u"110"));
    fakeOrder("601", "open");
    fakeOrder("602", "filled", "1");
    fakeOrder("603", "cancelled");
    fakeOrder("604", "partly", "0.5", "1.5");
    openRow(S(u"601"));
    BotRunning = true;

    OrderSellsInSell(Pair, S(u"BINANCE"), {});

    EXPECT_EQ(value(S(u"list(ORDERIDSELL || ':' || SELLYES, ',')"), S(u"1=1")), S(u"601:Нет,602:Да,603:Нет,604:Нет"));
    // R 100, S 110, fee 0.1: 110 - 100 - 0.11.
    EXPECT_EQ(linesWith(S(u"продан. Профит 9.89000000 BTC | 10.00 %")).size(), 1);
    EXPECT_EQ(linesWith(S(u"помеченный как ОТМЕНЕННЫЙ на бирже")).size(), 1);
    EXPECT_EQ(linesWith(S(u"в БД имеется ордер 603")).size(), 1);
    // Filled: the pair's open orders are taken again; the freeze follows the sale. The partly filled order still
    // stands: its status is no fill.
    EXPECT_EQ(openRows(), 0);
    EXPECT_EQ(m_frozen, QStringList{S(u"LTC/BTC|BINANCE")});
    EXPECT_EQ(linesWith(S(u"замораживаем валютную пару LTC/BTC")).size(), 1);
}

TEST_F(SoldOrderCheck, ASaleWithoutItsAmountIsStillBooked)
{
    row(S(u"BINANCE"), S(u"605"), S(u"110"));
    // Without SUMM no profit can be worked out. The sale must still be booked, with a profit of
    // zero in its line, or the row would stay unsold.
    sql(S(u"update ORDERBUY set SUMM=NULL"));
    fakeOrder("605", "filled", "1");
    OrderSellsInSell(Pair, S(u"BINANCE"), {});
    EXPECT_EQ(value(S(u"SELLYES"), S(u"ORDERIDSELL='605'")), S(u"Да"));
    EXPECT_EQ(linesWith(S(u"продан. Профит 0.00000000 BTC | 0 %")).size(), 1) << logLines().join(u'\n').toStdString();
}

TEST_F(SoldOrderCheck, AnExmoOrderStillOpenIsNotReported)
{
    switchExchange(ExchangeDialect::Exmo);
    ActiveBirzaName.set(S(u"EXMO"));
    row(S(u"EXMO"), S(u"701"), S(u"110"));
    sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, STOPLOSS, TRAILINGSTOP, BIRZA) values "
          u"('701', 'LTC/BTC', 'sell', '---', '---', 'EXMO')"));
    // The fake has no order 701, so the OPENORDERS row alone holds back the report. Once that row
    // is deleted, the same call reports the order.
    OrderSellsInSell(Pair, S(u"EXMO"), {});
    EXPECT_TRUE(linesWith(S(u"ОТМЕНЕННЫЙ")).isEmpty());
    sql(S(u"delete from OPENORDERS"));
    OrderSellsInSell(Pair, S(u"EXMO"), {});
    EXPECT_EQ(linesWith(S(u"ОТМЕНЕННЫЙ")).size(), 1);
}

// EXMO names an open sell without trades in the words of a cancelled one: only the order's record (gone from the
// open orders without a trade) makes it a cancelled order to report.
TEST_F(SoldOrderCheck, AnExmoSellReportedCancelledOnlyOnceItLeftTheOpenOrders)
{
    switchExchange(ExchangeDialect::Exmo);
    ActiveBirzaName.set(S(u"EXMO"));
    const struct Case
    {
        const char* what;
        const char* fakeStatus; // "" for an order the exchange no longer lists
        std::size_t lines;
    } cases[] = {
        {"open at the exchange, missing from OPENORDERS", "open", 0},
        {"cancelled at the exchange", "cancelled", 1},
        {"gone from the exchange", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        row(S(u"EXMO"), S(u"702"), S(u"110"));
        if (*c.fakeStatus)
            fakeOrder("702", c.fakeStatus);
        // The log keeps growing over the cases, so the lines are counted as a difference. SELLYES
        // stays "Нет" in all three, because a cancelled order is not a sale.
        const std::size_t before = linesWith(S(u"ОТМЕНЕННЫЙ")).size();

        OrderSellsInSell(Pair, S(u"EXMO"), {});

        EXPECT_EQ(linesWith(S(u"ОТМЕНЕННЫЙ")).size() - before, c.lines);
        EXPECT_EQ(value(S(u"SELLYES"), S(u"ORDERIDSELL='702'")), S(u"Нет"));
    }
}

TEST_F(SoldOrderCheck, APumpOrderIsBookedOnceByTheTwoChecks)
{
    const QString thread = S(u"Pump0_100");
    row(S(u"BINANCE"), S(u"801"), S(u"110"), S(u"Нет"), S(u"'Да', 'Pump0_100'"));
    sql(S(u"insert into ORDERBUYPUMP (ORDERID, VALUTNAYAPARA, BIRZA, PRICE, ORDERSELLS, SELL, ORDERIDSELL) values "
          u"('B801', 'LTC/BTC', 'BINANCE', '100', '100', 'Нет', '801')"));
    fakeOrder("801", "filled", "1");
    pump::bandState(thread)->PumpTradeOrderIDSell.set(S(u"801"));

    // The band's own check and the pair's general check run at the same time on one filled order.
    // Either may win, and the winner decides which log gets the line, so the count below adds both
    // logs and must come to one.
    std::thread band([&] { OrderSellsInSell(Pair, S(u"BINANCE"), thread); });
    OrderSellsInSell(Pair, S(u"BINANCE"), {});
    band.join();

    const int booked =
        int(linesWith(S(u"Ордер на продажу 801")).size() + pumpLines().filter(S(u"Ордер на продажу 801")).size());
    EXPECT_EQ(booked, 1);
    EXPECT_EQ(value(S(u"SELLYES"), S(u"ORDERIDSELL='801'")), S(u"Да"));
}

TEST_F(SoldOrderCheck, PumpSaleTakesItsAmountFromTheAnswer)
{
    const QString thread = S(u"Pump0_100");
    row(S(u"BINANCE"), S(u"801"), S(u"110"), S(u"Нет"), S(u"'Да', 'Pump0_100'"));
    sql(S(u"insert into ORDERBUYPUMP (ORDERID, VALUTNAYAPARA, BIRZA, PRICE, ORDERSELLS, SELL, ORDERIDSELL) values "
          u"('B801', 'LTC/BTC', 'BINANCE', '100', '100', 'Нет', '801')"));
    fakeOrder("801", "filled", "1");
    pump::bandState(thread)->PumpTradeOrderIDSell.set(S(u"801"));
    OrderSellsInSell(Pair, S(u"BINANCE"), thread);
    // PRICE and ORDERSELLS start at 100, so 110 in both shows that the sale overwrote them. The
    // band's sell id is emptied as well, which leaves it without an open order.
    EXPECT_EQ(database().scalar(S(u"select PRICE || '|' || ORDERSELLS || '|' || SELL from ORDERBUYPUMP")),
              S(u"110.00000000|110.00000000|Да"));
    EXPECT_EQ(pump::bandState(thread)->PumpTradeOrderIDSell.get(), QString());
    EXPECT_EQ(pumpLines().filter(S(u"Pump0_100. Ордер на продажу 801")).size(), 1);
}

} // namespace
