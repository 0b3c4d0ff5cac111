// Column upkeep on databases of the old layout (INTEGER order ids, short text columns) in this engine's own file
// format: the columns change in place with their rows, a second run changes nothing, failures stop the run where
// they happen.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "database/upkeep/ColumnUpkeep.h"
#include "services/Globals.h"

#include <QtCore/qstringlist.h>

namespace {

using testsupport::dayLogTexts;

// The general entry of the error path; the entry with the details comes right after it in the log.
const QString Summary = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");

QString S(QStringView text)
{
    return text.toString();
}

// "type length charset collation position" of a column, as RDB$FIELDS and RDB$RELATION_FIELDS hold it.
QString columnShapeSql(const QString& table, const QString& column)
{
    // A column's type data lives in RDB$FIELDS under the name given by RDB$FIELD_SOURCE, while its
    // position belongs to the table, hence the join. Missing values become -1, as a NULL would
    // turn the whole text into NULL.
    return QStringLiteral("select F.RDB$FIELD_TYPE || ' ' || F.RDB$FIELD_LENGTH || ' ' || "
                          "coalesce(F.RDB$CHARACTER_SET_ID, -1) || ' ' || coalesce(F.RDB$COLLATION_ID, -1) || ' ' || "
                          "R.RDB$FIELD_POSITION from RDB$RELATION_FIELDS R join RDB$FIELDS F "
                          "on F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                          "where R.RDB$RELATION_NAME = '%1' and R.RDB$FIELD_NAME = '%2'")
        .arg(table, column);
}

// Names a column together with its zero-based position, as RDB$FIELD_POSITION counts it. A
// conversion that dropped the column and added it again would move it to the end, and the position
// would show that.
struct OrderIdColumn
{
    const char* table;
    const char* column;
    int position;
};

// The seven order-id columns and their places in the old layout below.
constexpr OrderIdColumn OrderIdColumns[] = {
    {"ORDERBUY", "ORDERID", 0},           {"ORDERBUY", "ORDERIDSELL", 11}, {"MINIMAL", "ORDERID", 0},
    {"ORDERBUYSHORT", "IDSHORT", 0},      {"ORDERBUYSHORT", "ORDERID", 1}, {"ORDERSSHORTCURRENT", "IDSHORT", 0},
    {"ORDERSSHORTCURRENT", "ORDERID", 6},
};

// The order fixes the indexes in formats(): ORDERBUY is entry 0, which
// OnlyIntegerColumnsAreConverted relies on.
constexpr const char* UpkeptTables[] = {"ORDERBUY", "MINIMAL", "ORDERBUYSHORT", "ORDERSSHORTCURRENT", "VALUTNAYAPARA"};

// The defaults describe a database that needs every change; a test overrides single fields to make
// some columns current already or impossible to convert.
struct OldLayout
{
    QString orderId = QStringLiteral("INTEGER"); // type of every order-id column but ORDERBUY.ORDERIDSELL
    // Kept apart from orderId so that it can be the only INTEGER column left.
    QString orderIdSell = QStringLiteral("INTEGER");
    // Separate so that MINIMAL alone can be given a key, which makes the engine refuse its
    // conversion.
    QString minimalOrderId = QStringLiteral("INTEGER");
    // The three sizes below are the old ones; the upkeep takes each of them to 20.
    int depo = 10;
    int depoProcent = 10;
    int shortValutnayaPara = 15;
};

// Builds tables of the old layout, fills them, and reads their shape and format numbers back from
// the system tables. The tests compare those before and after the upkeep calls.
class ColumnUpkeep : public DatabaseTest
{
protected:
    // The number of MINIMAL rows is taken for the active exchange, so the tests need a known one.
    // The previous name is put back afterwards because the setting is global.
    ColumnUpkeep() : m_oldBirza(ActiveBirzaName.get()) { ActiveBirzaName.set(QStringLiteral("EXMO")); }
    ~ColumnUpkeep() override { ActiveBirzaName.set(m_oldBirza); }

    // Replaces the five tables with their old layout (whatever the fixture made of them).
    void makeOldLayout(const OldLayout& layout = {})
    {
        // Begins with a blank because the templates put %2 directly behind a column name:
        // "PRICE%2" becomes "PRICE VARCHAR(30)".
        const QString text = QStringLiteral(" VARCHAR(30)");
        // The order of the columns matters: ORDERIDSELL is the twelfth, which is position 11 in
        // OrderIdColumns. Moving a column here means changing that table too.
        recreate(u"ORDERBUY", QStringLiteral("ORDERID %1, DATETIME TIMESTAMP, VALUTNAYAPARA VARCHAR(20), QUANTITY%2, "
                                             "PRICE%2, TYPEORDER%2, ORDERSELLS%2, PROCENTSELL%2, SUMMASELL%2, "
                                             "SELL VARCHAR(3), SUMM%2, ORDERIDSELL %3, IDNUMBER INTEGER, "
                                             "TYPERECORDS%2, TYPEPOSITION%2, DATETIMELOCAL TIMESTAMP, "
                                             "BIRZA VARCHAR(20), KOMISSIYA%2")
                                  .arg(layout.orderId, text, layout.orderIdSell));
        recreate(u"MINIMAL", QStringLiteral("ORDERID %1, DATETIME TIMESTAMP, DATETIMELOCAL TIMESTAMP, "
                                            "VALUTNAYAPARA VARCHAR(20), QUANTITY%2, PRICE%2, ORDERSELLS%2, "
                                            "SUMMASELL%2, SELL VARCHAR(3), BIRZA VARCHAR(20)")
                                 .arg(layout.minimalOrderId, text));
        // The first arg() fills %1 and %2 together and leaves %3, which the second one then takes
        // as the lowest marker left. IDSHORT and ORDERID share %1, so the two have the same type.
        recreate(u"ORDERBUYSHORT", QStringLiteral("IDSHORT %1, ORDERID %1, DATETIME TIMESTAMP, VALUTNAYAPARA "
                                                  "VARCHAR(%3), QUANTITY%2, PRICE%2, ORDERSELLS%2, SELL VARCHAR(3), "
                                                  "TYPEORDER%2, DATETIMELOCAL TIMESTAMP, BIRZA VARCHAR(20)")
                                       .arg(layout.orderId, text)
                                       .arg(layout.shortValutnayaPara));
        recreate(u"ORDERSSHORTCURRENT", QStringLiteral("IDSHORT %1, DATETIME TIMESTAMP, VALUTNAYAPARA VARCHAR(20), "
                                                       "QUANTITY%2, PRICE%2, ORDERSELLS%2, ORDERID %1, "
                                                       "BIRZA VARCHAR(20)")
                                            .arg(layout.orderId, text));
        recreate(u"VALUTNAYAPARA", QStringLiteral("VALPAIR VARCHAR(20), DEPOPROCENT VARCHAR(%1), DEPO VARCHAR(%2), "
                                                  "BIRZA VARCHAR(20)")
                                       .arg(layout.depoProcent)
                                       .arg(layout.depo));
    }

    // Drops the table first if it exists, since CREATE TABLE fails on a name already taken. The
    // name is compared with the system table's spelling, so it must be in upper case.
    void recreate(QStringView table, const QString& columns)
    {
        const QString name = table.toString();
        if (database().scalar(
                QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = '%1'").arg(name)) != u"0")
            database().execute(QStringLiteral("DROP TABLE ") + name);
        database().execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns));
    }

    // The values sit at the edges of the conversion: a negative id, a NULL sell id and the largest
    // 32-bit integer. MINIMAL gets two rows of EXMO and one of BINANCE, so its count by exchange
    // (2) differs from the count of all rows (3).
    void insertOldRows()
    {
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, ORDERIDSELL, IDNUMBER, BIRZA, SELL) "
                             "values (1001, 'LTC/BTC', 2001, 1, 'EXMO', 'Да')"));
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, ORDERIDSELL, IDNUMBER, BIRZA, SELL) "
                             "values (-1002, 'ETH/BTC', null, 2, 'EXMO', 'Нет')"));
        for (const char* values : {"(31, 'EXMO')", "(32, 'EXMO')", "(33, 'BINANCE')"})
            database().execute(QStringLiteral("insert into MINIMAL (ORDERID, BIRZA) values ") +
                               QString::fromLatin1(values));
        database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, BIRZA) "
                             "values (7, 8, 'DOGE/BTC', 'EXMO')"));
        database().execute(
            S(u"insert into ORDERSSHORTCURRENT (IDSHORT, ORDERID, BIRZA) values (7, 2147483647, 'EXMO')"));
        // The DEPO text has exactly 10 characters and so fills the old column; the test that
        // shortens DEPO to 5 depends on this value.
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, DEPOPROCENT, DEPO, BIRZA) "
                             "values ('LTC/BTC', '50', '0.12345678', 'EXMO')"));
    }

    // Returns the column's five numbers as one text; for a column that does not exist the query
    // finds no row.
    QString shape(const char* table, const char* column)
    {
        return database().scalar(columnShapeSql(QString::fromLatin1(table), QString::fromLatin1(column)));
    }

    // The format number rises when the engine alters the table, so comparing it reveals an
    // alteration that the column shapes alone would not.
    QString format(const char* table)
    {
        return database().scalar(QStringLiteral("select RDB$FORMAT from RDB$RELATIONS where RDB$RELATION_NAME = '%1'")
                                     .arg(QString::fromLatin1(table)));
    }

    // One number for each upkept table, in the order of UpkeptTables, to compare all five at once.
    QStringList formats()
    {
        QStringList list;
        for (const char* table : UpkeptTables)
            list.append(format(table));
        return list;
    }

    // The length is the second word of the shape: "37 20 52 0 1" gives "20".
    QString length(const char* table, const char* column) { return shape(table, column).section(u' ', 1, 1); }

    QString m_oldBirza;
};

