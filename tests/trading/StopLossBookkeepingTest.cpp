// The stop-loss detaching on a real database: which rows forget their sell order, the pump row's reset, and where
// each failure is reported.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "trading/booking/StopLossBookkeeping.h"

#include <QtCore/qfile.h>

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using tradingtest::detailLine;
using tradingtest::summaryLine;

using testsupport::S;

const QString Ex = QStringLiteral("BINANCE");

// Builds five bought rows and one pump row, of which a detach of S1 on BINANCE may touch only
// some. The helpers return rows as joined text, so a single comparison covers all columns.
class StopLossBookkeeping : public DatabaseTest
{
protected:
    StopLossBookkeeping()
    {
        buy(S(u"B1"), S(u"S1"), S(u"ботом"), Ex);
        buy(S(u"B2"), S(u"S1"), S(u"ботом"), Ex);
        // B3 to B5 each differ from the matching rows in one point: entered by hand, on another
        // exchange, tied to another sell order.
        buy(S(u"B3"), S(u"S1"), S(u"вручную"), Ex);
        buy(S(u"B4"), S(u"S1"), S(u"ботом"), S(u"EXMO"));
        buy(S(u"B5"), S(u"S2"), S(u"ботом"), Ex);
        database().execute(S(u"insert into ORDERBUYPUMP (ORDERID, ORDERIDSELL, BIRZA, PRICE, ORDERSELLS) values "
                             u"('B1', 'S1', 'BINANCE', '12', '24')"));
    }
    void buy(const QString& orderId, const QString& orderIdSell, const QString& typeRecords, const QString& birza)
    {
        database().execute(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, TYPERECORDS, BIRZA, VALUTNAYAPARA, SELL, "
                             u"SUMM, QUANTITY) values ('%1', '%2', '%3', '%4', 'BTC/USDT', 'Да', '99', '1')")
                               .arg(orderId, orderIdSell, typeRecords, birza));
    }
    QStringList buys()
    {
        // NULL is spelled out, so that a cleared link (NULL) can be told from a cleared sum (empty
        // text): a detached row reads B1|NULL|Нет||1.
        return testsupport::queryRows(
            database().admin(),
            S(u"select ORDERID, coalesce(ORDERIDSELL, 'NULL'), SELL, coalesce(SUMM, 'NULL'), QUANTITY from ORDERBUY "
              u"order by ORDERID"));
    }
    QString pumpRow()
    {
        // Rows are joined by line breaks, so a missing or an additional pump row fails the
        // comparison as well.
        return testsupport::queryRows(database().admin(),
                                      S(u"select PRICE, ORDERSELLS, coalesce(ORDERIDSELL, 'NULL') from ORDERBUYPUMP"))
            .join(u'\n');
    }
};

