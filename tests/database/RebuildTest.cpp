// The rebuild of the database on a replacement from the update archive (served by a loopback server) or from the
// base database: the carried rows come back, and every failure leaves the old database and no files behind.

#include <gtest/gtest.h>

#include "ArchiveServer.h"
#include "LogAssert.h"
#include "LoopbackHttpServer.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "TextLiteral.h"
#include "database/upkeep/BaseDatabase.h"
#include "platform/Seal.h"
#include "services/Globals.h"
#include "services/http/Client.h"
#include "settings/Rebuild.h"
#include "settings/pairs/PairSettingsFormat.h"
#include "settings/pairs/PairSettingsImport.h"
#include "settings/pairs/PairSettingsWriter.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::LoopbackHttpServer;
using testsupport::S;
using testsupport::zipOf;

// A file that cannot be opened gives the same empty array as an empty file, so a caller cannot
// tell the two apart.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The base database file's bytes; `change` runs on it first when given.
QByteArray baseDatabaseBytes(const QString& change = {})
{
    // The directory lives only for this call; the file is returned as bytes, which outlast it.
    const testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("TRADEBD.FDB"));
    basedb::createBaseDatabase(path);
    if (!change.isEmpty()) {
        // The change runs on a connection of its own, apart from the fixture's databases, so only
        // the returned copy is altered.
        fb::Database database;
        database.setDatabaseName(path);
        database.setUserName(S(u"SYSDBA"));
        database.setCharacterSet(S(u"UTF8"));
        database.setSqlDialect(3);
        database.connect();
        database.executeImmediate(change);
        // Detach before the file is read, so that the bytes include the finished change.
        database.disconnect();
    }
    return readFile(path);
}

// The download server of the update archive.
class UpdateServer : public testsupport::ArchiveServer
{
public:
    // The archive is served under this one path, and a test that requests another path gets a 404.
    // Https is the default and relies on the extra CA file set by the fixture; Http sends the
    // download through the other client.
    explicit UpdateServer(LoopbackHttpServer::Scheme scheme = LoopbackHttpServer::Scheme::Https)
        : ArchiveServer("/Korvex_new.zip", scheme)
    {
    }
};

// Must equal the TYPELOG text that seed() writes. Finding it after a rebuild means the old
// database is still in place, and its absence means the file was replaced.
const QString Marker = QStringLiteral("marker");

// The constructor seeds the old database and keeps its export in m_before. A test then points
// RemoteUpdateLink at a server, calls RebuildBD() and finishes with expectRebuilt() or
// expectOldDatabaseKept(), both of which compare a fresh export with m_before. The link, exchange
// name, key folder, CA file and form are process-wide, so the destructor puts them back.
class RebuildTest : public DatabaseTest
{
protected:
    RebuildTest()
    {
        // The log folder is created up front, because the tests judge failures by the lines of the
        // day log.
        QDir().mkpath(folder() + S(u"log"));
        FormSaveLoadSeveralPair() = {};
        m_oldBirza = ActiveBirzaName.get();
        m_oldLink = RemoteUpdateLink.get();
        ActiveBirzaName.set({});
        platform::setSealKeyFolder(QString::fromStdString(m_keys.path().string()));
        // Lets the https client accept the loopback server's certificate, which no public
        // authority has signed.
        http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
        seed();
        // Has to follow seed(), otherwise the seeded rows would be missing from the expected
        // export.
        m_before = exportAll();
    }
    ~RebuildTest() override
    {
        // This body runs before the members are destroyed, so the key folder setting is withdrawn
        // while the m_keys directory still exists.
        http::setExtraCaFile({});
        platform::setSealKeyFolder({});
        RemoteUpdateLink.set(m_oldLink);
        ActiveBirzaName.set(m_oldBirza);
        FormSaveLoadSeveralPair() = {};
    }

    void execute(const char16_t* sql) { database().execute(S(sql)); }

