// The order id strings on a real database: one row per pairing, "del" by order id whatever the textual id, and
// nothing for another mode or another exchange.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "trading/ordercreate/OrderIdStrings.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;

// Checks how order ids are paired with their textual ids in ORDERID_STRING: adding, looking up and
// deleting on a real database. Each test calls the add-or-delete routine with a mode word and
// reads the whole table back as joined text lines. The add first tests whether the pairing exists
// and inserts only when the answer is no, so a failing test also leads to the insert.
const QString Pair = QStringLiteral("BTC/USDT");
const QString Ex = QStringLiteral("HITBTC");

class OrderIdStrings : public DatabaseTest
{
protected:
    QStringList rows()
    {
        // Sorted by exchange and then textual id, so the expected lists do not depend on the order
        // of insertion.
        return testsupport::queryRows(database().admin(),
                                      QStringLiteral("select ORDERID, ORDERIDSTRING, VALUTNAYAPARA, BIRZA, TYPEORDER "
                                                     "from ORDERID_STRING order by BIRZA, ORDERIDSTRING"));
    }
};

TEST_F(OrderIdStrings, AddKeepsOneRowPerPairing)
{
    OrderIDSTRINGAddORDel(QStringLiteral("17"), QStringLiteral("abc"), Pair, QStringLiteral("buy"), Ex,
                          QStringLiteral("add"));
    OrderIDSTRINGAddORDel(QStringLiteral("17"), QStringLiteral("abc"), Pair, QStringLiteral("sell"), Ex,
                          QStringLiteral("add"));
    // The type is not part of the pairing: the second add with "sell" finds the row and leaves it
    // as "buy".
    EXPECT_EQ(rows(), QStringList{QStringLiteral("17|abc|BTC/USDT|HITBTC|buy")});
    EXPECT_TRUE(GetOpenOrdersSTRINGExist(QStringLiteral("17"), QStringLiteral("abc"), Pair, Ex));
    EXPECT_FALSE(GetOpenOrdersSTRINGExist(QStringLiteral("17"), QStringLiteral("abd"), Pair, Ex));
    EXPECT_NE(database().scalar(QStringLiteral("select DATETIMELOCAL from ORDERID_STRING")), QString());
}

TEST_F(OrderIdStrings, DelRemovesEveryTextualIdOfTheOrderOnItsExchangeOnly)
{
    OrderIDSTRINGAddORDel(QStringLiteral("17"), QStringLiteral("abc"), Pair, QString(), Ex, QStringLiteral("add"));
    OrderIDSTRINGAddORDel(QStringLiteral("17"), QStringLiteral("abd"), Pair, QString(), Ex, QStringLiteral("add"));
    OrderIDSTRINGAddORDel(QStringLiteral("17"), QStringLiteral("xyz"), Pair, QString(), QStringLiteral("BINANCE"),
                          QStringLiteral("add"));
    EXPECT_EQ(rows().size(), 3);

    // "delete" is not a mode the routine knows, so the three rows stay; the word has to be exactly
    // "del".
    OrderIDSTRINGAddORDel(QStringLiteral("17"), QString(), Pair, QString(), Ex, QStringLiteral("delete"));
    EXPECT_EQ(rows().size(), 3);

    OrderIDSTRINGAddORDel(QStringLiteral("17"), QString(), Pair, QString(), Ex, QStringLiteral("del"));
    // The textual id passed was empty, yet both abc and abd are gone, while the same order id on
    // BINANCE stays. The line ends in a bar because its type is empty.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("17|xyz|BTC/USDT|BINANCE|")});
    EXPECT_TRUE(dayLogTexts(DayLog::Main).isEmpty());
}

TEST_F(OrderIdStrings, AFailedTestIsFollowedByTheInsert)
{
    // A table without the textual id column: the test fails (logged), the insert is tried and fails too.
    database().execute(QStringLiteral("drop table ORDERID_STRING"));
    // The same table without ORDERIDSTRING, so any statement naming that column is refused by the
    // database.
    database().execute(QStringLiteral("create table ORDERID_STRING (DATETIMELOCAL timestamp, VALUTNAYAPARA "
                                      "varchar(20), BIRZA varchar(20), TYPEORDER varchar(30), ORDERID varchar(100))"));
    EXPECT_FALSE(GetOpenOrdersSTRINGExist(QStringLiteral("17"), QStringLiteral("abc"), Pair, Ex));
    OrderIDSTRINGAddORDel(QStringLiteral("17"), QStringLiteral("abc"), Pair, QString(), Ex, QStringLiteral("add"));
    const QStringList lines = dayLogTexts(DayLog::Main);
    // Each failure logs two lines: the direct look-up gives 0 and 1, the look-up inside the add 2
    // and 3, the insert 4 and 5. The size is asserted because the lines are indexed next.
    ASSERT_EQ(lines.size(), 6) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("функция: GetOpenOrdersSTRINGExist")));
    EXPECT_TRUE(lines[5].contains(QStringLiteral("процедура: OrderIDSTRINGAddORDel\r\nSQL запрос:\r\ninsert")));
}

} // namespace
