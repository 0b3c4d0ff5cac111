// The accessor frame on a real database: kinds and defaults, failures and their reports, band pairs by thread name,
// lists, multi-statement routines, and two threads on one shared transaction.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "TextLiteral.h"
#include "database/Accessor.h"
#include "database/fb/Counters.h"
#include "database/fb/Error.h"
#include "services/Numbers.h"

#include <QtCore/qfile.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using testsupport::DayLog;
using testsupport::dayLogLines;
using testsupport::dayLogTexts;
using testsupport::S;
using Q = TDM::Q;
using Tx = TDM::Tx;

// Both parameters are bound by name, so a call using this condition passes valpair and birza
// together. Text parameters follow the definition in the read calls below, and a definition with
// another condition passes only the names that condition holds.
constexpr QStringView WherePair = u"where VALPAIR=:valpair AND BIRZA=:birza";
// The first line of a failure report. The log gets it ahead of the detail line, the message box
// shows it as its text, and for a band it follows the thread name, as in "Pump0_100. " plus this
// text.
const QString Summary = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");

// No pair is named here, so reads run on QuerySelect, as the first test shows by looking at that
// query's text. The two set-wise definitions below are built from this one, so a change here
// reaches them too.
constexpr accessor::Definition ProcentSell{
    .name = u"GetProcentSell", .select = u"select PROCENTSELL from VALUTNAYAPARA", .where = WherePair};

// Accessors as the accessor files will declare them: one line each over the frame.
QString GetProcentSell(const QString& pair, const QString& birza)
{
    // The default "0.65" answers for a missing row and for NULL. A stored empty text comes back
    // empty, and a failed read gives an empty string too, so a caller cannot tell those two apart
    // by the result.
    return accessor::readText(ProcentSell, {{u"valpair", pair}, {u"birza", birza}}, u"0.65");
}

double GetStakanChangeMinProcent(const QString& pair, const QString& birza)
{
    static constexpr accessor::Definition def{.name = u"GetStakanChangeMinProcent",
                                              .select = u"select STAKANCHANGEPRICEMINPROCENT from VALUTNAYAPARA",
                                              .where = WherePair};
    // Without a default the missing row and NULL both read as 0. The column holds text, so the
    // value is converted after the fetch, and an unreadable text raises an exception instead of
    // giving 0.
    return accessor::readNumber(def, {{u"valpair", pair}, {u"birza", birza}});
}

bool GetStakanChangeMin(const QString& pair, const QString& birza)
{
    static constexpr accessor::Definition def{
        .name = u"GetStakanChangeMin", .select = u"select STAKANCHANGEPRICEMIN from VALUTNAYAPARA", .where = WherePair};
    // The stored text is compared with "да" as a whole. With no default given, a missing row and
    // NULL read as false.
    return accessor::readBoolean(def, {{u"valpair", pair}, {u"birza", birza}});
}

// A thread-dependent text accessor with the plain pair QuerySelect.
constexpr accessor::Definition VkStopLossPump{.name = u"GetVKStopLossPump",
                                              .select = u"select VKSTOPLOSS from VALUTNAYAPARA",
                                              .where = WherePair,
                                              .bandPairs = true,
                                              .bandSeparator = u". "};

// The key column comes first and the value second, and no condition names one pair, so the rows of
// a single statement can answer for every pair of an exchange. A different exchange makes a
// different set.
constexpr accessor::SetWise ProcentSellRows = accessor::pairRows(u"select VALPAIR, PROCENTSELL from VALUTNAYAPARA");
// Keeps the name, select and condition of ProcentSell and adds the set. Inside a PrefetchScope the
// set can answer; outside one the read runs the ordinary keyed statement, so both ways must give
// the same result for the same key.
constexpr accessor::Definition ProcentSellSetWise = accessor::readSetWise(ProcentSell, ProcentSellRows);

// Both parameters are keys, the pair's values are read only as expected: keys of the exchange and the pair together.
constexpr accessor::SetWise ProcentSellExpectedRows{.select = u"select BIRZA, VALPAIR, PROCENTSELL from VALUTNAYAPARA",
                                                    .keys = {u"birza", u"valpair"},
                                                    .expectedColumn = u"VALPAIR"};
// Unlike ProcentSellSetWise, this form does not fetch a whole exchange. It loads rows for the
// VALPAIR values announced through PrefetchScope::expect, and a value neither held nor announced
// costs a statement of its own.
constexpr accessor::Definition ProcentSellExpected = accessor::readSetWise(ProcentSell, ProcentSellExpectedRows);

QString procentSellExpected(const QString& pair, const QString& birza)
{
    // The exchange is a parameter here because it is part of the row key: the same pair on BINANCE
    // and on EXMO must find two different rows.
    return accessor::readText(ProcentSellExpected, {{u"valpair", pair}, {u"birza", birza}}, u"0.65");
}

QString procentSellSetWise(const QString& pair)
{
    // The exchange is fixed to EXMO, so the tests that use this helper change only the pair and
    // stay within one set.
    return accessor::readText(ProcentSellSetWise, {{u"valpair", pair}, {u"birza", u"EXMO"}}, u"0.65");
}

std::uint64_t statementsRun()
{
    // A running total, so tests take it before and after a step and compare the difference.
    // Statements sent through database() do not show up in it, which is why a write made that way
    // between the two readings leaves the expected numbers unchanged.
    return fb::counters().statements;
}

// The tests work from two sides. dm() is the program's data module, whose queries and transactions
// the accessors use, while database() is a separate connection that prepares rows and sees nothing
// but committed data. That separation is what makes a scalar() result proof of a commit.
class AccessorFrame : public DatabaseTest
{
protected:
    // googletest builds a new fixture object for every test, so each one starts by creating these
    // two tables and adds the rows it needs itself.
    AccessorFrame() { database().createTables({u"VALUTNAYAPARA", u"PUMP_BLACKLIST"}); }

    // valueSql goes into the statement as it stands, so the caller supplies a complete SQL
    // literal: NULL, 7 or '1.5' with its quotes. That lets one helper store NULL, an empty text
    // and a number alike. The exchange is EXMO for all rows added here.
    void insertPair(const QString& pair, const QString& column, const QString& valueSql)
    {
        // The three-argument arg() replaces all markers in one pass, so a percent sign inside a
        // value is not taken for another marker. The order is column, pair, value, which differs
        // from the order of the parameters.
        database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, %1) values ('%2', 'EXMO', %3)")
                               .arg(column, pair, valueSql));
    }

    // What the frame left behind: the statement text each query holds.
    QString sqlOf(Q q) { return dm().query(q).sqlText(); }
};

