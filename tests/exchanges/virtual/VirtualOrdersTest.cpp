// The virtual order book of emulation against the fake exchange of each dialect and a real database: placement,
// status, open-order list, fills on the board refresh, cancel, restart, real and virtual orders side by side,
// concurrent placements, pump and market orders. Nothing about a virtual order may reach the fake.

#include "../ReferenceTestFixture.h"

#include "database/Accessor.h"
#include "database/accessors/PriceAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/ActiveBirza.h"
#include "exchanges/orders/AccountRequests.h"
#include "exchanges/orders/OrderCancel.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "services/Globals.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/prices/TickerStatistics.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeState;

const QString Pair = QStringLiteral("LTC/BTC");

class VirtualOrders : public ReferenceTest
{
protected:
    VirtualOrders() : m_savedHooks(orderBookingHooks())
    {
        installTickerStatistics();
        virtualorders::forgetKeptOrders();
        exchanges::forgetIssuedEmulationIds();
        BotRunning = true;
        EmulationMode = true;
    }
    ~VirtualOrders() override
    {
        setDataModule(&dm());
        EmulationMode = false;
        PumpEmulationMode = false;
        setOrderBookingHooks(m_savedHooks);
        setParsingStatValParHook({});
        SLValutnayaParaTrade.set({});
        priceBoard().clear();
        virtualorders::forgetKeptOrders();
        exchanges::forgetIssuedEmulationIds();
    }