// Code 0 has a name of its own, "Unknown", whereas codes above 35 give an empty text; 36 is the
// first of these and 255 the largest a quint8 can hold.
TEST(ColumnUpkeepNames, GetFieldTypeNameNamesTheCodesUpTo35Only)
{
    const struct
    {
        int code;
        const char* name;
    } cases[] = {{0, "Unknown"},    {1, "String"},      {3, "Integer"},   {6, "Float"}, {11, "DateTime"}, {16, "Memo"},
                 {23, "FixedChar"}, {24, "WideString"}, {25, "LargeInt"}, {35, "Guid"}, {36, ""},         {255, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetFieldTypeName(static_cast<quint8>(c.code)), QString::fromLatin1(c.name));
    }
}

// The codes of real columns, read from the system tables as the upkeep reads them.
TEST_F(ColumnUpkeep, FirebirdColumnTypesMapToTheirFieldTypeCodes)
{
    // One column for each type, so the numbers under test are those the engine itself stores and
    // not ones copied into the test.
    database().execute(S(u"CREATE TABLE TYPES_PROBE (C_SMALL SMALLINT, C_INT INTEGER, C_BIG BIGINT, "
                         "C_NUM NUMERIC(15,2), C_NUM4 NUMERIC(4,1), C_FLOAT FLOAT, C_DOUBLE DOUBLE PRECISION, "
                         "C_DATE DATE, C_TIME TIME, C_TS TIMESTAMP, C_VARCHAR VARCHAR(10), C_CHAR CHAR(5), "
                         "C_BLOB BLOB SUB_TYPE 0, C_MEMO BLOB SUB_TYPE 1, C_BOOL BOOLEAN)"));
    // Firebird stores NUMERIC as a scaled integer, so type alone cannot tell C_NUM from C_BIG; the
    // scale makes it "BCD". In the same way the sub-type separates "Blob" (0) from "Memo" (1).
    const struct
    {
        const char* column;
        const char* name;
    } cases[] = {{"C_SMALL", "Smallint"}, {"C_INT", "Integer"}, {"C_BIG", "LargeInt"},   {"C_NUM", "BCD"},
                 {"C_NUM4", "BCD"},       {"C_FLOAT", "Float"}, {"C_DOUBLE", "Float"},   {"C_DATE", "Date"},
                 {"C_TIME", "Time"},      {"C_TS", "DateTime"}, {"C_VARCHAR", "String"}, {"C_CHAR", "FixedChar"},
                 {"C_BLOB", "Blob"},      {"C_MEMO", "Memo"},   {"C_BOOL", "Boolean"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // Type, sub-type and scale are fetched as one text and split again. The last two fall back
        // to 0, as a NULL would blank out all three.
        const QStringList row =
            database()
                .scalar(QStringLiteral("select F.RDB$FIELD_TYPE || ' ' || coalesce(F.RDB$FIELD_SUB_TYPE, 0) || ' ' || "
                                       "coalesce(F.RDB$FIELD_SCALE, 0) from RDB$RELATION_FIELDS R join RDB$FIELDS F "
                                       "on F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE where R.RDB$RELATION_NAME = "
                                       "'TYPES_PROBE' and R.RDB$FIELD_NAME = '%1'")
                            .arg(QString::fromLatin1(c.column)))
                .split(u' ');
        // Stops the test when the column was not found, before row[1] and row[2] are read.
        ASSERT_EQ(row.size(), 3);
        EXPECT_EQ(GetFieldTypeName(firebirdFieldTypeCode(row[0].toInt(), row[1].toInt(), row[2].toInt())),
                  QString::fromLatin1(c.name));
    }
    EXPECT_EQ(GetFieldTypeName(firebirdFieldTypeCode(9, 0, 0)), u"Unknown") << "QUAD";
}

// The full upgrade from the old layout: both upkeep calls run once, then the shapes, the stored
// rows and new, longer values are checked in turn.
TEST_F(ColumnUpkeep, OldLayoutIsUpgradedWithItsRowsIntact)
{
    makeOldLayout();
    insertOldRows();
    // Kept to show later that MINIMAL really was altered.
    const QString before = format("MINIMAL");
    // A window's data set that read the table and was closed (statement still prepared) does not hold the table.
    {
        TDM::Pair form = dm().use(TDM::Q::QueryFormSelect);
        form.transaction().startTransaction();
        form.query().setSql(QStringLiteral("select * from ORDERBUY where BIRZA='EXMO' order by DATETIME DESC"));
        form.query().execQuery();
        form.query().close();
        form.transaction().commit();
    }

    int reconnects = 0;
    // No count can be -1, so the 2 found below must have been set by the upkeep.
    MinimalOrdersRowCount = -1;
    // The callback stands for reconnecting to the database. It is expected once for the whole run,
    // not once for each converted column.
    CheckOrderColumns([&] { ++reconnects; });
    UpdateValutnayaParaFieldsLength();

    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(MinimalOrdersRowCount.load(), 2) << "MINIMAL's rows of EXMO";
    for (const OrderIdColumn& c : OrderIdColumns) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        // VARCHAR(100) in WIN1251 with its default collation, in its old place.
        EXPECT_EQ(shape(c.table, c.column), QStringLiteral("37 100 52 0 %1").arg(c.position));
    }
    // The short table's pair column grows from 15 to 20 and stays at position 3.
    EXPECT_EQ(shape("ORDERBUYSHORT", "VALUTNAYAPARA"), u"37 20 52 0 3");
    EXPECT_EQ(shape("VALUTNAYAPARA", "DEPOPROCENT"), u"37 20 52 0 1");
    EXPECT_EQ(shape("VALUTNAYAPARA", "DEPO"), u"37 20 52 0 2");
    EXPECT_NE(format("MINIMAL"), before);
    // RDB$FIELDS also holds named domains; none called UPKEEP_ORDER_ID_TEXT may be left once the
    // columns have their new type.
    EXPECT_EQ(database().scalar(S(u"select count(*) from RDB$FIELDS where RDB$FIELD_NAME = 'UPKEEP_ORDER_ID_TEXT'")),
              u"0");

    // The rows, their ids now texts.
    EXPECT_EQ(database().scalar(S(u"select list(ORDERID || '/' || coalesce(ORDERIDSELL, '-') || '/' || IDNUMBER || "
                                  "'/' || SELL, ' ') from (select * from ORDERBUY order by IDNUMBER)")),
              u"1001/2001/1/Да -1002/-/2/Нет");
    // The BINANCE row, 33, is still there and converted as well: the exchange limits the count,
    // not the conversion.
    EXPECT_EQ(database().scalar(S(u"select list(ORDERID, ' ') from (select * from MINIMAL order by ORDERID)")),
              u"31 32 33");
    EXPECT_EQ(database().scalar(S(u"select IDSHORT || '/' || ORDERID || '/' || VALUTNAYAPARA from ORDERBUYSHORT")),
              u"7/8/DOGE/BTC");
    // The largest INTEGER must come through as the same ten digits.
    EXPECT_EQ(database().scalar(S(u"select IDSHORT || '/' || ORDERID from ORDERSSHORTCURRENT")), u"7/2147483647");
    EXPECT_EQ(database().scalar(S(u"select DEPO || '/' || DEPOPROCENT from VALUTNAYAPARA")), u"0.12345678/50");

    // The widened and converted columns take what the program now writes.
    database().execute(S(u"insert into ORDERBUY (ORDERID, IDNUMBER) values ('b-5f3c-ЁЖ', 3)"));
    // Twenty characters, the full new width and twice what the old column held.
    database().execute(S(u"update VALUTNAYAPARA set DEPO = '12345678901234567890'"));
    // The pair has 19 characters, too many for the old 15.
    database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, VALUTNAYAPARA) values ('s1', 'ABCDEFGHIJ/KLMNOPQR')"));
    EXPECT_EQ(database().scalar(S(u"select IDNUMBER from ORDERBUY where ORDERID = 'b-5f3c-ЁЖ'")), u"3");
    EXPECT_EQ(database().scalar(S(u"select DEPO from VALUTNAYAPARA")), u"12345678901234567890");
    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
}

