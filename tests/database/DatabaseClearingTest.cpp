// The two clearings of the settings window on a real database with a row in every table: which tables the full
// clearing keeps, how it stops at a failing table, which price rows the price clearing removes, and the record count
// read from the status bar's panel.

#include "database/upkeep/DatabaseClearing.h"

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::S;

// Fills the database before each test and records in m_filled which tables really hold rows. The
// tests take their table lists from it, so a new table in the schema is covered without a change
// here, provided it accepts a row of defaults.
class DatabaseClearing : public DatabaseTest
{
protected:
    DatabaseClearing()
    {
        // One row in every table that takes one as it stands; BIRZA already lists the five exchanges.
        for (const QString& table : database().tableNames()) {
            if (table == u"BIRZA")
                continue;
            // A table may refuse a row made of defaults alone, for example over a required column
            // without one. Such a table is passed over, and as m_filled is read from the actual
            // row counts, it doesn't appear there.
            try {
                database().execute(S(u"insert into ") + table + S(u" default values"));
            } catch (const std::exception&) {
            }
        }
        m_filled = nonEmptyTables();
    }

    QStringList nonEmptyTables()
    {
        QStringList tables;
        for (const QString& table : database().tableNames()) {
            if (database().scalar(S(u"select count(*) from ") + table) != u"0")
                tables << table;
        }
        return tables;
    }

    QStringList m_filled;
};

TEST_F(DatabaseClearing, EmptiesEveryTableButTheKeptOnes)
{
    // Without a well-filled database the test would prove little, since tables that were empty all
    // along also look cleared.
    ASSERT_GT(m_filled.size(), 30) << "the fixture fills most tables";
    struct Case
    {
        bool keepPairs;
        bool keepPump;
        QStringList kept;
    };
    // The kept names are written in alphabetical order because the remaining tables are sorted
    // before the comparison. Keeping the pairs adds VALUTNAYAPARA, and keeping the pump adds the
    // five PUMP_ tables.
    const QList<Case> cases = {
        {false, false, {S(u"API"), S(u"BIRZA")}},
        {true, false, {S(u"API"), S(u"BIRZA"), S(u"VALUTNAYAPARA")}},
        {true,
         true,
         {S(u"API"), S(u"BIRZA"), S(u"PUMP_BLACKLIST"), S(u"PUMP_NOTIFICATION"), S(u"PUMP_SETTINGS"),
          S(u"PUMP_SETTINGS0"), S(u"PUMP_SETTINGS_VALPAIR"), S(u"VALUTNAYAPARA")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept.join(u',').toStdString());
        // The case before has emptied most tables, so they get a row again. VALUTNAYAPARA, for
        // instance, is cleared in the first case and must be filled before the second can show
        // that it is kept.
        for (const QString& table : m_filled) {
            if (database().scalar(S(u"select count(*) from ") + table) == u"0")
                database().execute(S(u"insert into ") + table + S(u" default values"));
        }
        EXPECT_TRUE(dbclearing::clearUserTables(dbclearing::sparedTables(c.keepPairs, c.keepPump)));
        QStringList left = nonEmptyTables();
        left.sort();
        EXPECT_EQ(left, c.kept);
    }
}

TEST_F(DatabaseClearing, AFailingTableStopsTheClearingAndKeepsWhatWasEmptied)
{
    // Rebuilds the order in which the clearing is expected to run: by name, without the two tables
    // that are spared in any case. The checks below rely on it, with positions 0 and 1 before the
    // failure, 2 failing and 3 after it.
    QStringList order = m_filled;
    order.sort();
    order.removeAll(S(u"API"));
    order.removeAll(S(u"BIRZA"));
    ASSERT_GE(order.size(), 4);
    const QString third = order.at(2);
    database().execute(S(u"CREATE EXCEPTION E_KEEP_ROWS 'rows must stay'"));
    // The trigger fires for each deleted row, so the delete fails only because the table has one,
    // which its place in m_filled guarantees.
    database().execute(S(u"CREATE TRIGGER T_KEEP_ROWS FOR ") + third +
                       S(u" BEFORE DELETE AS BEGIN EXCEPTION E_KEEP_ROWS; END"));

    EXPECT_FALSE(dbclearing::clearUserTables(dbclearing::sparedTables(true, false)));

    const QStringList left = nonEmptyTables();
    // The first two tables stay empty, so the failure of the third must not roll back the deletes
    // made before it.
    EXPECT_FALSE(left.contains(order.at(0)));
    EXPECT_FALSE(left.contains(order.at(1)));
    EXPECT_TRUE(left.contains(third));
    EXPECT_TRUE(left.contains(order.at(3))) << "nothing runs after the failure";
    const QStringList log = testsupport::dayLogTexts();
    // One and the same log line has to carry both the form's tag with the table name and the
    // failed statement.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& line) {
        return line.contains(S(u"форма: SettingUnit.btnClaerBD.") + third) && line.contains(S(u"DELETE from ") + third);
    })) << log.join(u'\n').toStdString();
}

TEST_F(DatabaseClearing, PriceClearingKeepsMarkedHistoryAndEmptiesLastPrices)
{
    for (const char16_t* table : {u"PRICECHANGEOVERTIME", u"PRICECHANGEOVERTIME_RECENT"}) {
        // Removes the fixture's default row first, so that the counts below come from the three
        // rows inserted here alone.
        database().execute(S(u"delete from ") + QString::fromUtf16(table));
        for (const char16_t* mark : {u"TRUE", u"FALSE", u"FALSE"})
            database().execute(S(u"insert into ") + QString::fromUtf16(table) +
                               S(u" (VALUTNAYAPARA, BIRZA, NOT_DELETE) values ('LTC/BTC', 'EXMO', '") +
                               QString::fromUtf16(mark) + S(u"')"));
    }

    EXPECT_TRUE(dbclearing::clearPriceHistory());

    // Each of the two tables got one row marked TRUE and two marked FALSE. PRICEHISTORY must show
    // 2 rows afterwards, the marked one of each table.
    EXPECT_EQ(database().scalar(S(u"select count(*) from PRICEHISTORY")), S(u"2"));
    EXPECT_EQ(database().scalar(S(u"select count(*) from PRICEHISTORY where NOT_DELETE='FALSE'")), S(u"0"));
    EXPECT_EQ(database().scalar(S(u"select count(*) from PRICEALLVALUTNAYAPARA")), S(u"0"));
    EXPECT_NE(database().scalar(S(u"select count(*) from ORDERBUY")), S(u"0")) << "no other table is touched";
}

// A count of zero and no count at all are different results: "0 | 0 | 0" gives 0, while an empty
// panel gives nullopt. Only the first field counts, so "abc | 1" gives nullopt and not 1.
TEST(DatabaseClearingCount, ReadsTheFirstFigureOfTheRecordsPanel)
{
    const struct
    {
        const char16_t* panel;
        std::optional<qint64> count;
    } cases[] = {
        {u"21 | 340 | 12,5 Мб", 21},     {u"0 | 0 | 0", 0},          {u"1234567 |", 1234567},
        {u"Записей в БД", std::nullopt}, {u"abc | 1", std::nullopt}, {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.panel).toStdString());
        EXPECT_EQ(dbclearing::panelRecordCount(QString::fromUtf16(c.panel)), c.count);
    }
}

} // namespace
