// The Firebird layer against a fresh embedded database: texts through the connection coding, parameters by name,
// fields and Null, BLOBs, timestamps, errors and transaction options.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/fb/Counters.h"
#include "database/fb/Database.h"
#include "database/fb/Environment.h"
#include "database/fb/Error.h"
#include "database/fb/Query.h"
#include "database/fb/SqlParams.h"
#include "database/fb/Transaction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <cstdlib>

namespace {

using testsupport::S;
using testsupport::TempDatabase;

using namespace Qt::StringLiterals;

// Both the rewritten text and the list of names are checked, since either can go wrong alone.
// Names come out in upper case, and a name used twice takes two entries because each ? is a
// position of its own: "A=:x or B=:X" gives X, X.
TEST(FbSqlParams, NamesOutsideLiteralsAndCommentsBecomePositions)
{
    struct Case
    {
        const char16_t* sql;
        const char16_t* positional;
        std::vector<QString> names;
    };
    // Colons inside '...', "..." and q'{...}' literals, inside both comment styles and in a double
    // colon must stay as they are. A doubled quote does not end a literal, so in 'it''s :no' the
    // :no is still text, and only the :a after the closing quote becomes a position.
    const Case cases[] = {
        {u"where VALPAIR=:valpair AND BIRZA=:birza",
         u"where VALPAIR=? AND BIRZA=?",
         {QStringLiteral("VALPAIR"), QStringLiteral("BIRZA")}},
        {u"where A=:x or B=:X", u"where A=? or B=?", {QStringLiteral("X"), QStringLiteral("X")}},
        {u"select ':no' from T where A=:a", u"select ':no' from T where A=?", {QStringLiteral("A")}},
        {u"select 'it''s :no' from T where A=:a", u"select 'it''s :no' from T where A=?", {QStringLiteral("A")}},
        {u"select \"COL:x\" from T", u"select \"COL:x\" from T", {}},
        {u"select q'{a :b '}' from T where c=:c", u"select q'{a :b '}' from T where c=?", {QStringLiteral("C")}},
        {u"-- :not\r\nselect 1 from T where a=:p1", u"-- :not\r\nselect 1 from T where a=?", {QStringLiteral("P1")}},
        {u"/* :not */ select :v$1 from T", u"/* :not */ select ? from T", {QStringLiteral("V$1")}},
        {u"select a::b", u"select a::b", {}},
        {u"select cast(:d as timestamp) from rdb$database",
         u"select cast(? as timestamp) from rdb$database",
         {QStringLiteral("D")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.sql).toStdString());
        const fb::PositionalSql result = fb::toPositional(QStringView(c.sql));
        EXPECT_EQ(result.sql, QString::fromUtf16(c.positional));
        EXPECT_EQ(result.positions, c.names);
    }
    // With false as the second argument the text passes through unchanged and no positions are
    // recorded, even though :a would otherwise be a name.
    EXPECT_EQ(fb::toPositional(u"where a=:a", false).sql, QStringLiteral("where a=:a"));
    EXPECT_TRUE(fb::toPositional(u"where a=:a", false).positions.empty());
}

// An update with a readable set clause yields its table and columns in upper case. The other
// row-changing statements here yield the table with an empty column list, and procedures, blocks
// and table definitions yield no target.
TEST(FbWriteTarget, TheTableAndTheColumnsAStatementMayChange)
{
    struct Case
    {
        const char16_t* sql;
        // No value at all differs from a target with an empty column list: the first names no
        // table, the second names a table whose rows change as a whole.
        std::optional<fb::WriteTarget> target;
    };
    const auto cols = [](std::initializer_list<const char16_t*> names) {
        QStringList list;
        for (const char16_t* name : names)
            list << QString::fromUtf16(name);
        return list;
    };
    // The second case holds the traps of a set clause: a line break, mixed case, a comma inside a
    // call and inside a literal, and a quoted name. Neither comma in coalesce(?, '0,1') may start
    // a new assignment, so exactly PRICE, QUANTITY and AMOUNT come out, the quoted name in upper
    // case as well.
    const Case cases[] = {
        {u"update VALUTNAYAPARA set DEPOREALISED=? where BIRZA=? AND VALPAIR=?",
         fb::WriteTarget{u"VALUTNAYAPARA"_s, cols({u"DEPOREALISED"})}},
        {u"UPDATE openorders\nSET price = ?, Quantity=coalesce(?, '0,1'), \"Amount\"=? WHERE ORDERID=?",
         fb::WriteTarget{u"OPENORDERS"_s, cols({u"PRICE", u"QUANTITY", u"AMOUNT"})}},
        {u"update BIRZA set ACTIVE='да'", fb::WriteTarget{u"BIRZA"_s, cols({u"ACTIVE"})}},
        // A set clause it cannot read counts as a change of whole rows.
        {u"update ORDERBUY set (A,B)=(?,?) where X=?", fb::WriteTarget{u"ORDERBUY"_s, {}}},
        {u"insert into OPENORDERS (ORDERID) values (?)", fb::WriteTarget{u"OPENORDERS"_s, {}}},
        {u"  delete from TRASH_ORDERS where BIRZA=?", fb::WriteTarget{u"TRASH_ORDERS"_s, {}}},
        {u"update or insert into LIMITS (A) values (?) matching (A)", fb::WriteTarget{u"LIMITS"_s, {}}},
        {u"merge into PRICEALL p using RDB$DATABASE on 1=0 when not matched then insert (A) values (1)",
         fb::WriteTarget{u"PRICEALL"_s, {}}},
        {u"execute procedure SWEEP", std::nullopt},
        {u"execute block as begin update ORDERBUY set A=1; end", std::nullopt},
        {u"alter table ORDERBUY add X varchar(10)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.sql).toStdString());
        // The optionals are compared whole, so a missing target and a target without columns do
        // not pass for each other.
        EXPECT_EQ(fb::writeTargetOf(QString::fromUtf16(c.sql)), c.target);
    }
}

TEST(FbEnvironment, LockFolderIsSetAndOwnedByThisUser)
{
    const QString folder = fb::prepareEnvironment(); // already done by main: the same folder again
    const char* value = std::getenv("FIREBIRD_LOCK");
    // A fatal check, because the lines below use the pointer.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(folder, QString::fromLocal8Bit(value));
    struct stat info = {};
    // lstat does not follow a symbolic link, so a link put in the folder's place fails the
    // directory check even when it points to a directory.
    ASSERT_EQ(::lstat(value, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
}

// One connection like the program's, a transaction and a query on a fresh database with a small test table.
class FbLayer : public ::testing::Test
{
protected:
    // The table is created before m_connection attaches, so the connection finds it from its first
    // statement. No transaction is started here: run() starts one when needed, and tests that skip
    // run() start their own.
    FbLayer()
    {
        // C is a CHAR and so is padded with blanks to five characters, while A keeps its length; D
        // keeps two decimals. Several tests rely on these differences.
        m_db.execute(QStringLiteral("CREATE TABLE T (A VARCHAR(20), N INTEGER, B BIGINT, TS TIMESTAMP, "
                                    "H BLOB SUB_TYPE 1 SEGMENT SIZE 1024, C CHAR(5), D NUMERIC(15,2))"));
        m_db.configure(m_connection);
        m_connection.connect();
        m_transaction.setDefaultDatabase(&m_connection);
        m_query.setTransaction(&m_transaction);
    }

    // Runs one statement with the given text parameters and commits.
    void run(const QString& sql, std::initializer_list<std::pair<const char16_t*, QString>> params = {})
    {
        // Ends the result of the previous run before the text is replaced.
        m_query.close();
        m_query.setSql(sql);
        // Parameters can be set only after the text, since setting a name the current text lacks
        // is an error.
        for (const auto& [name, value] : params)
            m_query.setParam(QStringView(name), value);
        // Consecutive runs share one transaction until the test ends it, so two inserts can be
        // followed by a single commit.
        if (!m_transaction.active())
            m_transaction.startTransaction();
        // The transaction is still active after this, which lets the caller read the result; the
        // caller then commits or rolls back.
        m_query.execQuery();
    }

    // Returns the first field of the first row. When the statement fails, the exception leaves
    // before the commit, so the transaction stays active and the test has to roll it back.
    QString readBack(const QString& sql)
    {
        run(sql);
        // Read before the commit, because a commit closes the open result.
        const QString value = m_query.asString(0);
        m_transaction.commit();
        return value;
    }

    // The order of these members matters: they are destroyed in reverse, so the query goes before
    // the transaction it points to, the transaction before its connection, and the connection
    // before the database it is attached to.
    TempDatabase m_db;
    fb::Database m_connection{QStringLiteral("Local")};
    fb::Transaction m_transaction{QStringLiteral("Tr")};
    fb::Query m_query{QStringLiteral("Q")};
};

// All runs go through the same m_query, so a statement or field value kept for one text and used
// for another would show up as a wrong answer.
TEST_F(FbLayer, KeptStatementsAnswerForTheirOwnTextOnly)
{
    run(QStringLiteral("insert into T (A, N) values ('x', 1)"));
    m_transaction.commit();
    // Texts that come back after others, one of the same length with another column, and one whose parameter
    // count changes: each run reads what its own text asks.
    const struct
    {
        const char* sql;
        const char* expected;
    } cases[] = {{"select A from T", "x"}, {"select N from T", "1"}, {"select A from T", "x"},
                 {"select N + 1 from T", "2"}, {"select N from T", "1"}};
    // In the second round every text has already been run once, so even the first use of each is a
    // return to a known text.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.sql);
            EXPECT_EQ(readBack(QString::fromLatin1(c.sql)), QString::fromLatin1(c.expected));
        }
    }
    run(QStringLiteral("select A from T where N = :n"), {{u"n", QStringLiteral("1")}});
    EXPECT_EQ(m_query.asString(0), QStringLiteral("x"));
    m_transaction.commit();

    // A failed run drops its statement; the same text runs again once the cause is gone.
    run(QStringLiteral("insert into T (A, N) values ('y', 2)"));
    m_transaction.commit();
    // 'y' cannot be cast to an integer, so readBack throws before its commit and the rollback
    // below has to end the transaction.
    EXPECT_THROW(readBack(QStringLiteral("select cast(A as integer) from T where N = 2")), fb::Error);
    m_transaction.rollback();
    run(QStringLiteral("update T set A = '7' where N = 2"));
    m_transaction.commit();
    // Exactly the text that failed above, now with '7' in the row; an unusable statement left over
    // from the failure would break this run.
    EXPECT_EQ(readBack(QStringLiteral("select cast(A as integer) from T where N = 2")), QStringLiteral("7"));
}

TEST_F(FbLayer, TextsKeepCyrillicAndLoseWhatWindows1251Lacks)
{
    run(QStringLiteral("insert into T (A) values (:a)"), {{u"a", QStringLiteral("Привет да")}});
    // Windows-1251 has neither of these two characters, so each is stored as a question mark.
    run(QStringLiteral("insert into T (A) values (:a)"), {{u"a", QStringLiteral("日本")}});
    m_transaction.commit();
    EXPECT_EQ(readBack(QStringLiteral("select A from T where A starting with 'П'")), QStringLiteral("Привет да"));
    // The concatenation makes the two-character text that the two lost characters turned into, and
    // exactly one row must hold it.
    EXPECT_EQ(readBack(QStringLiteral("select count(*) from T where A = '?' || '?'")), QStringLiteral("1"));
    // The stored bytes are windows-1251: two bytes for two letters.
    EXPECT_EQ(readBack(QStringLiteral("select octet_length(A) from T where A starting with 'П'")), QStringLiteral("9"));
}

// Guards against a field value being carried over wrongly from row to row, in four representations
// of the same column at once.
TEST_F(FbLayer, StoredBytesAndRepeatedValuesReadAsTheirText)
{
    // In N order: a value repeated, Null between equal values, a change, the first value again, an empty text.
    const QStringList literals = {S(u"'Да'"), S(u"'Да'"), S(u"NULL"), S(u"'Да'"), S(u"'Нет'"), S(u"'Да'"), S(u"''")};
    // The list index goes into N, so "order by N" returns the rows in the order of the list and
    // the loop below can walk both together.
    for (int n = 0; n < literals.size(); ++n)
        run(S(u"insert into T (A, N) values (%1, %2)").arg(literals.at(n)).arg(n));
    m_transaction.commit();
    // The column as the connection's UTF-8, as its stored windows-1251 bytes, and as bytes padded with zeros.
    run(S(u"select A, cast(A as varchar(20) character set octets), cast(A as char(6) character set octets), "
          u"cast(A as char(4) character set win1251) from T order by N"));
    for (const QString& literal : literals) {
        SCOPED_TRACE(literal.toStdString());
        // Fatal, so that a missing row stops the test instead of comparing the remaining literals
        // with nothing.
        ASSERT_FALSE(m_query.eof());
        // Cuts the SQL quotes: 'Да' is four characters long, and two from position 1 leave Да,
        // while '' leaves an empty text. A null QString equals an empty one, so only the isNull
        // check below tells Null from the empty text.
        const QString expected = literal == u"NULL" ? QString() : literal.mid(1, literal.size() - 2);
        for (int field = 0; field < 4; ++field) {
            EXPECT_EQ(m_query.isNull(field), literal == u"NULL") << field;
            EXPECT_EQ(m_query.asString(field), expected) << field;
        }
        m_query.next();
    }
    EXPECT_TRUE(m_query.eof());
    m_transaction.commit();
    // Another statement on the same query: its fields read afresh.
    EXPECT_EQ(readBack(S(u"select cast(N as varchar(5)) from T where N = 0")), S(u"0"));
    EXPECT_EQ(readBack(S(u"select A from T where N = 4")), S(u"Нет"));
}

TEST_F(FbLayer, OneNameUsedTwiceIsBoundInBothPlaces)
{
    // One value is set, under the name v, yet the text spells the two places :v and :V. C is
    // CHAR(5), so the engine appends two blanks to its abc in the concatenation below.
    run(QStringLiteral("insert into T (A, C) values (:v, :V)"), {{u"v", QStringLiteral("abc")}});
    m_transaction.commit();
    EXPECT_EQ(readBack(QStringLiteral("select A || '|' || C from T")), QStringLiteral("abc|abc  "));
}

TEST_F(FbLayer, ARerunOfTheSameTextForgetsTheLastValues)
{
    const QString insert = QStringLiteral("insert into T (A, N) values (:a, :n)");
    run(insert, {{u"a", QStringLiteral("first")}, {u"n", QStringLiteral("1")}});
    // The same text again: values not set this time are Null, not those of the last run.
    run(insert, {{u"a", QStringLiteral("second")}});
    // The three runs leave the rows (first, 1), (second, Null) and (Null, 3).
    run(insert, {{u"n", QStringLiteral("3")}});
    m_transaction.commit();
    // "nulls first" puts the row without A in front, giving "-3"; then come "first1" and
    // "second0", where the 0 stands in for the Null in N. Values left from an earlier run would
    // show as "first3" or "second1".
    EXPECT_EQ(readBack(QStringLiteral("select list(coalesce(A, '-') || coalesce(N, 0), ',') from (select A, N from T "
                                      "order by A nulls first, N)")),
              QStringLiteral("-3,first1,second0"));
}

TEST_F(FbLayer, NullEmptyTextAndMissingRowAreTold)
{
    // An empty QString is bound as an empty text and not as Null, which the isNull(0) check on
    // this row confirms below.
    run(QStringLiteral("insert into T (A) values (:a)"), {{u"a", QString()}});
    // This run already inserts a row, with :a not set and therefore Null. The execQuery after
    // setParamNull inserts another one, so two rows have N = 1, both with a Null in A.
    run(QStringLiteral("insert into T (A, N) values (:a, 1)"));
    m_query.setParamNull(u"a"); // set after the text change: the value is Null
    m_query.execQuery();
    m_transaction.commit();

    run(QStringLiteral("select A, N from T where N is null"));
    ASSERT_FALSE(m_query.eof());
    EXPECT_FALSE(m_query.isNull(0));
    // Fields are found by name whatever the case: "a" here and "A" further down read the same
    // column.
    EXPECT_EQ(m_query.asString(u"a"), QString());
    m_query.next();
    EXPECT_TRUE(m_query.eof());
    EXPECT_TRUE(m_query.isNull(0)) << "past the last row every field reads Null";

    run(QStringLiteral("select A from T where N = 1"));
    EXPECT_TRUE(m_query.isNull(u"A"));
    // A select without rows is at its end right after the run. Reading a field then raises
    // nothing: it is Null, an empty text or 0, depending on the call.
    run(QStringLiteral("select A from T where N = 99"));
    EXPECT_TRUE(m_query.eof());
    EXPECT_TRUE(m_query.isNull(0));
    EXPECT_EQ(m_query.asString(0), QString());
    EXPECT_EQ(m_query.asInteger(0), 0);
    m_transaction.commit();
}

TEST_F(FbLayer, NumbersTimestampsAndCharReadAsText)
{
    // All values are bound as text and converted to the column types on the way in.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would change its last digit.
    run(QStringLiteral("insert into T (N, B, TS, C, D) values (:n, :b, :ts, :c, :d)"),
        {{u"n", QStringLiteral("-42")},
         {u"b", QStringLiteral("9007199254740993")},
         {u"ts", QStringLiteral("05.03.2024 7:08:09")},
         {u"c", QStringLiteral("ab")},
         {u"d", QStringLiteral("-0.5")}});
    m_transaction.commit();
    run(QStringLiteral("select N, B, TS, C, D, cast(TS as date), cast(TS as time) from T"));
    EXPECT_EQ(m_query.asString(0), QStringLiteral("-42"));
    EXPECT_EQ(m_query.asInteger(0), -42);
    EXPECT_EQ(m_query.asInt64(1), 9007199254740993LL);
    // Day and month have two digits and the hour has no leading zero, the same form the parameter
    // was given in.
    EXPECT_EQ(m_query.asString(2), QStringLiteral("05.03.2024 7:08:09"));
    EXPECT_EQ(m_query.asString(3), QStringLiteral("ab")) << "CHAR padding is cut";
    // NUMERIC(15,2) keeps two decimals, yet the text has no trailing zero: -0.5 and not -0.50.
    EXPECT_EQ(m_query.asString(4), QStringLiteral("-0.5"));
    EXPECT_DOUBLE_EQ(m_query.asDouble(4), -0.5);
    // A date reads without a time part, and the time below without a date part.
    EXPECT_EQ(m_query.asString(5), QStringLiteral("05.03.2024"));
    EXPECT_EQ(m_query.asString(6), QStringLiteral("7:08:09"));
    m_transaction.commit();
}

TEST_F(FbLayer, IntegersAndDoublesBindAsNumbers)
{
    // Started by hand, since run() takes text parameters only.
    m_transaction.startTransaction();
    m_query.setSql(QStringLiteral("insert into T (N, B, D) values (:n, :b, :d)"));
    m_query.setParam(u"n", qint64{7});
    // 1 shifted by 40 is 1099511627776, beyond the 32-bit range, so a value cut to an int on the
    // way would be noticed.
    m_query.setParam(u"b", qint64{1} << 40);
    // 2.25 is exact both as a double and with the two decimals of D, so no rounding can blur the
    // comparison.
    m_query.setParamDouble(u"d", 2.25);
    m_query.execQuery();
    EXPECT_EQ(m_query.rowsAffected(), 1);
    m_transaction.commit();
    EXPECT_EQ(readBack(QStringLiteral("select N || ' ' || B || ' ' || D from T")),
              QStringLiteral("7 1099511627776 2.25"));
}

TEST_F(FbLayer, TextThatIsNoNumberFailsToConvert)
{
    run(QStringLiteral("insert into T (A) values ('abc')"));
    // Runs in the same transaction as the insert and therefore sees the row before any commit.
    run(QStringLiteral("select A from T"));
    // The run itself succeeds, since the column is text. The failure comes only when the value is
    // read as a number, and it has its own error type.
    EXPECT_THROW(m_query.asInteger(0), fb::ConversionError);
    EXPECT_THROW(m_query.asDouble(0), fb::ConversionError);
    m_transaction.rollback();
}

TEST_F(FbLayer, TextBlobsOfAnySizeRoundTrip)
{
    // The last character is missing from windows-1251 and comes back as a question mark; the
    // letters before it survive.
    const QString shortText = QStringLiteral("Ответ биржи: {\"ok\":1} 日");
    QString longText;
    // Each line has 27 characters, so the loop stops after 3704 lines at 100008. That is more than
    // the 65535 bytes one BLOB segment can hold, so the text has to travel in several pieces.
    while (longText.size() < 100000)
        longText += QStringLiteral("строка журнала 0123456789\r\n");
    run(QStringLiteral("insert into T (N, H) values (1, :h)"), {{u"h", shortText}});
    run(QStringLiteral("insert into T (N, H) values (2, :h)"), {{u"h", longText}});
    m_transaction.commit();
    // Both BLOBs come from one open result, so reading the long one must not be disturbed by the
    // short one read before it.
    run(QStringLiteral("select H from T order by N"));
    EXPECT_EQ(m_query.asString(0), QStringLiteral("Ответ биржи: {\"ok\":1} ?"));
    m_query.next();
    EXPECT_EQ(m_query.asString(0), longText);
    m_transaction.commit();
    // Stored as windows-1251 text: one byte a letter.
    EXPECT_EQ(readBack(QStringLiteral("select octet_length(H) from T where N = 2")), QString::number(longText.size()));
}

TEST_F(FbLayer, EngineErrorsCarryTheEngineText)
{
    m_transaction.startTransaction();
    m_query.setSql(QStringLiteral("selec A from T"));
    // A try block instead of EXPECT_THROW, because the content of the error is checked as well.
    try {
        m_query.execQuery();
        FAIL() << "no error";
    } catch (const fb::Error& e) {
        // The message holds the engine's own wording, ends with a line break, and has no line that
        // starts with a dash.
        EXPECT_TRUE(e.message().contains(QStringLiteral("Token unknown"))) << e.what();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("\r\n")));
        EXPECT_FALSE(e.message().contains(u'\n' + QString(u'-'))) << "one line per entry, no engine dashes";
        EXPECT_EQ(e.sqlCode(), -104);
    }
    // A failed statement leaves the transaction active, so the next texts are tried in it without
    // a new start.
    m_query.setSql(QStringLiteral("select NOSUCH from T"));
    EXPECT_THROW(m_query.execQuery(), fb::Error);
    m_query.setSql(QStringLiteral("select A from T where A = :a"));
    // The unknown name is refused by setParam itself, before anything is run: the text knows only
    // :a.
    EXPECT_THROW(m_query.setParam(u"b", QStringLiteral("x")), fb::Error);
    m_transaction.rollback();
    // The text is valid by now, so the missing transaction is the only reason left for this
    // failure.
    EXPECT_THROW(m_query.execQuery(), fb::Error) << "no active transaction";
}

