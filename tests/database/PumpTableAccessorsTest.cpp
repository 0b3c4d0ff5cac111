// The pump table accessors on a real database: the check counter's modes, the snapshot columns by index and
// number, the newest pump dates, the lists that skip Null rows, and the band pairs picked by the thread name.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/PumpTableAccessors.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using Q = TDM::Q;
using Tx = TDM::Tx;

using testsupport::S;

// These names feed the inserted rows and the calls alike. Band does double duty: it is the thread
// name that selects the Pump100_200 query and transaction, and it is stored as TYPEPUMP in the
// order rows. Tests that inspect QueryPumpPotok100_200 directly therefore depend on this value.
const QString Pair = QStringLiteral("BTC/USDT");
const QString Ex = QStringLiteral("BINANCE");
const QString Band = QStringLiteral("Pump100_200");

class PumpTables : public DatabaseTest
{
protected:
    // Reads the text an accessor left in the shared query, which shows the last statement given to
    // that query even after its transaction has ended.
    QString sqlOf(Q q) { return dm().query(q).sqlText(); }
};

// Select returns the stored counter, while update stores the given number plus one and returns 0,
// so each update is checked by reading the table itself.
TEST_F(PumpTables, CheckCounterModes)
{
    // The counter starts as Null, and the first select below must turn that into 0.
    database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, CHECKCLINECOUNT) values ('BTC/USDT', 'BINANCE', "
                         u"NULL)"));
    EXPECT_EQ(GetCline4CountPump(Pair, Ex, Band, S(u"select"), 0), 0);
    // The 0 is what update returns, not the new count: 3 is passed in and 3 + 1 = 4 lands in the
    // row.
    EXPECT_EQ(GetCline4CountPump(Pair, Ex, Band, S(u"update"), 3), 0);
    EXPECT_EQ(database().scalar(S(u"select CHECKCLINECOUNT from PUMP")), S(u"4"));
    EXPECT_EQ(sqlOf(Q::QueryPumpPotok100_200),
              S(u"update PUMP\r\nset CHECKCLINECOUNT=:newcheck\r\nwhere VALUTNAYAPARA=:valpar AND BIRZA=:birza"));
    // The accessor has to end its own transaction, because the query and transaction are shared by
    // later calls on the same band.
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDPumpPotok100_200).active());
    EXPECT_EQ(GetCline4CountPump(Pair, Ex, Band, S(u"select"), 0), 4);
    // 65535 is the largest unsigned 16-bit value. The stored 65536 proves that the addition does
    // not wrap to 0.
    EXPECT_EQ(GetCline4CountPump(Pair, Ex, Band, S(u"update"), 65535), 0);
    EXPECT_EQ(database().scalar(S(u"select CHECKCLINECOUNT from PUMP")), S(u"65536"));

    // A mode in another case, or a name that picks no pair, runs nothing.
    const struct
    {
        const char16_t* thread;
        const char16_t* mode;
    } nothing[] = {
        {u"Pump100_200", u"Update"}, {u"Pump100_200", u"Select"}, {u"", u"update"}, {u"pump0_100", u"update"}};
    for (const auto& c : nothing) {
        SCOPED_TRACE(testing::Message() << S(c.thread).toStdString() << " " << S(c.mode).toStdString());
        // The text of the previous statement stays in the query, so it is cleared first. A return
        // of 0 proves nothing here, since a successful update returns 0 too; only the still empty
        // text and the unchanged 65536 show that nothing ran.
        dm().query(Q::QueryPumpPotok100_200).clearSql();
        EXPECT_EQ(GetCline4CountPump(Pair, Ex, S(c.thread), S(c.mode), 9), 0);
        EXPECT_TRUE(sqlOf(Q::QueryPumpPotok100_200).isEmpty());
        EXPECT_EQ(database().scalar(S(u"select CHECKCLINECOUNT from PUMP")), S(u"65536"));
    }
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
}

