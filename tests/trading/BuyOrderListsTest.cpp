// The buy-order lists and existence queries on a real database: which rows each list takes, the market-buy rule of
// the active exchange, duplicates in sorted and unsorted lists, and the age of a buy row by the settable clock.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "services/Globals.h"
#include "trading/openorders/BuyOrderLists.h"

namespace {

using testsupport::S;

class BuyOrderLists : public DatabaseTest
{
protected:
    ~BuyOrderLists() override
    {
        ActiveBirzaName.set({});
        core::clock::resetForTest();
    }

    // ORDERBUY: id, pair, SELL, TYPEORDER, TYPERECORDS, TYPEPOSITION, BIRZA (id "null" stores Null).
    void buyRow(const QString& values)
    {
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, SELL, TYPEORDER, TYPERECORDS, "
                             u"TYPEPOSITION, BIRZA) values (") +
                           values + u')');
    }
    void openRow(const QString& id, const QString& pair, const QString& type, const QString& birza)
    {
        database().execute(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, BIRZA) values "
                             u"('%1', '%2', '%3', '%4')")
                               .arg(id, pair, type, birza));
    }
};

TEST_F(BuyOrderLists, UnsoldLongBuysByPairAndExchange)
{
    buyRow(S(u"'30', 'LTC/BTC', 'Нет', 'buy', 'ботом', 'long', 'EXMO'"));
    buyRow(S(u"'4', 'BTC/USD', 'Нет', 'buy', 'ботом', 'long', 'EXMO'"));
    buyRow(S(u"'5', 'LTC/BTC', 'Да', 'buy', 'ботом', 'long', 'EXMO'"));      // sold
    buyRow(S(u"'6', 'LTC/BTC', 'Нет', 'buy', 'вручную', 'long', 'EXMO'"));   // by hand
    buyRow(S(u"'7', 'LTC/BTC', 'Нет', 'buy', 'ботом', 'short', 'EXMO'"));    // a short's
    buyRow(S(u"'8', 'LTC/BTC', 'Нет', 'buy', 'ботом', 'long', 'KUNA'"));     // another exchange
    buyRow(S(u"'9', 'LTC/BTC', 'Нет', 'minimal', 'ботом', 'long', 'EXMO'")); // not a limit buy
    buyRow(S(u"'30', 'LTC/BTC', 'Нет', 'buy', 'ботом', 'long', 'EXMO'"));    // booked twice in parts

    struct Case
    {
        const char16_t* pair;
        QStringList ids;
    };
    const Case cases[] = {
        {u"", {S(u"30"), S(u"4")}}, // every pair of the exchange, ascending as texts, each once
        {u"LTC/BTC", {S(u"30")}},
        {u"XRP/BTC", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.pair).toStdString());
        EXPECT_EQ(GetCurrentBirzaOrderBuy(S(c.pair), S(u"EXMO")), c.ids);
    }
}

TEST_F(BuyOrderLists, MarketBuysLeftOutOnlyWhileBinanceIsActive)
{
    for (const char16_t* birza : {u"BINANCE", u"EXMO"}) {
        buyRow(S(u"'11', 'LTC/BTC', 'Нет', 'buy', 'ботом', 'long', '%1'").arg(S(birza)));
        buyRow(S(u"'12', 'LTC/BTC', 'Нет', 'market_buy', 'ботом', 'long', '%1'").arg(S(birza)));
        buyRow(S(u"null, 'LTC/BTC', 'Нет', 'buy', 'ботом', 'long', '%1'").arg(S(birza)));
    }
    struct Case
    {
        const char16_t* active;
        const char16_t* birza;
        QStringList ids;
    };
    const Case cases[] = {
        {u"BINANCE", u"BINANCE", {S(u"11")}},
        {u"EXMO", u"EXMO", {S(u"11"), S(u"12")}},
        // The rule follows the active exchange, not the exchange asked about.
        {u"EXMO", u"BINANCE", {S(u"11"), S(u"12")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.active).toStdString() + " asks " + S(c.birza).toStdString());
        ActiveBirzaName.set(S(c.active));
        EXPECT_EQ(GetOrderBuyCountBD(S(u"LTC/BTC"), S(c.birza)), c.ids);
    }
}

