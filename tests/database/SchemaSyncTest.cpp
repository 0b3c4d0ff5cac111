// The upgrade on every start: SyncAllTable brings a base or a partly upgraded database to the whole schema, step
// by step and only once; SyncAllBirza gives each exchange its row and tables; failures log the step and stop.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "database/fb/Error.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "database/upkeep/Schema.h"
#include "database/upkeep/SchemaSync.h"
#include "platform/Cp1251.h"
#include "services/notifications/Notifications.h"

#include <QtCore/qfile.h>

#include <mutex>

namespace {

using testsupport::dayLogLines;
using testsupport::dayLogTexts;
using Layout = testsupport::TempDatabase::Layout;

const QString Summary = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");

// Engine texts and statements reach the day file with blanks for their line breaks.
QString flat(QString text)
{
    return text.replace(u'\r', u' ').replace(u'\n', u' ');
}

// The day log's texts with the program's bold markup taken out.
QStringList logTexts()
{
    QStringList texts = dayLogTexts();
    for (QString& text : texts)
        text.remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>"));
    return texts;
}

// A recording SendNotification for the test's lifetime.
class NotificationRecorder
{
public:
    NotificationRecorder()
    {
        setSendNotificationHook([this](const QString& text) {
            std::lock_guard lock(m_mutex);
            m_texts << text;
        });
    }
    ~NotificationRecorder() { setSendNotificationHook({}); }
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    QStringList texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_texts;
};

class SchemaSyncTest : public DatabaseTest
{
protected:
    explicit SchemaSyncTest(Layout layout) : DatabaseTest(layout) {}

    QStringList rows(const QString& sql) { return testsupport::queryRows(database().admin(), sql); }

    QStringList columns(const QString& table)
    {
        return rows(QStringLiteral("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = '") +
                    table + QStringLiteral("' order by RDB$FIELD_POSITION"));
    }