TEST_F(StopLossBookkeeping, DetachesTheBotsRowsOfTheSellOrder)
{
    const QStringList untouched = buys();
    // B1 and B2 lose their link, their SELL mark and their sum, but keep the quantity; the other
    // three stay as inserted.
    const QStringList detached{S(u"B1|NULL|Нет||1"), S(u"B2|NULL|Нет||1"), S(u"B3|S1|Да|99|1"), S(u"B4|S1|Да|99|1"),
                               S(u"B5|S2|Да|99|1")};
    const struct
    {
        const char* what;
        bool isPump;
        // Empty for the trading thread. Names are case-sensitive: Pump200_300 is accepted, while
        // pump200_300 changes nothing.
        const char16_t* thread;
        QStringList expectedBuys;
        const char16_t* expectedPump;
    } cases[] = {
        {"trading thread, not a pump order", false, u"", detached, u"12|24|S1"},
        {"trading thread, a pump order", true, u"", detached, u"0|0|NULL"},
        {"a pump thread", true, u"Pump200_300", detached, u"0|0|NULL"},
        {"not a thread of the program", true, u"pump200_300", untouched, u"12|24|S1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case. B5 is left out because its link is S2 and not S1.
        database().execute(S(u"update ORDERBUY set ORDERIDSELL='S1', SELL='Да', SUMM='99' where ORDERID<>'B5'"));
        database().execute(S(u"update ORDERBUYPUMP set PRICE='12', ORDERSELLS='24', ORDERIDSELL='S1'"));
        StopLossUpdateHystoryOrder(S(u"S1"), Ex, c.isPump, S(c.thread));
        EXPECT_EQ(buys(), c.expectedBuys);
        EXPECT_EQ(pumpRow(), S(c.expectedPump));
    }
    // A sell order that no row carries. The case before it changed nothing, so the rows must still
    // equal the first snapshot.
    StopLossUpdateHystoryOrder(S(u"S7"), Ex, true, {});
    EXPECT_EQ(buys(), untouched);
    EXPECT_TRUE(dayLogTexts(DayLog::Main).isEmpty());
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
}

TEST_F(StopLossBookkeeping, EachFailureGoesWhereItsTableSays)
{
    const QString tag = S(u"процедура: StopLossUpdateHystoryOrder");
    const struct
    {
        const char* what;
        const char16_t* dropped; // "TABLE.COLUMN" made to fail
        bool isPump;
        const char16_t* thread;
        // The main log is expected to get lines only for an ordinary order on the trading thread;
        // pump orders and pump threads report to the pump log. A pump thread's name leads its
        // lines, followed by a space for ORDERBUY and by a dot and a space for the pump row.
        QStringList main;
        QStringList pump;
    } cases[] = {
        {"trading thread", u"ORDERBUY.SUMM", false, u"", {summaryLine({}), detailLine({}, tag)}, {}},
        {"trading thread, a pump order", u"ORDERBUY.SUMM", true, u"", {}, {summaryLine({}), detailLine({}, tag)}},
        {"trading thread, the pump row",
         u"ORDERBUYPUMP.ORDERSELLS",
         true,
         u"",
         {},
         {summaryLine({}), detailLine({}, tag)}},
        {"a pump thread",
         u"ORDERBUY.SUMM",
         true,
         u"Pump0_100",
         {},
         {summaryLine(S(u"Pump0_100 ")), detailLine(S(u"Pump0_100 "), tag)}},
        {"a pump thread, the pump row",
         u"ORDERBUYPUMP.ORDERSELLS",
         true,
         u"Pump0_100",
         {},
         {summaryLine(S(u"Pump0_100. ")), detailLine(S(u"Pump0_100. "), tag)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(S(u"update ORDERBUYPUMP set PRICE='12', ORDERSELLS='24', ORDERIDSELL='S1'"));
        const QString dropped = S(c.dropped);
        const QString table = dropped.section(u'.', 0, 0);
        // A missing column makes the statement that names it fail, which provokes a real database
        // error at a chosen table.
        database().execute(S(u"alter table %1 drop %2").arg(table, dropped.section(u'.', 1)));
        StopLossUpdateHystoryOrder(S(u"S1"), Ex, c.isPump, S(c.thread));
        testsupport::expectFailureLines(dayLogTexts(DayLog::Main), c.main);
        testsupport::expectFailureLines(dayLogTexts(DayLog::Pump), c.pump);
        // A failure of the first statement leaves the pump row as it was.
        if (table == u"ORDERBUY") {
            // The pump row is expected to keep its values although four of the cases concern pump
            // orders: its reset comes after the statement that failed.
            EXPECT_EQ(pumpRow(), S(u"12|24|S1"));
        }
        // The column returns without its values; the pump row is filled again at the top of the
        // loop, and the sums play no part in this test.
        database().execute(S(u"alter table %1 add %2 varchar(30)").arg(table, dropped.section(u'.', 1)));
        // Both logs are deleted, so the next case compares its own lines alone.
        QFile::remove(testsupport::dayLogPath(DayLog::Main));
        QFile::remove(testsupport::dayLogPath(DayLog::Pump));
    }
}

} // namespace