TEST_F(FbLayer, CommitEndsOpenResultsAndRollbackRetainingKeepsTheTransaction)
{
    run(QStringLiteral("insert into T (N) values (1)"));
    m_transaction.commit();
    run(QStringLiteral("select N from T"));
    ASSERT_TRUE(m_query.isOpen());
    // Commits while the select is still open on its only row; the query then reports itself closed
    // and at its end.
    m_transaction.commit();
    EXPECT_FALSE(m_query.isOpen());
    EXPECT_TRUE(m_query.eof());

    run(QStringLiteral("insert into T (N) values (2)"));
    // Undoes the second insert only. The transaction stays active, so the count below runs without
    // a new start and finds the one row committed earlier.
    m_transaction.rollbackRetaining();
    EXPECT_TRUE(m_transaction.active());
    m_query.setSql(QStringLiteral("select count(*) from T"));
    m_query.execQuery();
    EXPECT_EQ(m_query.asInteger(0), 1);
    m_transaction.commit();
    EXPECT_FALSE(m_transaction.active());
    // A transaction that has already ended cannot be committed again; the call raises an error.
    EXPECT_THROW(m_transaction.commit(), fb::Error);
}

TEST_F(FbLayer, OptionSetsReachTheEngine)
{
    fb::Transaction readOnly(QStringLiteral("ReadOnly"), {.read = true});
    // Several transactions can be active on one connection at the same time; the reader tests
    // below depend on this.
    readOnly.setDefaultDatabase(&m_connection);
    fb::Query query(QStringLiteral("Q2"));
    query.setTransaction(&readOnly);
    query.setSql(QStringLiteral("insert into T (N) values (1)"));
    readOnly.startTransaction();
    EXPECT_THROW(query.execQuery(), fb::Error) << "a read-only transaction refuses writes";
    // The refused insert leaves the transaction active, and it has to end before the query is
    // given another one.
    readOnly.rollback();

    // An uncommitted change: a nowait read-committed reader without rec_version fails at once, one with it reads.
    run(QStringLiteral("insert into T (N) values (5)"));
    fb::Transaction noWait(QStringLiteral("NoWait"), {.read = true, .noWait = true, .readCommitted = true});
    fb::Transaction recVersion(QStringLiteral("RecVersion"),
                               {.read = true, .noWait = true, .recVersion = true, .readCommitted = true});
    for (fb::Transaction* reader : {&noWait, &recVersion}) {
        SCOPED_TRACE(reader->name().toStdString());
        reader->setDefaultDatabase(&m_connection);
        query.setTransaction(reader);
        query.setSql(QStringLiteral("select count(*) from T"));
        reader->startTransaction();
        // Without rec_version the reader may not skip the pending row version, and nowait turns
        // the wait into an error. A waiting reader would block forever here, since the writer
        // belongs to the same thread.
        if (reader == &noWait) {
            EXPECT_THROW(query.execQuery(), fb::Error);
        } else {
            query.execQuery();
            // The reader gets the last committed state, in which the pending row does not exist
            // yet.
            EXPECT_EQ(query.asInteger(0), 0);
        }
        reader->rollback();
    }
    m_transaction.rollback();
}

