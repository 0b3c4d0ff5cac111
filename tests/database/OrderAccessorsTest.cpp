// The order-row accessors on a real database: which rows each one matches, the buy price by kind and pair, and
// the pairs picked by the thread name.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/OrderAccessors.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using Q = TDM::Q;
using Tx = TDM::Tx;

using testsupport::S;

// Checks the getters that read one value of an ORDERBUY row, each through two routes. An empty
// thread name uses a plain query, and a pump thread name uses the query and transaction that
// belong to that name. Tests insert rows that differ in who placed them, position and number
// format, compare the answers on both routes and then look at the SQL and transaction left behind.
// The routes mostly agree; where they differ, the tables of cases give both answers.
const QString Pair = QStringLiteral("BTC/USDT");
const QString Ex = QStringLiteral("BINANCE");

class OrderAccessors : public DatabaseTest
{
protected:
    // One ORDERBUY row; texts are SQL literals.
    void order(const char16_t* orderId, const char16_t* orderIdSell, int idNumber, const char16_t* records,
               const char16_t* position, const char16_t* price, const char16_t* stopLoss = u"NULL",
               const char16_t* quantity = u"'1.5'")
    {
        // %7 fills STOPLOSS, TRAILINGPRICE and KOMISSIYA with one value, so a single expected
        // number serves three getters. %6 to %8 take ready SQL literals, which allows NULL, while
        // the ids, the origin and the position get their quotes here.
        database().execute(
            QStringLiteral("insert into ORDERBUY (ORDERID, ORDERIDSELL, IDNUMBER, VALUTNAYAPARA, BIRZA, TYPERECORDS, "
                           "TYPEPOSITION, PRICE, STOPLOSS, TRAILINGPRICE, KOMISSIYA, QUANTITY) values ('%1', '%2', "
                           "%3, 'BTC/USDT', 'BINANCE', '%4', '%5', %6, %7, %7, %7, %8)")
                .arg(S(orderId), S(orderIdSell), QString::number(idNumber), S(records), S(position), S(price),
                     S(stopLoss), S(quantity)));
    }
    QString sqlOf(Q q) { return dm().query(q).sqlText(); }
};

// S2 fails the origin test and S3 the position test, so their stop loss reads 0 while their
// quantity is still found. S4 shows that a decimal comma is accepted, 0,5 being read as 0.5. Null
// in S5 and the missing row S9 both give 0.
TEST_F(OrderAccessors, NumbersMatchOnlyTheBotsLongRowsButQuantityMatchesAny)
{
    order(u"B1", u"S1", 1, u"ботом", u"long", u"'1'", u"'0.00025'");
    order(u"B2", u"S2", 2, u"вручную", u"long", u"'1'", u"'0.5'", u"'3'");
    order(u"B3", u"S3", 3, u"ботом", u"short", u"'1'", u"'0.5'", u"'4'");
    order(u"B4", u"S4", 4, u"ботом", u"long", u"'1'", u"'0,5'");
    order(u"B5", u"S5", 5, u"ботом", u"long", u"'1'", u"NULL");
    const struct
    {
        const char16_t* sell;
        double stopLoss; // also the trailing price and the fee of the row
        double quantity;
    } cases[] = {{u"S1", 0.00025, 1.5}, {u"S2", 0, 3},   {u"S3", 0, 4},
                 {u"S4", 0.5, 1.5},     {u"S5", 0, 1.5}, {u"S9", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.sell).toStdString());
        // The same answers are expected from the plain route and from a pump thread.
        for (const QString& thread : {QString(), QStringLiteral("Pump200_300")}) {
            EXPECT_DOUBLE_EQ(GetStopLossCurrentBuy(S(c.sell), Pair, Ex, thread), c.stopLoss);
            EXPECT_DOUBLE_EQ(GetTrailingStopCurrentBuy(S(c.sell), Pair, Ex, thread), c.stopLoss);
            EXPECT_DOUBLE_EQ(GetKomissiyaOrderSell(S(c.sell), Pair, Ex, thread), c.stopLoss);
            EXPECT_DOUBLE_EQ(GetQuantitySell(Pair, S(c.sell), Ex, thread), c.quantity);
        }
    }
    // GetQuantitySell with the thread name is the last call of the loops, so its column is the one
    // left in the query.
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok200_300).startsWith(S(u"select QUANTITY from ORDERBUY")));
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDPumpPotok200_300).active());

    // A name outside the five runs nothing.
    dm().query(Q::QueryPumpPotok100_200).clearSql();
    dm().query(Q::QuerySelect).clearSql();
    // Thread names are case-sensitive. S1 does have a fee of 0.00025, so the 0 here means that no
    // query ran, not even the plain one as a fallback.
    EXPECT_DOUBLE_EQ(GetKomissiyaOrderSell(S(u"S1"), Pair, Ex, S(u"pump100_200")), 0);
    EXPECT_TRUE(sqlOf(Q::QuerySelect).isEmpty());
    EXPECT_DOUBLE_EQ(GetKomissiyaOrderSell(S(u"S1"), Pair, Ex, S(u"Pump100_200")), 0.00025);
    EXPECT_EQ(sqlOf(Q::QueryPumpPotok100_200),
              S(u"select KOMISSIYA from ORDERBUY\r\nwhere VALUTNAYAPARA=:valpair AND BIRZA=:birza AND "
                u"ORDERIDSELL=:ordersell AND TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition"));
    EXPECT_TRUE(dayLogTexts().isEmpty());
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
}