TEST_F(AccessorFrame, TextTellsMissingRowNullAndEmptyTextApart)
{
    // NULL and the empty text are stored in separate rows because they must lead to different
    // answers: the first gives the default "0.65", the second gives an empty string.
    insertPair(QStringLiteral("NUL/L"), QStringLiteral("PROCENTSELL"), QStringLiteral("NULL"));
    insertPair(QStringLiteral("EMP/TY"), QStringLiteral("PROCENTSELL"), QStringLiteral("''"));
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1.5'"));
    const struct
    {
        const char16_t* pair;
        const char16_t* expected;
    } cases[] = {{u"NO/ROW", u"0.65"}, {u"NUL/L", u"0.65"}, {u"EMP/TY", u""}, {u"BTC/USD", u"1.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pair).toStdString());
        EXPECT_EQ(GetProcentSell(QString::fromUtf16(c.pair), QStringLiteral("EXMO")), QString::fromUtf16(c.expected));
        // Checked after every case, including the missing row: the transaction stays active while
        // the query is closed. A kept transaction with an open query would leave a result set
        // behind for the next read on this pair.
        EXPECT_TRUE(dm().transaction(Tx::TransactionLocalBDQuerySelect).active()) << "kept for the next read";
        EXPECT_FALSE(dm().query(Q::QuerySelect).isOpen());
    }
    // The select and the condition are put into the query as two lines joined by CR LF. The
    // parameters stay as names in the text; their values are bound separately.
    EXPECT_EQ(sqlOf(Q::QuerySelect),
              QStringLiteral("select PROCENTSELL from VALUTNAYAPARA\r\nwhere VALPAIR=:valpair AND BIRZA=:birza"));
    // None of the four cases is a failure, so a missing row or NULL must not leave a line in the
    // log.
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(AccessorFrame, NumberReadsPointAndCommaAndPassesConversionFailures)
{
    insertPair(QStringLiteral("P/1"), QStringLiteral("STAKANCHANGEPRICEMINPROCENT"), QStringLiteral("'0.5'"));
    insertPair(QStringLiteral("P/2"), QStringLiteral("STAKANCHANGEPRICEMINPROCENT"), QStringLiteral("'0,5'"));
    insertPair(QStringLiteral("P/3"), QStringLiteral("STAKANCHANGEPRICEMINPROCENT"), QStringLiteral("NULL"));
    // The empty text is the case that separates conversion from absence: P/3 with NULL reads as 0,
    // while this row has a value that is no number and therefore throws.
    insertPair(QStringLiteral("P/4"), QStringLiteral("STAKANCHANGEPRICEMINPROCENT"), QStringLiteral("''"));
    EXPECT_EQ(GetStakanChangeMinProcent(QStringLiteral("P/1"), QStringLiteral("EXMO")), 0.5);
    EXPECT_EQ(GetStakanChangeMinProcent(QStringLiteral("P/2"), QStringLiteral("EXMO")), 0.5);
    EXPECT_EQ(GetStakanChangeMinProcent(QStringLiteral("P/3"), QStringLiteral("EXMO")), 0.0);
    EXPECT_EQ(GetStakanChangeMinProcent(QStringLiteral("NO/ROW"), QStringLiteral("EXMO")), 0.0);

    // The exception reaches the caller. It is not turned into the empty result and not reported,
    // unlike a failure of the database itself.
    EXPECT_THROW(GetStakanChangeMinProcent(QStringLiteral("P/4"), QStringLiteral("EXMO")), numbers::NumberFormatError);
    EXPECT_TRUE(dm().transaction(Tx::TransactionLocalBDQuerySelect).active()) << "left for the pair's next use";
    // Run straight after the exception on the same pair, so it shows that whatever the interrupted
    // read left behind does not disturb the next one. Only after this read is the query required
    // to be closed.
    EXPECT_EQ(GetStakanChangeMinProcent(QStringLiteral("P/1"), QStringLiteral("EXMO")), 0.5);
    EXPECT_FALSE(dm().query(Q::QuerySelect).isOpen());
    EXPECT_TRUE(dayLogTexts().isEmpty()) << "a conversion failure is not a database failure";
}

TEST_F(AccessorFrame, BooleanIsTrueExactlyForDa)
{
    // The near misses matter most: "Да" differs in case and "да " by a trailing blank, and both
    // are false. The comparison therefore neither folds case nor trims, even though SQL itself
    // would treat the trailing blank as equal.
    const struct
    {
        const char16_t* pair;
        const char16_t* stored; // SQL literal
        bool expected;
    } cases[] = {{u"B/1", u"'да'", true},  {u"B/2", u"'нет'", false}, {u"B/3", u"''", false},
                 {u"B/4", u"'Да'", false}, {u"B/5", u"NULL", false},  {u"B/6", u"'да '", false}};
    for (const auto& c : cases)
        insertPair(QString::fromUtf16(c.pair), QStringLiteral("STAKANCHANGEPRICEMIN"), QString::fromUtf16(c.stored));
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.stored).toStdString());
        EXPECT_EQ(GetStakanChangeMin(QString::fromUtf16(c.pair), QStringLiteral("EXMO")), c.expected);
    }
    // A pair with no row is not in the table of cases, since those all have rows, so it is checked
    // apart.
    EXPECT_FALSE(GetStakanChangeMin(QStringLiteral("NO/ROW"), QStringLiteral("EXMO")));
}

// One table of four rows serves three kinds of read: an integer column with a value and with NULL,
// and a text column with a decimal comma and with letters. All four rows are on EXMO, which the
// count at the end relies on.
TEST_F(AccessorFrame, IntegerCountAndDecimalText)
{
    insertPair(QStringLiteral("I/1"), QStringLiteral("ZASHITACENICOUNT"), QStringLiteral("7"));
    insertPair(QStringLiteral("I/2"), QStringLiteral("ZASHITACENICOUNT"), QStringLiteral("NULL"));
    insertPair(QStringLiteral("I/3"), QStringLiteral("FIRSTSELLPRICE"), QStringLiteral("'1,25'"));
    insertPair(QStringLiteral("I/4"), QStringLiteral("FIRSTSELLPRICE"), QStringLiteral("'abc'"));
    constexpr accessor::Definition counter{
        .name = u"GetZashitaCeniCount", .select = u"select ZASHITACENICOUNT from VALUTNAYAPARA", .where = WherePair};
    constexpr accessor::Definition price{
        .name = u"GetFirstSellPrice", .select = u"select FIRSTSELLPRICE from VALUTNAYAPARA", .where = WherePair};
    // The condition has no valpair, so the calls with this definition pass birza alone. An
    // aggregate returns one row even when nothing matches, so a count of zero is a value and not a
    // missing row.
    constexpr accessor::Definition count{
        .name = u"GetCountValPair", .select = u"select count(*) from VALUTNAYAPARA", .where = u"where BIRZA=:birza"};
    EXPECT_EQ(accessor::readInteger(counter, {{u"valpair", u"I/1"}, {u"birza", u"EXMO"}}), 7);
    // The default 1 answers for NULL here and for the missing row in the next check. It differs
    // from 0, so a read that ignored the default would be noticed.
    EXPECT_EQ(accessor::readInteger(counter, {{u"valpair", u"I/2"}, {u"birza", u"EXMO"}}, 1), 1);
    EXPECT_EQ(accessor::readInteger(counter, {{u"valpair", u"NO/ROW"}, {u"birza", u"EXMO"}}, 1), 1);
    // The stored '1,25' comes back as the text "1.25": the comma is turned into a point and the
    // result stays text. The default "0" is not needed because the row exists.
    EXPECT_EQ(accessor::readDecimalText(price, {{u"valpair", u"I/3"}, {u"birza", u"EXMO"}}, u"0"),
              QStringLiteral("1.25"));
    // The integer read of 'abc' fails with the database layer's conversion error, a different type
    // from the NumberFormatError that readNumber raises. A caller that catches one does not
    // thereby catch the other.
    EXPECT_THROW(accessor::readInteger(price, {{u"valpair", u"I/4"}, {u"birza", u"EXMO"}}), fb::ConversionError);
    EXPECT_EQ(accessor::readCount(count, {{u"birza", u"EXMO"}}), 4);
    EXPECT_TRUE(accessor::readExists(count, {{u"birza", u"EXMO"}}));
    // KUNA has no rows, yet the statement still returns one row holding 0. The answer must come
    // from the value, since the mere presence of a row would make this true.
    EXPECT_FALSE(accessor::readExists(count, {{u"birza", u"KUNA"}}));
}

TEST_F(AccessorFrame, FailureGivesTheEmptyResultAndBothLinesThenTheNextReadStartsAfresh)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1.5'"));
    // The column does not exist, so the engine rejects the statement before any row is looked at.
    // The name is that of a working accessor, which is what the report has to show.
    constexpr accessor::Definition broken{
        .name = u"GetProcentSell", .select = u"select NOSUCHCOLUMN from VALUTNAYAPARA", .where = WherePair};
    EXPECT_EQ(accessor::readText(broken, {{u"valpair", u"NO/ROW"}, {u"birza", u"EXMO"}}, u"0.65"), QString())
        << "the empty text, not the default";
    // The pair exists and has a value, but the failed read still gives 0. The result of a failure
    // does not depend on the data.
    EXPECT_EQ(accessor::readNumber(broken, {{u"valpair", u"BTC/USD"}, {u"birza", u"EXMO"}}), 0.0);

    const auto lines = dayLogLines();
    // Two failed reads with two lines each make four. The size is asserted and not merely
    // expected, because the lines are then taken by index.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, Summary);
    const QString& detail = lines[1].text;
    EXPECT_TRUE(detail.startsWith(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: "))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("NOSUCHCOLUMN"))) << "the engine's message";
    // The report ends with the name and the statement. The CR LF between select and condition
    // appears here as two blanks, so the statement stays on one line, while the headings before it
    // keep their own line breaks.
    EXPECT_TRUE(detail.endsWith(QStringLiteral("функция: GetProcentSell\r\nSQL запрос:\r\n"
                                               "select NOSUCHCOLUMN from VALUTNAYAPARA  "
                                               "where VALPAIR=:valpair AND BIRZA=:birza")))
        << detail.toStdString();
    for (const auto& line : lines)
        EXPECT_EQ(line.color, QStringLiteral("BB0004")) << "error style";

    // After a failure the transaction is ended, in contrast to a successful read on the same pair.
    // The working read below then has to begin a new one and shows that the failure left no
    // lasting trace.
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDQuerySelect).active()) << "rolled back, started afresh later";
    EXPECT_EQ(GetProcentSell(QStringLiteral("BTC/USD"), QStringLiteral("EXMO")), QStringLiteral("1.5"));
}