TEST_F(PumpTables, SnapshotColumnsByIndexAndNumber)
{
    // Four distinct times and prices, so reading a wrong column cannot pass. The column for number
    // 1 has no suffix: 0, 1, 2, 3 stand for DATETIMECHECK0, DATETIMECHECK, DATETIMECHECK2,
    // DATETIMECHECK3, and the prices follow the same pattern.
    database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, CLOSEPRICE0, CLOSEPRICE, CLOSEPRICE2, "
                         u"CLOSEPRICE3, DATETIMECHECK0, DATETIMECHECK, DATETIMECHECK2, DATETIMECHECK3) values "
                         u"('BTC/USDT', 'BINANCE', '1.0', '1.1', '1.2', '1.3', '2024-03-05 07:08:09', "
                         u"'2024-03-05 07:09:09', '2024-03-05 07:10:09', '2024-03-05 17:11:09')"));
    // This row exists but its snapshots are Null, while LTC/USDT below has no row at all. Both
    // must read as an empty string.
    database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA) values ('ETH/USDT', 'BINANCE')"));
    // Times come back day first and without a leading zero in the hour: 07:08:09 reads as 7:08:09,
    // while 17:11:09 keeps both digits.
    const char16_t* times[] = {u"05.03.2024 7:08:09", u"05.03.2024 7:09:09", u"05.03.2024 7:10:09",
                               u"05.03.2024 17:11:09"};
    const char16_t* prices[] = {u"1.0", u"1.1", u"1.2", u"1.3"};
    for (std::uint16_t number = 0; number < 4; ++number) {
        SCOPED_TRACE(number);
        EXPECT_EQ(GetTimePumpCheck(Band, Pair, Ex, number), S(times[number]));
        EXPECT_EQ(GetPricePumpMin(Band, Pair, Ex, number), S(prices[number]));
        EXPECT_EQ(GetTimePumpCheck(Band, S(u"ETH/USDT"), Ex, number), QString());
        EXPECT_EQ(GetPricePumpMin(Band, S(u"LTC/USDT"), Ex, number), QString());
        // The index counts from 1: index number + 1 compares the time of snapshot `number`.
        for (std::uint16_t index = 1; index <= 4; ++index)
            EXPECT_EQ(GetPumpExistTime(Pair, Ex, Band, S(times[number]), index), index == number + 1) << index;
    }
    // The last call of the loop used index 4, hence the comparison with DATETIMECHECK3. This check
    // has to stay ahead of the next accessor call, which would overwrite the text.
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok100_200).endsWith(S(u"AND \r\nDATETIMECHECK3=:datetimes")));
    EXPECT_EQ(GetTime3minPump(Pair, Ex, Band), S(times[3]));
    EXPECT_EQ(GetTime3minPump(S(u"ETH/USDT"), Ex, Band), QString());
    EXPECT_EQ(GetTime3minPump(Pair, Ex, {}), QString()) << "no plain pair";
    EXPECT_EQ(GetTimePumpCheck(Band, Pair, Ex, 0), S(times[0]));
    // The log must be empty up to here, so that the two lines counted below belong to the two
    // failing calls.
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());

    // Another number leaves the select line out: the statement fails through the member's report.
    EXPECT_EQ(GetPricePumpMin(Band, Pair, Ex, 4), QString());
    EXPECT_EQ(GetTimePumpCheck(Band, Pair, Ex, 7), QString());
    const QStringList lines = dayLogTexts(DayLog::Pump);
    // A fatal check, because the lines are indexed next. They stand in call order: the price
    // reader first, the time reader second.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(Band + S(u". ВНУТРЕННЯЯ ОШИБКА: ")));
    EXPECT_TRUE(lines[1].contains(S(u"функция: GetPricePumpMin\r\nSQL запрос:\r\nwhere VALUTNAYAPARA")))
        << "the time reader carries the price reader's tag";
}

