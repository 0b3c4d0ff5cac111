/*
 * Runs the remote service functions against a temporary database that plays the server, then
 * checks the process-wide globals, the day log, the recorded UI calls and the connection state.
 * The base fixture points the configured primary address at that database and fills the globals
 * with a marker text, so a value that was read can be told from one that was left alone. Tests
 * change tables or addresses first, make the call, and compare afterwards. A derived fixture adds
 * the table behind the Telegram command permission. The globals outlive a single test, so the
 * destructors reset them.
 */
#include "database/RemoteService.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "core/Clock.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/TechnicalAnalysis.h"
#include "services/views/MainStatus.h"

#include "LogAssert.h"

namespace {

// The local database of DatabaseTest and a second one as the remote service database, with its three tables.
class RemoteService : public DatabaseTest
{
protected:
    // Builds the three tables without rows; each test fills what it needs. Only the primary
    // address is set here, so a test of the second attempt sets the fallback itself.
    RemoteService()
        : m_remote(QString::fromStdString(m_remoteDir.path().string()), testsupport::TempDatabase::Layout::Empty)
    {
        // A fixed local time makes the recorded heartbeat predictable: these numbers come back as
        // "05.03.2026 7:08:09", with no leading zero on the hour.
        core::clock::setLocalForTest({2026, 3, 5, 7, 8, 9, 0});
        m_remote.execute(QStringLiteral("create table DISABLEBIRZA (BIRZA varchar(50), COMMENT varchar(200))"));
        m_remote.execute(QStringLiteral(
            "create table VERSION (LASTVERSIONUPDATE varchar(20), VERSION varchar(20), LINK3 varchar(200))"));
        m_remote.execute(
            QStringLiteral("create table TA (SRV varchar(200), APIKEY varchar(100), SRV_ENABLED varchar(10))"));
        SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, m_remote.fileName());
        SetConfValue(conf::section::core, conf::key::RemoteBDUser, u"SYSDBA");
        // A text distinctive enough to search for: the first test looks through the day log to see
        // that the password is not written there.
        SetConfValue(conf::section::core, conf::key::RemoteBDPassword, u"remote-secret");
        SetConfValue(conf::section::core, conf::key::SupportAddress, u"help@example.org");
        setGlobals(QStringLiteral("old"));
    }
    // The body runs before the members are destroyed, so the connection is closed while m_remote
    // still exists. This matters after the failing select test, which ends with the connection
    // open.
    ~RemoteService() override
    {
        dm().DBASERemote_BD.disconnect();
        setGlobals({});
        RemoteNewVersion.set({});
        MainStatus.set(MainStatusTexts{});
        core::clock::resetForTest();
    }

    // Puts one text into seven globals and derives the analysis switch from it: "old" turns the
    // switch on, an empty text turns it off. One call thus gives either the marked state before a
    // load or the cleared state after a test.
    static void setGlobals(const QString& value)
    {
        for (Guarded<QString>* global : {&RemoteDisabledBirza, &RemoteDisabledBirzaComment, &RemoteLastVersionUpdate,
                                         &RemoteVersion, &RemoteUpdateLink, &TAServiceAddress, &TAServiceKey})
            global->set(value);
        TAServiceEnabled = !value.isEmpty();
    }
    // Snapshot in a fixed order that the expected lists rely on: two values from DISABLEBIRZA,
    // three from VERSION, then address, key and switch from TA. A new entry must be added at the
    // same position in each expected list.
    static QStringList globals()
    {
        return {RemoteDisabledBirza.get(),
                RemoteDisabledBirzaComment.get(),
                RemoteLastVersionUpdate.get(),
                RemoteVersion.get(),
                RemoteUpdateLink.get(),
                TAServiceAddress.get(),
                TAServiceKey.get(),
                TAServiceEnabled ? u"on"_qs : u"off"_qs};
    }
    // Gives each of the three tables one row. The switch is passed as text because SRV_ENABLED is
    // a varchar column, and LINK3 is the column that ends up in RemoteUpdateLink.
    void fillRows(const QString& enabled)
    {
        m_remote.execute(QStringLiteral("insert into DISABLEBIRZA values ('BINANCE', 'maintenance')"));
        m_remote.execute(
            QStringLiteral("insert into VERSION values ('20260301', '2.2.0', 'https://download.example/update.zip')"));
        m_remote.execute(
            QStringLiteral("insert into TA values ('https://ta.example/api', 'ta-key', '%1')").arg(enabled));
    }
    // Reads the time of the last check from the configuration; the empty default means that no
    // heartbeat has been written.
    QString heartbeat() { return GetConfValue(conf::section::monitoring, conf::key::LastCheck, u""); }
    // The path goes through a subfolder that no test here creates, so connecting to it fails.
    QString missingAddress() const { return folder() + QStringLiteral("missing/REMOTE.FDB"); }