TEST_F(AccessorFrame, FailureReportVariants)
{
    // How the report kinds differ: Log writes summary and detail, DetailOnly the detail alone,
    // MessageBox writes the detail and shows the summary in a box, and Silent does neither. The
    // read's result is the empty text in all four.
    const struct
    {
        DbReport report;
        int mainLines;
        int boxes;
    } cases[] = {
        {DbReport::Log, 2, 0}, {DbReport::DetailOnly, 1, 0}, {DbReport::MessageBox, 1, 1}, {DbReport::Silent, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.report));
        // The log file and the recorded interface calls are emptied for each case, so the counts
        // belong to that case and do not add up over the loop.
        QFile::remove(testsupport::dayLogPath());
        m_ui.clear();
        // Built inside the loop because the report kind changes from case to case. It also names
        // QueryFormSelect, so the failure path is exercised on a pair other than the default one.
        const accessor::Definition broken{.name = u"GetStopLossManual",
                                          .select = u"select NOSUCHCOLUMN from VALUTNAYAPARA",
                                          .where = WherePair,
                                          .pair = Q::QueryFormSelect,
                                          .report = c.report};
        EXPECT_EQ(accessor::readText(broken, {{u"valpair", u"A/B"}, {u"birza", u"EXMO"}}, u"нет"), QString());
        const QStringList texts = dayLogTexts();
        EXPECT_EQ(texts.size(), c.mainLines);
        // The silent case leaves an empty list, and last() must not be called on one, hence the
        // condition.
        if (c.mainLines > 0) {
            EXPECT_TRUE(texts.last().startsWith(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: ")));
        }
        EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), c.boxes);
        if (c.boxes > 0) {
            EXPECT_EQ(m_ui.calls(), QStringList{QStringLiteral("messageBox|Ошибка|") + Summary});
        }
        EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
    }
}

TEST_F(AccessorFrame, BandNameSelectsItsPairAndCommitsIt)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("VKSTOPLOSS"), QStringLiteral("'да'"));
    // Work left open on the band's transaction is joined by the accessor and committed with it.
    {
        // The block ends before the accessor is called, so this Pair object is gone by then, while
        // the transaction it started stays active with the insert uncommitted.
        TDM::Pair band = dm().use(Q::QueryPumpPotok200_300);
        band.transaction().startTransaction();
        band.query().setSql(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, VKSTOPLOSS) values "
                                           "('NEW/PAIR', 'EXMO', 'нет')"));
        band.query().execQuery();
    }
    // The row NEW/PAIR is still uncommitted, so the read can find it only by running in the very
    // transaction that inserted it. Finding "нет" instead of the default "0" proves that the
    // thread name led to this band's pair.
    EXPECT_EQ(
        accessor::readText(VkStopLossPump, {{u"valpair", u"NEW/PAIR"}, {u"birza", u"EXMO"}}, u"0", u"Pump200_300"),
        QStringLiteral("нет"));
    // A band's transaction is not kept after the read as QuerySelect's is: the accessor commits
    // it, and with it the insert that was waiting there.
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDPumpPotok200_300).active());
    // Asked over the other connection, which sees nothing uncommitted, so a count of 1 means the
    // insert was committed and not just visible to its own transaction.
    EXPECT_EQ(database().scalar(QStringLiteral("select count(*) from VALUTNAYAPARA where VALPAIR = 'NEW/PAIR'")),
              QStringLiteral("1"));
    // A query's text stays after it has run, so an empty text shows that this query was not given
    // a statement at all.
    EXPECT_TRUE(sqlOf(Q::QuerySelect).isEmpty()) << "the plain pair was not used";
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok200_300).startsWith(QStringLiteral("select VKSTOPLOSS")));

    // The empty name: the plain pair.
    EXPECT_EQ(accessor::readText(VkStopLossPump, {{u"valpair", u"BTC/USD"}, {u"birza", u"EXMO"}}, u"0"),
              QStringLiteral("да"));
    EXPECT_TRUE(sqlOf(Q::QuerySelect).startsWith(QStringLiteral("select VKSTOPLOSS")));
}

TEST_F(AccessorFrame, UnknownThreadNameRunsNothing)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("VKSTOPLOSS"), QStringLiteral("'да'"));
    // With the plain pair set to nullopt an empty thread name has nowhere to go. VkStopLossPump,
    // in contrast, falls back to its plain pair for the same empty name.
    constexpr accessor::Definition bandOnly{.name = u"GetPumpValue",
                                            .select = u"select VKSTOPLOSS from VALUTNAYAPARA",
                                            .where = WherePair,
                                            .pair = std::nullopt,
                                            .bandPairs = true};
    // Names are matched exactly. The cases are a lower-case first letter, a band that does not
    // exist, a leading blank, an empty name without a plain pair, and a name without its band
    // numbers.
    const struct
    {
        const accessor::Definition* def;
        const char16_t* thread;
    } cases[] = {{&VkStopLossPump, u"pump200_300"},
                 {&VkStopLossPump, u"Pump500_600"},
                 {&VkStopLossPump, u" Pump0_100"},
                 {&bandOnly, u""},
                 {&bandOnly, u"Pump"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.thread).toStdString());
        // The row exists and the default is "0", yet the result is empty: an unknown name gives
        // neither the value nor the default.
        EXPECT_EQ(
            accessor::readText(*c.def, {{u"valpair", u"BTC/USD"}, {u"birza", u"EXMO"}}, u"0", QStringView(c.thread)),
            QString());
        // The default "да" would make this true if it were used, so false shows that the boolean
        // read leaves the default aside as well.
        EXPECT_FALSE(accessor::readBoolean(*c.def, {{u"valpair", u"BTC/USD"}, {u"birza", u"EXMO"}}, u"да",
                                           QStringView(c.thread)));
    }
    // Looks at the plain query and all five band queries. Each text must be empty, so no case fell
    // through to a neighbouring band or to the plain pair.
    for (Q q : {Q::QuerySelect, Q::QueryPumpPotok0_100, Q::QueryPumpPotok100_200, Q::QueryPumpPotok200_300,
                Q::QueryPumpPotok300_400, Q::QueryPumpPotok400_500})
        EXPECT_TRUE(sqlOf(q).isEmpty()) << TDM::name(q).toString().toStdString();
    EXPECT_TRUE(dayLogTexts().isEmpty());
    // The same definition with a valid name reads the value. Without this check the empty results
    // above could just as well come from a definition that never works.
    EXPECT_EQ(accessor::readText(bandOnly, {{u"valpair", u"BTC/USD"}, {u"birza", u"EXMO"}}, u"0", u"Pump400_500"),
              QStringLiteral("да"));
}

TEST_F(AccessorFrame, BandFailureGoesToThePumpLogWithTheThreadName)
{
    // A copy with the select replaced keeps the name, the band setting and the separator ". ",
    // which the expected prefix "Pump0_100. " is made of.
    accessor::Definition broken = VkStopLossPump;
    broken.select = u"select NOSUCHCOLUMN from VALUTNAYAPARA";
    EXPECT_EQ(accessor::readText(broken, {{u"valpair", u"A/B"}, {u"birza", u"EXMO"}}, u"0", u"Pump0_100"), QString());
    const QStringList pump = dayLogTexts(DayLog::Pump);
    // The summary and the detail both go to the pump log, each with the thread name in front, and
    // the main log stays empty. Which log is used follows from the pair the read ran on.
    ASSERT_EQ(pump.size(), 2);
    EXPECT_EQ(pump[0], QStringLiteral("Pump0_100. ") + Summary);
    EXPECT_TRUE(pump[1].startsWith(QStringLiteral("Pump0_100. ВНУТРЕННЯЯ ОШИБКА: "))) << pump[1].toStdString();
    EXPECT_TRUE(pump[1].contains(QStringLiteral("функция: GetVKStopLossPump\r\nSQL запрос:\r\n")));
    EXPECT_TRUE(dayLogTexts(DayLog::Main).isEmpty());
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDPumpPotok0_100).active()) << "rolled back, started afresh later";

    // The same accessor on its plain pair reports in the main log, without a thread name.
    EXPECT_EQ(accessor::readText(broken, {{u"valpair", u"A/B"}, {u"birza", u"EXMO"}}, u"0"), QString());
    // value(0) gives an empty string when the list is empty, so a missing line fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(dayLogTexts(DayLog::Main).value(0), Summary);
    // Still the two lines from the band's failure: the plain pair's failure added nothing to the
    // pump log.
    EXPECT_EQ(dayLogTexts(DayLog::Pump).size(), 2);
}

