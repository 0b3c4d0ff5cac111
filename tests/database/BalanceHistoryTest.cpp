// The tracked coins of the balance history: rows of MYBALANCE2_SETTINGS, column pairs of MYBALANCE2 added once,
// and coin names that cannot name a column refused without a change.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "database/accessors/BalanceHistory.h"

#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

namespace {

using testsupport::dayLogTexts;

// The general entry of the error path. The entry with the details follows it directly, and the
// tests rely on that order when they index the log.
const QString Summary = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");

QString S(QStringView text)
{
    return text.toString();
}

// Provides the two tables and reads schema and settings back as text, so a test can take a
// snapshot, call the accessor and compare. The snapshots are taken inside each test, since the
// starting columns depend on what the base fixture made.
class BalanceHistory : public DatabaseTest
{
protected:
    BalanceHistory()
    {
        createWhenMissing(u"MYBALANCE2", S(u"DATETIMELOCAL TIMESTAMP, BIRZA VARCHAR(20), BTC_NEW VARCHAR(20), "
                                           "BTC_OLD VARCHAR(20)"));
        createWhenMissing(u"MYBALANCE2_SETTINGS", S(u"TYPECRIPTOVALUTA VARCHAR(30), BIRZA VARCHAR(20)"));
    }

    // The system table keeps unquoted names in upper case, so the name must be passed that way;
    // otherwise an existing table would not be found and CREATE TABLE would fail.
    void createWhenMissing(QStringView table, const QString& columns)
    {
        if (database().scalar(
                QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = '%1'").arg(table)) == u"0")
            database().execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns));
    }

    // "NAME type length charset" of every column, in table order.
    QStringList columns()
    {
        // LIST folds all columns into one value because scalar() returns a single one. The inner
        // select puts them in table order first, and -1 stands for a column without a character
        // set, such as the TIMESTAMP; a NULL there would blank out the column's whole text.
        return database()
            .scalar(S(u"select list(trim(R.RDB$FIELD_NAME) || ' ' || F.RDB$FIELD_TYPE || ' ' || F.RDB$FIELD_LENGTH || "
                      "' ' || coalesce(F.RDB$CHARACTER_SET_ID, -1), ',') from (select * from RDB$RELATION_FIELDS "
                      "where RDB$RELATION_NAME = 'MYBALANCE2' order by RDB$FIELD_POSITION) R join RDB$FIELDS F "
                      "on F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE"))
            .split(u',');
    }

    // The engine raises this number when a table's structure is altered, so an equal value before
    // and after a call shows that no ALTER TABLE took effect, even one that would leave the
    // columns looking the same.
    QString format()
    {
        return database().scalar(S(u"select RDB$FORMAT from RDB$RELATIONS where RDB$RELATION_NAME = 'MYBALANCE2'"));
    }