    // Must stay declared before m_remote: members are constructed in declaration order, and the
    // database takes its path from this folder. Destruction runs the other way, so the database
    // goes before its folder.
    testsupport::TempDir m_remoteDir;
    testsupport::TempDatabase m_remote;
};

TEST_F(RemoteService, ReadsTheThreeTablesAndDisconnects)
{
    fillRows(QStringLiteral("TRUE"));
    LoadServiceSettings();
    EXPECT_EQ(globals(), (QStringList{u"BINANCE"_qs, u"maintenance"_qs, u"20260301"_qs, u"2.2.0"_qs,
                                      u"https://download.example/update.zip"_qs, u"https://ta.example/api"_qs,
                                      u"ta-key"_qs, u"on"_qs}));
    EXPECT_FALSE(dm().DBASERemote_BD.connected());
    EXPECT_EQ(heartbeat(), QStringLiteral("05.03.2026 7:08:09"));
    // The retry and failure steps are shown only when the primary address does not answer, so a
    // load that succeeds at once shows none.
    EXPECT_EQ(m_ui.count(QStringLiteral("showStartupStep")), 0);
    for (const QString& line : testsupport::dayLogTexts())
        EXPECT_FALSE(line.contains(u"remote-secret")) << line.toStdString();
}

TEST_F(RemoteService, OnlyTrueSwitchesTheAnalysisServiceOn)
{
    // The comparison ignores case but accepts no other spelling of yes: "true" switches on, while
    // "1" and an empty text switch off.
    const std::vector<std::pair<QString, bool>> cases = {
        {u"TRUE"_qs, true}, {u"true"_qs, true}, {u"1"_qs, false}, {u"да"_qs, false}, {u""_qs, false}};
    for (const auto& [text, on] : cases) {
        SCOPED_TRACE(text.toStdString());
        m_remote.execute(QStringLiteral("delete from TA"));
        m_remote.execute(QStringLiteral("insert into TA values ('a', 'k', '%1')").arg(text));
        // Starts from the opposite state, so a load that never wrote the switch would fail the
        // case.
        TAServiceEnabled = !on;
        LoadServiceSettings();
        EXPECT_EQ(TAServiceEnabled.load(), on);
    }
}

TEST_F(RemoteService, NullsKeepOrClearAsEachColumnSays)
{
    m_remote.execute(QStringLiteral("insert into DISABLEBIRZA values (null, null)"));
    m_remote.execute(QStringLiteral("insert into VERSION values (null, null, null)"));
    m_remote.execute(QStringLiteral("insert into TA values (null, null, null)"));
    LoadServiceSettings();
    // With a row of nulls, the two DISABLEBIRZA values and the update date keep "old", while
    // version, link, service address and key are emptied and the switch goes off. An expected {}
    // matches a null as well as an empty QString, since Qt compares them as equal.
    EXPECT_EQ(globals(), (QStringList{u"old"_qs, u"old"_qs, u"old"_qs, {}, {}, {}, {}, u"off"_qs}));
}