TEST_F(FbLayer, DisconnectEndsTransactionsAndStatementsAndAReconnectWorks)
{
    run(QStringLiteral("insert into T (N) values (1)"));
    // Called while the insert is uncommitted and its transaction active.
    m_connection.disconnect();
    EXPECT_FALSE(m_connection.connected());
    EXPECT_FALSE(m_transaction.active());
    // The transaction object outlives the attachment but cannot start without it.
    EXPECT_THROW(m_transaction.startTransaction(), fb::Error);
    m_connection.connect();
    // The same transaction and query objects work again after the reconnect without being set up
    // anew.
    EXPECT_EQ(readBack(QStringLiteral("select count(*) from T")), QStringLiteral("0"))
        << "the open insert was rolled back";
}

TEST_F(FbLayer, ConnectionWithCharsetNoneTravelsInWindows1251)
{
    fb::Database none(QStringLiteral("Remote"));
    m_db.configure(none);
    // Has to precede connect, because an attachment is opened with its character set.
    none.setCharacterSet(QStringLiteral("NONE"));
    none.connect();
    fb::Transaction transaction(QStringLiteral("RemoteTr"));
    transaction.setDefaultDatabase(&none);
    fb::Query query(QStringLiteral("RemoteQ"));
    query.setTransaction(&transaction);
    query.setSql(QStringLiteral("insert into T (A) values (:a)"));
    // Windows-1251 has the euro sign as well as the Cyrillic letters, so nothing is lost. With
    // NONE the engine does not convert the text, so the bytes sent must already be those the
    // column stores.
    query.setParam(u"a", QStringLiteral("Ключ €"));
    transaction.startTransaction();
    query.execQuery();
    query.setSql(QStringLiteral("select A from T"));
    query.execQuery();
    EXPECT_EQ(query.asString(0), QStringLiteral("Ключ €"));
    // Needed before readBack, which uses another attachment and sees committed rows only.
    transaction.commit();
    EXPECT_EQ(readBack(QStringLiteral("select A from T")), QStringLiteral("Ключ €"))
        << "UTF8 readers see the same letters";
}