TEST_F(OrderAccessors, BuyPriceByKindAndPair)
{
    // The value 42 is the ORDERID of the first row but both the IDNUMBER and the ORDERIDSELL of
    // the second, so the price returned shows which column was searched.
    order(u"42", u"7", 1, u"ботом", u"long", u"'0,00031'");
    order(u"8", u"42", 42, u"ботом", u"long", u"'0.00032'");
    order(u"E", u"ES", 5, u"ботом", u"long", u"''");
    order(u"N", u"NS", 6, u"ботом", u"long", u"NULL");
    order(u"M", u"MS", 7, u"вручную", u"long", u"'9'");
    // Kind 0 searches ORDERID, 1 IDNUMBER and 2 ORDERIDSELL; kind 3 gives empty text, as does an
    // unknown thread name. For key 42 that makes 0.00031, 0.00032 and 0.00032. A decimal comma
    // comes back as a point. An empty PRICE is the one value on which the routes differ: "0" on
    // the plain route, empty text on the pump route. Null gives "0" on both.
    const struct
    {
        const char16_t* key;
        std::uint16_t kind;
        const char16_t* thread;
        const char16_t* expected;
    } cases[] = {
        {u"42", 0, u"", u"0.00031"},
        {u"42", 1, u"", u"0.00032"},
        {u"42", 2, u"", u"0.00032"},
        {u"7", 2, u"", u"0.00031"},
        {u"1", 1, u"", u"0.00031"},
        {u"E", 0, u"", u"0"},
        {u"E", 0, u"Pump400_500", u""},
        {u"N", 0, u"", u"0"},
        {u"N", 0, u"Pump400_500", u"0"},
        {u"M", 0, u"", u"0"},
        {u"X", 0, u"", u"0"},
        {u"42", 3, u"", u""},
        {u"42", 0, u"Pump0_10", u""},
        {u"8", 0, u"Pump400_500", u"0.00032"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << S(c.key).toStdString() << " kind " << c.kind << " "
                                        << S(c.thread).toStdString());
        EXPECT_EQ(GetOrderBuyPrice(Pair, S(c.key), Ex, c.kind, S(c.thread)), S(c.expected));
    }
    EXPECT_TRUE(sqlOf(Q::QuerySelect2).startsWith(S(u"select PRICE from ORDERBUY")));
    // The last pump call used kind 0, hence the ORDERID condition at the end.
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok400_500).endsWith(S(u"AND ORDERID=:orderid")));
    // The read-only read-committed pair keeps its transaction for the next read.
    EXPECT_TRUE(dm().transaction(Tx::TransactionLocalBDQuerySelect2).active());
    // Unlike the plain pair, a pump thread's transaction is finished by the time the getter
    // returns.
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDPumpPotok400_500).active());
}

} // namespace