TEST_F(AccessorFrame, ListReadsTheCountedRowsAndStopsAtTheEndOfTheData)
{
    for (const char* row : {"('LTC/BTC', 'EXMO')", "('ETH/BTC', 'EXMO')", "('XRP/BTC', 'KUNA')"})
        database().execute(QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ") +
                           QString::fromLatin1(row));
    // A list is read with two statements, first this count and then the select. They share the
    // name and the condition, because the count has to describe the rows the select delivers.
    constexpr accessor::Definition count{.name = u"GetPumpBlackList",
                                         .select = u"select count(VALUTNAYAPARA) from PUMP_BLACKLIST",
                                         .where = u"where BIRZA=:birza",
                                         .report = DbReport::DetailOnly};
    constexpr accessor::Definition select{.name = u"GetPumpBlackList",
                                          .select = u"select VALUTNAYAPARA from PUMP_BLACKLIST",
                                          .where = u"where BIRZA=:birza",
                                          .orderBy = u"order by VALUTNAYAPARA",
                                          .report = DbReport::DetailOnly};
    // LTC/BTC was inserted first but comes second, so the order comes from the order by clause.
    // The KUNA row is left out by the condition.
    EXPECT_EQ(accessor::readList(count, select, {{u"birza", u"EXMO"}}),
              (QStringList{QStringLiteral("ETH/BTC"), QStringLiteral("LTC/BTC")}));
    EXPECT_TRUE(accessor::readList(count, select, {{u"birza", u"YOBIT"}}).isEmpty());

    // A count above what the select delivers: the list ends with the data.
    accessor::Definition overCount = count;
    // The added "or 1=1" makes the count 3, as it now includes the KUNA row, while the select
    // still delivers 2. Reading on to the counted number would run past the last row.
    overCount.where = u"where BIRZA=:birza or 1=1";
    EXPECT_EQ(accessor::readList(overCount, select, {{u"birza", u"EXMO"}}).size(), 2);

    accessor::Definition brokenSelect = select;
    brokenSelect.select = u"select NOSUCHCOLUMN from PUMP_BLACKLIST";
    EXPECT_TRUE(accessor::readList(count, brokenSelect, {{u"birza", u"EXMO"}}).isEmpty());
    // The count worked and only the select failed, so there is one failure. With DetailOnly that
    // makes one line instead of two.
    EXPECT_EQ(dayLogTexts().size(), 1) << "detail line only";
    // Fails only when the transaction is active and the query is open at once. Either one alone
    // passes, so the check leaves it open whether the failure ended the transaction.
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDQuerySelect).active() && dm().query(Q::QuerySelect).isOpen());
}

TEST_F(AccessorFrame, RoutineOfSeveralStatementsCommitsOrTakesTheFailurePath)
{
    // The tag decides how the report names its source: a procedure tag writes "процедура: " before
    // the name, where the accessors above write "функция: ". The same site serves both runs below.
    DbFailureSite site{.tag = procedureTag(u"SetBlackList")};
    const bool ok = accessor::runRoutine(Q::QueryADD, site, [](fb::Query& q, fb::Transaction& t) {
        // The pair's transaction may already be active from earlier work, so the routine starts
        // one only when there is none. The commit at its end is also the routine's own.
        if (!t.active())
            t.startTransaction();
        q.setSql(QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values (:pair, :birza)"));
        q.setParam(u"pair", QStringLiteral("日本/BTC"));
        q.setParam(u"birza", QStringLiteral("EXMO"));
        q.execQuery();
        t.commit();
    });
    EXPECT_TRUE(ok);
    // Two letters have no place in windows-1251, so "日本/BTC" is stored as two question marks
    // followed by "/BTC". The literal is split between them because two question marks and a slash
    // in a row are a trigraph for a backslash in older C++ modes.
    EXPECT_EQ(database().scalar(QStringLiteral("select VALUTNAYAPARA from PUMP_BLACKLIST")), QStringLiteral("?"
                                                                                                            "?/BTC"))
        << "a letter windows-1251 lacks is stored as \"?\"";

    // The second statement throws, so the commit below it is never reached. runRoutine catches the
    // failure, rolls back both statements and returns false.
    const bool failed = accessor::runRoutine(Q::QueryADD, site, [](fb::Query& q, fb::Transaction& t) {
        if (!t.active())
            t.startTransaction();
        q.setSql(QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ('X/Y', 'EXMO')"));
        q.execQuery();
        q.setSql(QStringLiteral("insert into PUMP_BLACKLIST (NOSUCH) values ('X/Y')"));
        q.execQuery();
        t.commit();
    });
    EXPECT_FALSE(failed);
    // The one row is from the first run. If the insert of X/Y had survived the rollback, the count
    // would be 2.
    EXPECT_EQ(database().scalar(QStringLiteral("select count(*) from PUMP_BLACKLIST")), QStringLiteral("1"))
        << "the first insert was rolled back";
    const QStringList texts = dayLogTexts();
    // The successful run wrote nothing, so both lines belong to the second. The detail quotes the
    // statement that failed and not the insert before it, since the query's text had been replaced
    // by then.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral("процедура: SetBlackList\r\nSQL запрос:\r\n"
                                                 "insert into PUMP_BLACKLIST (NOSUCH) values ('X/Y')")))
        << texts[1].toStdString();
}

// Fails the run instead of hanging it when threads wait for each other for ever.
// The number of the transaction the pair's next read runs in.
QString readerTransaction(Q pair)
{
    // RDB$DATABASE has exactly one row, so the select gives one value. The question is itself a
    // read through the frame: on a pair that keeps its transaction the number repeats, on a pair
    // that commits after each read every call gives a new one.
    const accessor::Definition def{
        .name = u"GetTransaction", .select = u"select CURRENT_TRANSACTION from RDB$DATABASE", .pair = pair};
    return accessor::readText(def, {});
}