    // Rows in carried tables of several kinds, sealed keys included, and a row of a table the rebuild does not
    // carry (LOGGING), which only a replaced database lacks.
    void seed()
    {
        execute(u"insert into VALUTNAYAPARA (VALPAIR, PROCENTSELL, TRADE, TYPESTRATEGY, BIRZA) values ('LTC/BTC', "
                u"'0.65', '1', 'умеренная', 'EXMO')");
        execute(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, AVERAGE, BIRZA, NOT_DELETE) "
                u"values ('LTC/BTC', '2026-03-04 08:00:00', '1', '2', '1.5', 'EXMO', 'FALSE')");
        execute(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, IDNUMBER, BIRZA, SUMM, SELLYES, "
                u"PUMP) values ('11', '2026-03-04 09:05:07', 'LTC/BTC', '1.5', 7, 'EXMO', '3', 'да', 'Нет')");
        execute(u"insert into MINIMAL (ORDERID, DATETIME, VALUTNAYAPARA, BIRZA) values ('5', '2026-03-04 09:05:07', "
                u"'LTC/BTC', 'EXMO')");
        // An update, not an insert: it relies on the fresh database already having a row for this
        // exchange.
        execute(u"update BIRZA set ENABLEDBIRZA='Да' where NAMEBIRZA='EXMO'");
        // The values are stored in sealed form, and expectRebuilt() looks for exactly the same
        // text, so the rebuild must carry them without altering them.
        execute(u"insert into API (K, S, BIRZA) values ('enc1:c2VhbGVkLWtleQ==', 'enc1:c2VjcmV0', 'EXMO')");
        execute(u"insert into LOGGING (DATETIMELOCAL, TYPELOG) values ('2026-12-01 10:00:00', 'marker')");
    }

    // Every carried table as the export writes it, from the program's connection.
    static QStringList exportAll()
    {
        // Lines are gathered in the order of ArraySaveLoadTables and compared as a list, so a
        // changed order counts as a difference just like a lost row. The program's connection must
        // be usable when this is called.
        QStringList lines;
        for (const QStringView table : ArraySaveLoadTables)
            lines += GetSaveSeveralPairSettings(table.toString(), {S(u"0")}, {}, true, true);
        return lines;
    }

    // Goes through the admin connection, so it also works while the program's connection is
    // detached.
    QStringList markerRows() { return testsupport::queryRows(database().admin(), S(u"select TYPELOG from LOGGING")); }

    QString path(const char16_t* name) const { return folder() + S(name); }

    // No file of the rebuild is left behind, and the program's connection is detached from TRADEBD.FDB.
    void expectCleanEnd()
    {
        // Call this before anything reconnects, since it checks the state RebuildBD() left behind.
        // The database name matters as much as the detachment: the next connect must open the live
        // file, not the copy under update.
        EXPECT_FALSE(QFile::exists(path(u"restore.backup")));
        EXPECT_FALSE(QFile::exists(path(u"update/TRADEBD.FDB")));
        EXPECT_FALSE(QFile::exists(path(u"update/Korvex_new.zip")));
        EXPECT_FALSE(dm().DBASELOCAL_BD.connected());
        EXPECT_EQ(dm().DBASELOCAL_BD.databaseName(), path(u"TRADEBD.FDB"));
    }

    // The rebuild replaced the database: the carried rows are all back, the rest is the replacement's; the log
    // holds no error lines but these.
    void expectRebuilt(const QStringList& errorLines = {})
    {
        // The clean end is checked first, because the two connects below would spoil it. The admin
        // connection was closed by the test and now opens whatever file stands under the old name.
        expectCleanEnd();
        database().admin().connect();
        dm().DBASELOCAL_BD.connect();
        EXPECT_EQ(exportAll(), m_before);
        EXPECT_TRUE(markerRows().isEmpty()) << "the database was not replaced";
        const QStringList tables = database().tableNames();
        for (const QStringView table : ArraySaveLoadTables)
            EXPECT_TRUE(tables.contains(table.toString())) << table.toString().toStdString();
        EXPECT_EQ(testsupport::queryRows(database().admin(), S(u"select K, S from API where BIRZA='EXMO'")),
                  QStringList{S(u"enc1:c2VhbGVkLWtleQ==|enc1:c2VjcmV0")});
        EXPECT_FALSE(FormSaveLoadSeveralPair().Errors);

        // The prefix "showProgress|" is 13 characters long, so mid(13) leaves the caption, and a
        // call of exactly 13 characters has an empty caption and is skipped.
        QStringList captions;
        for (const QString& call : m_ui.calls()) {
            if (call.startsWith(S(u"showProgress|")) && call.size() > 13)
                captions << call.mid(13);
        }
        // Fatal, because the first and last captions are read next. The 19 is written out in the
        // count and in both captions, so the three checks change together if the number of import
        // steps does.
        ASSERT_EQ(captions.size(), 19);
        EXPECT_EQ(captions.constFirst(), S(u"Процесс импорта 1 из 19,  подождите..."));
        EXPECT_EQ(captions.constLast(), S(u"Процесс импорта 19 из 19,  подождите..."));
        QStringList errors = testsupport::dayLogTexts();
        // Ordinary log lines are dropped, but an error line that the caller did not announce fails
        // the comparison.
        errors.removeIf([](const QString& line) { return !line.contains(S(u"ОШИБКА")); });
        EXPECT_EQ(errors, errorLines);
    }

    // The old database is the one in place, with everything it held.
    void expectOldDatabaseKept()
    {
        // The clean end comes first for the same reason as in expectRebuilt(): exportAll() needs a
        // connection, and connecting would hide the state being checked.
        expectCleanEnd();
        EXPECT_EQ(markerRows(), QStringList{Marker});
        dm().DBASELOCAL_BD.connect();
        EXPECT_EQ(exportAll(), m_before);
        // Detached again, so that the next round of the failure cases sees the state its own
        // RebuildBD() call leaves.
        dm().DBASELOCAL_BD.disconnect();
    }

    // The export taken before the rebuild. It is the expected result after a success and after a
    // failure alike.
    QStringList m_before;

