// The hand-made edits of open orders on LTC/BTC (EXMO fake exchange unless said): the cut to the pair's decimals,
// the stop-loss and trailing-stop edit of a booked sell order, and the bookkeeping row of an order the bot did not
// place.

#include "../trading/OrderCreateFixture.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include "RecordingUiBridge.h"

#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "positions/ManualOrderEdits.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/commands/ManualSell.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersTable.h"

namespace {

using testsupport::S;
using namespace manualedits;

// Compares texts as UTF-8, so that a failure prints them readably.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())

testsupport::FakeFault badGateway()
{
    testsupport::FakeFault fault;
    fault.status = 502;
    return fault;
}

class ManualOrderEdits : public OrderCreateTest
{
protected:
    ManualOrderEdits()
    {
        http::setInstantWaits(true);
        KomissiyaBirza = 0.2;
        TimeBirza.set(S(u"15.12.2026 11:00:00"));
        ActiveBirzaName.set(S(u"EXMO"));
        SLValutnayaParaTrade.set({Pair});
        installOpenOrdersTable();
    }
    ~ManualOrderEdits() override
    {
        setOpenOrdersHooks({});
        setOpenOrdersDelHook({});
        SLValutnayaParaTrade.set({});
        HomeForm.SLOrderActiveShort.set({});
        http::setInstantWaits(false);
        KomissiyaBirza = 0;
    }
    // The booked long row of the sell order S1 (bought B1 at 100) and its OPENORDERS row.
    void bookedSell(const QString& birza = S(u"EXMO"))
    {
        sql(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, IDNUMBER, VALUTNAYAPARA, BIRZA, QUANTITY, PRICE, "
              u"ORDERSELLS, "
              u"SUMM, SUMMASELL, PROCENTSELL, TYPEORDER, SELL, SELLYES, TYPERECORDS, TYPEPOSITION, STOPLOSS, "
              u"TRAILINGPRICE) values ('B1', 'S1', 1, 'LTC/BTC', '%1', '2', '100', '200', '204', '102', '2', 'buy', "
              u"'Да', 'Нет', 'ботом', 'long', '95', '0')")
                .arg(birza));
        sql(S(u"insert into OPENORDERS (IDNUMBER, ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, PRICE, QUANTITY, AMOUNT, "
              u"STOPLOSS, TRAILINGSTOP) values (1, 'S1', 'LTC/BTC', '%1', 'sell', '102', '2', '204', '95', '0')")
                .arg(birza));
    }
    QString value(const QString& table, const QString& column, const QString& where)
    {
        return database().scalar(S(u"select coalesce(%1, 'NULL') from %2 where %3").arg(column, table, where));
    }
    RecordingUiBridge ui;
};

TEST_F(ManualOrderEdits, CutsToThePairsDecimalsWithoutRounding)
{
    struct Case
    {
        int tick, step, mode;
        QString value, expected;
    };
    for (const Case& c : {Case{4, 0, 0, S(u"0.123456789"), S(u"0.1234")}, Case{0, 4, 0, S(u"0.123456789"), S(u"0")},
                          Case{0, 4, 1, S(u"0.123456789"), S(u"0.1234")}, Case{6, 0, 1, S(u"0.99"), S(u"0")},
                          Case{2, 2, 0, S(u"100"), S(u"100")}}) {
        SCOPED_TRACE(
            (c.value + u' ' + QString::number(c.mode) + u' ' + QString::number(c.tick) + u' ' + QString::number(c.step))
                .toStdString());
        digits(c.tick, c.step);
        EXPECT_TEXT(GetValPairRazryadnostCut(Pair, S(u"EXMO"), c.mode, c.value), c.expected);
    }
}

TEST_F(ManualOrderEdits, StopLossEditOfAnUnbookedOrderWritesNothing)
{
    bookedSell();
    EXPECT_TEXT(GetOrderEditStopLossTrailingStopManual(Pair, S(u"EXMO"), S(u"S9"), S(u"95"), S(u"97"), {}, {}),
                S(u"ОШИБКА! В БД не найден ордер S9"));
    EXPECT_TEXT(value(S(u"ORDERBUY"), S(u"STOPLOSS"), S(u"IDNUMBER=1")), S(u"95"));
    EXPECT_TEXT(value(S(u"OPENORDERS"), S(u"STOPLOSS"), S(u"IDNUMBER=1")), S(u"95"));
}