TEST_F(AccessorFrame, ReadOnlyReadCommittedPairsStayActiveAndSeeLaterCommits)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1'"));
    const struct
    {
        Q pair;
        bool staysActive;
    } cases[] = {
        {Q::QuerySelect, true},
        {Q::QuerySelect2, true},
        {Q::QueryOpenOrders, true},
        {Q::QueryLimitsStepSize, true},
        {Q::QueryTheadBotWorkingTime, false}, // a read-only snapshot: a kept one would not see new commits
        {Q::QueryUpdate, false},              // a pair that routines write on keeps its commit
    };
    // Matches the row inserted above. Each case raises the value twice, so the cases depend on
    // running in order: the first reads 1, 2 and 3, the second starts from 3.
    int value = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(TDM::name(c.pair).toString().toStdString());
        const accessor::Definition def{.name = u"GetProcentSell",
                                       .select = u"select PROCENTSELL from VALUTNAYAPARA",
                                       .where = WherePair,
                                       .pair = c.pair};
        const auto read = [&] { return accessor::readText(def, {{u"valpair", u"BTC/USD"}, {u"birza", u"EXMO"}}); };
        // The object outlives the transactions it starts and ends, so one reference shows the
        // state after each read.
        fb::Transaction& t = dm().transactionOfQuery(c.pair);

        EXPECT_EQ(read(), QString::number(value));
        EXPECT_EQ(t.active(), c.staysActive);
        // Taken after the first read. For a keeping pair this is the number of the transaction
        // that read began; for the others it belongs to a transaction that has already ended.
        const QString before = readerTransaction(c.pair);

        // Another connection commits a change while the reader's transaction is active.
        ++value;
        database().execute(QStringLiteral("update VALUTNAYAPARA set PROCENTSELL='%1'").arg(value));
        EXPECT_EQ(read(), QString::number(value)) << "the later commit is seen";
        EXPECT_EQ(t.active(), c.staysActive);
        if (c.staysActive)
            EXPECT_EQ(readerTransaction(c.pair), before) << "still the transaction begun before the change";
        else
            EXPECT_NE(readerTransaction(c.pair), before) << "a transaction per read";
        EXPECT_FALSE(dm().query(c.pair).isOpen());

        // A routine's read keeps it the same way.
        const QString kept = readerTransaction(c.pair);
        ++value;
        database().execute(QStringLiteral("update VALUTNAYAPARA set PROCENTSELL='%1'").arg(value));
        QString routineRead;
        // runQuery takes the statement as separate lines, a function that binds the parameters
        // before execution and one that receives the row. The result leaves through routineRead,
        // because the return value only says whether the query succeeded.
        EXPECT_TRUE(accessor::runQuery(
            c.pair, {}, {QStringLiteral("select PROCENTSELL from VALUTNAYAPARA"), WherePair.toString()},
            [](fb::Query& q) {
                q.setParam(u"valpair", QStringLiteral("BTC/USD"));
                q.setParam(u"birza", QStringLiteral("EXMO"));
            },
            [&](fb::Query& q) { routineRead = q.asString(0); }));
        EXPECT_EQ(routineRead, QString::number(value)) << "the later commit is seen";
        EXPECT_EQ(t.active(), c.staysActive);
        if (c.staysActive) {
            // Compared with the number taken just before the second change, so the routine's read
            // neither ended the kept transaction nor replaced it.
            EXPECT_EQ(readerTransaction(c.pair), kept);
        }
        EXPECT_FALSE(dm().query(c.pair).isOpen());
    }
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(AccessorFrame, PrefetchAnswersEveryKeyFromOneStatementAsTheKeyedReadWould)
{
    insertPair(QStringLiteral("NUL/L"), QStringLiteral("PROCENTSELL"), QStringLiteral("NULL"));
    insertPair(QStringLiteral("EMP/TY"), QStringLiteral("PROCENTSELL"), QStringLiteral("''"));
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1.5'"));
    // The stored pair ends in a blank and is asked for without one, while "BTC/USD " below is the
    // reverse. Both have to match in the held rows as they do in SQL.
    insertPair(QStringLiteral("LTC/BTC "), QStringLiteral("PROCENTSELL"), QStringLiteral("'2'"));
    database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, PROCENTSELL) values ('BTC/USD', "
                                      "'KUNA', '7')"));
    // Trailing blanks compare equal, letter case does not; a key outside ASCII is read by its own statement.
    const QStringList keys = {QStringLiteral("NO/ROW"),  QStringLiteral("NUL/L"),   QStringLiteral("EMP/TY"),
                              QStringLiteral("BTC/USD"), QStringLiteral("BTC/USD "), QStringLiteral("btc/usd"),
                              QStringLiteral("LTC/BTC"), QStringLiteral("ЛТЦ/BTC")};
    // These answers are read before any scope exists, each by its own statement. They are the
    // reference that the prefetched answers are compared with afterwards.
    QStringList keyed;
    for (const QString& key : keys)
        keyed << procentSellSetWise(key);
    // In the order of the keys: no row and NULL give the default, the empty text stays empty,
    // "BTC/USD" matches with and without the trailing blank, lower case finds nothing, "LTC/BTC"
    // finds the row with the blank, and the last key has no row.
    EXPECT_EQ(keyed.join(u'|'), QStringLiteral("0.65|0.65||1.5|1.5|0.65|2|0.65"));

    const std::uint64_t before = statementsRun();
    {
        accessor::PrefetchScope scope;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(keys[i].toStdString());
            EXPECT_EQ(procentSellSetWise(keys[i]), keyed[i]);
        }
        // The same pair has 1.5 on EXMO and 7 on KUNA. Answering from the EXMO rows already held
        // would give the wrong exchange's value.
        EXPECT_EQ(accessor::readText(ProcentSellSetWise, {{u"valpair", u"BTC/USD"}, {u"birza", u"KUNA"}}),
                  QStringLiteral("7"))
            << "another exchange is another set";
    }
    // Nine reads and three statements. Seven of the eight EXMO keys are answered by one statement,
    // including those without a row, so a key missing from the set must not cause a statement of
    // its own.
    EXPECT_EQ(statementsRun() - before, 3u) << "one for EXMO, one for KUNA, one for the key outside ASCII";
    EXPECT_EQ(procentSellSetWise(QStringLiteral("BTC/USD")), QStringLiteral("1.5"));
    EXPECT_EQ(statementsRun() - before, 4u) << "outside the scope each read runs its statement";
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(AccessorFrame, PrefetchReadsAgainAfterEachWriteThenKeyByKey)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1'"));
    accessor::PrefetchScope scope;
    EXPECT_EQ(procentSellSetWise(QStringLiteral("BTC/USD")), QStringLiteral("1"));
    std::uint64_t before = statementsRun();
    EXPECT_EQ(procentSellSetWise(QStringLiteral("BTC/USD")), QStringLiteral("1"));
    // The second read of the same key costs nothing, which fixes the starting point for the loop:
    // the statements counted there are caused by the writes.
    EXPECT_EQ(statementsRun(), before) << "nothing written: the rows held answer";
    // Written by this program (another connection) and, inside the scope, by the reading pair's own data module.
    for (int value = 2; value <= 5; ++value) {
        SCOPED_TRACE(value);
        // Even values are written over the other connection and odd ones through the accessor
        // frame, so the loop alternates between the two. Held rows have to be found out of date
        // after both.
        if (value % 2 == 0)
            database().execute(QStringLiteral("update VALUTNAYAPARA set PROCENTSELL='%1'").arg(value));
        else
            ASSERT_TRUE(accessor::runStatement(Q::QueryUpdate, {},
                                               {QStringLiteral("update VALUTNAYAPARA set PROCENTSELL=:v")},
                                               [&](fb::Query& q) { q.setParam(u"v", QString::number(value)); }));
        // Taken after the write, so the difference of 1 is the read alone. One statement fits both
        // a set read again and a single key read, so the count does not tell which of the two took
        // place.
        before = statementsRun();
        EXPECT_EQ(procentSellSetWise(QStringLiteral("BTC/USD")), QString::number(value));
        EXPECT_EQ(statementsRun() - before, 1u);
    }
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// A line of one pair, written right after a write of what the set reads, takes the rows held but reads its own key
// alone where they went stale; the set is read again by the next call outside the guard. Keys asked in any order
// find their own rows.
TEST_F(AccessorFrame, HeldRowsOnlyReadsOneKeyWhereTheSetWentStale)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1'"));
    insertPair(QStringLiteral("LTC/BTC"), QStringLiteral("PROCENTSELL"), QStringLiteral("'2'"));
    insertPair(QStringLiteral("ETH/BTC"), QStringLiteral("PROCENTSELL"), QStringLiteral("'3'"));
    accessor::PrefetchScope scope;
    std::uint64_t before = statementsRun();
    // Seven questions for three pairs, with repeats and out of order, to catch a lookup that
    // relies on moving forward through the rows. The first letter picks the expected value: B is
    // 1, L is 2 and E is 3.
    for (const char* pair : {"ETH/BTC", "BTC/USD", "LTC/BTC", "LTC/BTC", "ETH/BTC", "BTC/USD", "ETH/BTC"})
        EXPECT_EQ(procentSellSetWise(QString::fromLatin1(pair)), pair[0] == 'B'   ? u"1"
                                                                 : pair[0] == 'L' ? u"2"
                                                                                  : u"3")
            << pair;
    EXPECT_EQ(statementsRun() - before, 1u);
    {
        // The guard lasts until the end of this block, inside the longer-lived prefetch scope.
        // While it exists the set is not read again, whatever is asked.
        const accessor::HeldRowsOnly onePair;
        before = statementsRun();
        EXPECT_EQ(procentSellSetWise(QStringLiteral("LTC/BTC")), QStringLiteral("2"));
        EXPECT_EQ(statementsRun(), before) << "the rows held answer";
        database().execute(QStringLiteral("update VALUTNAYAPARA set PROCENTSELL='4' where VALPAIR='LTC/BTC'"));
        EXPECT_EQ(procentSellSetWise(QStringLiteral("LTC/BTC")), QStringLiteral("4"));
        // This pair was not changed, but the write made the whole set stale, so its row is no
        // longer trusted and the key is read alone. With LTC/BTC that makes two statements; the
        // update in between is not counted.
        EXPECT_EQ(procentSellSetWise(QStringLiteral("BTC/USD")), QStringLiteral("1"));
        EXPECT_EQ(statementsRun() - before, 2u) << "each key its own statement";
    }
    before = statementsRun();
    // The guard is gone, so this read loads the set again and the ETH/BTC read after it is
    // answered from the same rows. Together they cost one statement.
    EXPECT_EQ(procentSellSetWise(QStringLiteral("LTC/BTC")), QStringLiteral("4"));
    EXPECT_EQ(procentSellSetWise(QStringLiteral("ETH/BTC")), QStringLiteral("3"));
    EXPECT_EQ(statementsRun() - before, 1u) << "the set read again once";
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(AccessorFrame, PrefetchRowsServeTheNextScopeUntilAWriteTouchesWhatTheyRead)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1'"));
    // The scope opens and closes within the call, so an answer that costs no statement must come
    // from rows that outlived the scope that loaded them.
    const auto readInScope = [](const QString& pair) {
        accessor::PrefetchScope scope;
        return procentSellSetWise(pair);
    };
    // ASSERT_TRUE returns from the function it stands in and needs a void one, so this lambda
    // returns nothing. A failed write ends the lambda alone and the steps continue.
    const auto write = [](const QString& line) {
        ASSERT_TRUE(accessor::runStatement(Q::QueryUpdate, {}, {line}, {}));
    };
    EXPECT_EQ(readInScope(QStringLiteral("BTC/USD")), QStringLiteral("1"));
    // The steps build on one another and must keep their order: LTC/BTC is added, then renamed to
    // ETH/BTC, then deleted. The last column holds 0 where the write touched nothing the set reads
    // and 1 where it did.
    const struct
    {
        const char* name;
        QString write; // none: no write since the last read
        const char* pair;
        const char* value;
        std::uint64_t statements;
    } steps[] = {
        {"nothing written", {}, "BTC/USD", "1", 0},
        {"another column of the table", QStringLiteral("update VALUTNAYAPARA set DEPO='5'"), "BTC/USD", "1", 0},
        {"another table", QStringLiteral("update BIRZA set VALUTNAYAPARA_START='x'"), "BTC/USD", "1", 0},
        {"the column read", QStringLiteral("update VALUTNAYAPARA set PROCENTSELL='2'"), "BTC/USD", "2", 1},
        {"rows added", QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, PROCENTSELL) values ('LTC/BTC', "
                                      "'EXMO', '3')"),
         "LTC/BTC", "3", 1},
        {"a column of the key", QStringLiteral("update VALUTNAYAPARA set VALPAIR='ETH/BTC' where VALPAIR='LTC/BTC'"),
         "ETH/BTC", "3", 1},
        {"rows removed", QStringLiteral("delete from VALUTNAYAPARA where VALPAIR='ETH/BTC'"), "ETH/BTC", "0.65", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.write.isEmpty())
            write(step.write);
        // Read after the write, so the write's own statement is not counted as part of the read.
        const std::uint64_t before = statementsRun();
        EXPECT_EQ(readInScope(QString::fromLatin1(step.pair)), QString::fromLatin1(step.value));
        EXPECT_EQ(statementsRun() - before, step.statements);
    }
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// The pairs not on the pump blacklist: the same columns as ProcentSellRows under another condition.
#define KORVEX_NOT_LISTED                                                                                              \
    u" AND not exists (select 1 from PUMP_BLACKLIST b where b.VALUTNAYAPARA=VALUTNAYAPARA.VALPAIR AND "                \
    u"b.BIRZA=VALUTNAYAPARA.BIRZA)"