TEST_F(BuyOrderLists, OpenOrderListsSortedListsHoldAnIdOnce)
{
    openRow(S(u"77"), S(u"LTC/BTC"), S(u"buy"), S(u"EXMO"));
    openRow(S(u"100"), S(u"LTC/BTC"), S(u"buy"), S(u"EXMO"));
    openRow(S(u"77"), S(u"LTC/BTC"), S(u"buy"), S(u"EXMO"));
    openRow(S(u"55"), S(u"LTC/BTC"), S(u"sell"), S(u"EXMO"));
    openRow(S(u"56"), S(u"LTC/BTC"), S(u"sell"), S(u"EXMO"));
    openRow(S(u"88"), S(u"LTC/BTC"), S(u"buy"), S(u"KUNA"));

    EXPECT_EQ(GetCurrentBirzaOrderBuyOpenOrders(S(u"LTC/BTC"), S(u"EXMO")), (QStringList{S(u"100"), S(u"77")}));
    QStringList unsorted = GetOpenOrdersBuyList(S(u"LTC/BTC"), S(u"EXMO"));
    EXPECT_EQ(unsorted.count(S(u"77")), 2);
    EXPECT_EQ(unsorted.size(), 3);
    EXPECT_EQ(GetCountOrdersSellFromOpenOrders(S(u"LTC/BTC"), S(u"EXMO")), 2);
    EXPECT_EQ(GetCountOrdersSellFromOpenOrders(S(u"LTC/BTC"), S(u"KUNA")), 0);
    EXPECT_TRUE(GetOrderExistFromOpenOrders(S(u"88"), S(u"LTC/BTC"), S(u"KUNA")));
    EXPECT_FALSE(GetOrderExistFromOpenOrders(S(u"88"), S(u"LTC/BTC"), S(u"EXMO")));
}

TEST_F(BuyOrderLists, AgeOfABuyRowInWholeMinutes)
{
    const core::DateTime now{2026, 12, 12, 13, 0, 0, 0};
    core::clock::setLocalForTest(now);
    struct Case
    {
        const char16_t* booked;
        int minutes;
    };
    const Case cases[] = {
        {u"12.12.2026 12:59:01", 0},    // 59 s
        {u"12.12.2026 12:59:00", 1},    // 60 s
        {u"12.12.2026 9:00:00", 240},   // one hour digit
        {u"11.12.2026 13:00:00", 1440}, // across midnight
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.booked).toStdString());
        const QString orderId = QString::number(++id);
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, DATETIMELOCAL) values "
                             u"('%1', 'LTC/BTC', 'EXMO', '%2')")
                               .arg(orderId, S(c.booked)));
        EXPECT_EQ(GetTimeADDOrderbuyBack(orderId, S(u"LTC/BTC"), S(u"EXMO")), c.minutes);
    }
    // A missing row, and a row without a booking time, reach the caller as an error it can catch.
    database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA) values ('50', 'LTC/BTC', 'EXMO')"));
    EXPECT_THROW(GetTimeADDOrderbuyBack(S(u"49"), S(u"LTC/BTC"), S(u"EXMO")), BuyRowTimeError);
    EXPECT_THROW(GetTimeADDOrderbuyBack(S(u"50"), S(u"LTC/BTC"), S(u"EXMO")), BuyRowTimeError);
}