TEST_F(PumpTables, NewestPumpDatesByMode)
{
    // With no matching order the answer is the text "null", which differs from the empty string
    // given for a missing thread name or a failed statement.
    EXPECT_EQ(GetLastDateBuyPump(Pair, Ex, Band, S(u"sell")), S(u"null"));
    EXPECT_EQ(GetLastDateBuyPump(Pair, Ex, Band, S(u"buy")), S(u"null"));
    // Sell takes the newest LASTDATE among the pair's rows with SELL 'Да', so 7 March is passed
    // over for 6 March 11:00. Buy takes the newest DATETIMELOCAL, 7 March 9:00, found on the 'Нет'
    // row. The ETH/USDT row is newer in both columns and must not leak in. The replace appends the
    // exchange as the last value of each row.
    for (const char16_t* row : {u"('BTC/USDT', 'Да', '2024-03-05 10:00:00', '2024-03-04 10:00:00')",
                                u"('BTC/USDT', 'Да', '2024-03-06 11:00:00', '2024-03-03 10:00:00')",
                                u"('BTC/USDT', 'Нет', '2024-03-07 12:00:00', '2024-03-07 09:00:00')",
                                u"('ETH/USDT', 'Да', '2024-03-08 12:00:00', '2024-03-08 09:00:00')"})
        database().execute(S(u"insert into ORDERBUYPUMP (VALUTNAYAPARA, SELL, LASTDATE, DATETIMELOCAL, BIRZA) "
                             u"values ") +
                           S(row).replace(S(u"')"), S(u"', 'BINANCE')")));
    EXPECT_EQ(GetLastDateBuyPump(Pair, Ex, Band, S(u"sell")), S(u"06.03.2024 11:00:00"));
    EXPECT_EQ(GetLastDateBuyPump(Pair, Ex, Band, S(u"buy")), S(u"07.03.2024 9:00:00"));
    EXPECT_EQ(GetLastDateBuyPump(Pair, Ex, {}, S(u"buy")), QString());
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());

    // Another mode runs the empty statement, which fails through the member's report.
    EXPECT_EQ(GetLastDateBuyPump(Pair, Ex, Band, S(u"Sell")), QString());
    const QStringList lines = dayLogTexts(DayLog::Pump);
    // Unlike the check counter, which ignores an unknown mode silently, this accessor logs a line
    // for it.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(Band + S(u" ВНУТРЕННЯЯ ОШИБКА: "))) << lines[0].toStdString();
    // The transaction must be ended on the failure path as well.
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDPumpPotok100_200).active());
}