// No row is different from a row of nulls: nothing is assigned at all, so even the values that a
// null would clear stay "old" and the switch stays on.
TEST_F(RemoteService, EmptyTablesLeaveEveryValue)
{
    LoadServiceSettings();
    EXPECT_EQ(globals(),
              (QStringList{u"old"_qs, u"old"_qs, u"old"_qs, u"old"_qs, u"old"_qs, u"old"_qs, u"old"_qs, u"on"_qs}));
}

TEST_F(RemoteService, FallbackIsReadWithoutHeartbeat)
{
    fillRows(QStringLiteral("TRUE"));
    SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, missingAddress());
    SetConfValue(conf::section::core, conf::key::RemoteBDFallback, m_remote.fileName());
    LoadServiceSettings();
    EXPECT_EQ(RemoteDisabledBirza.get(), QStringLiteral("BINANCE"));
    EXPECT_EQ(TAServiceKey.get(), QStringLiteral("ta-key"));
    // The data did arrive, yet the heartbeat is missing: it is recorded for a load through the
    // primary address, not for one through the fallback.
    EXPECT_EQ(heartbeat(), QString());
    EXPECT_EQ(m_ui.calls(),
              QStringList{QStringLiteral("showStartupStep|Загрузка настроек (повторная попытка подключения)...")});
}

TEST_F(RemoteService, UnreachableServerLeavesTheGlobals)
{
    fillRows(QStringLiteral("TRUE"));
    SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, missingAddress());
    SetConfValue(conf::section::core, conf::key::RemoteBDFallback, missingAddress());
    LoadServiceSettings();
    EXPECT_EQ(globals()[0], QStringLiteral("old"));
    EXPECT_FALSE(dm().DBASERemote_BD.connected());
    EXPECT_EQ(m_ui.calls(),
              (QStringList{QStringLiteral("showStartupStep|Загрузка настроек (повторная попытка подключения)..."),
                           QStringLiteral("showStartupStep|Загрузка настроек (server is not responding)...")}));
    EXPECT_EQ(m_ui.startupStepLabel(), QStringLiteral("Загрузка настроек (server is not responding)..."));
    // Two failed attempts together produce one log line, not one per address.
    EXPECT_EQ(testsupport::dayLogTexts().size(), 1);
}

TEST_F(RemoteService, FailingSelectStopsTheReadingAndKeepsTheConnection)
{
    fillRows(QStringLiteral("TRUE"));
    // Dropped after fillRows, because the insert into TA needs the table.
    m_remote.execute(QStringLiteral("drop table TA"));
    LoadServiceSettings();
    // Values reach the globals table by table: those of DISABLEBIRZA and VERSION are already
    // replaced when the select from TA fails, and the three from TA keep their earlier state.
    // There is no rollback to "old".
    EXPECT_EQ(globals(), (QStringList{u"BINANCE"_qs, u"maintenance"_qs, u"20260301"_qs, u"2.2.0"_qs,
                                      u"https://download.example/update.zip"_qs, u"old"_qs, u"old"_qs, u"on"_qs}));
    // Unlike a completed load, one stopped by a failing select leaves the connection open.
    EXPECT_TRUE(dm().DBASERemote_BD.connected());
    const QStringList lines = testsupport::dayLogTexts();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.join(u'\n').contains(u"процедура: LoadServiceSettings")) << lines.join(u'\n').toStdString();
}