TEST_F(BuyOrderLists, UnsoldBoughtAmountTakesTheFilledRowsOfEveryAge)
{
    core::clock::setLocalForTest(core::DateTime{2026, 12, 12, 13, 0, 0, 0});
    // ORDERBUY: id, pair, SELL, TYPEORDER, TYPERECORDS, ORDERSELLS, booked.
    const auto row = [&](const QString& values) {
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, SELL, TYPEORDER, TYPERECORDS, "
                             u"ORDERSELLS, DATETIMELOCAL, TYPEPOSITION, BIRZA) values (") +
                           values + S(u", 'long', 'EXMO')"));
    };
    row(S(u"'1', 'LTC/BTC', 'Нет', 'buy', 'ботом', '0.5', '12.12.2026 12:00:00'"));    // filled, its sell refused
    row(S(u"'2', 'LTC/BTC', 'Нет', 'buy', 'ботом', '0.25', '12.12.2026 12:00:00'"));   // still open
    row(S(u"'3', 'LTC/BTC', 'Да', 'buy', 'ботом', '0.125', '12.12.2026 12:00:00'"));   // its sell stands
    row(S(u"'4', 'LTC/BTC', 'Нет', 'buy', 'ботом', '2', '10.12.2026 12:00:00'"));      // two days old
    row(S(u"'5', 'XRP/BTC', 'Нет', 'buy', 'ботом', '4', '12.12.2026 12:00:00'"));      // another pair
    row(S(u"'6', 'LTC/BTC', 'Нет', 'buy', 'вручную', '8', '12.12.2026 12:00:00'"));    // booked by hand
    row(S(u"'7', 'LTC/BTC', 'Нет', 'buy', 'ботом', '0.0625', '12.12.2026 12:30:00'")); // filled in two parts
    row(S(u"'7', 'LTC/BTC', 'Нет', 'buy', 'ботом', '0.0625', '12.12.2026 12:30:00'"));
    openRow(S(u"2"), S(u"LTC/BTC"), S(u"buy"), S(u"EXMO"));
    openRow(S(u"1"), S(u"LTC/BTC"), S(u"buy"), S(u"KUNA")); // the same id open on another exchange

    const struct
    {
        const char* conf;
        bool oldRowFollowedUp;
    } cases[] = {
        // The follow-up leaves the old row alone, yet its coins were bought with the deposit: it still holds it.
        {"", false},
        {"AutoSellOldOrdersHistory=true", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conf);
        writeConf(QByteArray("[core]\r\n") + c.conf + "\r\n");
        EXPECT_DOUBLE_EQ(GetUnsoldBoughtAmount(S(u"LTC/BTC"), S(u"EXMO")), 2.625);
        EXPECT_EQ(followedUpBuyRow(S(u"4"), S(u"LTC/BTC"), S(u"EXMO")), c.oldRowFollowedUp);
    }
}

TEST_F(BuyOrderLists, FailedReadsGiveTheirEmptyAnswersAndLog)
{
    database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, DATETIMELOCAL) values "
                         u"('1', 'LTC/BTC', 'EXMO', '12.12.2026 12:00:00')"));
    database().execute(S(u"drop index ORDERBUY_HISTORY")); // it holds the column
    database().execute(S(u"alter table ORDERBUY drop DATETIMELOCAL"));
    database().execute(S(u"alter table OPENORDERS drop TYPEORDER"));

    // A failed read counts the row as old.
    EXPECT_EQ(GetTimeADDOrderbuyBack(S(u"1"), S(u"LTC/BTC"), S(u"EXMO")), 1441);
    EXPECT_TRUE(GetOpenOrdersBuyList(S(u"LTC/BTC"), S(u"EXMO")).isEmpty());
    EXPECT_EQ(GetCountOrdersSellFromOpenOrders(S(u"LTC/BTC"), S(u"EXMO")), 0);
    testsupport::expectFailureLines(
        testsupport::dayLogTexts(),
        {tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"функция: GetTimeADDOrderbuyBack")),
         tradingtest::detailLine({}, S(u"функция: GetOpenOrdersBuyList")), tradingtest::summaryLine({}),
         tradingtest::detailLine({}, S(u"функция: GetCountOrdersSellFromOpenOrders"))});
}

} // namespace
