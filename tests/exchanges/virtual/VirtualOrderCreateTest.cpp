// The whole virtual cycle through OrderCreate in emulation on every exchange: the placement books its order in the
// virtual order book, the board refresh fills it, the status and open-order answers follow, and the fake exchange
// never hears of it.

#include "../../trading/OrderCreateFixture.h"

#include "database/accessors/PriceAccessors.h"
#include "exchanges/orders/OrderCancel.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "services/Globals.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/prices/TickerStatistics.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;

class VirtualOrderCreate : public OrderCreateTest, public ::testing::WithParamInterface<ExchangeDialect>
{
protected:
    VirtualOrderCreate() : m_savedHooks(orderBookingHooks())
    {
        installTickerStatistics();
        virtualorders::forgetKeptOrders();
        SLValutnayaParaTrade.set({Pair});
    }
    ~VirtualOrderCreate() override
    {
        setOrderBookingHooks(m_savedHooks);
        setParsingStatValParHook({});
        SLValutnayaParaTrade.set({});
        priceBoard().clear();
        virtualorders::forgetKeptOrders();
    }

    void setPrices(const char* bid, const char* ask)
    {
        m_fake->edit([&](testsupport::FakeState& state) { state.tickers["LTC/BTC"] = {bid, ask, "0.0035"}; });
        ParsingStatValPar(m_birza == u"YOBIT" ? QString() : Pair, m_birza, 0);
    }

    void placeVirtual(const char* type, const char* quantity, const char* price)
    {
        ordercreate::Inputs in =
            order(QString::fromLatin1(type), QString::fromLatin1(quantity), QString::fromLatin1(price));
        in.InNameBirza = m_birza;
        place(in);
        EXPECT_TRUE(OrderCreateOK);
    }

    // The newest virtual order of the letter ("b" buys, "s" sells): the highest number.
    QString newestOf(const char* letter)
    {
        return database().scalar(
            S(u"select first 1 ORDERID from VIRTUALORDERS where ORDERID starting with '%1' order by "
              u"char_length(ORDERID) desc, ORDERID desc")
                .arg(QString::fromLatin1(letter)));
    }

    QString status(const QString& id) { return GetOrderTrade(id, Pair, m_birza, false); }

    QStringList openIds()
    {
        QStringList ids;
        for (const openorders::ReadOrder& o :
             openorders::readOpenOrders(openorders::openOrdersAnswer(m_birza, Pair), m_birza))
            ids << o.values.orderId;
        return ids;
    }

    // No request names a virtual order, and nothing was placed at the exchange.
    void expectNeverSent(const QStringList& ids) const
    {
        for (const testsupport::RecordedRequest& request : m_fake->requests()) {
            const QString sent = QString::fromStdString(request.path + "?" + request.query + " " + request.body);
            for (const QString& id : ids)
                EXPECT_FALSE(sent.contains(u'=' + id) || sent.contains(u'/' + id)) << sent.toStdString();
            EXPECT_FALSE(sent.contains(u"order_create") || sent.contains(u"method=Trade") ||
                         (request.method == "POST" && sent.contains(u"/order")))
                << sent.toStdString();
        }
    }

    QString m_birza;
    OrderBookingHooks m_savedHooks;
};