    // Every user table with its columns, generators, triggers and domains: what the upgrade may change.
    QStringList catalogue()
    {
        QStringList all;
        for (const QString& table : database().tableNames())
            all << table + u':' + columns(table).join(u',');
        all << rows(QStringLiteral(
            "select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        all << rows(
            QStringLiteral("select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        all << rows(
            QStringLiteral("select trim(RDB$FIELD_NAME) from RDB$FIELDS where RDB$FIELD_NAME not starting with 'RDB$' "
                           "and coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        return all;
    }

    bool hasObject(const QString& catalogueTable, const QString& nameColumn, const QString& name)
    {
        return database().scalar(
                   QStringLiteral("select count(*) from %1 where %2 = '%3'").arg(catalogueTable, nameColumn, name)) !=
               u"0";
    }

    // Fills a table with two wide columns until it has no room for another column of 30 characters; gives the name
    // of the column to drop to make room again.
    QString fillRecord(const QString& table)
    {
        // Two of the longest texts exceed the 64 KB a record may hold.
        database().execute(QStringLiteral("ALTER TABLE %1 ADD FILLER1 VARCHAR(32765) CHARACTER SET OCTETS").arg(table));
        int low = 0;      // fits
        int high = 32765; // does not fit
        while (high - low > 1) {
            const int middle = (low + high) / 2;
            try {
                database().execute(QStringLiteral("ALTER TABLE %1 ADD FILLER2 VARCHAR(%2) CHARACTER SET OCTETS")
                                       .arg(table)
                                       .arg(middle));
                database().execute(QStringLiteral("ALTER TABLE %1 DROP FILLER2").arg(table));
                low = middle;
            } catch (const fb::Error&) {
                high = middle;
            }
        }
        database().execute(
            QStringLiteral("ALTER TABLE %1 ADD FILLER2 VARCHAR(%2) CHARACTER SET OCTETS").arg(table).arg(low));
        return QStringLiteral("FILLER2");
    }

    // The raw day file, for the bold markup that the line reader strips.
    QString rawDayLog()
    {
        QFile file(testsupport::dayLogPath());
        return file.open(QIODevice::ReadOnly) ? codec::fromCp1251(file.readAll()) : QString();
    }

    // The log of a failed SyncAllTable step: its message, the summary, the detail with the failed statement.
    void expectFailedStep(const QString& message, const QString& statementStart)
    {
        const auto lines = dayLogLines();
        ASSERT_EQ(lines.size(), 3u) << dayLogTexts().join(u'\n').toStdString();
        EXPECT_EQ(lines[0].text, message);
        EXPECT_EQ(lines[1].text, Summary);
        EXPECT_TRUE(lines[2].text.startsWith(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: "))) << lines[2].text.toStdString();
        EXPECT_TRUE(
            lines[2].text.contains(QStringLiteral("процедура: SyncAllTable\r\nSQL запрос:\r\n") + flat(statementStart)))
            << lines[2].text.toStdString();
        EXPECT_EQ(lines[2].color, QStringLiteral("BB0004"));
        EXPECT_TRUE(m_ui.calls().isEmpty());
    }

    // The program starts again: a new connection with fresh transactions (after a failure, the add transaction
    // stays open on its old snapshot).
    void restart()
    {
        dm().DBASELOCAL_BD.disconnect();
        dm().DBASELOCAL_BD.connect();
    }

    // After the obstacle is gone, the next start completes the schema without an error.
    void expectNextCallCompletes()
    {
        QFile::remove(testsupport::dayLogPath());
        restart();
        SyncAllTable();
        EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
        for (const schema::Table& table : schema::upgradeTables())
            EXPECT_EQ(columns(table.name.toString()), schema::tableColumnNames(table.name))
                << table.name.toString().toStdString();
        EXPECT_EQ(columns(QStringLiteral("VALUTNAYAPARA")), schema::tableColumnNames(u"VALUTNAYAPARA"));
        EXPECT_EQ(columns(QStringLiteral("ORDERBUY")), schema::tableColumnNames(u"ORDERBUY"));
    }

    NotificationRecorder m_notifications;
};

class SyncOnBase : public SchemaSyncTest
{
protected:
    SyncOnBase() : SchemaSyncTest(Layout::Base) {}
};

class SyncOnFull : public SchemaSyncTest
{
protected:
    SyncOnFull() : SchemaSyncTest(Layout::Full) {}
};

TEST_F(SyncOnFull, UpToDateDatabaseRunsNoStatementAndLogsNothing)
{
    const QStringList before = catalogue();
    fb::Query& add = dm().query(TDM::Q::QueryADD);
    add.setSql(QStringLiteral("-- untouched"));

    SyncAllTable();
    SyncAllBirza();

    EXPECT_EQ(add.sqlText(), QStringLiteral("-- untouched")) << "a step ran";
    EXPECT_FALSE(dm().transaction(TDM::Tx::TransactionLocalBDQueryAdd).active());
    EXPECT_EQ(catalogue(), before);
    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
    EXPECT_TRUE(m_notifications.texts().isEmpty());
    EXPECT_TRUE(m_ui.calls().isEmpty());
}

TEST_F(SyncOnFull, PriceHistoryGetsItsWindowIndexInPlaceOfThePairIndexWithItsRowsKept)
{
    // Each index on the history with its columns in order.
    const auto historyIndexes = [this] {
        QStringList indexes;
        for (const QString& row : rows(QStringLiteral(
                 "select trim(i.RDB$INDEX_NAME), trim(s.RDB$FIELD_NAME) from RDB$INDICES i join RDB$INDEX_SEGMENTS s "
                 "on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME where i.RDB$RELATION_NAME = 'PRICECHANGEOVERTIME' "
                 "order by i.RDB$INDEX_NAME, s.RDB$FIELD_POSITION"))) {
            const QString name = row.section(u'|', 0, 0);
            const QString column = row.section(u'|', 1, 1);
            if (!indexes.isEmpty() && indexes.last().startsWith(name + u':'))
                indexes.last() += u',' + column;
            else
                indexes << name + u':' + column;
        }
        return indexes;
    };
    const QStringList windowOnly{QStringLiteral("PRICECHANGEOVERTIME_WINDOW_IDX:VALUTNAYAPARA,BIRZA,DATETIME")};
    ASSERT_EQ(historyIndexes(), windowOnly);
    database().execute(QStringLiteral("insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, BIRZA) "
                                      "values ('BTC/USDT', '18.02.2021 15:51:58', '100', '101', 'BINANCE')"));

    struct Case
    {
        const char* what;
        const char* earlierIndex; // made in place of the window index; none: no index at all
    };
    for (const Case& c : {Case{"the pair index of earlier versions", "VALUTNAYAPARA, BIRZA"},
                          Case{"no index (a database made by other means)", nullptr}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(testsupport::dayLogPath());
        database().execute(QStringLiteral("DROP INDEX PRICECHANGEOVERTIME_WINDOW_IDX"));
        if (c.earlierIndex)
            database().execute(QStringLiteral("CREATE INDEX PRICECHANGEOVERTIME_PAIR_IDX ON PRICECHANGEOVERTIME (%1)")
                                   .arg(QLatin1String(c.earlierIndex)));
        restart();

        SyncAllTable();

        EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
        EXPECT_EQ(historyIndexes(), windowOnly);
        EXPECT_EQ(rows(QStringLiteral("select VALUTNAYAPARA, BUY, SELL, BIRZA from PRICECHANGEOVERTIME")),
                  QStringList{QStringLiteral("BTC/USDT|100|101|BINANCE")});
    }

    // Once in place, the next start runs no step for it.
    dm().query(TDM::Q::QueryADD).setSql(QStringLiteral("-- untouched"));
    SyncAllTable();
    EXPECT_EQ(dm().query(TDM::Q::QueryADD).sqlText(), QStringLiteral("-- untouched"));
}

TEST_F(SyncOnFull, OlderDatabaseGetsTheNewestPriceRowsTableAndTheViewOverBoth)
{
    database().execute(QStringLiteral("DROP VIEW PRICEHISTORY"));
    database().execute(QStringLiteral("DROP TABLE PRICECHANGEOVERTIME_RECENT"));
    database().execute(QStringLiteral("insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, BIRZA) "
                                      "values ('BTC/USDT', '18.02.2021 15:51:58', '100', '101', 'BINANCE')"));
    restart();

    SyncAllTable();

    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
    database().execute(QStringLiteral("insert into PRICECHANGEOVERTIME_RECENT (VALUTNAYAPARA, DATETIME, BUY, SELL, "
                                      "BIRZA) values ('BTC/USDT', '18.02.2021 15:52:01', '102', '103', 'BINANCE')"));
    EXPECT_EQ(rows(QStringLiteral("select VALUTNAYAPARA, BUY, NOT_DELETE from PRICEHISTORY order by BUY")),
              (QStringList{QStringLiteral("BTC/USDT|100|FALSE"), QStringLiteral("BTC/USDT|102|FALSE")}));
}

TEST_F(SyncOnFull, OlderApiTableIsWidenedForSealedKeysWithItsRowsKept)
{
    // The table as older versions made it.
    database().execute(QStringLiteral("DROP TABLE API"));
    database().execute(QStringLiteral("CREATE TABLE API (K VARCHAR(100) CHARACTER SET WIN1251 COLLATE WIN1251, "
                                      "S VARCHAR(100) CHARACTER SET WIN1251 COLLATE WIN1251, "
                                      "BIRZA VARCHAR(20) CHARACTER SET WIN1251 COLLATE WIN1251)"));
    database().execute(QStringLiteral("insert into API (K, S, BIRZA) values ('key1', 'secret1', 'EXMO')"));
    database().execute(QStringLiteral("insert into API (K, S, BIRZA) values ('key2', NULL, 'KUNA')"));
    auto lengths = [this] {
        return testsupport::queryRows(database().admin(),
                                      QStringLiteral("select trim(R.RDB$FIELD_NAME), R.RDB$FIELD_POSITION, "
                                                     "F.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS R join RDB$FIELDS "
                                                     "F on F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE where "
                                                     "R.RDB$RELATION_NAME = 'API' order by R.RDB$FIELD_POSITION"));
    };
    ASSERT_EQ(lengths(), (QStringList{QStringLiteral("K|0|100"), QStringLiteral("S|1|100"),
                                      QStringLiteral("BIRZA|2|20")}));

    SyncAllTable();
    const QStringList widened{QStringLiteral("K|0|255"), QStringLiteral("S|1|255"), QStringLiteral("BIRZA|2|20")};
    EXPECT_EQ(lengths(), widened);
    EXPECT_EQ(testsupport::queryRows(database().admin(), QStringLiteral("select K, S, BIRZA from API order by BIRZA")),
              (QStringList{QStringLiteral("key1|secret1|EXMO"), QStringLiteral("key2||KUNA")}));
    const QString sealed = QStringLiteral("enc1:") + QString(124, u'A');
    database().execute(QStringLiteral("insert into API (K, S, BIRZA) values ('%1', '%1', 'YOBIT')").arg(sealed));

    // A second call changes nothing.
    const QStringList before = catalogue();
    dm().query(TDM::Q::QueryUpdate).setSql(QStringLiteral("-- untouched"));
    SyncAllTable();
    EXPECT_EQ(dm().query(TDM::Q::QueryUpdate).sqlText(), QStringLiteral("-- untouched"));
    EXPECT_EQ(catalogue(), before);
    EXPECT_EQ(lengths(), widened);
    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
}

TEST_F(SyncOnBase, BaseDatabaseGetsEveryTableAndColumnInOneCall)
{
    SyncAllTable();

    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
    QStringList expected;
    for (const schema::Table& table : schema::baseTables())
        expected << table.name.toString();
    for (const schema::Table& table : schema::upgradeTables())
        expected << table.name.toString();
    expected.sort();
    EXPECT_EQ(database().tableNames(), expected);
    // Without SyncAllBirza first, the upgrade makes its own three-column limits tables.
    for (const QString& table : expected) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(columns(table), schema::tableColumnNames(table));
    }
    EXPECT_TRUE(hasObject(QStringLiteral("RDB$GENERATORS"), QStringLiteral("RDB$GENERATOR_NAME"),
                          QStringLiteral("GEN_OPENORDERS_ID")));
    EXPECT_TRUE(
        hasObject(QStringLiteral("RDB$TRIGGERS"), QStringLiteral("RDB$TRIGGER_NAME"), QStringLiteral("OPENORDERS_BI")));
    database().execute(QStringLiteral("insert into OPENORDERS (ORDERID) values ('x')"));
    EXPECT_EQ(database().scalar(QStringLiteral("select IDNUMBER from OPENORDERS")), QStringLiteral("1"));
    // The trading run's per-pair reads of ORDERBUY and OPENORDERS and the pump bands' of PUMP (made in this same
    // call) go through their pair indexes, the history window's newest-first read through its own, the realised
    // deposit's look for an open order's own row through the order-id indexes.
    for (const QString& index :
         {QStringLiteral("ORDERBUY_VALUTNAYAPARA"), QStringLiteral("OPENORDERS_VALUTNAYAPARA"),
          QStringLiteral("ORDERBUY_HISTORY"), QStringLiteral("PUMP_VALUTNAYAPARA"),
          QStringLiteral("ORDERBUY_ORDERID_IDX"), QStringLiteral("ORDERBUY_ORDERIDSELL_IDX"),
          QStringLiteral("ORDERBUYSHORT_ORDERID_IDX"), QStringLiteral("ORDERSSHORTCURRENT_ORDERID_IDX"),
          QStringLiteral("ORDERBUYPUMP_ORDERID_IDX"), QStringLiteral("ORDERBUYPUMP_ORDERIDSELL_IDX"),
          QStringLiteral("MINIMAL_ORDERID_IDX")})
        EXPECT_TRUE(hasObject(QStringLiteral("RDB$INDICES"), QStringLiteral("RDB$INDEX_NAME"), index)) << index.toStdString();

    // A second call right after it finds nothing to do.
    const QStringList before = catalogue();
    dm().query(TDM::Q::QueryADD).setSql(QStringLiteral("-- untouched"));
    SyncAllTable();
    EXPECT_EQ(dm().query(TDM::Q::QueryADD).sqlText(), QStringLiteral("-- untouched"));
    EXPECT_EQ(catalogue(), before);
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(SyncOnBase, PartlyUpgradedDatabaseGetsOnlyWhatItLacks)
{
    // Some tables and columns exist already, one of them with rows.
    database().execute(schema::createTableLines(*schema::findTable(u"PUMP")).join(u'\n'));
    database().execute(QStringLiteral("ALTER TABLE PUMP ADD PUMPENABLED VARCHAR(3)"));
    database().execute(QStringLiteral("insert into PUMP (VALUTNAYAPARA, PUMPENABLED) values ('A/B', 'да')"));
    database().execute(QStringLiteral("ALTER TABLE VALUTNAYAPARA ADD DEPOPROCENTFIKS VARCHAR(30)"));
    database().execute(QStringLiteral("ALTER TABLE VALUTNAYAPARA ADD TYPERECORDS VARCHAR(7)"));

    SyncAllTable();

    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
    EXPECT_EQ(columns(QStringLiteral("PUMP")), schema::tableColumnNames(u"PUMP"));
    EXPECT_EQ(database().scalar(QStringLiteral("select PUMPENABLED from PUMP")), QStringLiteral("да"));
    EXPECT_EQ(columns(QStringLiteral("VALUTNAYAPARA")).size(), 94);
    EXPECT_EQ(columns(QStringLiteral("VALUTNAYAPARA")).count(QStringLiteral("TYPERECORDS")), 1);
}

TEST_F(SyncOnBase, DomainComesBeforeNotDeleteWhichComesBeforeOrderParts)
{
    // No room for NOT_DELETE: the domain before it is made, ORDERPARTS after it is not.
    const QString filler = fillRecord(QStringLiteral("PRICECHANGEOVERTIME"));
    SyncAllTable();
    EXPECT_TRUE(hasObject(QStringLiteral("RDB$FIELDS"), QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("T_BOOLEAN")));
    EXPECT_FALSE(columns(QStringLiteral("PRICECHANGEOVERTIME")).contains(QStringLiteral("NOT_DELETE")));
    EXPECT_FALSE(columns(QStringLiteral("ORDERBUY")).contains(QStringLiteral("ORDERPARTS")));
    EXPECT_TRUE(columns(QStringLiteral("ORDERBUY")).contains(QStringLiteral("FIRSTSELL")));
    ASSERT_FALSE(dayLogTexts().isEmpty());
    EXPECT_EQ(dayLogTexts().front(),
              QStringLiteral("ОШИБКА! Не удалось добавить новое поле в БД - PRICECHANGEOVERTIME(NOT_DELETE)"));

    // The domain is there, the column is not: the next start adds the column without making the domain again.
    database().execute(QStringLiteral("ALTER TABLE PRICECHANGEOVERTIME DROP ") + filler);
    database().execute(QStringLiteral("ALTER TABLE PRICECHANGEOVERTIME DROP FILLER1"));
    const int linesBefore = dayLogTexts().size();
    restart();
    SyncAllTable();
    EXPECT_EQ(dayLogTexts().size(), linesBefore) << dayLogTexts().join(u'\n').toStdString();
    EXPECT_EQ(columns(QStringLiteral("PRICECHANGEOVERTIME")).last(), QStringLiteral("NOT_DELETE"));
    EXPECT_EQ(columns(QStringLiteral("ORDERBUY")).last(), QStringLiteral("ORDERPARTS"));
}

TEST_F(SyncOnFull, OpenOrdersWithoutItsTriggerOrGeneratorIsRepaired)
{
    // The trigger depends on the generator, so a database can lack the trigger alone, or both.
    for (const bool dropGenerator : {false, true}) {
        SCOPED_TRACE(dropGenerator ? "generator and trigger missing" : "trigger missing");
        database().execute(QStringLiteral("DROP TRIGGER OPENORDERS_BI"));
        if (dropGenerator)
            database().execute(QStringLiteral("DROP SEQUENCE GEN_OPENORDERS_ID"));

        SyncAllTable();

        EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
        database().execute(QStringLiteral("delete from OPENORDERS"));
        database().execute(QStringLiteral("insert into OPENORDERS (ORDERID) values ('a')"));
        database().execute(QStringLiteral("insert into OPENORDERS (ORDERID) values ('b')"));
        const QStringList numbers = rows(QStringLiteral("select IDNUMBER from OPENORDERS order by ORDERID"));
        ASSERT_EQ(numbers.size(), 2);
        EXPECT_EQ(numbers[1].toInt(), numbers[0].toInt() + 1);
        EXPECT_EQ(rows(QStringLiteral("select RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE from "
                                      "RDB$TRIGGERS where RDB$TRIGGER_NAME = 'OPENORDERS_BI'")),
                  QStringList{QStringLiteral("1|0|0")});
    }
}

TEST_F(SyncOnBase, FailingColumnStepLogsItsMessageAndDetailAndTheNextCallGoesOn)
{
    const QString filler = fillRecord(QStringLiteral("ORDERBUY"));

    SyncAllTable();

    expectFailedStep(QStringLiteral("ОШИБКА! Не удалось добавить новое поле в БД - ORDERBUY(STOPLOSS)"),
                     QStringLiteral("ALTER TABLE ORDERBUY\r\nADD STOPLOSS VARCHAR(30)"));
    // The steps before it stay, the steps after it did not run.
    EXPECT_EQ(columns(QStringLiteral("VALUTNAYAPARA")).size(), 94);
    EXPECT_EQ(columns(QStringLiteral("PUMP")).size(), 4);
    EXPECT_FALSE(
        hasObject(QStringLiteral("RDB$FIELDS"), QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("T_BOOLEAN")));

    database().execute(QStringLiteral("ALTER TABLE ORDERBUY DROP ") + filler);
    database().execute(QStringLiteral("ALTER TABLE ORDERBUY DROP FILLER1"));
    expectNextCallCompletes();
}

TEST_F(SyncOnBase, FailingTableStepLogsItsMessageAndDetailAndTheNextCallGoesOn)
{
    // A view of that name is no table: the creation is tried and fails.
    database().execute(QStringLiteral("CREATE VIEW PUMP_SETTINGS (A) AS SELECT 1 FROM RDB$DATABASE"));

    SyncAllTable();

    expectFailedStep(QStringLiteral("ОШИБКА! Не удалось добавить новую таблицу в БД - PUMP_SETTINGS"),
                     QStringLiteral("CREATE TABLE PUMP_SETTINGS\r\n(\r\nGROUPSETTINGS VARCHAR(15)"));
    const QStringList tables = database().tableNames();
    EXPECT_TRUE(tables.contains(QStringLiteral("PUMP_SETTINGS_VALPAIR")));
    EXPECT_FALSE(tables.contains(QStringLiteral("PUMP_NOTIFICATION")));
    EXPECT_EQ(columns(QStringLiteral("VALUTNAYAPARA")).size(), 61);

    database().execute(QStringLiteral("DROP VIEW PUMP_SETTINGS"));
    expectNextCallCompletes();
}

TEST_F(SyncOnFull, MissingExchangeGetsItsInactiveRowAndItsMissingTables)
{
    // Three tables missing, or KUNA_LIMITS present (with its rows kept).
    for (const bool keepLimits : {false, true}) {
        SCOPED_TRACE(keepLimits ? "KUNA_LIMITS present" : "all three missing");
        QFile::remove(testsupport::dayLogPath());
        database().execute(QStringLiteral("delete from BIRZA where NAMEBIRZA = 'KUNA'"));
        database().execute(QStringLiteral("DROP TABLE KUNA_TYPECRIPTOVALUTA"));
        database().execute(QStringLiteral("DROP TABLE KUNA_TYPEVALUTNAYAPARA"));
        if (keepLimits)
            database().execute(QStringLiteral("insert into KUNA_LIMITS (VALUTNAYAPARA) values ('BTC/UAH')"));
        else
            database().execute(QStringLiteral("DROP TABLE KUNA_LIMITS"));

        SyncAllBirza();

        EXPECT_EQ(rows(QStringLiteral("select ENABLEDBIRZA from BIRZA where NAMEBIRZA = 'KUNA'")),
                  QStringList{QStringLiteral("Нет")});
        EXPECT_EQ(columns(QStringLiteral("KUNA_TYPECRIPTOVALUTA")), QStringList{QStringLiteral("CRIPTOVALUTA")});
        EXPECT_EQ(columns(QStringLiteral("KUNA_TYPEVALUTNAYAPARA")), QStringList{QStringLiteral("VALUTNAYAPARA")});
        EXPECT_EQ(columns(QStringLiteral("KUNA_LIMITS")), schema::tableColumnNames(u"BINANCE_LIMITS"));
        EXPECT_EQ(database().scalar(QStringLiteral("select count(*) from KUNA_LIMITS")),
                  keepLimits ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(logTexts(), QStringList{QStringLiteral("Добавлена новая биржа - KUNA")});
        EXPECT_TRUE(rawDayLog().contains(QStringLiteral("<b>Добавлена новая биржа - KUNA</b>")));
        EXPECT_EQ(m_notifications.texts().size(), keepLimits ? 2 : 1);
        EXPECT_EQ(m_notifications.texts().last(), QStringLiteral("Добавлена новая биржа - KUNA"));
    }
    EXPECT_EQ(database().scalar(QStringLiteral("select count(*) from BIRZA")), QStringLiteral("5"));
}

TEST_F(SyncOnFull, ExchangeThatHasItsRowGetsNoTables)
{
    database().execute(QStringLiteral("DROP TABLE YOBIT_TYPECRIPTOVALUTA"));
    dm().query(TDM::Q::QueryADD).setSql(QStringLiteral("-- untouched"));
    SyncAllBirza();
    EXPECT_FALSE(database().tableNames().contains(QStringLiteral("YOBIT_TYPECRIPTOVALUTA")));
    EXPECT_EQ(dm().query(TDM::Q::QueryADD).sqlText(), QStringLiteral("-- untouched"));
    EXPECT_TRUE(dayLogTexts().isEmpty());
    EXPECT_TRUE(m_notifications.texts().isEmpty());
}

TEST_F(SyncOnFull, FailedTableCreationKeepsTheRowAndStopsBeforeTheNextExchange)
{
    database().execute(QStringLiteral("delete from BIRZA where NAMEBIRZA in ('HITBTC', 'KUNA')"));
    database().execute(QStringLiteral("DROP TABLE HITBTC_TYPEVALUTNAYAPARA"));
    // A view of that name is no table: the creation is tried and fails.
    database().execute(QStringLiteral("CREATE VIEW HITBTC_TYPEVALUTNAYAPARA (A) AS SELECT 1 FROM RDB$DATABASE"));

    SyncAllBirza();

    const auto lines = dayLogLines();
    ASSERT_EQ(lines.size(), 3u) << dayLogTexts().join(u'\n').toStdString();
    EXPECT_EQ(lines[0].text,
              QStringLiteral("ОШИБКА! Не удалось добавить новую таблицу в БД - HITBTC_TYPEVALUTNAYAPARA"));
    EXPECT_EQ(lines[1].text, Summary);
    EXPECT_TRUE(lines[2].text.contains(QStringLiteral("процедура: SyncAllBirza\r\nSQL запрос:\r\nCREATE TABLE "
                                                      "HITBTC_TYPEVALUTNAYAPARA (VALUTNAYAPARA VARCHAR(20)")))
        << lines[2].text.toStdString();
    EXPECT_EQ(rows(QStringLiteral("select NAMEBIRZA from BIRZA where NAMEBIRZA in ('HITBTC', 'KUNA')")),
              QStringList{QStringLiteral("HITBTC")});
    EXPECT_TRUE(m_notifications.texts().isEmpty());

    // The next start skips HITBTC (it has its row) and goes on with KUNA.
    database().execute(QStringLiteral("DROP VIEW HITBTC_TYPEVALUTNAYAPARA"));
    QFile::remove(testsupport::dayLogPath());
    restart();
    SyncAllBirza();
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("Добавлена новая биржа - KUNA")});
    EXPECT_FALSE(database().tableNames().contains(QStringLiteral("HITBTC_TYPEVALUTNAYAPARA")));
    EXPECT_EQ(m_notifications.texts(), QStringList{QStringLiteral("Добавлена новая биржа - KUNA")});
}

TEST_F(SyncOnFull, FailedCountShowsTheBoxAndLogsOnlyTheDetail)
{
    database().execute(QStringLiteral("DROP TABLE BIRZA"));

    SyncAllBirza();

    const auto lines = dayLogLines();
    ASSERT_EQ(lines.size(), 1u) << dayLogTexts().join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].text.startsWith(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: ")));
    EXPECT_TRUE(lines[0].text.endsWith(QStringLiteral("процедура: SyncAllBirza\r\nSQL запрос:\r\n"
                                                      "select count(NAMEBIRZA) from BIRZA where NAMEBIRZA=:NAMEBIRZA")))
        << lines[0].text.toStdString();
    EXPECT_EQ(m_ui.calls(), QStringList{QStringLiteral("messageBox|Ошибка данных|") + Summary});
    EXPECT_TRUE(m_notifications.texts().isEmpty());
}

TEST_F(SyncOnBase, BaseDatabaseGetsEveryExchangeWithItsTables)
{
    SyncAllBirza();

    EXPECT_EQ(rows(QStringLiteral("select NAMEBIRZA, ENABLEDBIRZA from BIRZA")),
              (QStringList{QStringLiteral("EXMO|Нет"), QStringLiteral("BINANCE|Нет"), QStringLiteral("YOBIT|Нет"),
                           QStringLiteral("HITBTC|Нет"), QStringLiteral("KUNA|Нет")}));
    QStringList expected;
    for (const QString& exchange : schema::exchangeNames())
        expected << QStringLiteral("Добавлена новая биржа - ") + exchange;
    EXPECT_EQ(logTexts(), expected);
    EXPECT_EQ(m_notifications.texts(), expected);
    EXPECT_EQ(database().tableNames().size(), 9 + 15);
    EXPECT_FALSE(database().tableNames().contains(QStringLiteral("_LIMITS")));
}

} // namespace