TEST_F(RemoteService, TheVersionRowFeedsTheNewVersionRecordAndLabel)
{
    struct Case
    {
        QString columns; // beyond the three of the service settings
        QString values;
        QStringList record; // note, news, fixes, cloud link 1, cloud link 2
    };
    // The server may have all, some or none of the extra columns. A column that is absent and one
    // that holds null both give an empty field; neither stops the load.
    const Case cases[] = {
        {u", VERSIONNOTE varchar(50), NEWS varchar(500), FIXES varchar(500), LINK1 varchar(200), LINK2 "
         "varchar(200)"_qs,
         u", '12.03.2026', 'faster', 'fix X', 'https://c1.example/u', 'https://c2.example/u'"_qs,
         {u"12.03.2026"_qs, u"faster"_qs, u"fix X"_qs, u"https://c1.example/u"_qs, u"https://c2.example/u"_qs}},
        {u", NEWS varchar(500), LINK2 varchar(200)"_qs, u", null, 'https://c2.example/u'"_qs,
         {{}, {}, {}, {}, u"https://c2.example/u"_qs}},
        {{}, {}, {{}, {}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns.toStdString());
        // The table is rebuilt for each case because the set of columns differs. The extra columns
        // go at the end, since the insert below names no columns and matches its values by
        // position.
        m_remote.execute(QStringLiteral("drop table VERSION"));
        m_remote.execute(QStringLiteral("create table VERSION (LASTVERSIONUPDATE varchar(20), VERSION varchar(20), "
                                        "LINK3 varchar(200)%1)")
                             .arg(c.columns));
        m_remote.execute(QStringLiteral("insert into VERSION values ('20260301', '99.1', 'https://s.example/u'%1)")
                             .arg(c.values));
        // Marks all five fields, so an empty result proves that the load cleared them. Resetting
        // MainStatus next removes the label left by the preceding case.
        RemoteNewVersion.set({u"old"_qs, u"old"_qs, u"old"_qs, u"old"_qs, u"old"_qs});
        MainStatus.set(MainStatusTexts{});

        LoadServiceSettings();
        const RemoteNewVersionRecord record = RemoteNewVersion.get();
        EXPECT_EQ((QStringList{record.note, record.news, record.fixes, record.cloudLink1, record.cloudLink2}),
                  c.record);
        EXPECT_EQ(RemoteUpdateLink.get(), u"https://s.example/u"_qs);
        EXPECT_TRUE(MainStatus.get().lblNewVersionVisible);
        EXPECT_EQ(MainStatus.get().lblNewVersion, u"доступна новая версия 99.1"_qs);
        EXPECT_FALSE(dm().DBASERemote_BD.connected());
    }
}

TEST_F(RemoteService, ConnectServerBDTriesPrimaryThenFallback)
{
    struct Case
    {
        QString primary, fallback;
        bool connected;
        QString log; // the one line logged; empty: none
    };
    const QString support = QStringLiteral(
        "ОШИБКА! Не удалось подключиться к серверу Korvex. Напишите нам на help@example.org или немного подождите...");
    // The last two cases fail for different reasons and log different lines: addresses that do not
    // answer produce the message with the configured support address, while no address at all is
    // reported as a server that is not set.
    const std::vector<Case> cases = {
        {m_remote.fileName(), {}, true, {}},
        {missingAddress(), m_remote.fileName(), true, {}},
        {missingAddress(), missingAddress(), false, support},
        {{}, {}, false, u"Сервер Korvex не задан: настройки сервиса и иконки криптовалют не загружаются"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.primary.toStdString() + " / " + c.fallback.toStdString());
        // A successful case leaves its connection open, and the next case has to start without it
        // for its own addresses to be tried.
        dm().DBASERemote_BD.disconnect();
        writeConf({});
        SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, c.primary);
        SetConfValue(conf::section::core, conf::key::RemoteBDFallback, c.fallback);
        SetConfValue(conf::section::core, conf::key::RemoteBDUser, u"SYSDBA");
        SetConfValue(conf::section::core, conf::key::SupportAddress, u"help@example.org");
        const QStringList before = testsupport::dayLogTexts();
        EXPECT_EQ(ConnectServerBD(), c.connected);
        EXPECT_EQ(dm().DBASERemote_BD.connected(), c.connected);
        // Keeps only the lines this call added: with one line before and two after, mid(1) returns
        // the new one.
        const QStringList added = testsupport::dayLogTexts().mid(before.size());
        EXPECT_EQ(added, c.log.isEmpty() ? QStringList() : QStringList{c.log});
        if (c.connected) {
            // A repeated call with the connection already open also reports success.
            EXPECT_TRUE(ConnectServerBD());
        }
    }
    EXPECT_EQ(heartbeat(), QString());
}