TEST_P(VirtualOrderCreate, PlacedOrdersFillOnTheBoardAndNeverReachTheExchange)
{
    m_birza = exchangeName(GetParam());
    if (GetParam() != ExchangeDialect::Exmo) {
        startFake(GetParam());
        pairRows(m_birza);
    }
    ActiveBirzaName.set(m_birza);
    sql(S(u"update VALUTNAYAPARA set PROCENTSELL = '1.5'"));
    setPrices("0.00350000", "0.00351000");
    m_fake->clearRequests();
    EmulationMode = true;

    placeVirtual("buy", "1", "0.003");
    const QString buy = newestOf("b");
    ASSERT_FALSE(buy.isEmpty());
    EXPECT_EQ(database().scalar(S(u"select STATE || '|' || PRICE || '|' || QUANTITY from VIRTUALORDERS where "
                                  u"ORDERID = '%1'")
                                    .arg(buy)),
              S(u"open|0.003|1"));
    EXPECT_EQ(openIds(), QStringList{buy});
    EXPECT_FALSE(exchanges::traded(exchanges::orderStateOf(m_birza, status(buy), buy)));

    setPrices("0.00299000", "0.00300000");
    EXPECT_TRUE(exchanges::traded(exchanges::orderStateOf(m_birza, status(buy), buy)))
        << status(buy).toStdString();
    EXPECT_EQ(openIds(), QStringList());

    placeVirtual("sell", "1", "0.004");
    const QString sell = newestOf("s");
    ASSERT_FALSE(sell.isEmpty());
    EXPECT_EQ(openIds(), QStringList{sell});
    setPrices("0.00400000", "0.00401000");
    EXPECT_TRUE(exchanges::traded(exchanges::orderStateOf(m_birza, status(sell), sell)))
        << status(sell).toStdString();

    placeVirtual("buy", "1", "0.002");
    const QString cancelled = newestOf("b");
    ASSERT_NE(cancelled, buy);
    EXPECT_EQ(GetOrderCencel(cancelled, Pair, m_birza, false, true), S(u"Emulyation"));
    EXPECT_EQ(openIds(), QStringList());
    EXPECT_EQ(database().scalar(S(u"select STATE from VIRTUALORDERS where ORDERID = '%1'").arg(cancelled)),
              S(u"cancelled"));

    expectNeverSent({buy, sell, cancelled});
}

// Market orders, the trading thread's and a pump band's, are filled in the book at once at the booking's price.
TEST_P(VirtualOrderCreate, MarketOrdersAreBookedFilledAtTheBookingsPrice)
{
    m_birza = exchangeName(GetParam());
    if (GetParam() != ExchangeDialect::Exmo) {
        startFake(GetParam());
        pairRows(m_birza);
    }
    ActiveBirzaName.set(m_birza);
    sql(S(u"update PRICEALLVALUTNAYAPARA set BUY = '0.0040', SELL = '0.0042'"));
    sql(S(u"update VALUTNAYAPARA set PROCENTSELL = '2.5', SHORTENABLE = 'нет'"));
    m_fake->clearRequests();
    EmulationMode = true;
    MarketOrderActive = true; // market orders go out at price "0"

    ordercreate::Inputs in = order(S(u"market_buy"), S(u"0.5"), S(u"0"));
    in.InNameBirza = m_birza;
    place(in);
    ASSERT_TRUE(OrderCreateOK) << logLines().join(u'\n').toStdString();
    const QString buy = newestOf("b");
    EXPECT_EQ(database().scalar(S(u"select STATE || '|' || KIND || '|' || PRICE || '|' || QUANTITY || '|' || PUMP "
                                  u"from VIRTUALORDERS where ORDERID = '%1'")
                                    .arg(buy)),
              S(u"filled|market|0.0042|0.5|False"));
    EXPECT_TRUE(exchanges::traded(exchanges::orderStateOf(m_birza, status(buy), buy)))
        << status(buy).toStdString();
    EXPECT_EQ(openIds(), QStringList());

    // A pump band's market buy in pump emulation takes its stream's price.
    EmulationMode = false;
    PumpEmulationMode = true;
    OrderBookingHooks hooks = orderBookingHooks();
    hooks.getPumpStreamPrice = [](const QString&, const QString&, const QString&) { return S(u"0.0041"); };
    hooks.orderCreatePumpPotok = [](const PumpOrderBooking&) {};
    setOrderBookingHooks(hooks);
    ordercreate::Inputs pump = order(S(u"market_buy"), S(u"0.5"), S(u"0"));
    pump.InNameBirza = m_birza;
    pump.InPumpOrder = true;
    pump.InTypePumpPotok = S(u"Pump0_100");
    place(pump);
    ASSERT_TRUE(OrderCreateOK) << logLines().join(u'\n').toStdString();
    const QString pumpBuy = newestOf("b");
    ASSERT_NE(pumpBuy, buy);
    EXPECT_EQ(database().scalar(S(u"select STATE || '|' || KIND || '|' || PRICE || '|' || PUMP from VIRTUALORDERS "
                                  u"where ORDERID = '%1'")
                                    .arg(pumpBuy)),
              S(u"filled|market|0.0041|True"));
    PumpEmulationMode = false;
    MarketOrderActive = false;
    expectNeverSent({buy, pumpBuy});
}

INSTANTIATE_TEST_SUITE_P(AllExchanges, VirtualOrderCreate,
                         ::testing::Values(ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                           ExchangeDialect::Hitbtc, ExchangeDialect::Kuna));

} // namespace