// A WIN1251 attachment beside the UTF8 one: both open at once on the same file, each seeing the other's commits;
// parameters go as windows-1251 with the UTF8 rule for what it lacks; it lives only while its leader is connected.
TEST_F(FbLayer, FollowerAttachesOnUseBesideItsLeaderAndGoesWithIt)
{
    fb::Database follower(QStringLiteral("Win1251"));
    follower.setCharacterSet(QStringLiteral("WIN1251"));
    // Takes the place of connect: this test never connects the follower directly, and it attaches
    // when its transaction is first started.
    follower.follow(m_connection);
    fb::Transaction transaction(QStringLiteral("Win1251Tr"), {.read = true, .recVersion = true, .readCommitted = true});
    transaction.setDefaultDatabase(&follower);
    fb::Query query(QStringLiteral("Win1251Q"));
    query.setTransaction(&transaction);
    // Returns the matching rows as "A|N" texts. It leaves the transaction active, so a later call
    // can show whether commits made in between are visible, and it starts a new one if the old was
    // ended from outside.
    const auto select = [&](const QString& value) {
        query.close();
        query.setSql(S(u"select A, N from T where A = :a"));
        query.setParam(u"a", value);
        if (!transaction.active())
            transaction.startTransaction();
        query.execQuery();
        QStringList rows;
        for (; !query.eof(); query.next())
            rows << query.asString(0) + u'|' + query.asString(1);
        return rows;
    };
    EXPECT_FALSE(follower.connected()) << "nothing attaches before the first use";

    run(S(u"insert into T (A, N) values (:a, 1)"), {{u"a", S(u"Ключ €ё")}});
    run(S(u"insert into T (A, N) values (:a, 2)"), {{u"a", S(u"日本")}});
    m_transaction.commit();
    EXPECT_EQ(select(S(u"Ключ €ё")), QStringList{S(u"Ключ €ё|1")});
    EXPECT_TRUE(follower.connected());
    EXPECT_TRUE(m_connection.connected());
    // Both characters of the parameter turn into question marks, and so did the two stored by the
    // second insert; different originals therefore match.
    EXPECT_EQ(select(S(u"中文")), QStringList{S(u"??|2")}) << "what windows-1251 lacks is \"?\", as through UTF8";
    // Only the case of the first letter differs from the stored text, and that is enough to find
    // no row.
    EXPECT_EQ(select(S(u"ключ €ё")), QStringList{}) << "the column's comparison, not a looser one";

    // The leader's commit is seen by the follower's read-committed transaction, still active.
    run(S(u"insert into T (A, N) values (:a, 3)"), {{u"a", S(u"Ключ €ё")}});
    m_transaction.commit();
    // Makes sure that the next select runs in the old transaction; a freshly started one would see
    // the new row in any case.
    ASSERT_TRUE(transaction.active());
    EXPECT_EQ(select(S(u"Ключ €ё")), (QStringList{S(u"Ключ €ё|1"), S(u"Ключ €ё|3")}));

    // Whatever needs the file alone finds the follower gone with its leader; it comes back on its next use.
    m_connection.releaseStatements();
    EXPECT_FALSE(follower.connected());
    EXPECT_FALSE(transaction.active());
    // The lambda finds its transaction inactive and starts it, which attaches the follower again.
    EXPECT_EQ(select(S(u"日本")).size(), 1);
    m_connection.disconnect();
    EXPECT_FALSE(follower.connected());
    EXPECT_FALSE(transaction.active());
    EXPECT_THROW(transaction.startTransaction(), fb::Error) << "no attachment without its leader";
    // The failed start must not leave the follower attached on its own.
    EXPECT_FALSE(follower.connected());
    m_connection.connect();
    EXPECT_EQ(select(S(u"Ключ €ё")).size(), 2);
    transaction.commit();
}