// The upkeep runs at each start, so on a converted database it must find nothing to do: no altered
// table, no reconnect, no log entry.
TEST_F(ColumnUpkeep, SecondRunChangesNothing)
{
    makeOldLayout();
    insertOldRows();
    CheckOrderColumns({});
    UpdateValutnayaParaFieldsLength();
    // The state after the first run; the second has to leave all five numbers equal.
    const QStringList after = formats();

    int reconnects = 0;
    ActiveBirzaName.set(QString()); // not chosen yet at this point of the start-up: no MINIMAL row matches
    // False says that no column needed converting. The tests below get true when there was one,
    // even if its conversion failed.
    EXPECT_FALSE(UpdateOrdersID());
    CheckOrderColumns([&] { ++reconnects; });
    UpdateValutnayaParaFieldsLength();

    EXPECT_EQ(reconnects, 0);
    // The count is renewed although nothing is converted: with an empty exchange name it falls
    // from 2 to 0.
    EXPECT_EQ(MinimalOrdersRowCount.load(), 0);
    EXPECT_EQ(formats(), after) << "no table was altered";
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// Runs on the tables as the fixture makes them, without makeOldLayout(), so the current schema
// must already have the shapes the upkeep aims at.
TEST_F(ColumnUpkeep, DatabaseMadeAnewNeedsNoChange)
{
    const QStringList before = formats();
    // A missing table would give an empty format number, and comparing two empty numbers
    // afterwards would prove nothing.
    ASSERT_FALSE(before.contains(QString())) << "the fixture holds the whole schema";
    int reconnects = 0;
    CheckOrderColumns([&] { ++reconnects; });
    UpdateValutnayaParaFieldsLength();
    EXPECT_EQ(reconnects, 0);
    EXPECT_EQ(formats(), before);
    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
}

// Each column is judged by its own type: six of the seven ids are VARCHAR(100) already, and
// ORDERBUY must still have its seventh converted.
TEST_F(ColumnUpkeep, OnlyIntegerColumnsAreConverted)
{
    OldLayout layout;
    layout.orderId = QStringLiteral("VARCHAR(100)");
    layout.minimalOrderId = QStringLiteral("VARCHAR(100)");
    layout.depo = 20;
    layout.depoProcent = 20;
    layout.shortValutnayaPara = 20;
    makeOldLayout(layout); // only ORDERBUY.ORDERIDSELL is INTEGER
    const QStringList before = formats();

    EXPECT_TRUE(UpdateOrdersID());

    EXPECT_EQ(shape("ORDERBUY", "ORDERIDSELL"), u"37 100 52 0 11");
    // Takes the old numbers and replaces just the ORDERBUY entry, so the comparison of the lists
    // fails if one of the other four tables was altered.
    QStringList expected = before;
    expected[0] = format("ORDERBUY");
    EXPECT_NE(expected[0], before[0]);
    EXPECT_EQ(formats(), expected) << "only ORDERBUY changed";
}

// A conversion that the database refuses (here: a key column) keeps the earlier ones, logs the column's message and
// the error, and leaves the later columns for the next start.
TEST_F(ColumnUpkeep, RefusedConversionStopsTheRunAndKeepsWhatWasDone)
{
    OldLayout layout;
    // The engine does not change the type of this column while the key exists. MINIMAL follows
    // ORDERBUY in the run, so there is finished work before it and open work after it.
    layout.minimalOrderId = QStringLiteral("INTEGER NOT NULL PRIMARY KEY");
    makeOldLayout(layout);
    insertOldRows();
    MinimalOrdersRowCount = -1;

    // True even though the run stopped early: it tells that columns needed conversion, not that
    // all of them got it.
    EXPECT_TRUE(UpdateOrdersID());

    EXPECT_EQ(shape("ORDERBUY", "ORDERID"), u"37 100 52 0 0");
    EXPECT_EQ(shape("ORDERBUY", "ORDERIDSELL"), u"37 100 52 0 11");
    EXPECT_EQ(shape("MINIMAL", "ORDERID").section(u' ', 0, 0), u"8") << "still INTEGER";
    // These tables come after MINIMAL, so they must still have their INTEGER ids.
    EXPECT_EQ(shape("ORDERBUYSHORT", "IDSHORT").section(u' ', 0, 0), u"8");
    EXPECT_EQ(shape("ORDERSSHORTCURRENT", "ORDERID").section(u' ', 0, 0), u"8");
    EXPECT_EQ(MinimalOrdersRowCount.load(), 2) << "counted before the failing column";
    EXPECT_EQ(database().scalar(S(u"select count(*) from RDB$FIELDS where RDB$FIELD_NAME = 'UPKEEP_ORDER_ID_TEXT'")),
              u"0")
        << "the failed conversion was rolled back whole";
    EXPECT_EQ(database().scalar(S(u"select list(ORDERID, ' ') from (select * from MINIMAL order by ORDERID)")),
              u"31 32 33");

    const QStringList log = dayLogTexts();
    // The column's own message comes first, then the general entry and the details with the
    // statement.
    ASSERT_EQ(log.size(), 3) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], u"ОШИБКА! Не удалось обновить поле MINIMAL-ORDERID");
    EXPECT_EQ(log[1], Summary);
    EXPECT_TRUE(log[2].startsWith(u"ВНУТРЕННЯЯ ОШИБКА: ")) << log[2].toStdString();
    EXPECT_TRUE(log[2].contains(u"процедура: UpdateOrdersID\r\nSQL запрос:\r\n")) << log[2].toStdString();

    // Once the key is gone, the next start (a new connection: the failed run's transaction was retained with its
    // old snapshot) converts the rest.
    dm().DBASELOCAL_BD.disconnect();
    dm().DBASELOCAL_BD.connect();
    // The key was declared without a name, so the engine chose one and it has to be looked up. It
    // is trimmed because the system table pads names with blanks.
    database().execute(
        QStringLiteral("ALTER TABLE MINIMAL DROP CONSTRAINT ") +
        database().scalar(S(u"select trim(RDB$CONSTRAINT_NAME) from RDB$RELATION_CONSTRAINTS "
                            "where RDB$RELATION_NAME = 'MINIMAL' and RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'")));
    // The second run skips the two ORDERBUY columns, which are text by now, and converts the
    // remaining five.
    EXPECT_TRUE(UpdateOrdersID()) << dayLogTexts().join(u'\n').toStdString();
    for (const OrderIdColumn& c : OrderIdColumns) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        // Only type, length and character set are compared here.
        EXPECT_EQ(shape(c.table, c.column).section(u' ', 0, 2), u"37 100 52");
    }
}