TEST_F(RemoteService, IconArchiveValuesComeFromTheirTableWhenTheServerHasIt)
{
    struct Case
    {
        const char* name;
        QStringList statements;
        QStringList expected; // address, count
    };
    const QString table = QStringLiteral("create table BALANCEICONS (LINK varchar(200), ICONCOUNT varchar(20))");
    // The cases build on each other and must keep their order: the table created by the second
    // receives its row in the third, and that row is set to null in the fourth.
    const std::vector<Case> cases = {
        {"no table", {}, {u"old"_qs, u"old"_qs}},
        {"empty table", {table}, {u"old"_qs, u"old"_qs}},
        {"a row",
         {QStringLiteral("insert into BALANCEICONS values ('https://icons.example/balance_ico.zip', '812')")},
         {u"https://icons.example/balance_ico.zip"_qs, u"812"_qs}},
        {"nulls", {QStringLiteral("update BALANCEICONS set LINK = null, ICONCOUNT = null")}, {{}, {}}},
    };
    fillRows(QStringLiteral("TRUE"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& statement : c.statements)
            m_remote.execute(statement);
        RemoteIconArchiveLink.set(QStringLiteral("old"));
        RemoteIconCount.set(QStringLiteral("old"));
        LoadServiceSettings();
        EXPECT_EQ((QStringList{RemoteIconArchiveLink.get(), RemoteIconCount.get()}), c.expected);
        // A server without BALANCEICONS is not treated as an error: the load still completes and
        // disconnects, whereas a missing TA table stops it.
        EXPECT_EQ(TAServiceKey.get(), QStringLiteral("ta-key")) << "the other tables are read as before";
        EXPECT_FALSE(dm().DBASERemote_BD.connected());
    }
    // setGlobals does not cover these two, so the fixture's destructor would leave them set for
    // later tests.
    RemoteIconArchiveLink.set({});
    RemoteIconCount.set({});
}

// The installations' table on the remote fixture, with records of two other installations.
class TelegramPermission : public RemoteService
{
protected:
    TelegramPermission()
    {
        m_remote.execute(
            QStringLiteral("create table INSTALLATIONS (INSTALLKEY varchar(64) not null, TELEGRAMUSER varchar(64))"));
        m_remote.execute(QStringLiteral("insert into INSTALLATIONS values ('other-1', 'ivan')"));
        m_remote.execute(QStringLiteral("insert into INSTALLATIONS values ('other-2', 'petr')"));
        TelegramCommandAllowed = false;
    }
    ~TelegramPermission() override { TelegramCommandAllowed = false; }

    // Returns the text 'NULL' for a cleared name, which keeps a null apart from an empty string.
    QString userOf(const QString& key)
    {
        return m_remote.scalar(QStringLiteral("select coalesce(TELEGRAMUSER, 'NULL') from INSTALLATIONS where "
                                              "INSTALLKEY = '%1'")
                                   .arg(key));
    }
};

TEST_F(TelegramPermission, AddStoresTheLowerCaseNameUnderTheKeptInstallationKey)
{
    // Both @ signs are dropped, not just the leading one, and the rest is lower-cased: "@Iv@an"
    // becomes "ivan".
    EXPECT_TRUE(remoteservice::setTelegramCommandPermission(u"add"_qs, u"@Iv@an"_qs));
    const QString key = GetConfValue(conf::section::core, conf::key::InstallationKey, u"");
    EXPECT_EQ(key.size(), 32) << key.toStdString();
    EXPECT_EQ(InstallationKey(), key) << "made once, then kept";
    EXPECT_EQ(userOf(key), u"ivan"_qs);
    EXPECT_TRUE(TelegramCommandAllowed);
    EXPECT_FALSE(dm().DBASERemote_BD.connected());

    // A name that tries to leave its parameter is stored as it is.
    EXPECT_TRUE(remoteservice::setTelegramCommandPermission(u"add"_qs, u"x'); delete from INSTALLATIONS; --"_qs));
    // Two records come from the fixture and one from this installation. The count shows that the
    // delete in the text did not run, and that the second add replaced the name in the existing
    // record instead of inserting a fourth.
    EXPECT_EQ(m_remote.scalar(QStringLiteral("select count(*) from INSTALLATIONS")), u"3"_qs);
}