TEST_F(FbLayer, CountersTakeEachStatementOnceAndTheEngineTimeOfRunsFetchesAndCommitsWithTheTransactionsApart)
{
    run(QStringLiteral("insert into T (N) values (1)"));
    run(QStringLiteral("insert into T (N) values (2)"));
    m_transaction.commit();

    // Comes after the inserts and their commit, so the setup is not part of the numbers below.
    fb::resetCounters();
    EXPECT_EQ(fb::counters().statements, 0u);
    EXPECT_EQ(fb::counters().databaseTime.count(), 0);
    EXPECT_EQ(fb::counters().transactionTime.count(), 0);
    // Wall time is measured around the same work, as an upper limit: the time spent in the engine
    // cannot exceed it.
    const auto start = std::chrono::steady_clock::now();
    run(QStringLiteral("select N from T order by N"));
    // The run already stands on the first of two rows, so one next reaches the second row and
    // another one the end.
    m_query.next();
    m_query.next();
    EXPECT_TRUE(m_query.eof());
    run(QStringLiteral("update T set N = N + 1"));
    m_transaction.commit();
    const auto wall = std::chrono::steady_clock::now() - start;
    // A copy, so the later numbers can be compared with this state.
    const fb::Counters afterRuns = fb::counters();
    EXPECT_EQ(afterRuns.statements, 2u) << "fetches and commits are no statements";
    EXPECT_GT(afterRuns.databaseTime.count(), 0);
    EXPECT_LE(afterRuns.databaseTime, wall);
    EXPECT_GT(afterRuns.transactionTime.count(), 0) << "the commit";
    // Transaction time is contained in the database time, so adding the two would count commits
    // twice.
    EXPECT_LT(afterRuns.transactionTime, afterRuns.databaseTime) << "a part of the engine's time, not all of it";

    // A transaction's start and end count time, no statement; a failed run counts as a statement.
    m_transaction.startTransaction();
    m_transaction.rollback();
    // run() starts a transaction before the statement fails, so a rollback has to follow.
    EXPECT_THROW(run(QStringLiteral("select NOPE from T")), fb::Error);
    m_transaction.rollback();
    const fb::Counters afterFailure = fb::counters();
    // The select and the update from before plus the failed select; the empty transaction adds
    // nothing.
    EXPECT_EQ(afterFailure.statements, 3u);
    EXPECT_GT(afterFailure.databaseTime, afterRuns.databaseTime);
    EXPECT_GT(afterFailure.transactionTime, afterRuns.transactionTime);
}