// DEPO and DEPOPROCENT grow only from exactly 10, so a length of 12 stays. The pair column of
// ORDERBUYSHORT is treated differently: 15 and 19 both become 20, while 20 and 30 stay.
TEST_F(ColumnUpkeep, LengthsAreWidenedOnlyFromTheOldSizes)
{
    const struct
    {
        int depo;
        int depoProcent;
        int shortPair;
        const char* expected; // DEPO, DEPOPROCENT, ORDERBUYSHORT.VALUTNAYAPARA
    } cases[] = {
        {10, 10, 15, "20 20 20"}, {12, 10, 20, "12 20 20"}, {20, 12, 30, "20 12 30"}, {10, 20, 19, "20 20 20"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        OldLayout layout;
        // The ids are text from the start, so the lengths are all that is left to change.
        layout.orderId = layout.orderIdSell = layout.minimalOrderId = QStringLiteral("VARCHAR(100)");
        layout.depo = c.depo;
        layout.depoProcent = c.depoProcent;
        layout.shortValutnayaPara = c.shortPair;
        makeOldLayout(layout);

        // Both calls are needed, as DEPO and DEPOPROCENT belong to the second one.
        CheckOrderColumns({});
        UpdateValutnayaParaFieldsLength();

        EXPECT_EQ(length("VALUTNAYAPARA", "DEPO") + u' ' + length("VALUTNAYAPARA", "DEPOPROCENT") + u' ' +
                      length("ORDERBUYSHORT", "VALUTNAYAPARA"),
                  QString::fromLatin1(c.expected));
    }
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// The two columns are widened independently: DEPO fails because of its key, and DEPOPROCENT must
// still reach 20.
TEST_F(ColumnUpkeep, RefusedWideningIsLoggedAndTheOtherColumnStillWidens)
{
    makeOldLayout();
    recreate(u"VALUTNAYAPARA", QStringLiteral("VALPAIR VARCHAR(20), DEPOPROCENT VARCHAR(10), "
                                              "DEPO VARCHAR(10) NOT NULL PRIMARY KEY, BIRZA VARCHAR(20)"));

    UpdateValutnayaParaFieldsLength();

    EXPECT_EQ(length("VALUTNAYAPARA", "DEPO"), u"10");
    EXPECT_EQ(length("VALUTNAYAPARA", "DEPOPROCENT"), u"20");
    const QStringList log = dayLogTexts();
    // The order differs from a failed id conversion: the general entry and the details come from
    // GetUpdateLenghtVarCharFields, and the message naming the column follows when control is back
    // in the caller.
    ASSERT_EQ(log.size(), 3) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], Summary);
    EXPECT_TRUE(log[1].contains(u"функция: GetUpdateLenghtVarCharFields\r\nSQL запрос:\r\nALTER TABLE VALUTNAYAPARA"))
        << log[1].toStdString();
    EXPECT_EQ(log[2], u"ВНУТРЕННЯЯ ОШИБКА! Не удается обновить длинну Fileds у VALUTNAYAPARA - DEPO");
}