// The condition on valpair is dropped and that column becomes the key, while birza stays a
// parameter. The sub-select has to be the same as in the keyed form, or the two would disagree;
// the shared macro joins one literal into both conditions.
constexpr accessor::SetWise UnlistedRows{.select = u"select VALPAIR, PROCENTSELL from VALUTNAYAPARA",
                                         .where = u"where BIRZA=:birza" KORVEX_NOT_LISTED,
                                         .keys = {u"valpair"}};
// Holds the address of UnlistedRows, so that object has to exist for as long as this definition is
// used. Both are constants at namespace scope, which fulfils this.
constexpr accessor::Definition Unlisted{.name = u"GetProcentSell",
                                        .select = u"select PROCENTSELL from VALUTNAYAPARA",
                                        .where = u"where VALPAIR=:valpair AND BIRZA=:birza" KORVEX_NOT_LISTED,
                                        .setWise = &UnlistedRows};
#undef KORVEX_NOT_LISTED

TEST_F(AccessorFrame, PrefetchFormsOfOneSelectUnderOtherConditionsKeepTheirOwnRows)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1'"));
    // Puts the pair on the blacklist before the scope opens. It then has a value in
    // ProcentSellRows and is absent from UnlistedRows.
    ASSERT_TRUE(accessor::runStatement(
        Q::QueryUpdate, {}, {QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ('BTC/USD', 'EXMO')")},
        {}));
    accessor::PrefetchScope scope;
    EXPECT_EQ(procentSellSetWise(QStringLiteral("BTC/USD")), QStringLiteral("1"));
    // Both forms have the same select text and the same birza. If held rows were told apart by
    // those alone, this read would find the "1" loaded by the read before it; "none" shows that
    // the condition counts too.
    EXPECT_EQ(accessor::readText(Unlisted, {{u"valpair", u"BTC/USD"}, {u"birza", u"EXMO"}}, u"none"),
              QStringLiteral("none"));
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// A form with sub-selects keeps its rows over writes to tables none of its selects reads, and reads again after a
// write to any of them.
TEST_F(AccessorFrame, PrefetchRowsOfAFormWithSubSelectsStayUntilAWriteTouchesAnyTableItReads)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1'"));
    // Each call has its own scope, so rows reused between steps are rows kept from an earlier
    // scope.
    const auto readInScope = [] {
        accessor::PrefetchScope scope;
        return accessor::readText(Unlisted, {{u"valpair", u"BTC/USD"}, {u"birza", u"EXMO"}}, u"none");
    };
    EXPECT_EQ(readInScope(), QStringLiteral("1"));
    const struct
    {
        const char* name;
        QString write; // none: no write since the last read
        const char* value;
        std::uint64_t statements;
    } steps[] = {
        {"nothing written", {}, "1", 0},
        {"a table no select reads", QStringLiteral("update BIRZA set VALUTNAYAPARA_START='x'"), "1", 0},
        {"the sub-select's table", QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values "
                                                  "('BTC/USD', 'EXMO')"),
         "none", 1},
        {"the sub-select's table again", QStringLiteral("delete from PUMP_BLACKLIST"), "1", 1},
        {"the outer table", QStringLiteral("update VALUTNAYAPARA set PROCENTSELL='2'"), "2", 1},
    };
    // Follows one pair through the list: listed it becomes "none", taken off again it returns to
    // "1", and after the outer table changes it reads "2". Each of these three costs one
    // statement.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.write.isEmpty()) {
            ASSERT_TRUE(accessor::runStatement(Q::QueryUpdate, {}, {step.write}, {}));
        }
        const std::uint64_t before = statementsRun();
        EXPECT_EQ(readInScope(), QString::fromLatin1(step.value));
        EXPECT_EQ(statementsRun() - before, step.statements);
    }
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// Kept rows belong to the attachment they were read under: another database open beside the first (no write since
// its connect) reads its own rows, and so does the first again.
TEST_F(AccessorFrame, PrefetchRowsOfOneDatabaseAreNeverServedFromAnother)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1'"));
    // The fixture's module is installed again once the other one has gone (its end uninstalls any module).
    struct Reinstall
    {
        TDM& first;
        // Locals are destroyed in reverse order. This object is declared before the other
        // database, so its destructor runs after that one's and has the last word on which module
        // is installed. Moving the declaration below it would undo that.
        ~Reinstall() { setDataModule(&first); }
    } reinstall{dm()};
    testsupport::TempDir otherFolder;
    testsupport::InstalledDatabase other(QString::fromStdString(otherFolder.path().string()),
                                         testsupport::TempDatabase::Layout::Empty);
    other.database().createTables({u"VALUTNAYAPARA", u"PUMP_BLACKLIST"});
    other.database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, PROCENTSELL) values "
                                            "('BTC/USD', 'EXMO', '2')"));
    // The module is installed before the scope opens, so the scope and both reads work on the same
    // database. The two values are joined by a blank, so "1 1" means that both forms answered from
    // the first database.
    const auto readInScope = [](TDM& module) {
        setDataModule(&module);
        accessor::PrefetchScope scope;
        return procentSellSetWise(QStringLiteral("BTC/USD")) + u' ' +
               accessor::readText(Unlisted, {{u"valpair", u"BTC/USD"}, {u"birza", u"EXMO"}}, u"none");
    };
    EXPECT_EQ(readInScope(dm()), QStringLiteral("1 1"));
    EXPECT_EQ(readInScope(other.dm()), QStringLiteral("2 2"));
    // The return to the first database has to give its own values again, although rows with the
    // same definitions and keys were loaded from the other one in between.
    EXPECT_EQ(readInScope(dm()), QStringLiteral("1 1"));
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(AccessorFrame, PrefetchOfManyExpectedKeysAnswersEachAsItsStatementAndSeesWrites)
{
    // Many keys, short and long ones (exchange and pair together), Null values, a pair on two exchanges.
    QStringList pairs;
    for (int i = 0; i < 300; ++i)
        pairs << QStringLiteral("C%1/USDT").arg(i);
    pairs << QStringLiteral("LONGNAMEDCOINA/USDT") << QStringLiteral("LONGNAMEDCOINB/USDT");
    // Every seventh value is NULL and the others equal their index. Index 0 therefore reads as the
    // default "0.65", 1 as "1" and 2 as "2". Index 300, the first long name, holds "300", while
    // 301 is 7 times 43 and so NULL.
    for (qsizetype i = 0; i < pairs.size(); ++i)
        database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, PROCENTSELL) values ('%1', "
                                          "'BINANCE', %2)")
                               .arg(pairs[i], i % 7 == 0 ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(i)));
    database().execute(
        QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, PROCENTSELL) values ('C1/USDT', 'EXMO', '77')"));
    // 300 short names, two long ones and one without a row make 303 values, the number the
    // statement count below is worked out from.
    const QStringList asked = pairs + QStringList{QStringLiteral("NO/ROW")};
    QStringList keyed;
    for (const QString& pair : asked)
        keyed << procentSellExpected(pair, QStringLiteral("BINANCE"));
    // Checks the reference answers themselves before they are used for comparison. Otherwise two
    // equally wrong results would agree.
    ASSERT_EQ(keyed.mid(0, 3).join(u'|'), QStringLiteral("0.65|1|2"));
    ASSERT_EQ(keyed.back(), QStringLiteral("0.65"));

    std::uint64_t before = statementsRun();
    {
        accessor::PrefetchScope scope;
        // Must come before the reads, since this is how the scope learns which values to load
        // together. Without it every key here would run its own statement.
        scope.expect(asked);
        for (qsizetype i = 0; i < asked.size(); ++i) {
            SCOPED_TRACE(asked[i].toStdString());
            EXPECT_EQ(procentSellExpected(asked[i], QStringLiteral("BINANCE")), keyed[i]);
        }
        EXPECT_EQ(procentSellExpected(QStringLiteral("C1/USDT"), QStringLiteral("EXMO")), QStringLiteral("77"))
            << "another exchange's row of the pair";
        EXPECT_EQ(procentSellExpected(QStringLiteral("C1/USDT"), QStringLiteral("KUNA")), QStringLiteral("0.65"));
    }
    // Three full groups of 100 and a last one of 3 make four. The questions for EXMO and KUNA add
    // none: the rows are fetched by pair and cover all exchanges, so the missing KUNA row is known
    // as well.
    EXPECT_EQ(statementsRun() - before, 4u) << "303 values, 100 a statement";

    // The next scope: held rows answer without being expected again; a value neither held nor expected is read by
    // its own statement.
    before = statementsRun();
    {
        accessor::PrefetchScope scope;
        EXPECT_EQ(procentSellExpected(QStringLiteral("C5/USDT"), QStringLiteral("BINANCE")), keyed[5]);
        EXPECT_EQ(procentSellExpected(QStringLiteral("LONGNAMEDCOINB/USDT"), QStringLiteral("BINANCE")), keyed[301]);
        // A value that was asked for and has no row is remembered as such, so asking again costs
        // nothing. C999/USDT below gives the same default but was never loaded, so it needs a
        // statement.
        EXPECT_EQ(procentSellExpected(QStringLiteral("NO/ROW"), QStringLiteral("BINANCE")), QStringLiteral("0.65"));
        EXPECT_EQ(statementsRun() - before, 0u);
        EXPECT_EQ(procentSellExpected(QStringLiteral("C999/USDT"), QStringLiteral("BINANCE")), QStringLiteral("0.65"));
        EXPECT_EQ(statementsRun() - before, 1u);
    }

    // A write to the column read: the held rows are read again.
    ASSERT_TRUE(accessor::runStatement(
        Q::QueryUpdate, {},
        {QStringLiteral("update VALUTNAYAPARA set PROCENTSELL='9' where VALPAIR='LONGNAMEDCOINA/USDT'")}, {}));
    {
        accessor::PrefetchScope scope;
        // One expected pair was changed by the write and the other was not. Both have to be right
        // after the held rows are replaced.
        scope.expect({QStringLiteral("LONGNAMEDCOINA/USDT"), QStringLiteral("C2/USDT")});
        EXPECT_EQ(procentSellExpected(QStringLiteral("LONGNAMEDCOINA/USDT"), QStringLiteral("BINANCE")),
                  QStringLiteral("9"));
        EXPECT_EQ(procentSellExpected(QStringLiteral("C2/USDT"), QStringLiteral("BINANCE")), QStringLiteral("2"));
    }
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(AccessorFrame, KeptReadTransactionHoldsBackNoGarbageCollection)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1'"));
    // The number of the transaction that QuerySelect keeps after this read. The assertion below
    // makes sure it is still active, because the final comparison would prove nothing about a
    // transaction that had ended.
    const qint64 reader = readerTransaction(Q::QuerySelect).toLongLong();
    ASSERT_TRUE(dm().transaction(Tx::TransactionLocalBDQuerySelect).active());
    // Each update is committed by the other connection in a transaction of its own, so the
    // engine's numbering moves on past the reader's while that one stays active.
    for (int i = 0; i < 3; ++i)
        database().execute(QStringLiteral("update VALUTNAYAPARA set PROCENTSELL='%1'").arg(i));
    // The engine counts a read-only read-committed transaction as committed from its start: the oldest active
    // transaction, below which old row versions are collected, moves past it.
    const qint64 oldestActive =
        database().scalar(QStringLiteral("select MON$OLDEST_ACTIVE from MON$DATABASE")).toLongLong();
    // An ordinary active transaction would hold this value at its own number or lower. A greater
    // value means the kept reader is not counted among the active ones.
    EXPECT_GT(oldestActive, reader);
}