TEST_F(PumpTables, ListsSkipNullRowsAndFollowTheBand)
{
    // A/BTC, the Null row and B/BTC meet the filter. C/BTC drops out through ORDERBUY 'да', and
    // D/BTC because 'Да' does not match the lower-case 'да'.
    for (const char16_t* row : {u"('A/BTC', 'да', 'нет')", u"(NULL, 'да', 'нет')", u"('B/BTC', 'да', 'нет')",
                                u"('C/BTC', 'да', 'да')", u"('D/BTC', 'Да', 'нет')"})
        database().execute(S(u"insert into PUMP (VALUTNAYAPARA, PUMPENABLED, ORDERBUY, BIRZA) values ") +
                           S(row).replace(S(u"')"), S(u"', 'BINANCE')")));
    // The count leaves the Null row out, yet the Null row takes one of the rows read: the count ends the list
    // before B/BTC (rows come in the order written).
    EXPECT_EQ(GetPumpValPairActive(Band, Ex), QStringList({S(u"A/BTC")}));
    EXPECT_TRUE(GetPumpValPairActive({}, Ex).isEmpty());
    database().execute(S(u"delete from PUMP where VALUTNAYAPARA is NULL"));
    QStringList active = GetPumpValPairActive(Band, Ex);
    // Sorted before comparing, so the check does not depend on the order in which the rows arrive.
    active.sort();
    EXPECT_EQ(active, QStringList({S(u"A/BTC"), S(u"B/BTC")}));
    // This count ignores the enabled and order flags: A, B, C and D all belong to the exchange.
    EXPECT_EQ(GetPumpValPairTablePUMPCount(Ex), 4);
    EXPECT_EQ(GetPumpValPairTablePUMPCount(S(u"EXMO")), 0);

    // S1 and S4 are the unsold orders of the band, S2 is sold, and S3 belongs to another band and
    // has a lower-case PUMP flag. The replace adds quantity, pair and exchange to each row.
    for (const char16_t* row : {u"('S1', 'Pump100_200', 'Нет', 'Да')", u"(NULL, 'Pump100_200', 'Нет', 'Да')",
                                u"('S2', 'Pump100_200', 'Да', 'Да')", u"('S3', 'Pump0_100', 'Нет', 'да')",
                                u"('S4', 'Pump100_200', 'Нет', 'Да')"})
        database().execute(S(u"insert into ORDERBUY (ORDERIDSELL, TYPEPUMP, SELLYES, PUMP, QUANTITY, VALUTNAYAPARA, "
                             u"BIRZA) values ") +
                           S(row).replace(S(u"')"), S(u"', '0.5', 'BTC/USDT', 'BINANCE')")));
    EXPECT_EQ(GetActiveOrdersSellPump(Pair, Ex, Band), QStringList({S(u"S1")})) << "the Null row counts as read";
    database().execute(S(u"delete from ORDERBUY where ORDERIDSELL is NULL"));
    QStringList sells = GetActiveOrdersSellPump(Pair, Ex, Band);
    sells.sort();
    EXPECT_EQ(sells, QStringList({S(u"S1"), S(u"S4")}));
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok100_200).startsWith(S(u"select ORDERIDSELL from ORDERBUY")));
    // S3 is listed despite its lower-case 'да', so this list does not insist on the spelling that
    // GetOrderSellISPump requires below.
    EXPECT_EQ(GetActiveOrdersSellPump(Pair, Ex, S(u"Pump0_100")), QStringList({S(u"S3")}));
    EXPECT_TRUE(GetActiveOrdersSellPump(Pair, Ex, {}).isEmpty());

    EXPECT_EQ(GetFindLostQuantityPump(Pair, S(u"S1"), Ex, Band), S(u"0.5"));
    EXPECT_EQ(GetFindLostQuantityPump(Pair, S(u"S3"), Ex, Band), QString()) << "bought by another band";
    EXPECT_TRUE(GetOrderSellISPump(S(u"S1"), Pair, Ex));
    EXPECT_FALSE(GetOrderSellISPump(S(u"S3"), Pair, Ex)) << "lower-case \"да\"";
    EXPECT_FALSE(GetOrderSellISPump(S(u"S2"), Pair, Ex)) << "sold";
    // The band is read from the order's TYPEPUMP; an unknown order gives the text "null", not an
    // empty string.
    EXPECT_EQ(GetNamePotokPumpInOrderIDSell(S(u"S3"), Pair, Ex), S(u"Pump0_100"));
    EXPECT_EQ(GetNamePotokPumpInOrderIDSell(S(u"S9"), Pair, Ex), S(u"null"));

    // The inserted PUMP rows carry no band, so one is set here. The accessor must return exactly
    // this stored text.
    database().execute(S(u"update PUMP set TYPEPUMP='Pump300_400' where VALUTNAYAPARA='A/BTC'"));
    EXPECT_EQ(GetNamePotokOrderPump(S(u"A/BTC"), Ex), S(u"Pump300_400"));
    EXPECT_EQ(GetNamePotokOrderPump(S(u"X/BTC"), Ex), S(u"null"));

    EXPECT_TRUE(GetPumpBlackList(Ex).isEmpty());
    database().execute(S(u"insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ('Q/BTC', 'BINANCE')"));
    EXPECT_EQ(GetPumpBlackList(Ex), QStringList({S(u"Q/BTC")}));
    EXPECT_TRUE(GetBlackListPumpExist(S(u"Q/BTC"), Ex));
    // The blacklist is kept per exchange: the same pair on another exchange is not listed.
    EXPECT_FALSE(GetBlackListPumpExist(S(u"Q/BTC"), S(u"EXMO")));
    // Missing rows and empty thread names are ordinary answers, so neither the general log nor the
    // pump log may hold a line.
    EXPECT_TRUE(dayLogTexts().isEmpty());
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
}

} // namespace