    // Gives "coin@exchange" items sorted by exchange, then coin. With no rows LIST yields NULL,
    // which the tests compare with an empty QString.
    QString settings()
    {
        return database().scalar(S(u"select list(TYPECRIPTOVALUTA || '@' || BIRZA, ' ') from "
                                   "(select * from MYBALANCE2_SETTINGS order by BIRZA, TYPECRIPTOVALUTA)"));
    }
};

TEST_F(BalanceHistory, AddStoresTheCoinAndAddsItsColumnsOnce)
{
    const QStringList base = columns();
    // A row from before the change: it must keep its BTC amount and get NULL in the new columns.
    database().execute(S(u"insert into MYBALANCE2 (DATETIMELOCAL, BIRZA, BTC_NEW, BTC_OLD) "
                         "values ('01.02.2024 10:00:00', 'EXMO', '0', '1.5')"));

    TypeMyBalanceCriptaAddOrDel(QStringLiteral("LTC"), QStringLiteral("EXMO"), QStringLiteral("add"));

    EXPECT_EQ(settings(), u"LTC@EXMO");
    EXPECT_EQ(columns(), base + QStringList({S(u"LTC_OLD 37 20 52"), S(u"LTC_NEW 37 20 52")})) << "_OLD first";
    EXPECT_EQ(database().scalar(S(u"select BTC_OLD || '/' || coalesce(LTC_OLD, 'null') from MYBALANCE2")), u"1.5/null");

    // Taken after the first "add" has altered the table; the second one must store another row yet
    // leave this number as it is.
    const QString formatAfter = format();
    TypeMyBalanceCriptaAddOrDel(QStringLiteral("LTC"), QStringLiteral("EXMO"), QStringLiteral("add"));
    EXPECT_EQ(settings(), u"LTC@EXMO LTC@EXMO") << "no duplicate check";
    EXPECT_EQ(format(), formatAfter) << "the columns exist: the table is not altered";
    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
}

// Only "add" adds: "del" and even an empty mode delete. The rows are matched by coin and exchange
// together, so LTC on BINANCE stays.
TEST_F(BalanceHistory, AnyOtherModeDeletesTheCoinOfThatExchangeOnly)
{
    // LTC stands twice for EXMO, as two "add" calls would leave it, and one deletion must remove
    // both rows.
    for (const char* row : {"('LTC', 'EXMO')", "('LTC', 'EXMO')", "('LTC', 'BINANCE')", "('ETH', 'EXMO')"})
        database().execute(QStringLiteral("insert into MYBALANCE2_SETTINGS (TYPECRIPTOVALUTA, BIRZA) values ") +
                           QString::fromLatin1(row));
    const QStringList before = columns();

    TypeMyBalanceCriptaAddOrDel(QStringLiteral("LTC"), QStringLiteral("EXMO"), QStringLiteral("del"));

    EXPECT_EQ(settings(), u"LTC@BINANCE ETH@EXMO");
    EXPECT_EQ(columns(), before) << "deleting leaves the history columns";
    TypeMyBalanceCriptaAddOrDel(QStringLiteral("ETH"), QStringLiteral("EXMO"), QString());
    EXPECT_EQ(settings(), u"LTC@BINANCE");
}

// Column names are made in upper case, so "doge", "DOGE" and "Doge" all mean the pair DOGE_OLD and
// DOGE_NEW, and only the first call may alter the table.
TEST_F(BalanceHistory, SyncAddsTheUpperCaseColumnsOnceAndKeepsExistingOnes)
{
    const QStringList base = columns();
    // A statement of another pair that read the table and was closed does not hold it.
    {
        TDM::Pair read = dm().use(TDM::Q::QueryMyBalaceSelect);
        read.transaction().startTransaction();
        read.query().setSql(S(u"select * from MYBALANCE2"));
        read.query().execQuery();
        read.query().close();
        read.transaction().commit();
    }

    SyncMyBalanceTypeCriptovaluta(QStringLiteral("doge"));
    // Recorded after the one expected change; the three calls that follow must not raise it.
    const QString formatAfter = format();
    SyncMyBalanceTypeCriptovaluta(QStringLiteral("DOGE"));
    SyncMyBalanceTypeCriptovaluta(QStringLiteral("Doge"));
    SyncMyBalanceTypeCriptovaluta(QStringLiteral("BTC")); // the base pair BTC_NEW, BTC_OLD

    EXPECT_EQ(columns(), base + QStringList({S(u"DOGE_OLD 37 20 52"), S(u"DOGE_NEW 37 20 52")}));
    EXPECT_EQ(format(), formatAfter);
    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
}

// A coin becomes part of a column name in ALTER TABLE, so an unusable one must be refused while
// the table is still untouched.
TEST_F(BalanceHistory, CoinNameThatCannotNameAColumnChangesNothing)
{
    const QStringList base = columns();
    const QString baseFormat = format();
    // Covers a leading digit, a quote, a piece of SQL, too many characters, letters outside the
    // Latin alphabet, a leading underscore, a hyphen and an empty name. The long one has 28
    // characters, and 28 + 4 for "_OLD" makes 32, one over the limit of 31.
    const QString refused[] = {S(u"1INCH"),
                               S(u"BT'C"),
                               S(u"BTC_OLD VARCHAR(20), ADD X"),
                               S(u"A23456789012345678901234567X"), // 28 characters
                               S(u"ЁЖ"),
                               S(u"_BTC"),
                               S(u"BTC-X"),
                               QString()};
    for (const QString& coin : refused) {
        SCOPED_TRACE(coin.toStdString());
        SyncMyBalanceTypeCriptovaluta(coin);
        const QStringList log = dayLogTexts();
        // Each refusal leaves three entries: the message naming the coin, the general one, and the
        // details with the procedure's name.
        ASSERT_EQ(log.size(), 3) << log.join(u'\n').toStdString();
        EXPECT_EQ(log[0], QStringLiteral("ОШИБКА! Не удалось добавить новое поле в БД - MYBALANCE2(%1)").arg(coin));
        EXPECT_EQ(log[1], Summary);
        EXPECT_TRUE(log[2].startsWith(u"ВНУТРЕННЯЯ ОШИБКА: ")) << log[2].toStdString();
        EXPECT_TRUE(log[2].contains(coin)) << log[2].toStdString();
        EXPECT_TRUE(log[2].contains(u"процедура: SyncMyBalanceTypeCriptovaluta")) << log[2].toStdString();
        // Removes the log so that the count for the next coin starts from zero again.
        QFile::remove(testsupport::dayLogPath());
    }
    EXPECT_EQ(columns(), base);
    EXPECT_EQ(format(), baseFormat);

    // 27 characters is the longest name: with "_OLD" it is 31.
    SyncMyBalanceTypeCriptovaluta(S(u"A23456789012345678901234567"));
    // Two more columns, the _OLD and the _NEW of the accepted name.
    EXPECT_EQ(columns().size(), base.size() + 2);
}

// The refusal also stops the settings row from being stored, so no coin is tracked without its
// columns. Each refused coin leaves two entries here, the general one and the details, instead of
// the three of a direct SyncMyBalanceTypeCriptovaluta call.
TEST_F(BalanceHistory, AddingARefusedCoinStoresNoRow)
{
    const QStringList base = columns();
    TypeMyBalanceCriptaAddOrDel(QStringLiteral("1INCH"), QStringLiteral("BINANCE"), QStringLiteral("add"));
    TypeMyBalanceCriptaAddOrDel(QStringLiteral("X'); DELETE FROM BIRZA; --"), QStringLiteral("BINANCE"),
                                QStringLiteral("add"));

    EXPECT_EQ(settings(), QString());
    EXPECT_EQ(columns(), base);
    const QStringList log = dayLogTexts();
    ASSERT_EQ(log.size(), 4) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], Summary);
    EXPECT_TRUE(log[1].contains(u"1INCH")) << log[1].toStdString();
    // The insertion's tag has a blank in front: three blanks after the message's line break.
    EXPECT_TRUE(log[1].contains(u"   процедура: TypeMyBalanceCriptaAddOrDel\r\n")) << log[1].toStdString();
}