TEST_F(AccessorFrame, LostConnectionEndsTheKeptReadTransactionAndReconnectingReadsAgain)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1.5'"));
    const auto read = [] { return GetProcentSell(QStringLiteral("BTC/USD"), QStringLiteral("EXMO")); };
    // The same object is watched over two reconnects, so its state has to follow the connection
    // and not just the last read.
    fb::Transaction& t = dm().transaction(Tx::TransactionLocalBDQuerySelect);
    ASSERT_EQ(read(), QStringLiteral("1.5"));
    ASSERT_TRUE(t.active());

    // Disconnecting with the read transaction active ends it; the next read starts one on the new attachment.
    dm().DBASELOCAL_BD.disconnect();
    EXPECT_FALSE(t.active());
    dm().DBASELOCAL_BD.connect();
    EXPECT_EQ(read(), QStringLiteral("1.5"));
    ASSERT_TRUE(t.active());

    // The engine drops the program's attachment under the active transaction: the read fails and ends it rather than
    // keeping a transaction of a dead connection for every later read.
    database().execute(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    EXPECT_EQ(read(), QString()) << "the empty result of a failure";
    // One failed read, hence the summary and the detail. The same number is checked at the end, so
    // later reads must add nothing.
    EXPECT_EQ(dayLogTexts().size(), 2);
    EXPECT_FALSE(t.active());

    // The program's side still counts as connected after the engine dropped the attachment, so it
    // is disconnected first and then connected again.
    dm().DBASELOCAL_BD.disconnect();
    dm().DBASELOCAL_BD.connect();
    database().execute(QStringLiteral("update VALUTNAYAPARA set PROCENTSELL='2.5'"));
    // The value was changed to 2.5 after the reconnect, so this answer cannot be left over from
    // the earlier reads of 1.5.
    EXPECT_EQ(read(), QStringLiteral("2.5"));
    EXPECT_EQ(dayLogTexts().size(), 2) << "no further failure";
}