TEST_F(TelegramPermission, DelClearsTheNameInEveryRecordHoldingIt)
{
    // Stored as "ivan", the same name that the record other-1 already holds, so the removal below
    // has two records to clear.
    ASSERT_TRUE(remoteservice::setTelegramCommandPermission(u"add"_qs, u"@Ivan"_qs));
    const QString key = InstallationKey();
    // The name field's text plays no part: the record's own value is removed.
    EXPECT_TRUE(remoteservice::setTelegramCommandPermission(u"del"_qs, u"@someone"_qs));
    EXPECT_EQ(userOf(key), u"NULL"_qs);
    EXPECT_EQ(userOf(u"other-1"_qs), u"NULL"_qs);
    EXPECT_EQ(userOf(u"other-2"_qs), u"petr"_qs);
    EXPECT_FALSE(TelegramCommandAllowed);

    // Without a name of its own only this installation's record is touched.
    EXPECT_TRUE(remoteservice::setTelegramCommandPermission(u"del"_qs, u"@petr"_qs));
    EXPECT_EQ(userOf(u"other-2"_qs), u"petr"_qs);
    // An action other than add or del is refused with false.
    EXPECT_FALSE(remoteservice::setTelegramCommandPermission(u"other"_qs, u"@petr"_qs));
}

TEST_F(TelegramPermission, FailuresAreLoggedAndTheConnectionClosed)
{
    SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, missingAddress());
    // Set to true beforehand, so the check below can tell an untouched flag from one reset by the
    // failure.
    TelegramCommandAllowed = true;
    EXPECT_FALSE(remoteservice::setTelegramCommandPermission(u"add"_qs, u"@ivan"_qs));
    EXPECT_TRUE(testsupport::dayLogTexts().contains(
        u"ВНУТРЕННЯЯ ОШИБКА! Редактирование параметра \"получать уведомления бота через telegram команды\". Ошибка "
        u"получения данных с сервера - server is not responding"_qs))
        << testsupport::dayLogTexts().join(u'\n').toStdString();
    EXPECT_TRUE(TelegramCommandAllowed) << "nothing changed";
    EXPECT_FALSE(dm().DBASERemote_BD.connected());

    // From here the connection succeeds and the statement fails instead, which is logged with the
    // function's name and must also end with a closed connection.
    SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, m_remote.fileName());
    m_remote.execute(QStringLiteral("drop table INSTALLATIONS"));
    EXPECT_FALSE(remoteservice::setTelegramCommandPermission(u"del"_qs, u"@ivan"_qs));
    EXPECT_TRUE(testsupport::dayLogTexts().join(u'\n').contains(u"функция: GetAllowTelegramCommand"));
    EXPECT_FALSE(dm().DBASERemote_BD.connected());
}

TEST_F(TelegramPermission, TheStartUpReadsThisInstallationsRecord)
{
    // The key is fetched before the load, so the rows written below belong to the record that the
    // load looks up.
    const QString key = InstallationKey();
    // The statements run one after another on the same table: insert, clear, set again, drop. A
    // missing table counts as not allowed and still lets the load finish and disconnect.
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("insert into INSTALLATIONS values ('%1', 'ivan')").arg(key), true},
        {QStringLiteral("update INSTALLATIONS set TELEGRAMUSER = null where INSTALLKEY = '%1'").arg(key), false},
        {QStringLiteral("update INSTALLATIONS set TELEGRAMUSER = 'ivan' where INSTALLKEY = '%1'").arg(key), true},
        {QStringLiteral("drop table INSTALLATIONS"), false},
    };
    for (const auto& [statement, allowed] : cases) {
        SCOPED_TRACE(statement.toStdString());
        m_remote.execute(statement);
        TelegramCommandAllowed = !allowed;
        LoadServiceSettings();
        EXPECT_EQ(TelegramCommandAllowed.load(), allowed);
        EXPECT_FALSE(dm().DBASERemote_BD.connected());
    }
}

} // namespace
