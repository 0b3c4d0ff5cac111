// The schema as the database holds it once the program has built it: every table with its columns in order, their
// types and lengths, the domain, both numbering triggers, the base database, and the checks on names from data.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TempDir.h"
#include "database/fb/Error.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "database/upkeep/BaseDatabase.h"
#include "database/upkeep/Schema.h"

#include <QtCore/qfile.h>

#include <map>

namespace {

using testsupport::TempDatabase;
using Layout = TempDatabase::Layout;

using testsupport::queryRows;

// A table's columns in order, each as "NAME KIND": V<n> a WIN1251 VARCHAR(n) with collation WIN1251, BOOL the
// domain T_BOOLEAN, INT, INT! (NOT NULL), TS, BLOB<segment> a WIN1251 text BLOB. Anything else shows its codes.
QStringList describe(fb::Database& database, const QString& table)
{
    const QStringList found = queryRows(
        database,
        QStringLiteral(
            "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH, "
            "f.RDB$CHARACTER_SET_ID, trim(rf.RDB$FIELD_SOURCE), coalesce(rf.RDB$NULL_FLAG, 0), "
            "f.RDB$SEGMENT_LENGTH, f.RDB$FIELD_SUB_TYPE, coalesce(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID, 0) "
            "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "where rf.RDB$RELATION_NAME = :p order by rf.RDB$FIELD_POSITION"),
        table);
    QStringList columns;
    for (const QString& row : found) {
        const QStringList f = row.split(u'|');
        const QString& type = f[1];
        const bool win1251 = f[3] == u"52" && f[8] == u"0";
        QString kind;
        if (f[4] == u"T_BOOLEAN")
            kind = QStringLiteral("BOOL");
        else if (type == u"37" && win1251)
            kind = u'V' + f[2];
        else if (type == u"8")
            kind = f[5] == u"1" ? QStringLiteral("INT!") : QStringLiteral("INT");
        else if (type == u"35")
            kind = QStringLiteral("TS");
        else if (type == u"261" && f[7] == u"1" && f[3] == u"52")
            kind = QStringLiteral("BLOB") + f[6];
        else
            kind = QStringLiteral("?") + row;
        columns << f[0] + u' ' + kind;
    }
    return columns;
}

QStringList split(const char16_t* columns)
{
    return QString::fromUtf16(columns).split(QStringLiteral(", "));
}

const char16_t* const LimitsTen = u"VALUTNAYAPARA V30, BASEASSETPRECISION INT, QUOTEPRECISION INT, MINPRICE V20, "
                                  u"MAXPRICE V20, TICKSIZE V20, MINQTY V20, MAXQTY V20, STEPSIZE V20, MINNOTIONAL V20";

// Every table of the whole schema. The limits tables of HITBTC and EXMO have ten columns: the exchange's tables are
// made (by SyncAllBirza, which runs first) before the upgrade would make its three-column form.
const std::map<QString, const char16_t*>& expectedTables()
{
    static const std::map<QString, const char16_t*> tables = {
        {QStringLiteral("VALUTNAYAPARA"),
         u"VALPAIR V20, PROCENTSELL V30, TRADE V30, HOLDORDERBUY V30, TYPEORDERS V30, CURRENTBUYCOST V30, "
         u"CURRENTSELLCOST V30, HOLDORDERSELL V30, NOTBUY V3, PROCENTBUY V30, DEPOPROCENT V20, DEPO V20, "
         u"MAXORDERBUY V30, ORDERSELLBEFORE V3, TIMEPRICE V30, DEPOREALISED V30, DONOTBUYIFTHEPRICEISHIGH V30, "
         u"HIGHTPROFIT V3, MAXPROFITBUY V30, MAXPROFITSELL V30, TYPESTRATEGY V30, MAXPOFITTIME V30, STOPLOSS V3, "
         u"STOPLOSSPROCENT V30, STOPLOSSFIKS V30, SMSNOTIFICATIONUP V3, SMSNOTIFICATIONUPROCENT V30, "
         u"SMSNOTIFICATIONUPTIME V30, SMSNOTIFICATIONUPONESMS V3, SMSNOTIFICATIONUPLASTSMS V30, "
         u"SMSNOTIFICATIONUPTYPE V30, SMSNOTIFICATIONDOWN V3, SMSNOTIFICATIONDOWNROCENT V30, "
         u"SMSNOTIFICATIONDOWNTIME V30, SMSNOTIFICATIONDOWNONESMS V3, SMSNOTIFICATIONDOWNLASTSMS V30, "
         u"SMSNOTIFICATIONDOWNTYPE V30, SHORTENABLE V3, SHORTPROCENTDOWNKURS V30, SHORTPROFIT V30, "
         u"SHORTCOUNTORDERS V30, SHORTALLORDERS V3, SHORTDEPO V30, SHORTKOEFFICIENT V30, VKENABLED V3, "
         u"VKORDERBUY V3, VKORDERSELL V3, VKSTOPLOSS V3, VKSHORTENABLED V3, VKSHORTDISABLE V3, VKPRICELIMIT V3, "
         u"VKPRICELIMITTIME TS, TELENABLED V3, TELORDERBUY V3, TELORDERSELL V3, TELSTOPLOSS V3, TELSHORTENABLED V3, "
         u"TELSHORTDISABLE V3, TELPRICELIMIT V3, TELPRICELIMITTIME TS, BIRZA V20, "
         u"DEPOPROCENTFIKS V30, TRAILINGSTOP V3, TRAILINGSTOPPROCENT V10, VKTRAILINGSTOP V3, TELTRAILINGSTOP V3, "
         u"DEPOPROCENTFIRSTBALANCE V30, FREEZVALPAIROFF V3, FREEZVALPAIROFFPROCENT V5, FREEZVALPAIROFFTIME V4, "
         u"TYPERECORDS V7, TRAILINGSTOPPOROG V10, AUTOFREEZBUY V3, AUTOFREEZBUYPROCENTDOWN V10, "
         u"AUTOFREEZBUYTIMEDOWN V4, AUTOFREEZBUYPROCENTUP V10, AUTOFREEZBUYTIMEUP V4, AUTOFREEZBUYTIMEVALUE V3, "
         u"AUTOFREEZBUYTIME TS, FIRSTSELL V3, FIRSTSELLQUANTITY V30, FIRSTSELLPRICE V30, FIRSTSELLNOW V3, "
         u"STAKANCHANGEPRICEMIN V3, STAKANCHANGEPRICEMINPROCENT V10, FREEZPAIRTIME TS, NOTBUYNOWAFTERSELL V3, "
         u"TRAILINGACTIVESHORT V3, ACTIVESHORTDELTA V5, VKACTIVESHORTTRAILING V3, TELACTIVESHORTTRAILING V3, "
         u"ZASHITACENIPROCENT V4, ZASHITACENICOUNT INT, TRAILINGSTOPFIRSTPROCENT V10"},
        {QStringLiteral("ORDERBUY"),
         u"ORDERID V100, DATETIME TS, VALUTNAYAPARA V20, QUANTITY V30, PRICE V30, TYPEORDER V30, ORDERSELLS V30, "
         u"PROCENTSELL V30, SUMMASELL V30, SELL V3, SUMM V30, ORDERIDSELL V100, IDNUMBER INT, TYPERECORDS V30, "
         u"TYPEPOSITION V30, DATETIMELOCAL TS, BIRZA V20, KOMISSIYA V30, STOPLOSS V30, TRAILINGPRICE V30, SELLYES V3, "
         u"PUMP V3, STARTORDERBUYPRICE V100, TYPEPUMP V15, FIRSTSELL V3, ORDERPARTS BOOL"},
        {QStringLiteral("ORDERBUYSHORT"),
         u"IDSHORT V100, ORDERID V100, DATETIME TS, VALUTNAYAPARA V20, QUANTITY V30, PRICE V30, ORDERSELLS V30, "
         u"SELL V3, TYPEORDER V30, DATETIMELOCAL TS, BIRZA V20"},
        {QStringLiteral("ORDERSSHORTCURRENT"),
         u"IDSHORT V100, DATETIME TS, VALUTNAYAPARA V20, QUANTITY V30, PRICE V30, ORDERSELLS V30, ORDERID V100, "
         u"BIRZA V20, MANUALSHORTTOLONG BOOL"},
        {QStringLiteral("MINIMAL"),
         u"ORDERID V100, DATETIME TS, DATETIMELOCAL TS, VALUTNAYAPARA V20, QUANTITY V30, PRICE V30, ORDERSELLS V30, "
         u"SUMMASELL V30, SELL V3, BIRZA V20"},
        {QStringLiteral("PRICEALLVALUTNAYAPARA"),
         u"VALUTNAYAPARA V20, BUY V30, SELL V30, BIRZA V20, MIN_QUANTITY V30, MAX_QUANTITY V30, MIN_PRICE V30, "
         u"MAX_PRICE V30, MIN_AMOUNT V30, MAX_AMOUNT V30, ZASHITACENICOUNT INT"},
        {QStringLiteral("PRICECHANGEOVERTIME"),
         u"VALUTNAYAPARA V20, DATETIME TS, BUY V30, SELL V30, AVERAGE V30, BIRZA V20, NOT_DELETE BOOL"},
        {QStringLiteral("PRICECHANGEOVERTIME_RECENT"),
         u"VALUTNAYAPARA V20, DATETIME TS, BUY V30, SELL V30, AVERAGE V30, BIRZA V20, NOT_DELETE BOOL"},
        {QStringLiteral("BIRZA"), u"NAMEBIRZA V20, ENABLEDBIRZA V3, VALUTNAYAPARA_START V20"},
        {QStringLiteral("MYBALANCE"),
         u"DATETIME TS, OLD_USD V30, OLD_USD_ORD V30, OLD_RUB V30, OLD_RUB_ORD V30, NEW_USD V30, NEW_USD_ORD V30, "
         u"NEW_RUB V30, NEW_RUB_ORD V30, BIRZA V20, OLD_BTC V30, OLD_BTC_ORD V30, NEW_BTC V30, NEW_BTC_ORD V30"},
        {QStringLiteral("BINANCE_LIMITS"), LimitsTen},
        {QStringLiteral("PUMP"),
         u"VALUTNAYAPARA V20, BIRZA V20, VOLUME V30, CLOSEPRICE V30, PUMPENABLED V3, VOLUME2 V30, VOLUME3 V30, "
         u"CLOSEPRICE2 V30, CLOSEPRICE3 V30, DATETIMECHECK TS, DATETIMECHECK2 TS, DATETIMECHECK3 TS, CLOSEPRICE0 V30, "
         u"DATETIMECHECK0 TS, ORDERBUY V3, TYPEPUMP V15, CHECKCLINECOUNT INT"},
        {QStringLiteral("PUMP_SETTINGS0"), u"PUMPENABLED V3, BIRZA V20, PUMPTYPE V20, TEMPDISABLED V3"},
        {QStringLiteral("PUMP_SETTINGS_VALPAIR"), u"VALPAIR V20, GROUPSETTINGS V15, BIRZA V20"},
        {QStringLiteral("PUMP_SETTINGS"),
         u"GROUPSETTINGS V15, DEPO V100, ROST V10, STOPLOSS V10, TRAILINGSTOP V10, BIRZA V20, MULTIDEPO V3, DELTA V10"},
        {QStringLiteral("PUMP_NOTIFICATION"),
         u"VK_BUY V3, VK_STOPLOSS V3, VK_TRAILINGSTOP V3, TEL_BUY V3, TEL_STOPLOSS V3, TEL_TRAILINGSTOP V3, BIRZA V20"},
        {QStringLiteral("PUMP_BLACKLIST"), u"VALUTNAYAPARA V20, BIRZA V20"},
        {QStringLiteral("TRASH_ORDERS"),
         u"VALUTNAYAPARA V20, BIRZA V20, ORDERID V50, ORDER_EXECUTED BOOL, ORDER_NOT_ADD BOOL"},
        {QStringLiteral("ORDERBUYPUMP"),
         u"ORDERID V50, DATETIME TS, VALUTNAYAPARA V20, QUANTITY V30, PRICE V30, ORDERSELLS V30, SELL V3, "
         u"DATETIMELOCAL TS, BIRZA V20, ORDERIDSELL V50, LASTDATE TS"},
        {QStringLiteral("API"), u"K V255, S V255, BIRZA V20"},
        {QStringLiteral("OPENORDERS"),
         u"ORDERID V100, DATETIME TS, VALUTNAYAPARA V20, TYPEORDER V10, PRICE V20, QUANTITY V30, AMOUNT V30, "
         u"STOPLOSS V50, TRAILINGSTOP V50, BIRZA V20, IDNUMBER INT!"},
        {QStringLiteral("BINANCE_KOMISSIYA_BNB"),
         u"ORDERID V100, VALUTNAYAPARA V20, BNBKOMISSIYA V50, BIRZA V20, TYPEORDER V20, DATETIME TS"},
        {QStringLiteral("ORDERCREATE_HISTORY"),
         u"DATETIMELOCAL TS, VALUTNAYAPARA V20, BIRZA V20, HISTORY BLOB1024, TYPEORDER V30"},
        {QStringLiteral("ORDERID_STRING"),
         u"DATETIMELOCAL TS, VALUTNAYAPARA V20, BIRZA V20, TYPEORDER V30, ORDERID V100, ORDERIDSTRING V100"},
        {QStringLiteral("HITBTC_LIMITS"), LimitsTen},
        {QStringLiteral("EXMO_LIMITS"), LimitsTen},
        {QStringLiteral("LOGGING"), u"DATETIMELOCAL TS, TYPELOG V30, LOG BLOB16384"},
        {QStringLiteral("MYBALANCE2"), u"DATETIMELOCAL TS, BIRZA V20, BTC_NEW V20, BTC_OLD V20"},
        {QStringLiteral("MYBALANCE2_SETTINGS"), u"TYPECRIPTOVALUTA V30, BIRZA V20"},
        {QStringLiteral("TA"), u"VALUTNAYAPARA V30, BIRZA V20, INT_5M V10, INT_1H V10, INT_4H V10, INT_1D V10"},
        {QStringLiteral("VIRTUALORDERS"),
         u"ORDERID V30, VALUTNAYAPARA V30, BIRZA V20, TYPEORDER V4, KIND V6, PRICE V30, QUANTITY V30, STATE V10, "
         u"PUMP V5, PLACED TS, FILLED TS"},
        {QStringLiteral("ORDERCREATE_JOURNAL"),
         u"ID V40, DATETIMELOCAL TS, BIRZA V20, VALUTNAYAPARA V30, TYPEORDER V30, SENTAT V30, RECORD BLOB1024"},
        {QStringLiteral("API_NONCE"), u"BIRZA V20, KEYHASH V64, LASTNONCE V20"},
        {QStringLiteral("BINANCE_TYPECRIPTOVALUTA"), u"CRIPTOVALUTA V30"},
        {QStringLiteral("BINANCE_TYPEVALUTNAYAPARA"), u"VALUTNAYAPARA V20"},
        {QStringLiteral("EXMO_TYPECRIPTOVALUTA"), u"CRIPTOVALUTA V30"},
        {QStringLiteral("EXMO_TYPEVALUTNAYAPARA"), u"VALUTNAYAPARA V20"},
        {QStringLiteral("YOBIT_TYPECRIPTOVALUTA"), u"CRIPTOVALUTA V30"},
        {QStringLiteral("YOBIT_TYPEVALUTNAYAPARA"), u"VALUTNAYAPARA V20"},
        {QStringLiteral("YOBIT_LIMITS"), LimitsTen},
        {QStringLiteral("HITBTC_TYPECRIPTOVALUTA"), u"CRIPTOVALUTA V30"},
        {QStringLiteral("HITBTC_TYPEVALUTNAYAPARA"), u"VALUTNAYAPARA V20"},
        {QStringLiteral("KUNA_TYPECRIPTOVALUTA"), u"CRIPTOVALUTA V30"},
        {QStringLiteral("KUNA_TYPEVALUTNAYAPARA"), u"VALUTNAYAPARA V20"},
        {QStringLiteral("KUNA_LIMITS"), LimitsTen},
    };
    return tables;
}

class FullSchema : public ::testing::Test
{
protected:
    TempDatabase m_db;
};

TEST_F(FullSchema, EveryTableHasItsColumnsInOrderWithTheirTypesAndLengths)
{
    QStringList expectedNames;
    for (const auto& [name, columns] : expectedTables())
        expectedNames << name;
    expectedNames.sort();
    EXPECT_EQ(m_db.tableNames(), expectedNames);

    for (const auto& [name, columns] : expectedTables()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(describe(m_db.admin(), name), split(columns));
    }
}

TEST_F(FullSchema, TheSchemaSourceGivesTheColumnOrderTheDatabaseHas)
{
    // The pair-settings export and import go by this order. HITBTC_LIMITS and EXMO_LIMITS are left out: the
    // source describes their three-column upgrade form.
    for (const auto& [name, columns] : expectedTables()) {
        if (name == u"HITBTC_LIMITS" || name == u"EXMO_LIMITS")
            continue;
        SCOPED_TRACE(name.toStdString());
        QStringList names;
        for (const QString& column : split(columns))
            names << column.section(u' ', 0, 0);
        EXPECT_EQ(schema::tableColumnNames(name), names);
    }
    const QStringList pairColumns = schema::tableColumnNames(u"VALUTNAYAPARA");
    ASSERT_EQ(pairColumns.size(), 94);
    EXPECT_EQ(pairColumns.indexOf(QStringLiteral("VKPRICELIMITTIME")), 51);
    EXPECT_EQ(pairColumns.indexOf(QStringLiteral("BIRZA")), 60);
    EXPECT_EQ(pairColumns.indexOf(QStringLiteral("DEPOPROCENTFIKS")), 61);
    EXPECT_TRUE(schema::tableColumnNames(u"NO_SUCH_TABLE").isEmpty());
    EXPECT_EQ(schema::tableColumnNames(u"HITBTC_LIMITS"),
              (QStringList{QStringLiteral("VALUTNAYAPARA"), QStringLiteral("TICKSIZE"), QStringLiteral("STEPSIZE")}));
}

TEST_F(FullSchema, DomainDefaultsToFalseAndRefusesOtherValues)
{
    EXPECT_EQ(
        queryRows(
            m_db.admin(),
            QStringLiteral("select f.RDB$CHARACTER_LENGTH, f.RDB$CHARACTER_SET_ID, coalesce(f.RDB$COLLATION_ID, 0), "
                           "f.RDB$NULL_FLAG, f.RDB$DEFAULT_SOURCE, f.RDB$VALIDATION_SOURCE from RDB$FIELDS f "
                           "where f.RDB$FIELD_NAME = 'T_BOOLEAN'")),
        QStringList{QStringLiteral("5|52|0|1|DEFAULT 'FALSE'|CHECK ((VALUE IS NULL) OR (VALUE IN ('FALSE','TRUE')))")});

    struct Case
    {
        const char16_t* table;
        const char16_t* column;
        const char16_t* key;
    };
    const Case cases[] = {{u"ORDERBUY", u"ORDERPARTS", u"ORDERID"},
                          {u"PRICECHANGEOVERTIME", u"NOT_DELETE", u"VALUTNAYAPARA"},
                          {u"TRASH_ORDERS", u"ORDER_EXECUTED", u"ORDERID"},
                          {u"TRASH_ORDERS", u"ORDER_NOT_ADD", u"ORDERID"},
                          {u"ORDERSSHORTCURRENT", u"MANUALSHORTTOLONG", u"ORDERID"}};
    for (const Case& c : cases) {
        const QString table = QString::fromUtf16(c.table);
        const QString column = QString::fromUtf16(c.column);
        const QString key = QString::fromUtf16(c.key);
        SCOPED_TRACE((table + u'.' + column).toStdString());
        m_db.execute(QStringLiteral("insert into %1 (%2) values ('plain%3')").arg(table, key, column));
        EXPECT_EQ(m_db.scalar(QStringLiteral("select %1 from %2 where %3 = 'plain%1'").arg(column, table, key)),
                  QStringLiteral("FALSE"));
        m_db.execute(QStringLiteral("insert into %1 (%2, %3) values ('set%3', 'TRUE')").arg(table, key, column));
        EXPECT_EQ(m_db.scalar(QStringLiteral("select %1 from %2 where %3 = 'set%1'").arg(column, table, key)),
                  QStringLiteral("TRUE"));
        for (const char16_t* bad : {u"'true'", u"'YES'", u"NULL"}) {
            SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
            EXPECT_THROW(m_db.execute(QStringLiteral("insert into %1 (%2, %3) values ('bad', %4)")
                                          .arg(table, key, column, QString::fromUtf16(bad))),
                         fb::Error);
        }
    }
}

TEST_F(FullSchema, TriggersNumberRowsInInsertionOrderAndKeepAGivenNumber)
{
    for (const char16_t* table : {u"OPENORDERS", u"ORDERBUY"}) {
        const QString name = QString::fromUtf16(table);
        SCOPED_TRACE(name.toStdString());
        for (const char* id : {"a", "b"})
            m_db.execute(QStringLiteral("insert into %1 (ORDERID) values ('%2')").arg(name, QLatin1String(id)));
        m_db.execute(QStringLiteral("insert into %1 (ORDERID, IDNUMBER) values ('given', 77)").arg(name));
        m_db.execute(QStringLiteral("insert into %1 (ORDERID) values ('c')").arg(name));
        EXPECT_EQ(
            queryRows(m_db.admin(), QStringLiteral("select ORDERID, IDNUMBER from %1 order by IDNUMBER").arg(name)),
            (QStringList{QStringLiteral("a|1"), QStringLiteral("b|2"), QStringLiteral("c|3"),
                         QStringLiteral("given|77")}));
    }
    // Rows of one pair and exchange may repeat: the program declares no key.
    m_db.execute(QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ('A/B', 'EXMO')"));
    EXPECT_NO_THROW(
        m_db.execute(QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ('A/B', 'EXMO')")));
}

TEST_F(FullSchema, EveryExchangeHasItsInactiveRow)
{
    EXPECT_EQ(queryRows(m_db.admin(), QStringLiteral("select NAMEBIRZA, ENABLEDBIRZA from BIRZA order by NAMEBIRZA")),
              (QStringList{QStringLiteral("BINANCE|Нет"), QStringLiteral("EXMO|Нет"), QStringLiteral("HITBTC|Нет"),
                           QStringLiteral("KUNA|Нет"), QStringLiteral("YOBIT|Нет")}));
}

TEST(BaseDatabase, HoldsTheNineTablesTheGeneratorTheTriggerAndTheLookupIndexes)
{
    TempDatabase db(Layout::Base);
    EXPECT_EQ(db.tableNames(),
              (QStringList{QStringLiteral("BIRZA"), QStringLiteral("MINIMAL"), QStringLiteral("MYBALANCE"),
                           QStringLiteral("ORDERBUY"), QStringLiteral("ORDERBUYSHORT"),
                           QStringLiteral("ORDERSSHORTCURRENT"), QStringLiteral("PRICEALLVALUTNAYAPARA"),
                           QStringLiteral("PRICECHANGEOVERTIME"), QStringLiteral("VALUTNAYAPARA")}));
    for (const schema::Table& table : schema::baseTables()) {
        SCOPED_TRACE(table.name.toString().toStdString());
        QStringList names;
        for (const QString& column : describe(db.admin(), table.name.toString()))
            names << column.section(u' ', 0, 0);
        QStringList base;
        for (const schema::Column& column : table.columns)
            base << column.name.toString();
        EXPECT_EQ(names, base);
    }
    EXPECT_EQ(queryRows(db.admin(), QStringLiteral("select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS "
                                                   "where coalesce(RDB$SYSTEM_FLAG, 0) = 0")),
              QStringList{QStringLiteral("GEN_ORDERBUY_ID")});
    EXPECT_EQ(queryRows(db.admin(),
                        QStringLiteral("select trim(RDB$TRIGGER_NAME), trim(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, "
                                       "RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE from RDB$TRIGGERS "
                                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0")),
              QStringList{QStringLiteral("ORDERBUY_BI|ORDERBUY|1|0|0")});

    // Non-unique indexes on the keys the program looks rows up by.
    std::map<QString, QString> byIndex; // index name -> "TABLE|COLUMN,COLUMN|unique flag"
    for (const QString& row : queryRows(
             db.admin(), QStringLiteral("select trim(i.RDB$INDEX_NAME), trim(i.RDB$RELATION_NAME), "
                                        "trim(s.RDB$FIELD_NAME), coalesce(i.RDB$UNIQUE_FLAG, 0) from RDB$INDICES i "
                                        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                                        "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 "
                                        "order by i.RDB$INDEX_NAME, s.RDB$FIELD_POSITION"))) {
        const QStringList f = row.split(u'|');
        QString& entry = byIndex[f[0]];
        entry = entry.isEmpty()
                    ? f[1] + u'|' + f[2] + u'|' + f[3]
                    : entry.section(u'|', 0, 0) + u'|' + entry.section(u'|', 1, 1) + u',' + f[2] + u'|' + f[3];
    }
    QStringList indexes;
    for (const auto& [name, entry] : byIndex)
        indexes << entry;
    for (const char* expected :
         {"VALUTNAYAPARA|VALPAIR,BIRZA|0", "ORDERBUY|VALUTNAYAPARA,BIRZA|0", "ORDERBUY|ORDERID|0",
          "ORDERBUY|ORDERIDSELL|0", "PRICEALLVALUTNAYAPARA|VALUTNAYAPARA,BIRZA|0",
          "PRICECHANGEOVERTIME|VALUTNAYAPARA,BIRZA,DATETIME|0"})
        EXPECT_TRUE(indexes.contains(QLatin1String(expected))) << expected;
    // The history's window index serves its reads by pair as well: a second index would only cost every insert.
    EXPECT_EQ(indexes.filter(QStringLiteral("PRICECHANGEOVERTIME|")).size(), 1) << indexes.join(u' ').toStdString();
    for (const QString& index : indexes)
        EXPECT_TRUE(index.endsWith(u"|0")) << index.toStdString();
}

TEST(BaseDatabase, TheNewFileIsTheUsersAlone)
{
    testsupport::TempDir dir;
    basedb::createBaseDatabase(QFile::decodeName(QByteArray::fromStdString(dir.file("TRADEBD.FDB"))));
    EXPECT_EQ(testsupport::fileMode(dir.path() / "TRADEBD.FDB"), 0600);
}

TEST(BaseDatabase, RefusesAnExistingFileAndLeavesItAlone)
{
    testsupport::TempDir dir;
    const QString path = QFile::decodeName(QByteArray::fromStdString(dir.file("TRADEBD.FDB")));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    EXPECT_THROW(basedb::createBaseDatabase(path), fb::Error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
}

TEST(SchemaNames, OnlySafeIdentifiersPass)
{
    const struct
    {
        const char16_t* name;
        bool safe;
    } cases[] = {
        {u"BTC", true},
        {u"USDT_2", true},
        {u"A", true},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZA", true}, // 27
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZAB", false},
        {u"", false},
        {u"1INCH", false},
        {u"_BTC", false},
        {u"btc", false},
        {u"BT'C", false},
        {u"BTC;DROP", false},
        {u"BTC OLD", false},
        {u"BTC-OLD", false},
        {u"\"BTC\"", false},
        {u"ВТС", false}, // Cyrillic letters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(schema::isSafeIdentifier(QStringView(c.name)), c.safe);
    }
}

TEST(SchemaNames, TableNamesAreBuiltOnlyFromTheFiveExchanges)
{
    EXPECT_EQ(schema::exchangeNames(),
              (QStringList{QStringLiteral("EXMO"), QStringLiteral("BINANCE"), QStringLiteral("YOBIT"),
                           QStringLiteral("HITBTC"), QStringLiteral("KUNA")}));
    EXPECT_EQ(schema::BirzaList().size(), 6);
    EXPECT_TRUE(schema::BirzaList().at(2).isEmpty());
    for (const char16_t* bad : {u"", u"kuna", u"KUNA ", u"KUNA_X", u"LIVECOIN", u"KUNA'; drop table BIRZA; --"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        EXPECT_TRUE(schema::checkedExchangeName(QStringView(bad)).isEmpty());
        EXPECT_TRUE(schema::exchangeTableName(QStringView(bad), u"_LIMITS").isEmpty());
        EXPECT_TRUE(schema::createExchangeTableLines(QStringView(bad), schema::exchangeTables()[0]).isEmpty());
    }
    EXPECT_EQ(schema::exchangeTableName(u"KUNA", u"_LIMITS"), QStringLiteral("KUNA_LIMITS"));
}

TEST(SchemaStatements, LinesAreWrittenOutAsTheUpgradeRunsThem)
{
    EXPECT_EQ(
        schema::domainLines(),
        (QStringList{QStringLiteral("CREATE DOMAIN T_BOOLEAN AS"), QStringLiteral("VARCHAR(5) CHARACTER SET WIN1251"),
                     QStringLiteral("DEFAULT 'FALSE'"), QStringLiteral("NOT NULL"),
                     QStringLiteral("CHECK ((VALUE IS NULL) OR (VALUE IN ('FALSE','TRUE')))"),
                     QStringLiteral("COLLATE WIN1251")}));
    EXPECT_EQ(schema::openOrdersGeneratorSql(), QStringLiteral("CREATE SEQUENCE GEN_OPENORDERS_ID"));
    EXPECT_EQ(schema::openOrdersTriggerLines(),
              (QStringList{QStringLiteral("create trigger openorders_bi for openorders"),
                           QStringLiteral("active before insert position 0"), QStringLiteral("as"),
                           QStringLiteral("begin"), QStringLiteral("if (new.idnumber is null) then"),
                           QStringLiteral("new.idnumber = gen_id(gen_openorders_id,1);"), QStringLiteral("end")}));
    EXPECT_EQ(schema::addColumnLines({u"ORDERBUY", {u"STOPLOSS", schema::ColumnType::Text, 30}}),
              (QStringList{QStringLiteral("ALTER TABLE ORDERBUY"),
                           QStringLiteral("ADD STOPLOSS VARCHAR(30) CHARACTER SET WIN1251 COLLATE WIN1251")}));
    EXPECT_EQ(
        schema::addColumnLines({u"PRICECHANGEOVERTIME", {u"NOT_DELETE", schema::ColumnType::Boolean}}),
        (QStringList{QStringLiteral("ALTER TABLE PRICECHANGEOVERTIME"), QStringLiteral("ADD NOT_DELETE T_BOOLEAN")}));
    EXPECT_EQ(schema::createTableLines(*schema::findTable(u"API")),
              (QStringList{QStringLiteral("CREATE TABLE API"), QStringLiteral("("),
                           QStringLiteral("K VARCHAR(255) CHARACTER SET WIN1251 COLLATE WIN1251,"),
                           QStringLiteral("S VARCHAR(255) CHARACTER SET WIN1251 COLLATE WIN1251,"),
                           QStringLiteral("BIRZA VARCHAR(20) CHARACTER SET WIN1251 COLLATE WIN1251)")}));
    EXPECT_EQ(schema::createExchangeTableLines(u"KUNA", schema::exchangeTables()[0]),
              QStringList{QStringLiteral("CREATE TABLE KUNA_TYPECRIPTOVALUTA (CRIPTOVALUTA VARCHAR(30) CHARACTER SET "
                                         "WIN1251 COLLATE WIN1251)")});
    EXPECT_EQ(schema::createExchangeTableLines(u"KUNA", schema::exchangeTables()[1]),
              QStringList{QStringLiteral("CREATE TABLE KUNA_TYPEVALUTNAYAPARA (VALUTNAYAPARA VARCHAR(20) CHARACTER SET "
                                         "WIN1251 COLLATE WIN1251)")});
    const QStringList limits = schema::createExchangeTableLines(u"KUNA", schema::exchangeTables()[2]);
    ASSERT_EQ(limits.size(), 12);
    EXPECT_EQ(limits.front(), QStringLiteral("CREATE TABLE KUNA_LIMITS"));
    EXPECT_EQ(limits.at(3), QStringLiteral("BASEASSETPRECISION INTEGER,"));
    EXPECT_EQ(schema::columnSql({u"IDNUMBER", schema::ColumnType::Integer, 0, true}),
              QStringLiteral("IDNUMBER INTEGER NOT NULL"));
    EXPECT_EQ(schema::columnSql({u"LOG", schema::ColumnType::TextBlob, 16384}),
              QStringLiteral("LOG BLOB SUB_TYPE 1 SEGMENT SIZE 16384 CHARACTER SET WIN1251"));
}

} // namespace