TEST_F(AccessorFrame, SharedTransactionCommitsOnceAndKeepsTheWritesAroundAFailure)
{
    // Runs over the other connection and so lists committed rows only, sorted and joined by
    // blanks. list() gives NULL for no rows, which coalesce turns into the empty text compared
    // below.
    const auto stored = [&] {
        return database().scalar(QStringLiteral("select coalesce(list(VALUTNAYAPARA, ' '), '') from (select "
                                                "VALUTNAYAPARA from PUMP_BLACKLIST order by VALUTNAYAPARA)"));
    };
    // Returns whether the statement ran, which inside a shared transaction does not yet mean that
    // it is stored. The tag can be changed per call, so that two kinds of write can be told apart
    // in the reports.
    const auto insert = [](const QString& pair, QStringView tag = u"SetBlackList") {
        return accessor::runStatement(Q::QueryADD, DbFailureSite{.tag = procedureTag(tag)},
                                      {QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA)"),
                                       QStringLiteral("values (:pair, 'EXMO')")},
                                      [&](fb::Query& q) { q.setParam(u"pair", pair); });
    };
    const fb::Transaction& t = dm().transaction(Tx::TransactionLocalBDQueryAdd);
    {
        // While this object lives, the statements on QueryADD leave their commit to it. A and B
        // therefore share one transaction, and the other connection sees neither of them yet.
        accessor::SharedTransaction shared(Q::QueryADD);
        EXPECT_TRUE(insert(QStringLiteral("A/X")));
        const QString first = readerTransaction(Q::QueryADD);
        EXPECT_TRUE(insert(QStringLiteral("B/X")));
        EXPECT_EQ(readerTransaction(Q::QueryADD), first) << "one transaction";
        EXPECT_EQ(stored(), QString()) << "nothing is committed before the scope ends";
        // Too long for the column: the engine undoes this statement alone, the writes before it stand.
        EXPECT_FALSE(insert(QString(30, u'C')));
        // The failed statement ends the shared transaction by committing it: A/X and B/X are
        // stored although the scope is still open. Code that counts on all or nothing over the
        // whole scope cannot rely on this.
        EXPECT_EQ(stored(), QStringLiteral("A/X B/X"));
        EXPECT_TRUE(insert(QStringLiteral("D/X")));
        // D/X was written in a new transaction, and this read runs in that same one, so its number
        // differs from the first.
        EXPECT_NE(readerTransaction(Q::QueryADD), first) << "the next statement starts afresh";
        // A routine of its own commits the shared writes first; its failure rolls back its statements only.
        EXPECT_FALSE(accessor::runRoutine(Q::QueryADD, {}, [](fb::Query& q, fb::Transaction&) {
            // This insert works and the next fails, so both are undone. D/X was committed before
            // the routine began and is therefore not part of that rollback.
            accessor::execLines(q, {QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA) values ('E/X')")});
            accessor::execLines(q, {QStringLiteral("insert into PUMP_BLACKLIST (NOSUCH) values ('F/X')")});
        }));
        EXPECT_EQ(stored(), QStringLiteral("A/X B/X D/X"));
        // Written after the second failure and still within the scope, so it is the scope's end
        // that commits it.
        EXPECT_TRUE(insert(QStringLiteral("G/X")));
    }
    EXPECT_FALSE(t.active()) << "the scope's end commits";
    EXPECT_EQ(stored(), QStringLiteral("A/X B/X D/X G/X"));
    // Two failures: the text too long for the column, reported under SetBlackList, and the
    // routine's unknown column. The routine was given an empty site, so its detail names no
    // procedure.
    testsupport::expectFailureLines(dayLogTexts(), {Summary, S(u"ВНУТРЕННЯЯ ОШИБКА: |процедура: SetBlackList"), Summary,
                                                    S(u"ВНУТРЕННЯЯ ОШИБКА: |")});

    // A commit the engine refuses: every kind of write it held reports the failure once, and nothing is left open.
    database().execute(S(u"create exception COMMIT_REFUSED 'commit refused'"));
    database().execute(S(u"create trigger REFUSE_COMMIT on transaction commit as begin if (exists(select 1 from "
                         u"PUMP_BLACKLIST where VALUTNAYAPARA = 'BAD/X')) then exception COMMIT_REFUSED; end"));
    // An attachment loads the database's commit triggers when it connects.
    dm().DBASELOCAL_BD.disconnect();
    dm().DBASELOCAL_BD.connect();
    // The log already holds the reports from the first half. The position is noted so that the
    // second half is compared by its own lines.
    const qsizetype linesBefore = dayLogTexts().size();
    {
        accessor::SharedTransaction shared(Q::QueryADD);
        EXPECT_TRUE(insert(QStringLiteral("H/X")));
        // The insert itself succeeds; the trigger refuses the commit because this row is in the
        // table. The different tag makes it a second kind of write within the same transaction.
        EXPECT_TRUE(insert(QStringLiteral("BAD/X"), u"SetOther"));
        EXPECT_TRUE(insert(QStringLiteral("I/X")));
        // The refused commit loses all three rows although each insert returned true, so a caller
        // has to look at this result as well. H/X and I/X share a tag and give one report, BAD/X
        // gives the other.
        EXPECT_FALSE(shared.commit());
        EXPECT_FALSE(t.active());
        EXPECT_TRUE(insert(QStringLiteral("J/X"))) << "the next statement starts afresh";
    }
    // H/X, BAD/X and I/X are gone. J/X was stored at the scope's end, and the trigger let it
    // through because BAD/X had been rolled back.
    EXPECT_EQ(stored(), QStringLiteral("A/X B/X D/X G/X J/X"));
    testsupport::expectFailureLines(dayLogTexts().mid(linesBefore),
                                    {Summary, S(u"ВНУТРЕННЯЯ ОШИБКА: |процедура: SetBlackList"), Summary,
                                     S(u"ВНУТРЕННЯЯ ОШИБКА: |процедура: SetOther")});
    EXPECT_TRUE(dayLogTexts().last().contains(u"COMMIT_REFUSED")) << dayLogTexts().last().toStdString();
}

// Ends the process when the guarded block takes longer than the limit. A deadlock would otherwise
// keep join() waiting without end, and a test that never returns cannot report its failure.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              // Waits until the flag is set or the time is up. The predicate covers a wake-up
              // without cause and also a destructor that set the flag before this thread began to
              // wait; false means the limit passed with the flag still unset.
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fputs("Watchdog: the threads did not finish (deadlock)\n", stderr);
                  // The stuck threads cannot be stopped from outside, so the whole process is
                  // ended.
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            // The flag is changed under the mutex. Without the lock the change could fall between
            // the waiting thread's test and its sleep, the notification would be missed, and
            // join() would wait for the full limit.
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // The thread uses the members of this object, so it has to end before they are destroyed.
        // A std::thread destroyed while still joinable would also terminate the program.
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Has to stay the last member. Members are built in order of declaration, and the thread
    // starts at once and uses the mutex, the condition variable and the flag, which must exist by
    // then.
    std::thread m_thread;
};

TEST_F(AccessorFrame, TwoThreadsOnOneSharedTransactionNeitherCrashNorDeadlock)
{
    insertPair(QStringLiteral("BTC/USD"), QStringLiteral("PROCENTSELL"), QStringLiteral("'1.5'"));
    constexpr int Rounds = 150;
    // The reader's pair is QueryFormSelect, whose transaction the writer's query uses as well. On
    // the default pair the two threads would not meet in one transaction.
    constexpr accessor::Definition formRead{.name = u"GetProcentSellForm",
                                            .select = u"select PROCENTSELL from VALUTNAYAPARA",
                                            .where = WherePair,
                                            .pair = Q::QueryFormSelect};
    // The threads only count what goes wrong, and the checks are made after both have ended. The
    // counters are atomic because they are changed in one thread and read in another.
    std::atomic<int> wrongReads{0};
    std::atomic<int> failedRoutines{0};
    {
        // Declared ahead of the threads, inside the same block as both joins, so it is still
        // running while they wait. It is destroyed at the block's end, after the joins have
        // returned.
        Watchdog watchdog(std::chrono::seconds(240));
        std::thread reader([&] {
            for (int i = 0; i < Rounds; ++i) {
                if (accessor::readText(formRead, {{u"valpair", u"BTC/USD"}, {u"birza", u"EXMO"}}, u"0.65") !=
                    QStringLiteral("1.5"))
                    ++wrongReads;
            }
        });
        // QueryMyBalance shares TransactionLocalBDQueryFormSelect with the reader's QueryFormSelect.
        std::thread writer([&] {
            DbFailureSite site{.tag = procedureTag(u"UpdateMyBalance")};
            for (int i = 0; i < Rounds; ++i) {
                // The whole lambda must run as one unit against the reader: a commit or rollback
                // by the other thread between the insert and the count would split the routine's
                // transaction.
                const bool ok = accessor::runRoutine(Q::QueryMyBalance, site, [i](fb::Query& q, fb::Transaction& t) {
                    if (!t.active())
                        t.startTransaction();
                    q.setSql(QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values (:p, 'EXMO')"));
                    q.setParam(u"p", QString::number(i));
                    q.execQuery();
                    q.setSql(QStringLiteral("select count(*) from PUMP_BLACKLIST"));
                    q.execQuery();
                    // The count includes this round's own insert, so round 0 finds 1 and round 149
                    // finds 150. A different number means a row was lost, and the exception turns
                    // that into a failed routine.
                    if (q.asInteger(0) != i + 1)
                        throw fb::Error(QStringLiteral("lost a row\r\n"));
                    t.commit();
                });
                if (!ok)
                    ++failedRoutines;
            }
        });
        reader.join();
        writer.join();
    }
    EXPECT_EQ(wrongReads.load(), 0);
    EXPECT_EQ(failedRoutines.load(), 0);
    // One row per round, read over the other connection, so all 150 inserts were committed.
    EXPECT_EQ(database().scalar(QStringLiteral("select count(*) from PUMP_BLACKLIST")), QString::number(Rounds));
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

} // namespace
