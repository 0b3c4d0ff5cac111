// Housekeeping deletions: which rows age out by which clock, the report and its noun, and what stops a round.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "core/Clock.h"
#include "database/upkeep/Housekeeping.h"
#include "services/Globals.h"

#include <stdexcept>

namespace {

using testsupport::dayLogTexts;

// Runs BotHousekeeping against a temporary database and checks what is left in the tables, the
// sentence it returns and the day log. The fixture sets two clocks to the same moment, the local
// one and the exchange time held in TimeBirza, and tests then move one of them to show which clock
// a mode follows. Mode 0 works on PRICECHANGEOVERTIME for the given exchange, and mode 1 on
// LOGGING. Both clocks are process-wide, so the destructor has to put them back for later tests.
// The last test needs no database and checks the noun used in the report.
class HousekeepingTest : public DatabaseTest
{
protected:
    HousekeepingTest()
    {
        core::clock::setLocalForTest({2026, 12, 12, 13, 0, 0, 0});
        TimeBirza.set(QStringLiteral("12.12.2026 13:00:00"));
    }
    ~HousekeepingTest() override
    {
        TimeBirza.set({});
        core::clock::resetForTest();
    }

    // The argument order differs from the column order: %1 is the time and %2 the exchange. The
    // pair is always BTC_USDT, so rows differ just by exchange, time and the NOT_DELETE flag.
    void price(const QString& exchange, const QString& when, const QString& notDelete)
    {
        database().execute(
            QStringLiteral("insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BIRZA, NOT_DELETE) "
                           "values ('BTC_USDT', '%1', '%2', '%3')")
                .arg(when, exchange, notDelete));
    }
    // The loop runs inside the database engine, so one statement inserts all `count` rows with the
    // same time.
    void logRows(const QString& when, int count)
    {
        database().execute(QStringLiteral("execute block as declare n integer = 0; begin while (n < %1) do begin "
                                          "insert into LOGGING (DATETIMELOCAL, TYPELOG) values ('%2', 'x'); "
                                          "n = n + 1; end end")
                               .arg(count)
                               .arg(when));
    }
    QStringList prices()
    {
        return testsupport::queryRows(database().admin(),
                                      QStringLiteral("select BIRZA, DATETIME, NOT_DELETE from PRICECHANGEOVERTIME "
                                                     "order by BIRZA, DATETIME"));
    }
    QString logCount() { return database().scalar(QStringLiteral("select count(*) from LOGGING")); }
    // Housekeeping leaves its latest SQL in this query, which lets a test tell whether a run
    // stopped at the count or went on to delete.
    QString lastStatement() { return dm().query(TDM::Q::QueryTheadHousekeeping).sqlText(); }
};

// No settings are written here, so the default age of 7 days applies: 12.12.2026 13:00:00 less 7
// days puts the cutoff at 05.12.2026 13:00:00. A row exactly at the cutoff goes, and one a second
// younger stays.
TEST_F(HousekeepingTest, PriceHistoryOfTheExchangeGoesUpToTheCutoffByExchangeTime)
{
    price(QStringLiteral("BINANCE"), QStringLiteral("05.12.2026 13:00:00"), QStringLiteral("FALSE"));
    price(QStringLiteral("BINANCE"), QStringLiteral("01.12.2026 08:00:00"), QStringLiteral("FALSE"));
    price(QStringLiteral("BINANCE"), QStringLiteral("05.12.2026 13:00:01"), QStringLiteral("FALSE"));
    // As old as the deleted row above; the TRUE flag alone keeps it.
    price(QStringLiteral("BINANCE"), QStringLiteral("01.12.2026 08:00:00"), QStringLiteral("TRUE"));
    price(QStringLiteral("EXMO"), QStringLiteral("01.12.2026 08:00:00"), QStringLiteral("FALSE"));
    // The local clock is a day behind the exchange: mode 0 goes by the exchange.
    core::clock::setLocalForTest({2026, 12, 11, 13, 0, 0, 0});

    // By the local clock the cutoff would be 04.12.2026 13:00:00, the row of 05.12 would survive
    // and the count would be 1.
    EXPECT_EQ(BotHousekeeping(QStringLiteral("BINANCE"), 0),
              QStringLiteral("Housekeeping: удалено из БД 2 устаревшие записи"));
    EXPECT_EQ(prices(), (QStringList{
                            QStringLiteral("BINANCE|01.12.2026 8:00:00|TRUE"),
                            QStringLiteral("BINANCE|05.12.2026 13:00:01|FALSE"),
                            QStringLiteral("EXMO|01.12.2026 8:00:00|FALSE"),
                        }));
    // Nothing left to delete: no report and no DELETE.
    EXPECT_EQ(BotHousekeeping(QStringLiteral("BINANCE"), 0), QString());
    // A DELETE would have replaced the count as the latest statement.
    EXPECT_TRUE(lastStatement().startsWith(QStringLiteral("select count(VALUTNAYAPARA)")))
        << lastStatement().toStdString();
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// Ten days back from the local 12.12.2026 13:00:00 is 02.12.2026 13:00:00, so the 20 rows at the
// cutoff and the older one go, 21 in all. Going by the exchange time set below, the cutoff would
// be 22.12.2026 and the last 3 rows would go too.
TEST_F(HousekeepingTest, LogRowsOfEveryExchangeGoAfterTheirDaysOfLocalTime)
{
    writeConf("[HouseKeeping]\r\nDaysHouseKeepingLog=10\r\n");
    logRows(QStringLiteral("02.12.2026 13:00:00"), 20);
    logRows(QStringLiteral("20.11.2026 00:00:00"), 1);
    logRows(QStringLiteral("02.12.2026 13:00:01"), 3);
    // The exchange time is only needed to be known; the log goes by local time.
    TimeBirza.set(QStringLiteral("01.01.2027 00:00:00"));

    EXPECT_EQ(BotHousekeeping(QStringLiteral("BINANCE"), 1),
              QStringLiteral("Housekeeping: удалено из БД 21 устаревшая запись лога"));
    EXPECT_EQ(logCount(), QStringLiteral("3"));
}

TEST_F(HousekeepingTest, NothingIsDeletedBeforeTheExchangeTimeIsKnownOrWithUnreadableSettings)
{
    price(QStringLiteral("BINANCE"), QStringLiteral("01.12.2026 08:00:00"), QStringLiteral("FALSE"));
    logRows(QStringLiteral("01.01.2026 00:00:00"), 1);

    // An empty exchange time stops both modes quietly, even the log mode that does not compute
    // with it.
    TimeBirza.set({});
    EXPECT_EQ(BotHousekeeping(QStringLiteral("BINANCE"), 0), QString());
    EXPECT_EQ(BotHousekeeping(QStringLiteral("BINANCE"), 1), QString());

    // Hour 25 is a time that is present but unreadable, and that throws instead of returning an
    // empty report.
    TimeBirza.set(QStringLiteral("12.12.2026 25:00:00"));
    EXPECT_THROW(BotHousekeeping(QStringLiteral("BINANCE"), 0), std::invalid_argument);
    // A valid time again, so that the settings are the sole cause of the next two exceptions.
    TimeBirza.set(QStringLiteral("12.12.2026 13:00:00"));
    writeConf("[HouseKeeping]\r\nDaysHouseKeeping=7.5\r\nDaysHouseKeepingLog=a month\r\n");
    EXPECT_THROW(BotHousekeeping(QStringLiteral("BINANCE"), 0), std::invalid_argument);
    EXPECT_THROW(BotHousekeeping(QStringLiteral("BINANCE"), 1), std::invalid_argument);

    EXPECT_EQ(prices().size(), 1);
    EXPECT_EQ(logCount(), QStringLiteral("1"));
}

TEST_F(HousekeepingTest, ADatabaseFailureTakesTheFailurePathAndReportsNothing)
{
    // With the table gone, the count that comes before the deletion is already the statement that
    // fails.
    database().execute(QStringLiteral("DROP TABLE LOGGING"));
    EXPECT_EQ(BotHousekeeping(QStringLiteral("BINANCE"), 1), QString());
    const QStringList logged = dayLogTexts();
    ASSERT_EQ(logged.size(), 2) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged[1].contains(QStringLiteral("процедура: BotHousekeeping"))) << logged[1].toStdString();
    EXPECT_TRUE(logged[1].contains(QStringLiteral("select count(TYPELOG) from LOGGING"))) << logged[1].toStdString();
}

TEST(HousekeepingNoun, CountsTakeTheirRussianForm)
{
    const QString one = QStringLiteral("устаревшая запись");
    const QString few = QStringLiteral("устаревшие записи");
    const QString many = QStringLiteral("устаревших записей");
    // The form follows the last digit unless the last two digits are 11 to 14: 21 ends in 1 and
    // takes `one`, while 111 and 1011 end in 11 and take `many`. The three-digit and four-digit
    // cases catch a check that compares the whole number with 11 to 14.
    const std::pair<qint64, QString> cases[] = {
        {1, one},   {2, few},    {4, few},    {5, many},   {10, many},  {11, many}, {12, many},
        {13, many}, {14, many},  {15, many},  {21, one},   {22, few},   {25, many}, {101, one},
        {104, few}, {111, many}, {112, many}, {113, many}, {114, many}, {121, one}, {1011, many},
    };
    for (const auto& [count, noun] : cases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(housekeeping::staleRecordsNoun(count), noun);
    }
}

} // namespace