TEST_F(ManualOrderEdits, StopLossEditStoresTheNewStopLoss)
{
    bookedSell();
    EXPECT_TEXT(GetOrderEditStopLossTrailingStopManual(Pair, S(u"EXMO"), S(u"S1"), S(u"95"), S(u"97"), {}, {}), S(u""));
    EXPECT_TEXT(value(S(u"ORDERBUY"), S(u"STOPLOSS||'|'||TRAILINGPRICE"), S(u"IDNUMBER=1")), S(u"97|0"));
    EXPECT_TEXT(value(S(u"OPENORDERS"), S(u"STOPLOSS||'|'||TRAILINGSTOP"), S(u"IDNUMBER=1")), S(u"97|0"));
    // The "c" after "StopLoss" is a Latin letter.
    const QStringList lines = linesWith(S(u" изменено значение StopLoss c 95 BTC на 97 BTC"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(S(u"Ручное обновление. По ордеру S1"))) << lines[0].toStdString();
}

TEST_F(ManualOrderEdits, TrailingStopEditStoresBothValues)
{
    bookedSell();
    EXPECT_TEXT(
        GetOrderEditStopLossTrailingStopManual(Pair, S(u"EXMO"), S(u"S1"), S(u"95"), S(u"108.9"), S(u"100"), S(u"110")),
        S(u""));
    EXPECT_TEXT(value(S(u"ORDERBUY"), S(u"STOPLOSS||'|'||TRAILINGPRICE"), S(u"IDNUMBER=1")), S(u"108.9|110"));
    EXPECT_TEXT(value(S(u"OPENORDERS"), S(u"STOPLOSS||'|'||TRAILINGSTOP"), S(u"IDNUMBER=1")), S(u"108.9|110"));
    EXPECT_EQ(linesWith(S(u" изменено значение TrailingStop c 100 BTC на 110 BTC, автоматически изменено значение "
                          u"StopLoss c 95 BTC на 108.9 BTC"))
                  .size(),
              1);
}

TEST_F(ManualOrderEdits, BookkeepingRowOfAnOrderWithoutABuyId)
{
    digits(6, 3);
    EXPECT_TEXT(OrderStopLossTrailingStopEditManual(S(u"null"), S(u"S5"), S(u"1.23456789"), S(u"100"), S(u"123.45"),
                                                    S(u"125"), Pair, S(u"EXMO")),
                S(u"Успех"));
    EXPECT_TEXT(value(S(u"ORDERBUY"),
                      S(u"coalesce(ORDERID, 'NULL')||'|'||QUANTITY||'|'||PRICE||'|'||TYPEORDER||'|'||ORDERSELLS||'|'||"
                        u"PROCENTSELL||'|'||SUMMASELL||'|'||SELL||'|'||SUMM||'|'||TYPERECORDS||'|'||TYPEPOSITION||'|'||"
                        u"TRAILINGPRICE||'|'||SELLYES||'|'||PUMP||'|'||coalesce(TYPEPUMP, 'NULL')||'|'||"
                        u"coalesce(FIRSTSELL, 'NULL')||'|'||KOMISSIYA||'|'||DATETIME"),
                      S(u"ORDERIDSELL='S5'")),
                S(u"NULL|1.234|100|buy|123.45|0|0|Да|125|ботом|long|0|Нет|Нет|NULL|NULL|0,2|2026-12-15 11:00:00.0000"));
    EXPECT_EQ(linesWith(S(u"Ручное обновление. По ордеру S5")).size(), 1);
}

TEST_F(ManualOrderEdits, BookkeepingRowKeepsTheBuyIdAndYoBitsEightDecimals)
{
    switchExchange(testsupport::ExchangeDialect::Yobit);
    pairRows(S(u"YOBIT"));
    EXPECT_TEXT(OrderStopLossTrailingStopEditManual(S(u"B7"), S(u"S7"), S(u"1,23456789"), S(u"100"), S(u"123.45"),
                                                    S(u"125"), Pair, S(u"YOBIT")),
                S(u"Успех"));
    EXPECT_TEXT(value(S(u"ORDERBUY"), S(u"ORDERID||'|'||QUANTITY||'|'||BIRZA"), S(u"ORDERIDSELL='S7'")),
                S(u"B7|1.23456789|YOBIT"));
}

// ------------------------------------------------------------------ market sale and price raise

TEST(SaleAmount, ReadsEachExchangesAnswer)
{
    struct Case
    {
        QString birza, answer, expected;
    };
    for (const Case& c :
         {Case{S(u"EXMO"), S(uR"({"in_amount":"9","trades":[{"order_id":5,"amount":"2.5"},{"amount":"1"}]})"),
               S(u"2.5")},
          Case{S(u"BINANCE"), S(uR"({"orderId":5,"price":"0","cummulativeQuoteQty":"203.9"})"), S(u"203.9")},
          Case{S(u"HITBTC"), S(uR"({"id":5,"client_order_id":"c5","price":"0","price_average":"101.5"})"), S(u"203")},
          Case{S(u"KUNA"), S(uR"({"id":7,"price":"101.25","volume":"2"})"), S(u"202.5")},
          Case{S(u"YOBIT"), S(uR"({"success":1,"return":{"5":{"amount":0,"rate":"0.123456789"}}})"), S(u"0.24691358")},
          Case{S(u"EXMO"), S(uR"({"error":"50304: Order was not found"})"), S(u"")},
          Case{S(u"BINANCE"), S(u"ОШИБКА! cut {\"cummulativeQuoteQty\":\"1"), S(u"")}}) {
        SCOPED_TRACE((c.birza + u' ' + c.answer).toStdString());
        EXPECT_TEXT(saleAmount(c.answer, c.birza, S(u"2")), c.expected);
    }
}

class ManualSale : public ManualOrderEdits
{
protected:
    ManualSale()
    {
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='101', SELL='102'"));
        openSell("S1");
    }
    // The exchange's ticker and the open sell order `id` of 2 coins at 102.
    void openSell(const std::string& id)
    {
        m_fake->edit([id](testsupport::FakeState& state) {
            state.tickers["LTC/BTC"] = {"101", "102", "101.5"};
            testsupport::FakeOrder order;
            order.id = id;
            order.pair = "LTC/BTC";
            order.side = "sell";
            order.price = "102";
            order.quantity = "2";
            order.created = state.serverTime - 60;
            state.orders.push_back(order);
        });
    }
    std::string fakeStatus(const std::string& id) const
    {
        for (const testsupport::FakeOrder& order : m_fake->state().orders)
            if (order.id == id)
                return order.status;
        return {};
    }
    int placements() const { return int(m_fake->requestsTo("/v1/order_create").size()); }
    QString soldRow()
    {
        return value(S(u"ORDERBUY"),
                     S(u"TYPEORDER||'|'||coalesce(SUMM, '')||'|'||coalesce(ORDERIDSELL, "
                       u"'NULL')||'|'||SELLYES||'|'||TYPERECORDS||'|'||SELL"),
                     S(u"IDNUMBER=1"));
    }
};

TEST_F(ManualSale, UnbookedOrderIsSoldWithoutWriting)
{
    EXPECT_TEXT(GetOrderEditSellMarketManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2")), S(u""));
    EXPECT_EQ(fakeStatus("S1"), "cancelled");
    EXPECT_EQ(placements(), 1);
    EXPECT_TEXT(database().scalar(S(u"select count(*) from ORDERBUY")), S(u"0"));
}

TEST_F(ManualSale, BookedOrderIsMarkedSoldWithTheExchangesAmount)
{
    bookedSell();
    EXPECT_TEXT(GetOrderEditSellMarketManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2")), S(u""));
    EXPECT_TEXT(soldRow(), S(u"market_sell|202.00000000|5001|Да|вручную|Да"));
    EXPECT_TEXT(database().scalar(S(u"select count(*) from OPENORDERS where ORDERID='S1'")), S(u"0"));
    EXPECT_EQ(linesWith(S(u"Ручное обновление. Ордер на продажу 5001")).size(), 1);
    EXPECT_EQ(ui.count(S(u"askYesNo")), 0);
}

TEST_F(ManualSale, EmulatedSellIsSoldAtTheBoardsBuyPriceWithoutTheExchange)
{
    EmulationMode = true;
    const auto restore = qScopeGuard([] {
        EmulationMode = false;
        setOrderBookingHooks({});
    });
    // The standing sell is itself virtual: placed in emulation and booked on the row.
    QString standing;
    GetOrderCreateEditSell(Pair, S(u"2"), S(u"102"), standing, false, S(u"EXMO"));
    ASSERT_FALSE(standing.contains(S(u"ОШИБКА"))) << standing.toStdString();
    bookedSell();
    sql(S(u"update ORDERBUY set ORDERIDSELL='%1'").arg(standing));
    sql(S(u"update OPENORDERS set ORDERID='%1'").arg(standing));
    const int requests = int(m_fake->requests().size());

    EXPECT_TEXT(GetOrderEditSellMarketManual(Pair, S(u"EXMO"), standing, S(u"2")), S(u""));
    EXPECT_EQ(int(m_fake->requests().size()), requests);
    const QString sold = soldRow();
    EXPECT_TRUE(sold.startsWith(S(u"market_sell|202"))) << sold.toStdString();
    EXPECT_TRUE(sold.endsWith(S(u"|Да|вручную|Да"))) << sold.toStdString();
    EXPECT_EQ(virtualorders::findOrder(standing)->state, virtualorders::State::Cancelled);
    EXPECT_EQ(ui.count(S(u"askYesNo")), 0);
}

TEST_F(ManualSale, RefusedCancelOfAnAlreadyCancelledOrderGoesOn)
{
    bookedSell();
    m_fake->edit([](testsupport::FakeState& state) {
        state.refusedCancels.push_back("S1");
        state.orders[0].status = "cancelled";
    });
    EXPECT_TEXT(GetOrderEditSellMarketManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2")), S(u""));
    EXPECT_TEXT(soldRow(), S(u"market_sell|202.00000000|5001|Да|вручную|Да"));
}

TEST_F(ManualSale, CancelGivenUpSellsNothing)
{
    bookedSell();
    m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels.push_back("S1"); });
    const QString result = GetOrderEditSellMarketManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2"));
    EXPECT_TRUE(result.startsWith(S(u"ОШИБКА! Не удалось продать по рынку ордер S1 Ответ сервера: ")))
        << result.toStdString();
    EXPECT_EQ(placements(), 0);
    EXPECT_TEXT(soldRow(), S(u"buy|204|S1|Нет|ботом|Да"));
}

TEST_F(ManualSale, RefusedSaleAfterTheCancelLeavesTheRowUnsold)
{
    bookedSell();
    m_fake->edit([](testsupport::FakeState& state) { state.placements = {testsupport::FakePlacement::Refuse}; });
    const QString result = GetOrderEditSellMarketManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2"));
    EXPECT_TRUE(result.startsWith(S(u"ОШИБКА! Не удалось продать по рынку ордер S1 Ответ сервера: ОШИБКА")))
        << result.toStdString();
    EXPECT_EQ(fakeStatus("S1"), "cancelled");
    EXPECT_TEXT(soldRow(), S(u"buy||NULL|Нет|ботом|Нет"));
    EXPECT_EQ(linesWith(S(u"Ручное обновление. Ордер на продажу S1 отменён")).size(), 1);
}

TEST_F(ManualSale, SaleWithoutAnAnswerLeavesTheRowAsItWas)
{
    bookedSell();
    m_fake->failNext("/v1/order_create", 1, {testsupport::FakeFault::Kind::Drop, 0, {}, {}});
    const QString result = GetOrderEditSellMarketManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2"));
    EXPECT_TRUE(result.startsWith(S(u"ОШИБКА! Не удалось продать по рынку ордер S1 Ответ сервера: ")))
        << result.toStdString();
    EXPECT_GT(result.size(), S(u"ОШИБКА! Не удалось продать по рынку ордер S1 Ответ сервера: ").size());
    EXPECT_TEXT(soldRow(), S(u"buy|204|S1|Нет|ботом|Да"));
}

TEST_F(ManualSale, UnreadableStatusAsksAndResendsOnYes)
{
    bookedSell();
    m_fake->failNext("/v1/order_trades", 1, badGateway());
    ui.queueAnswer(true);
    EXPECT_TEXT(GetOrderEditSellMarketManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2")), S(u""));
    EXPECT_EQ(ui.count(S(u"askYesNo")), 1);
    EXPECT_TRUE(ui.calls().contains(S(u"askYesNo|Ошибка данных|Ошибка запроса на API сервер биржи\rОтвет сервера: "
                                      u"\r\rОтправить повторный запрос?")))
        << ui.calls().join(u'\n').toStdString();
    EXPECT_TEXT(soldRow(), S(u"market_sell|202.00000000|5001|Да|вручную|Да"));
}

// The sale's status is read by member in the layout EXMO's documentation writes: its "no trades yet" answer (which
// quotes the order's id) is asked again, and the trades that follow give the amount.
TEST_F(ManualSale, StatusWithoutTradesYetIsAskedAgain)
{
    m_fake->setLayout(testsupport::DocumentedLayout);
    bookedSell();
    m_fake->failNext("/v1/order_trades", 1,
                     {testsupport::FakeFault::Kind::ExchangeError, 200, "Error 50304: Order was not found '5001'", {}});
    ui.queueAnswer(true);
    EXPECT_TEXT(GetOrderEditSellMarketManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2")), S(u""));
    EXPECT_EQ(ui.count(S(u"askYesNo")), 1) << ui.calls().join(u'\n').toStdString();
    EXPECT_TEXT(soldRow(), S(u"market_sell|202.00000000|5001|Да|вручную|Да"));
}

TEST_F(ManualSale, UnreadableStatusAnsweredNoMarksTheRowSoldWithoutAmount)
{
    bookedSell();
    m_fake->failNext("/v1/order_trades", 1, badGateway());
    ui.queueAnswer(false);
    const QString result = GetOrderEditSellMarketManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2"));
    EXPECT_TRUE(result.startsWith(S(u"ОШИБКА! Не удалось продать по рынку ордер S1 Ответ сервера: ")))
        << result.toStdString();
    EXPECT_TEXT(soldRow(), S(u"market_sell||5001|Да|вручную|Да"));
    EXPECT_EQ(
        linesWith(S(u"Ручное обновление. Ордер на продажу 5001 продан по рынку, сумма продажи не получена")).size(), 1);
}

TEST_F(ManualSale, BinanceAmountIsTheQuoteSumOfTheSale)
{
    switchExchange(testsupport::ExchangeDialect::Binance);
    m_fake->setNonceChecks(false);
    pairRows(S(u"BINANCE"));
    openSell("7001");
    bookedSell(S(u"BINANCE"));
    sql(S(u"update ORDERBUY set ORDERIDSELL='7001'"));
    EXPECT_TEXT(GetOrderEditSellMarketManual(Pair, S(u"BINANCE"), S(u"7001"), S(u"2")), S(u""));
    EXPECT_TEXT(value(S(u"ORDERBUY"), S(u"TYPEORDER||'|'||SUMM||'|'||ORDERIDSELL"), S(u"IDNUMBER=1")),
                S(u"market_sell|202.00000000|5001"));
}

TEST_F(ManualSale, RaiseByListPercentKeepsTheBuyPrice)
{
    bookedSell();
    EXPECT_TEXT(
        GetOrderEditSellManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2"), S(u"104"), S(u"208"), S(u"1"), S(u"2"), false),
        S(u""));
    EXPECT_TEXT(value(S(u"ORDERBUY"),
                      S(u"PRICE||'|'||SUMMASELL||'|'||SUMM||'|'||ORDERIDSELL||'|'||PROCENTSELL||'|'||ORDERID"),
                      S(u"IDNUMBER=1")),
                S(u"100|104|208|5001|4|B1"));
    EXPECT_TEXT(value(S(u"OPENORDERS"), S(u"PRICE||'|'||AMOUNT||'|'||ORDERID"), S(u"IDNUMBER=1")), S(u"104|208|5001"));
    EXPECT_EQ(fakeStatus("S1"), "cancelled");
}

TEST_F(ManualSale, RaiseByOwnPriceAddsItsRatio)
{
    struct Case
    {
        QString buyPrice, expected;
    };
    // A row without a buy price keeps its percent.
    for (const Case& c : {Case{S(u"100"), S(u"5.5")}, Case{S(u"0"), S(u"2")}}) {
        SCOPED_TRACE((c.buyPrice).toStdString());
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from OPENORDERS"));
        bookedSell();
        sql(S(u"update ORDERBUY set PRICE='%1'").arg(c.buyPrice));
        m_fake->edit([](testsupport::FakeState& state) { state.orders[0].status = "open"; });
        EXPECT_TEXT(GetOrderEditSellManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2"), S(u"103.5"), S(u"207"), S(u"1"),
                                           S(u"0"), false),
                    S(u""));
        EXPECT_TEXT(value(S(u"ORDERBUY"), S(u"PROCENTSELL"), S(u"IDNUMBER=1")), c.expected);
    }
}

TEST_F(ManualSale, RaiseOfARowBoughtAndSoldUnderOneIdMovesBoth)
{
    bookedSell();
    sql(S(u"update ORDERBUY set ORDERID='S1'"));
    EXPECT_TEXT(
        GetOrderEditSellManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2"), S(u"104"), S(u"208"), S(u"1"), S(u"2"), false),
        S(u""));
    EXPECT_TEXT(value(S(u"ORDERBUY"), S(u"ORDERID||'|'||ORDERIDSELL"), S(u"IDNUMBER=1")), S(u"5001|5001"));
}

TEST_F(ManualSale, RefusedRaiseLeavesTheRowUnsold)
{
    bookedSell();
    m_fake->edit([](testsupport::FakeState& state) { state.placements = {testsupport::FakePlacement::Refuse}; });
    const QString result =
        GetOrderEditSellManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2"), S(u"104"), S(u"208"), S(u"1"), S(u"2"), false);
    EXPECT_TRUE(result.contains(S(u"ОШИБКА"))) << result.toStdString();
    EXPECT_TEXT(value(S(u"ORDERBUY"), S(u"SELL||'|'||coalesce(ORDERIDSELL, 'NULL')||'|'||PRICE"), S(u"IDNUMBER=1")),
                S(u"Нет|NULL|100"));
    EXPECT_TEXT(value(S(u"OPENORDERS"), S(u"PRICE||'|'||ORDERID"), S(u"IDNUMBER=1")), S(u"102|S1"));
}

class ShortRaise : public ManualSale
{
protected:
    ShortRaise()
    {
        sql(S(
            u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
            u"BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '2', '100', '200', 'L1', 'EXMO')"));
        sql(S(
            u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, SELL, "
            u"TYPEORDER, BIRZA) values ('7', 'S1', '14.12.2026 10:00:00', 'LTC/BTC', '2', '102', '204', 'Нет', "
            u"'sell', 'EXMO')"));
        sql(S(u"insert into OPENORDERS (IDNUMBER, ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, PRICE, QUANTITY, AMOUNT) "
              u"values (1, 'S1', 'LTC/BTC', 'EXMO', 'sell', '102', '2', '204')"));
        digits(2, 3);
    }
};

TEST_F(ShortRaise, MovesTheShortsSellRowOnly)
{
    EXPECT_TEXT(GetOrderEditSellManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2"), S(u"104.567"), S(u"209.13"), S(u"1"),
                                       S(u"2"), true),
                S(u""));
    EXPECT_TEXT(value(S(u"ORDERBUYSHORT"), S(u"PRICE||'|'||ORDERSELLS||'|'||ORDERID"), S(u"TYPEORDER='sell'")),
                S(u"104.56|209.13|5001"));
    EXPECT_TEXT(database().scalar(S(u"select count(*) from ORDERBUY")), S(u"0"));
}

TEST_F(ShortRaise, RefusedPlacementDropsTheSellRowForTheCycle)
{
    m_fake->edit([](testsupport::FakeState& state) { state.placements = {testsupport::FakePlacement::Refuse}; });
    const QString result =
        GetOrderEditSellManual(Pair, S(u"EXMO"), S(u"S1"), S(u"2"), S(u"104"), S(u"208"), S(u"1"), S(u"2"), true);
    EXPECT_TRUE(result.contains(S(u"ОШИБКА"))) << result.toStdString();
    EXPECT_TEXT(database().scalar(S(u"select count(*) from ORDERBUYSHORT where TYPEORDER='sell'")), S(u"0"));
}

// ------------------------------------------------------------------ deleting a pair

class PairDeletion : public ManualSale
{
protected:
    PairDeletion()
    {
        m_fake->edit([](testsupport::FakeState& state) {
            state.orders.clear();
            for (const char* id : {"B5", "L2"}) {
                testsupport::FakeOrder order;
                order.id = id;
                order.pair = "LTC/BTC";
                order.side = "buy";
                order.price = "95";
                order.quantity = "1";
                order.created = state.serverTime - 60;
                state.orders.push_back(order);
            }
        });
        sql(S(u"insert into ORDERBUY (ORDERID, IDNUMBER, VALUTNAYAPARA, BIRZA, QUANTITY, PRICE, ORDERSELLS, TYPEORDER, "
              u"SELL, SELLYES, TYPERECORDS, TYPEPOSITION) values ('B5', 1, 'LTC/BTC', 'EXMO', '1', '95', '95', 'buy', "
              u"'Нет', 'Нет', 'ботом', 'long')"));
        sql(S(
            u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
            u"BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '2', '100', '200', 'L1', 'EXMO')"));
        sql(S(
            u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, SELL, "
            u"TYPEORDER, BIRZA) values ('7', 'L2', '14.12.2026 10:00:00', 'LTC/BTC', '1', '95', '95', 'Нет', 'buy', "
            u"'EXMO')"));
    }
    int rows(const QString& table, const QString& id)
    {
        return database().scalar(S(u"select count(*) from %1 where ORDERID='%2'").arg(table, id)).toInt();
    }
    QStringList boxes() const { return ui.calls().filter(S(u"messageBox|")); }
    static QString keptBox(const QString& reason)
    {
        return S(u"messageBox|Ошибка удаления|ОШИБКА! Валютная пара LTC/BTC не удалена и заморожена: ") + reason;
    }
    QString frozen() { return database().scalar(S(u"select NOTBUY from VALUTNAYAPARA where VALPAIR='LTC/BTC'")); }
};

TEST_F(PairDeletion, LadderBuysTheUserKeepsKeepThePair)
{
    ui.queueAnswer(false);
    EXPECT_FALSE(AutoCancelOrderBuyDelValPair(Pair, S(u"EXMO")));
    EXPECT_EQ(fakeStatus("B5"), "cancelled");
    EXPECT_EQ(fakeStatus("L2"), "open");
    EXPECT_EQ(rows(S(u"ORDERBUY"), S(u"B5")), 0);
    EXPECT_EQ(rows(S(u"ORDERBUYSHORT"), S(u"L2")), 1);
    EXPECT_TRUE(ui.calls().contains(S(u"askYesNo|Ошибка|На валютной паре имеется ордер \"buy\" по позиции "
                                      u"\"short\"\rОтменить этот ордер?")))
        << ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(linesWith(S(u"Автоматическая отмена ордера \"buy\" B5")).size(), 1);
    EXPECT_EQ(ui.count(S(u"showInitializationWindow")), 1);
    EXPECT_EQ(ui.count(S(u"freeInitializationWindow")), 1);
    EXPECT_EQ(boxes(), QStringList{keptBox(S(u"на бирже не отменены ордера L2"))});
    EXPECT_EQ(frozen(), S(u"да"));
}

TEST_F(PairDeletion, LadderBuysLeaveBothTablesOnYes)
{
    ui.queueAnswer(true);
    EXPECT_TRUE(AutoCancelOrderBuyDelValPair(Pair, S(u"EXMO")));
    EXPECT_EQ(fakeStatus("B5"), "cancelled");
    EXPECT_EQ(fakeStatus("L2"), "cancelled");
    EXPECT_EQ(rows(S(u"ORDERBUYSHORT"), S(u"L2")), 0);
    EXPECT_EQ(ui.count(S(u"freeInitializationWindow")), 1);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_NE(frozen(), S(u"да"));
}

TEST_F(PairDeletion, NoOpenBuyShowsNoWindow)
{
    m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
    EXPECT_TRUE(AutoCancelOrderBuyDelValPair(Pair, S(u"EXMO")));
    EXPECT_EQ(ui.count(S(u"showInitializationWindow")), 0);
    EXPECT_EQ(ui.count(S(u"askYesNo")), 0);
    EXPECT_EQ(rows(S(u"ORDERBUY"), S(u"B5")), 1);
    EXPECT_TRUE(boxes().isEmpty());
}

// A cancel the exchange refuses, or whose resends give up, keeps its order and the pair; the pair's other buys are
// still cancelled, whichever of them came first, and one box names the order left open.
TEST_F(PairDeletion, AnUnconfirmedCancelKeepsThePairAndTheOtherBuysGo)
{
    BotRunning = false; // pairs are deleted with the bot stopped
    const struct Case
    {
        const char* what;
        bool refused; // the exchange's refusal of B6, else ten failed cancel requests of the first buy
    } cases[] = {{"refused", true}, {"given up", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchanges::beginTradingRun(); // no refusal held from the case before
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"update VALUTNAYAPARA set NOTBUY='нет'"));
        m_fake->edit([&](testsupport::FakeState& state) {
            for (testsupport::FakeOrder& order : state.orders)
                order.status = "open";
            if (state.orders.size() == 2) {
                testsupport::FakeOrder order = state.orders.front();
                order.id = "B6";
                state.orders.push_back(order);
            }
            state.refusedCancels.clear();
            if (c.refused)
                state.refusedCancels = {"B6"};
        });
        for (const QString& id : {S(u"B5"), S(u"B6")})
            sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, PRICE, ORDERSELLS, TYPEORDER, "
                  u"SELL, SELLYES, TYPERECORDS, TYPEPOSITION) values ('%1', 'LTC/BTC', 'EXMO', '1', '95', '95', "
                  u"'buy', 'Нет', 'Нет', 'ботом', 'long')")
                    .arg(id));
        if (!c.refused)
            m_fake->failNext("/v1/order_cancel", 10, badGateway());
        ui.clear();
        ui.queueAnswer(true); // cancel the ladder buy too

        EXPECT_FALSE(AutoCancelOrderBuyDelValPair(Pair, S(u"EXMO")));

        QStringList open;
        for (const char* id : {"B5", "B6", "L2"})
            if (fakeStatus(id) == "open")
                open << QString::fromLatin1(id);
        ASSERT_EQ(open.size(), 1) << open.join(u',').toStdString();
        if (c.refused) {
            EXPECT_EQ(open.front(), S(u"B6"));
        }
        for (const QString& id : {S(u"B5"), S(u"B6")})
            EXPECT_EQ(rows(S(u"ORDERBUY"), id), id == open.front() ? 1 : 0) << id.toStdString();
        EXPECT_EQ(boxes(), QStringList{keptBox(S(u"на бирже не отменены ордера ") + open.front())});
        EXPECT_EQ(frozen(), S(u"да"));
    }
}