private:
    testsupport::TempDir m_keys;
    QString m_oldBirza;
    QString m_oldLink;
};

} // namespace

TEST_F(RebuildTest, TheUpdateArchivesDatabaseTakesEveryCarriedRow)
{
    UpdateServer server;
    // The database sits between two unrelated entries, so the rebuild has to pick it out by name.
    ASSERT_NO_FATAL_FAILURE(server.start(
        zipOf({{"Korvex", QByteArray("program")}, {"TRADEBD.FDB", baseDatabaseBytes()}, {"conf.conf", "[core]"}})));
    RemoteUpdateLink.set(server.url());
    // Closes the fixture's own connection to the old file before that file is replaced.
    database().admin().disconnect();
    // An older install's database, readable by everyone.
    ASSERT_TRUE(QFile::setPermissions(path(u"TRADEBD.FDB"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                               QFile::ReadOther));

    RebuildBD();

    // One download and one HEAD request: the size the server reports is compared with the
    // downloaded file, and they agree at once.
    EXPECT_EQ(server.gets(), 1);
    EXPECT_EQ(server.heads(), 1);
    expectRebuilt();
    // The old file was set to 0644 above, so 0600 shows that the replacement does not inherit the
    // looser mode.
    EXPECT_EQ(testsupport::fileMode(QFile::encodeName(path(u"TRADEBD.FDB")).toStdString()), 0600);
    EXPECT_EQ(testsupport::fileMode(QFile::encodeName(path(u"update")).toStdString()), 0700);
}

TEST_F(RebuildTest, ASizeDifferentFromTheServersDownloadsAgain)
{
    // Plain http: the other client.
    UpdateServer server(LoopbackHttpServer::Scheme::Http);
    // The 1 makes a single HEAD answer report a wrong size. The first download is rejected, the
    // second one matches, which gives two GETs and two HEADs.
    ASSERT_NO_FATAL_FAILURE(server.start(zipOf({{"TRADEBD.FDB", baseDatabaseBytes()}}), 1));
    RemoteUpdateLink.set(server.url());
    database().admin().disconnect();

    RebuildBD();

    EXPECT_EQ(server.gets(), 2);
    EXPECT_EQ(server.heads(), 2);
    // The rejected first download may leave exactly this one error line, although the rebuild
    // succeeds in the end.
    expectRebuilt({S(u"ОШИБКА Восстановления! Размер скаченного файла обновления не соответствует размеру с сайта, "
                     u"повторное скачивание...")});
}

TEST_F(RebuildTest, AnEmptyAddressTakesTheBaseDatabase)
{
    // No server is started here, so the replacement can only come from the base database.
    RemoteUpdateLink.set({});
    database().admin().disconnect();
    RebuildBD();
    expectRebuilt();
}

TEST_F(RebuildTest, EveryFailureKeepsTheOldDatabase)
{
    const QByteArray good = zipOf({{"TRADEBD.FDB", baseDatabaseBytes()}});
    // Ends in a space because a varying reason follows. The cases that use it add "*" so that only
    // the beginning is compared.
    const QString unknownPrefix =
        S(u"ОШИБКА Восстановления! распаковываемый файл ") + path(u"update/TRADEBD.FDB") + u' ';
    const QString sizeLine = S(u"ОШИБКА Восстановления! Размер скаченного файла обновления не соответствует размеру с "
                               u"сайта, повторное скачивание...");
    const QString threeDownloads = S(u"ОШИБКА Восстановления! Файл обновления не получен за 3 скачивания");
    // The closing line of each failure below. It is checked apart from the case's own lines.
    const QString notRebuilt = S(u"ОШИБКА Восстановления! БД не пересоздана, прежняя БД ") + path(u"TRADEBD.FDB") +
                               S(u" оставлена без изменений");
    const struct Case
    {
        const char* name;
        QByteArray archive;
        // How many HEAD answers report a wrong size. 99 exceeds the three attempts, so no attempt
        // can succeed.
        int wrongHeads;
        bool headFails;
        std::string path;
        // Downloads expected. A wrong size or an archive that yields no database is tried three
        // times; a failing HEAD, a database that does not open and a failed import end the rebuild
        // after one download.
        int gets;
        QStringList lines; // the failure's log lines before the closing one; a line ending in "*" is a beginning
        // Whether the import is reached, which the progress calls reveal.
        bool imported;
        bool updateIsFile = false; // a file named "update" stands where the folder would be made
    } cases[] = {
        {"missing file",
         good,
         0,
         false,
         "/none.zip",
         0,
         {S(u"ОШИБКА Восстановления! На сервере отсутсвует файл обновления HTTP/1.1 404 Not Found")},
         false},
        {"wrong size every time",
         good,
         99,
         false,
         "/Korvex_new.zip",
         3,
         {sizeLine, sizeLine, sizeLine, threeDownloads},
         false},
        {"damaged archive",
         QByteArray("PK\x03\x04 not really a zip archive"),
         0,
         false,
         "/Korvex_new.zip",
         3,
         {unknownPrefix + u'*', unknownPrefix + u'*', unknownPrefix + u'*', threeDownloads},
         false},
        {"no database in the archive",
         zipOf({{"Korvex", QByteArray("program")}}),
         0,
         false,
         "/Korvex_new.zip",
         3,
         {unknownPrefix + u'*', unknownPrefix + u'*', unknownPrefix + u'*', threeDownloads},
         false},
        {"a database that does not open",
         zipOf({{"TRADEBD.FDB", QByteArray(40000, 'x')}}),
         0,
         false,
         "/Korvex_new.zip",
         1,
         {S(u"ОШИБКА Восстановления! БД ") + path(u"update/TRADEBD.FDB") + S(u" из файла обновления не открывается")},
         false},
        {"failing HEAD",
         good,
         0,
         true,
         "/Korvex_new.zip",
         1,
         {S(u"ОШИБКА Восстановления! HTTP/1.1 500 Internal Server Error")},
         false},
        // The replacement refuses the carried pairs: the import fails, nothing is renamed.
        {"failing import",
         zipOf({{"TRADEBD.FDB",
                 baseDatabaseBytes(S(u"alter table VALUTNAYAPARA add constraint NO_PAIRS check (VALPAIR = 'none')"))}}),
         0,
         false,
         "/Korvex_new.zip",
         1,
         {S(u"ОШИБКА Восстановления! Таблица VALUTNAYAPARA не импортирована в новую БД")},
         true},
        {"no update folder", good, 0, false, "/Korvex_new.zip", 0, {}, false, true},
    };
    // The cases share one fixture and one old database, so each round also proves that the round
    // before it did no lasting harm.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ui.clear();
        // The day log keeps growing across the cases; this offset cuts off the lines of earlier
        // rounds.
        const qsizetype logged = testsupport::dayLogTexts().size();
        // A new server for each case, so its request counts start at zero.
        UpdateServer server;
        ASSERT_NO_FATAL_FAILURE(server.start(c.archive, c.wrongHeads, c.headFails));
        RemoteUpdateLink.set(server.url(c.path));
        if (c.updateIsFile) {
            // Earlier rounds may have left the folder, and a file of that name cannot be created
            // until it is gone.
            ASSERT_TRUE(QDir(path(u"update")).removeRecursively());
            QFile blocker(path(u"update"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }

        RebuildBD();

        EXPECT_EQ(server.gets(), c.gets);
        expectOldDatabaseKept();
        QStringList lines = testsupport::dayLogTexts().mid(logged);
        // Keeps only lines that begin with the restore prefix, so other messages do not disturb
        // the count.
        lines.removeIf([](const QString& line) { return !line.startsWith(S(u"ОШИБКА Восстановления!")); });
        // The extra one is the closing line. The check is fatal because the loop indexes lines by
        // the positions of c.lines.
        ASSERT_EQ(lines.size(), c.lines.size() + 1) << lines.join(u'\n').toStdString();
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            const QString& expected = c.lines[i];
            if (expected.endsWith(u'*'))
                EXPECT_TRUE(lines[i].startsWith(expected.chopped(1))) << lines[i].toStdString();
            else
                EXPECT_EQ(lines[i], expected);
        }
        EXPECT_EQ(lines.constLast(), notRebuilt);
        if (c.updateIsFile) {
            // This message begins with "ОШИБКА!" and not with the restore prefix, so the filter
            // above removed it. That is why the case lists no lines and the message is looked up
            // in the full log.
            EXPECT_TRUE(testsupport::dayLogTexts().contains(
                S(u"ОШИБКА! Не удается создать директорию update для автоматического восстановления")));
            QFile::remove(path(u"update"));
        }
        EXPECT_EQ(m_ui.count(S(u"showProgress")) > 0, c.imported) << "the import runs only on a replacement";
        if (c.imported) {
            EXPECT_EQ(m_ui.count(S(u"messageBox|Ошибка данных")), 1);
        }
        // The flag lives in a form shared by the whole process, so it is cleared before the next
        // case.
        FormSaveLoadSeveralPair().Errors = false;
    }
}

TEST_F(RebuildTest, AnUnfinishedExportStopsBeforeAnythingChanges)
{
    UpdateServer server;
    ASSERT_NO_FATAL_FAILURE(server.start(zipOf({{"TRADEBD.FDB", baseDatabaseBytes()}})));
    RemoteUpdateLink.set(server.url());
    // Without one of the carried tables the export cannot be completed, and the rebuild must stop
    // before it replaces anything.
    database().execute(S(u"drop table PUMP_NOTIFICATION"));

    RebuildBD();

    EXPECT_EQ(server.gets(), 0) << "nothing is downloaded";
    expectCleanEnd();
    // The marker stands in for expectOldDatabaseKept(), whose full export would need the table
    // dropped above.
    EXPECT_EQ(markerRows(), QStringList{Marker});
    const QStringList log = testsupport::dayLogTexts();
    EXPECT_TRUE(log.contains(S(u"ОШИБКА Восстановления! Выгрузка таблицы PUMP_NOTIFICATION не закончена")))
        << log.join(u'\n').toStdString();
}

TEST_F(RebuildTest, ADatabaseThatCannotBeConnectedEndsTheProgram)
{
    // Both connections are closed first, because the file under them is about to be overwritten.
    dm().DBASELOCAL_BD.disconnect();
    database().admin().disconnect();
    QFile file(path(u"TRADEBD.FDB"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file exists and has a size but holds no database, so it is the connect that fails, not
    // the search for the file.
    file.write(QByteArray(40000, 'x'));
    file.close();
    // In this style the child process starts the test program afresh and runs this test up to the
    // exit statement, instead of continuing from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any error output, so the exit status alone decides.
    EXPECT_EXIT(RebuildBD(), ::testing::ExitedWithCode(rebuild::ConnectFailureExitStatus), "");
}