// Page counts are only compared with each other and never with fixed numbers, since they depend on
// the engine and on the work done so far.
TEST_F(FbLayer, PageCountersTakeEveryAttachmentsPagesAndReadingThemTouchesNone)
{
    const fb::Database::PageCounters start = m_connection.pageCounters();
    EXPECT_GT(start.fetches, 0) << "the connects fetched pages";
    // Read twice with nothing in between: if reading the counters fetched pages itself, the second
    // result would differ from the first.
    const fb::Database::PageCounters again = m_connection.pageCounters();
    EXPECT_EQ(again.fetches, start.fetches);
    EXPECT_EQ(again.marks, start.marks);
    EXPECT_EQ(again.reads, start.reads);
    EXPECT_EQ(again.writes, start.writes);

    // The fixture's own attachment writes; this one counts it.
    m_db.execute(QStringLiteral("insert into T (N) values (1)"));
    const fb::Database::PageCounters after = m_connection.pageCounters();
    EXPECT_GT(after.fetches, again.fetches);
    // Marks count pages changed in the cache, writes count pages written out, so the insert and
    // its commit raise both.
    EXPECT_GT(after.marks, again.marks);
    EXPECT_GT(after.writes, again.writes) << "the commit writes the pages it changed";

    // Never connected, so there is no attachment to ask and the call raises an error.
    fb::Database unconnected(QStringLiteral("Unconnected"));
    EXPECT_THROW(unconnected.pageCounters(), fb::Error);
}

} // namespace