TEST_F(BalanceHistory, FailedColumnAdditionLogsItsMessageThenTheError)
{
    // XRP is a valid name, so with the table gone it is the ALTER TABLE itself that fails.
    database().execute(S(u"DROP TABLE MYBALANCE2"));

    SyncMyBalanceTypeCriptovaluta(QStringLiteral("XRP"));

    const QStringList log = dayLogTexts();
    // The same three entries as for a refused name, but the details now carry the text of the
    // statement that was run.
    ASSERT_EQ(log.size(), 3) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], u"ОШИБКА! Не удалось добавить новое поле в БД - MYBALANCE2(XRP)");
    EXPECT_EQ(log[1], Summary);
    EXPECT_TRUE(log[2].contains(u"процедура: SyncMyBalanceTypeCriptovaluta\r\nSQL запрос:\r\nALTER TABLE MYBALANCE2  "
                                u"ADD XRP_OLD VARCHAR(20) CHARACTER SET WIN1251 COLLATE WIN1251,  ADD XRP_NEW"))
        << log[2].toStdString();
    EXPECT_FALSE(dm().transaction(TDM::Tx::TransactionLocalBDQueryAdd).active()) << "rolled back";
}

TEST_F(BalanceHistory, FailedInsertTakesTheErrorPathWithTheBlankBeforeTheTag)
{
    // Only the settings table goes; MYBALANCE2 stays, so adding the columns still works and just
    // the insert and the delete fail.
    database().execute(S(u"DROP TABLE MYBALANCE2_SETTINGS"));
    const QStringList base = columns();

    TypeMyBalanceCriptaAddOrDel(QStringLiteral("LTC"), QStringLiteral("EXMO"), QStringLiteral("add"));
    TypeMyBalanceCriptaAddOrDel(QStringLiteral("LTC"), QStringLiteral("EXMO"), QStringLiteral("del"));

    // The columns come before the row, so they stay when the row cannot be stored; unused, they break nothing.
    EXPECT_EQ(columns().size(), base.size() + 2);
    const QStringList log = dayLogTexts();
    // Two entries for each failed call: the insert's at 0 and 1, the delete's at 2 and 3.
    ASSERT_EQ(log.size(), 4) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], Summary);
    // The engine's message ends with a line break (two blanks in the file); the insertion's tag adds a third.
    EXPECT_TRUE(log[1].contains(u"   процедура: TypeMyBalanceCriptaAddOrDel\r\nSQL запрос:\r\ninsert into "))
        << log[1].toStdString();
    EXPECT_EQ(log[2], Summary);
    EXPECT_TRUE(log[3].contains(u"  процедура: TypeMyBalanceCriptaAddOrDel\r\nSQL запрос:\r\ndelete from "))
        << log[3].toStdString();
    // The delete's tag has no blank of its own, so only the two from the line break may stand
    // before it.
    EXPECT_FALSE(log[3].contains(u"   процедура")) << log[3].toStdString();
}

} // namespace