// Mode 0 gives the length and mode 1 the name of the column's domain. For another mode or an
// unknown column the result argument is not written.
TEST_F(ColumnUpkeep, GetFiledsLenghtORSourseReadsLengthOrDomainByMode)
{
    makeOldLayout();
    // A column declared with a plain type gets a domain made by the engine, whose name starts with
    // "RDB$". It differs from one database to the next, so it is read here and not written into
    // the table of cases.
    const QString domain =
        database().scalar(S(u"select trim(RDB$FIELD_SOURCE) from RDB$RELATION_FIELDS "
                            "where RDB$RELATION_NAME = 'VALUTNAYAPARA' and RDB$FIELD_NAME = 'DEPO'"));
    ASSERT_TRUE(domain.startsWith(u"RDB$"));
    const struct
    {
        const char* field;
        int mode;
        QString expected;
    } cases[] = {{"DEPO", 0, QStringLiteral("10")},           {"DEPO", 1, domain},
                 {"DEPO", 2, QStringLiteral("unchanged")},    {"DEPO", -1, QStringLiteral("unchanged")},
                 {"NO_SUCH", 0, QStringLiteral("unchanged")}, {"NO_SUCH", 1, QStringLiteral("unchanged")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " mode " + std::to_string(c.mode));
        // Filled beforehand, so that an untouched result can be told from one that was set to an
        // empty text.
        QString result = QStringLiteral("unchanged");
        GetFiledsLenghtORSourse(QStringLiteral("VALUTNAYAPARA"), QString::fromLatin1(c.field), c.mode, result);
        EXPECT_EQ(result, c.expected);
    }
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// Table, field and length all become part of an ALTER TABLE text, so each is checked before the
// statement runs. A refusal returns false, logs two entries and leaves the table as it was.
TEST_F(ColumnUpkeep, GetUpdateLenghtVarCharFieldsRefusesWhatCannotBeDone)
{
    makeOldLayout();
    insertOldRows();
    const QString before = format("VALUTNAYAPARA");
    // The lengths are not a number, zero, a number with text behind it, and one above Firebird's
    // VARCHAR limit of 32765. The names carry extra SQL or, in the last case, are in lower case.
    const struct
    {
        const char* table;
        const char* field;
        const char* length;
    } refused[] = {{"VALUTNAYAPARA", "DEPO", "abc"},
                   {"VALUTNAYAPARA", "DEPO", "0"},
                   {"VALUTNAYAPARA", "DEPO", "20) --"},
                   {"VALUTNAYAPARA", "DEPO", "40000"},
                   {"VALUTNAYAPARA", "DEPO TYPE BLOB", "20"},
                   {"VALUTNAYAPARA; DROP TABLE MINIMAL", "DEPO", "20"},
                   {"valutnayapara", "DEPO", "20"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.table) + "." + c.field + " " + c.length);
        EXPECT_FALSE(GetUpdateLenghtVarCharFields(QString::fromLatin1(c.table), QString::fromLatin1(c.field),
                                                  QString::fromLatin1(c.length)));
    }
    EXPECT_EQ(format("VALUTNAYAPARA"), before);
    const QStringList log = dayLogTexts();
    // Two entries for each of the seven refusals, 14 in all.
    ASSERT_EQ(log.size(), 2 * std::size(refused));
    EXPECT_EQ(log[0], Summary);
    EXPECT_TRUE(log[1].contains(u"функция: GetUpdateLenghtVarCharFields")) << log[1].toStdString();

    // Shorter than a stored value: the engine refuses, the column keeps its length and its rows.
    EXPECT_FALSE(
        GetUpdateLenghtVarCharFields(QStringLiteral("VALUTNAYAPARA"), QStringLiteral("DEPO"), QStringLiteral("5")));
    EXPECT_EQ(length("VALUTNAYAPARA", "DEPO"), u"10");
    EXPECT_EQ(database().scalar(S(u"select DEPO from VALUTNAYAPARA")), u"0.12345678");
    // The engine's own refusal leaves the same two entries as a refused argument.
    EXPECT_EQ(dayLogTexts().size(), log.size() + 2);

    // A valid request after all the refusals still works, and 25 shows that the length comes from
    // the argument and is not fixed at 20.
    EXPECT_TRUE(
        GetUpdateLenghtVarCharFields(QStringLiteral("VALUTNAYAPARA"), QStringLiteral("DEPO"), QStringLiteral("25")));
    EXPECT_EQ(shape("VALUTNAYAPARA", "DEPO"), u"37 25 52 0 2");
}

} // namespace