// A refresh that fails, declined or given up, cancels nothing and keeps both the pair and what OPENORDERS knew.
TEST_F(PairDeletion, FailedRefreshKeepsThePairAndItsOpenOrders)
{
    const struct Case
    {
        const char* what;
        int failures;
        bool resend;
    } cases[] = {{"declined", 1, false}, {"given up", 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from OPENORDERS"));
        sql(S(u"insert into OPENORDERS (IDNUMBER, ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, PRICE, QUANTITY, AMOUNT) "
              u"values (1, 'B5', 'LTC/BTC', 'EXMO', 'buy', '95', '1', '95')"));
        m_fake->failNext("/v1/user_open_orders", c.failures, badGateway());
        ui.clear();
        for (int i = 0; i < c.failures; ++i)
            ui.queueAnswer(c.resend);
        CountErrorAPI = 0;

        EXPECT_FALSE(AutoCancelOrderBuyDelValPair(Pair, S(u"EXMO")));

        EXPECT_EQ(fakeStatus("B5"), "open");
        EXPECT_EQ(ui.count(S(u"showInitializationWindow")), 0);
        EXPECT_EQ(rows(S(u"OPENORDERS"), S(u"B5")), 1);
        EXPECT_EQ(boxes(), QStringList{keptBox(S(u"не удалось обновить открытые ордера"))});
        EXPECT_EQ(frozen(), S(u"да"));
    }
}

} // namespace