    // The fake of the dialect as the active exchange, LTC/BTC traded, its first prices on the board.
    void start(ExchangeDialect dialect)
    {
        startFake(dialect);
        m_exchange = exchangeName(dialect);
        ActiveBirzaName.set(m_exchange);
        database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY, CURRENTBUYCOST, "
                                          "CURRENTSELLCOST) values ('LTC/BTC', '%1', 'нет', '0', '0')")
                               .arg(m_exchange));
        SLValutnayaParaTrade.set({Pair});
        refresh();
    }

    void refresh()
    {
        // YoBit asked with a pair gets that pair alone: the list is read with an empty pair there.
        ParsingStatValPar(m_exchange == u"YOBIT" ? QString() : Pair, m_exchange, 0);
    }

    void setPrices(const char* bid, const char* ask)
    {
        m_fake->edit([&](FakeState& state) { state.tickers["LTC/BTC"] = {bid, ask, "0.00350000"}; });
        refresh();
    }

    // An emulated placement as the booking makes it: a generated id, recorded inside the booking's transaction.
    QString place(const char* side, const char* price, bool market = false, bool pump = false,
                  const QString& birza = {})
    {
        const QString id = GetGenerateOrderIDEmulyation({}, QString::fromLatin1(side));
        book({id, Pair, birza.isEmpty() ? m_exchange : birza, QString::fromLatin1(side), QString::fromLatin1(price),
              QStringLiteral("1.5"), market, pump});
        return id;
    }

    static bool book(const EmulatedOrder& order)
    {
        return accessor::runRoutine(TDM::Q::QueryADD, {}, [&](fb::Query& q, fb::Transaction& t) {
            RecordEmulatedOrder(q, order);
            t.commit();
            q.close();
        });
    }

    QString status(const QString& id) { return GetOrderTrade(id, Pair, m_exchange, false); }

    QStringList openIds()
    {
        QStringList ids;
        for (const openorders::ReadOrder& order :
             openorders::readOpenOrders(openorders::openOrdersAnswer(m_exchange, Pair), m_exchange))
            ids << order.values.orderId;
        ids.sort();
        return ids;
    }

    // No request to the fake named one of the ids.
    ::testing::AssertionResult nothingSentAbout(const QStringList& ids) const
    {
        for (const testsupport::RecordedRequest& request : m_fake->requests()) {
            const QString sent = QString::fromStdString(request.path + "?" + request.query + " " + request.body);
            for (const QString& id : ids)
                if (sent.contains(u'=' + id) || sent.contains(u'/' + id))
                    return ::testing::AssertionFailure() << "sent: " << sent.toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    QString m_exchange;
    OrderBookingHooks m_savedHooks;
};

class VirtualCycle : public VirtualOrders, public ::testing::WithParamInterface<ExchangeDialect>
{
};

TEST_P(VirtualCycle, BuyFillsWhenTheAskFallsThenTheSaleWhenTheBidRises)
{
    start(GetParam());
    // EXMO and Kuna know an order by its trades: an open one shows only as "not found" (EXMO) or no trade (Kuna).
    const bool kuna = m_exchange == u"KUNA";

    const auto state = [&](const QString& id) { return exchanges::orderStateOf(m_exchange, status(id), id); };
    const QString buy = place("buy", "0.00340000");
    if (kuna) {
        EXPECT_EQ(status(buy), QString());
    } else {
        EXPECT_TRUE(exchanges::onBook(state(buy))) << status(buy).toStdString();
    }
    EXPECT_FALSE(exchanges::traded(state(buy)));
    EXPECT_EQ(openIds(), QStringList{buy});

    setPrices("0.00339000", "0.00341000"); // the ask stays above the price
    EXPECT_FALSE(exchanges::traded(state(buy)));

    setPrices("0.00339000", "0.00340000");
    const QString filled = status(buy);
    EXPECT_TRUE(exchanges::traded(exchanges::orderStateOf(m_exchange, filled, buy))) << filled.toStdString();
    if (kuna) {
        EXPECT_TRUE(filled.contains(u"\"volume\":\"1.50000000\"")) << filled.toStdString();
    }
    EXPECT_TRUE(GetUserTrade(Pair, m_exchange).contains(buy));
    EXPECT_EQ(openIds(), QStringList());

    const QString sell = place("sell", "0.00360000");
    EXPECT_EQ(openIds(), QStringList{sell});
    setPrices("0.00359000", "0.00361000");
    EXPECT_FALSE(exchanges::traded(state(sell)));
    setPrices("0.00360000", "0.00361000");
    EXPECT_TRUE(exchanges::traded(state(sell))) << status(sell).toStdString();

    const QString cancelled = place("buy", "0.00300000");
    EXPECT_EQ(openIds(), QStringList{cancelled});
    EXPECT_EQ(GetOrderCencel(cancelled, Pair, m_exchange, false, false), QStringLiteral("Emulyation"));
    EXPECT_EQ(openIds(), QStringList());
    // Kuna shows a cancel in its cancel answer only: the status of an order without trades is empty. EXMO names a
    // cancelled order as it names an open one without trades: GetOrderFate tells them apart.
    if (!kuna) {
        const QString gone = status(cancelled);
        EXPECT_TRUE(exchanges::endedUnfilled(state(cancelled)) || (m_exchange == u"EXMO" && exmoNoTradesYet(gone)))
            << gone.toStdString();
    }
    setPrices("0.00290000", "0.00295000");
    EXPECT_FALSE(exchanges::traded(state(cancelled)));

    EXPECT_TRUE(nothingSentAbout({buy, sell, cancelled}));
}

INSTANTIATE_TEST_SUITE_P(AllExchanges, VirtualCycle,
                         ::testing::Values(ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                           ExchangeDialect::Hitbtc, ExchangeDialect::Kuna));

TEST_F(VirtualOrders, ARestartKeepsOpenOrdersOpenAndFilledOnesFilled)
{
    start(ExchangeDialect::Binance);
    const QString filled = place("buy", "0.00360000");
    refresh(); // the ask 0.00351 is below it
    const QString open = place("buy", "0.00340000");

    // The program starts again: a new data module on the same file, nothing kept in memory.
    TDM second;
    database().configure(second.DBASELOCAL_BD);
    second.InitDMTransactions();
    second.DBASELOCAL_BD.connect();
    setDataModule(&second);
    virtualorders::forgetKeptOrders();
    exchanges::forgetIssuedEmulationIds();

    EXPECT_TRUE(status(filled).contains(u"\"status\":\"FILLED\""));
    EXPECT_TRUE(status(open).contains(u"\"status\":\"NEW\""));
    EXPECT_EQ(openIds(), QStringList{open});
    // The next id is new also to a program that handed none out yet.
    EXPECT_NE(GetGenerateOrderIDEmulyation({}, QStringLiteral("buy")), open);

    setPrices("0.00339000", "0.00340000");
    EXPECT_TRUE(status(open).contains(u"\"status\":\"FILLED\""));

    // Emulation off: the book still answers and nothing goes out.
    EmulationMode = false;
    EXPECT_TRUE(status(open).contains(u"\"status\":\"FILLED\""));
    EXPECT_EQ(GetOrderCencel(open, Pair, m_exchange, false, false), QStringLiteral("Emulyation"));
    EXPECT_TRUE(nothingSentAbout({filled, open}));
    setDataModule(&dm());
}

TEST_F(VirtualOrders, RealAndVirtualOrdersShareTheOpenListAndRealStatusStillGoesOut)
{
    start(ExchangeDialect::Binance);
    m_fake->edit([](FakeState& state) {
        testsupport::FakeOrder real;
        real.id = "5001";
        real.pair = "LTC/BTC";
        real.side = "sell";
        real.price = "0.00400000";
        real.quantity = "1.00000000";
        real.created = state.serverTime;
        state.orders.push_back(real);
    });
    const QString virtualId = place("buy", "0.00340000");
    EXPECT_EQ(openIds(), (QStringList{QStringLiteral("5001"), virtualId}));

    m_fake->clearRequests();
    EXPECT_TRUE(status(QStringLiteral("5001")).contains(u"\"orderId\":5001"));
    EXPECT_EQ(m_fake->requestsTo("/api/v3/order").size(), 1u);

    // Out of emulation the list is the exchange's own.
    EmulationMode = false;
    EXPECT_EQ(openIds(), QStringList{QStringLiteral("5001")});
    EXPECT_TRUE(nothingSentAbout({virtualId}));
}

TEST_F(VirtualOrders, TwoThreadsPlacingAtOnceGetDistinctIdsAndLoseNone)
{
    start(ExchangeDialect::Binance);
    std::vector<QString> ids[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&, t] {
            for (int i = 0; i < 200; ++i)
                ids[t].push_back(place(t == 0 ? "buy" : "sell", "0.00300000"));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<QString> distinct(ids[0].begin(), ids[0].end());
    distinct.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(distinct.size(), 400u);
    EXPECT_EQ(database().scalar(QStringLiteral("select count(*) from VIRTUALORDERS")), QStringLiteral("400"));
}

TEST_F(VirtualOrders, ADuplicateIdIsRefusedAndTheNextPlacementTakesTheNextOne)
{
    start(ExchangeDialect::Binance);
    EXPECT_TRUE(book({QStringLiteral("b7"), Pair, m_exchange, QStringLiteral("buy"), QStringLiteral("0.003"),
                      QStringLiteral("1"), false, false}));
    // A cancelled virtual buy leaves no ORDERBUY row behind: the book alone still holds its id.
    GetOrderCencel(QStringLiteral("b7"), Pair, m_exchange, false, false);
    EXPECT_FALSE(book({QStringLiteral("b7"), Pair, m_exchange, QStringLiteral("buy"), QStringLiteral("0.004"),
                       QStringLiteral("2"), false, false}));
    EXPECT_EQ(database().scalar(QStringLiteral("select PRICE from VIRTUALORDERS where ORDERID='b7'")),
              QStringLiteral("0.003"));

    exchanges::forgetIssuedEmulationIds(); // a new run
    EXPECT_EQ(GetGenerateOrderIDEmulyation({}, QStringLiteral("buy")), QStringLiteral("b8"));
}

TEST_F(VirtualOrders, MarketAndPumpOrdersFillAtPlacementAtTheBookingsPrice)
{
    start(ExchangeDialect::Binance);
    EmulationMode = false;
    PumpEmulationMode = true;
    const QString pumpMarket = place("buy", "0.00352000", true, true);
    const QString pumpLimit = place("sell", "0.00500000", false, true);
    const QString market = place("sell", "0.00349000", true, false);

    for (const QString& id : {pumpMarket, market}) {
        SCOPED_TRACE(id.toStdString());
        const QString answer = status(id);
        EXPECT_TRUE(answer.contains(u"\"status\":\"FILLED\"")) << answer.toStdString();
        EXPECT_TRUE(answer.contains(u"\"type\":\"MARKET\""));
    }
    EXPECT_TRUE(status(pumpMarket).contains(u"\"price\":\"0.00352000\",\"origQty\":\"1.5\",\"executedQty\":"
                                            u"\"1.50000000\""));
    // Only the pump emulation answers: the pump's open order is listed, no main order would be.
    EXPECT_EQ(openIds(), QStringList{pumpLimit});
    EXPECT_TRUE(nothingSentAbout({pumpMarket, pumpLimit, market}));
}

TEST_F(VirtualOrders, TheFillRuleTakesTheBoardsBidForSalesAndItsAskForBuys)
{
    start(ExchangeDialect::Binance);
    struct Case
    {
        const char* side;
        const char* price;
        const char* bid;
        const char* ask;
        bool onBoard;
        bool fills;
    };
    const Case cases[] = {
        {"sell", "0.0036", "0.0036", "0.0037", true, true},  // the bid at the price
        {"sell", "0.0036", "0.0037", "0.0038", true, true},  // above it
        {"sell", "0.0036", "0.00359", "0.0036", true, false}, // only the ask reached it
        {"buy", "0.0034", "0.0033", "0.0034", true, true},
        {"buy", "0.0034", "0.0030", "0.0033", true, true},
        {"buy", "0.0034", "0.0034", "0.00341", true, false},
        {"buy", "0.0034", "0", "0", true, false},   // a board without a price
        {"buy", "0.0034", "", "", true, false},     // an empty one
        {"buy", "0.0034", "0.001", "0.001", false, false}, // the pair is not on the board
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.side) + " " + c.price + " " + c.bid + "/" + c.ask);
        const QString id = place(c.side, c.price);
        std::vector<virtualorders::BoardPrice> board{{QStringLiteral("BTC/USDT"), QStringLiteral("1"),
                                                      QStringLiteral("1")}};
        if (c.onBoard)
            board.push_back({Pair, QString::fromLatin1(c.bid), QString::fromLatin1(c.ask)});
        EXPECT_EQ(virtualorders::checkFills(m_exchange, board), c.fills ? 1 : 0);
        EXPECT_EQ(virtualorders::findOrder(id)->state,
                  c.fills ? virtualorders::State::Filled : virtualorders::State::Open);
        // Another exchange's board never fills it.
        EXPECT_EQ(virtualorders::checkFills(QStringLiteral("EXMO"), board), 0);
        GetOrderCencel(id, Pair, m_exchange, false, false);
    }
}

} // namespace
