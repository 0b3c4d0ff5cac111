// The active exchange, the ids of emulated orders and the boolean texts on a database with the whole schema.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "exchanges/ActiveBirza.h"
#include "services/TextHelpers.h"

#include <set>
#include <thread>

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;

// Checks the active exchange's name and the numbering of emulated orders against real tables. An
// id is a letter, b for a buy or s for a sell, and a number that starts from the row count but
// must pass those already handed out or stored. The handed-out numbers live in the process,
// outside each test's database, so the fixture clears them before and after every test. Failures
// are judged by two things together: an empty result and the text left in the day log.
class ActiveBirza : public DatabaseTest
{
protected:
    ActiveBirza() { exchanges::forgetIssuedEmulationIds(); }
    ~ActiveBirza() override { exchanges::forgetIssuedEmulationIds(); }

    // Rows of ORDERBUY with these ids (exchange ids unless given otherwise).
    void insertOrders(int first, int count, const QString& prefix = {})
    {
        // The number is glued to the prefix, not added: the default gives '1001' for 1 and '10012'
        // for 12.
        for (int i = first; i < first + count; ++i)
            database().execute(QStringLiteral("insert into ORDERBUY (ORDERID, BIRZA) values ('%1%2', 'EXMO')")
                                   .arg(prefix.isEmpty() ? QStringLiteral("100") : prefix)
                                   .arg(i));
    }

    static QString id(const char* thread, const char* type)
    {
        return GetGenerateOrderIDEmulyation(QString::fromLatin1(thread), QString::fromLatin1(type));
    }
};

TEST_F(ActiveBirza, TheEnabledExchangeIsActiveAndNoneReadsNo)
{
    EXPECT_EQ(GetActiveBirza(), QStringLiteral("Нет"));
    database().execute(QStringLiteral("update BIRZA set ENABLEDBIRZA='Да' where NAMEBIRZA='YOBIT'"));
    EXPECT_EQ(GetActiveBirza(), QStringLiteral("YOBIT"));
    EXPECT_TRUE(dayLogTexts().isEmpty());

    // With the table gone the query itself fails, which must read differently from "none enabled":
    // an empty string and a log entry, not "Нет".
    database().execute(QStringLiteral("drop table BIRZA"));
    EXPECT_EQ(GetActiveBirza(), QString());
    const QStringList lines = dayLogTexts();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("функция: GetActiveBirza")));
}

TEST_F(ActiveBirza, EmulationIdsKeepTheCountWhileNewAndNeverRepeat)
{
    insertOrders(1, 12);
    // Twelve rows: a buy takes count + 1 = 13, a sell the count itself, 12. Each letter runs its
    // own sequence.
    EXPECT_EQ(id("", "buy"), QStringLiteral("b13"));
    EXPECT_EQ(id("", "sell"), QStringLiteral("s12"));
    // A sell adds no row: the second one goes on from the first.
    EXPECT_EQ(id("", "sell"), QStringLiteral("s13"));
    EXPECT_EQ(id("", "market_sell"), QString());

    // The buy is booked, then two rows go: the count falls, the number does not.
    insertOrders(13, 1, QStringLiteral("b"));
    database().execute(QStringLiteral("delete from ORDERBUY where ORDERID in ('1001', '1002')"));
    // 12 + 1 - 2 leaves 11 rows, so the count alone would give b12; b13 was already issued, hence
    // b14.
    EXPECT_EQ(id("", "buy"), QStringLiteral("b14"));

    // Ids of an earlier run in the tables count too.
    exchanges::forgetIssuedEmulationIds();
    // Row '1003' survived the delete above, so the update has a row to hit.
    database().execute(QStringLiteral("update ORDERBUY set ORDERIDSELL='s40' where ORDERID='1003'"));
    database().execute(QStringLiteral("insert into ORDERBUYSHORT (ORDERID, BIRZA) values ('b77', 'EXMO')"));
    EXPECT_EQ(id("", "sell"), QStringLiteral("s41"));
    EXPECT_EQ(id("", "buy"), QStringLiteral("b78"));
    // Covers the whole test: even the unsupported type's empty id is no logged error.
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(ActiveBirza, ThreadNamesPickTheirPairAndUnknownNamesCountZero)
{
    insertOrders(1, 5);
    EXPECT_EQ(id("Pump200_300", "buy"), QStringLiteral("b6"));
    EXPECT_EQ(id("Pump400_500", "sell"), QStringLiteral("s5"));
    // Without this the b6 and s5 just issued would push the next numbers up and hide the zero
    // count.
    exchanges::forgetIssuedEmulationIds();
    EXPECT_EQ(id("Trading", "buy"), QStringLiteral("b1"));
    // A sell at count 0 starts at 1, not at s0.
    EXPECT_EQ(id("Trading", "sell"), QStringLiteral("s1"));
}

TEST_F(ActiveBirza, TwoThreadsGetDistinctIds)
{
    insertOrders(1, 3);
    constexpr int PerThread = 1000;
    QStringList main;
    QStringList pump;
    std::thread a([&] {
        for (int i = 0; i < PerThread; ++i)
            main.push_back(id("", "buy"));
    });
    std::thread b([&] {
        for (int i = 0; i < PerThread; ++i)
            pump.push_back(id("Pump0_100", "buy"));
    });
    // Each thread fills only its own list, so the lists need no lock, but both must finish before
    // they are read.
    a.join();
    b.join();
    std::set<QString> all(main.begin(), main.end());
    all.insert(pump.begin(), pump.end());
    EXPECT_EQ(all.size(), std::size_t(2 * PerThread));
    // A single empty id would still count as one distinct value and leave the size at 2000.
    EXPECT_EQ(all.count(QString()), 0u);
}

TEST_F(ActiveBirza, AFailedCountGivesNoIdAndReportsToTheThreadsLog)
{
    database().execute(QStringLiteral("drop table ORDERBUY"));
    EXPECT_EQ(id("", "buy"), QString());
    const QStringList main = dayLogTexts(DayLog::Main);
    ASSERT_EQ(main.size(), 1) << "the detail line alone";
    EXPECT_TRUE(main[0].startsWith(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: "))) << main[0].toStdString();
    EXPECT_TRUE(main[0].contains(
        QStringLiteral("функция: GetGenerateOrderIDEmulyation\r\nSQL запрос:\r\nselect count(ORDERID) from ORDERBUY")));

    EXPECT_EQ(id("Pump100_200", "sell"), QString());
    const QStringList pump = dayLogTexts(DayLog::Pump);
    ASSERT_EQ(pump.size(), 1);
    // Only the pump log's line is led by the thread's name.
    EXPECT_TRUE(pump[0].startsWith(QStringLiteral("Pump100_200 ВНУТРЕННЯЯ ОШИБКА: "))) << pump[0].toStdString();
}

TEST(BooleanTexts, TrueAndFalseReadBack)
{
    EXPECT_EQ(BoolToStrTrueFalse(true), QStringLiteral("True"));
    EXPECT_EQ(BoolToStrTrueFalse(false), QStringLiteral("False"));
    EXPECT_TRUE(StrToBoolTrue(BoolToStrTrueFalse(true)));
    EXPECT_FALSE(StrToBoolTrue(BoolToStrTrueFalse(false)));
}

} // namespace
