// The backup archive: its name and entries, the reports of each setting, failures that leave no archive behind,
// a copy of a database that another thread writes meanwhile, the backup state a crash leaves, and the sizes.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "LoggingWriter.h"
#include "TempDatabase.h"
#include "core/Clock.h"
#include "database/Accessor.h"
#include "database/fb/Database.h"
#include "database/upkeep/Backup.h"
#include "services/Globals.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <zip.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace {

using testsupport::dayLogTexts;

// The day log's texts with the program's bold markup taken out.
QStringList logTexts()
{
    // The bold tags are removed so that expected log lines can be written as plain text; tests
    // that only check for an empty log use dayLogTexts directly.
    QStringList texts = dayLogTexts();
    for (QString& text : texts)
        text.remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>"));
    return texts;
}

// Replaces whatever the file held, since WriteOnly truncates. The assertion leaves only this
// helper when the file cannot be opened: the calling test is marked as failed but goes on running.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the permission bits alone, without the file type that st_mode also carries. A failed stat
// returns -1, which equals no real mode, so a missing file fails the comparison.
int permissions(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 0777);
}

struct ZipEntry
{
    QString name;
    QByteArray bytes;
};

// Every entry of an archive in its order, with its bytes.
std::vector<ZipEntry> zipEntries(const QString& path)
{
    std::vector<ZipEntry> entries;
    int code = 0;
    // An archive that cannot be opened gives an empty list instead of a failure here, so the
    // caller has to check the names or the count before it indexes.
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!zip)
        return entries;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(zip, index, 0, &stat);
        ZipEntry entry{QString::fromUtf8(zip_get_name(zip, index, 0)), {}};
        // This check runs for every entry of every archive the tests read, so an entry stored
        // without compression fails whichever test opened it.
        EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << stat.name;
        // stat.size is the uncompressed size, so the buffer has to be grown to it before zip_fread
        // fills it.
        entry.bytes.resize(static_cast<qsizetype>(stat.size));
        zip_file_t* file = zip_fopen_index(zip, index, 0);
        if (file) {
            zip_fread(file, entry.bytes.data(), stat.size);
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    // Closes the archive without writing anything back, which is all a reader needs; it also frees
    // the handle.
    zip_discard(zip);
    return entries;
}

QStringList names(const std::vector<ZipEntry>& entries)
{
    QStringList result;
    for (const ZipEntry& entry : entries)
        result << entry.name;
    return result;
}

// Runs each test with the clock held at 12.12.2026 13:45:30, so the name of the archive is known
// beforehand, and with backup type "0" as the starting setting.
class BackupTest : public DatabaseTest
{
protected:
    BackupTest()
    {
        core::clock::setLocalForTest({2026, 12, 12, 13, 45, 30, 0});
        setBackupType(u"0");
    }
    // The clock is shared by the whole process, so the fixed time has to be taken back or it would
    // carry over into later tests.
    ~BackupTest() override { core::clock::resetForTest(); }

    void setBackupType(QStringView type, QStringView logCompleted = u"true")
    {
        writeConf(QByteArrayLiteral("[backup]\r\nbackup_type2=") + type.toUtf8() +
                  QByteArrayLiteral("\r\n[log]\r\nLogViewCompledBackup=") + logCompleted.toUtf8() +
                  QByteArrayLiteral("\r\n"));
    }
    QString backupFolder() const { return folder() + QStringLiteral("backup/"); }
    // The default stamp is the fixture's fixed time: 12, 12, 2026, then 13, 45, 30. A test that
    // moves the clock has to pass its own stamp.
    QString archive(const QString& stamp = QStringLiteral("12122026134530")) const
    {
        return backupFolder() + QStringLiteral("backup_") + stamp + QStringLiteral(".zip");
    }
    // Sorted by name, so the result can be compared with a literal list. Folders are not listed,
    // and a missing backup folder gives an empty list.
    QStringList backupFiles() const { return QDir(backupFolder()).entryList(QDir::Files, QDir::Name); }

    // Lets go of the file, as the program does before it is gone or at start-up.
    void detach()
    {
        // Two connections hold the database file, the data module's and the admin one; both have
        // to go before the file counts as detached.
        dm().DBASELOCAL_BD.disconnect();
        database().admin().disconnect();
    }

    // Rows of a statement on another database file.
    static QStringList rowsOf(const QString& file, const QString& sql)
    {
        return testsupport::queryRowsOfFile(file, sql, QStringLiteral("BackupCopy"));
    }
};

TEST_F(BackupTest, ArchiveOfTheSecondHoldsCopyConfAndDayLogsWithUserRightsOnly)
{
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("log")));
    writeFile(folder() + QStringLiteral("log/01122026.html"), "<p>main</p>");
    writeFile(folder() + QStringLiteral("log/01122026_pump.html"), "<p>pump</p>");
    // A long day's older lines, kept beside its file until the day is over; a writer's unfinished copy is none.
    writeFile(folder() + QStringLiteral("log/01122026.html.1"), "<p>older</p>");
    writeFile(folder() + QStringLiteral("log/.01122026.html.tmp.12.3"), "<p>unfinished</p>");
    writeFile(folder() + QStringLiteral("log/base_stat.log"), "not a day log");

    BotBackupCreate();

    ASSERT_TRUE(QFile::exists(archive()));
    const std::vector<ZipEntry> entries = zipEntries(archive());
    // Stops the test on a wrong count, because the lines below index entries 0 to 4.
    ASSERT_EQ(entries.size(), 5u) << names(entries).join(u',').toStdString();
    EXPECT_EQ(entries[0].name, QStringLiteral("TRADEBD.FDB"));
    EXPECT_EQ(entries[1].name, QStringLiteral("conf.conf"));
    EXPECT_EQ(entries[1].bytes, readConf());
    // The database and the settings have fixed places at the front, but the order of the day logs
    // is not part of the check, so their names are sorted first.
    QStringList logs{entries[2].name, entries[3].name, entries[4].name};
    logs.sort();
    EXPECT_EQ(logs, (QStringList{QStringLiteral("01122026.html"), QStringLiteral("01122026.html.1"),
                                 QStringLiteral("01122026_pump.html")}));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole databases. The copy
    // stays beside the archive after the backup, and the archive has to hold exactly its bytes.
    EXPECT_TRUE(entries[0].bytes == readFile(backupFolder() + QStringLiteral("TRADEBD.FDB")));
    EXPECT_EQ(backupFiles(), (QStringList{QStringLiteral("TRADEBD.FDB"), QStringLiteral("backup_12122026134530.zip")}));

    EXPECT_EQ(permissions(backupFolder()), 0700);
    EXPECT_EQ(permissions(archive()), 0600);
    EXPECT_EQ(permissions(backupFolder() + QStringLiteral("TRADEBD.FDB")), 0600);
    // backup_type2 "0": a success is silent.
    EXPECT_TRUE(m_ui.calls().isEmpty()) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(BackupTest, WithoutDayLogsTheArchiveHoldsTheDatabaseAndTheSettings)
{
    // No log folder, then a log folder without day logs; 9:05:30 gives a stamp of 13 digits.
    core::clock::setLocalForTest({2026, 12, 12, 9, 5, 30, 0});
    // The hour is written without a leading zero while minutes keep theirs: 12122026, 9, 05, 30
    // becomes 1212202690530.
    BotBackupCreate();
    EXPECT_EQ(names(zipEntries(archive(QStringLiteral("1212202690530")))),
              (QStringList{QStringLiteral("TRADEBD.FDB"), QStringLiteral("conf.conf")}));

    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("log")));
    writeFile(folder() + QStringLiteral("log/notes.txt"), "x");
    // One second later the stamp ends in 31, so the second backup gets its own archive and the
    // first one cannot satisfy the check.
    core::clock::advanceForTest(1000);
    BotBackupCreate();
    EXPECT_EQ(names(zipEntries(archive(QStringLiteral("1212202690531")))),
              (QStringList{QStringLiteral("TRADEBD.FDB"), QStringLiteral("conf.conf")}));
}

TEST_F(BackupTest, ASuccessIsReportedAsTheSettingsSay)
{
    // One row of settings with the expected outcome: the calls the user interface receives and
    // whether the day log gets a line.
    struct Case
    {
        QStringView type;
        QStringView logCompleted;
        bool folderExists;
        QStringList calls;
        bool logged;
    };
    const QString name = QStringLiteral("backup_12122026134530.zip");
    // Type "0" stays silent even with logging of completed backups switched on. For "15" the
    // status text appears either way, and logCompleted decides only about the log line. The first
    // letter of the status text differs between a folder that had to be created and one that
    // existed, so these literals must be kept exactly as they are.
    const Case cases[] = {
        {u"0", u"true", true, {}, false},
        {u"15", u"true", false, {QStringLiteral("setStatusPanelText|2|создана резервная копия ") + name}, true},
        {u"15", u"true", true, {QStringLiteral("setStatusPanelText|2|Cоздана резервная копия ") + name}, true},
        {u"15", u"false", true, {QStringLiteral("setStatusPanelText|2|Cоздана резервная копия ") + name}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toString().toStdString() + " " + c.logCompleted.toString().toStdString() + " " +
                     (c.folderExists ? "folder" : "no folder"));
        // The clock stands still, so every case writes the same archive name. Without clearing the
        // folder, the log and the recorded calls, a case could pass on what the one before it
        // left.
        QDir(backupFolder()).removeRecursively();
        QFile::remove(testsupport::dayLogPath());
        m_ui.clear();
        if (c.folderExists) {
            ASSERT_TRUE(QDir().mkpath(backupFolder()));
        }
        setBackupType(c.type, c.logCompleted);

        BotBackupCreate();

        EXPECT_TRUE(QFile::exists(archive()));
        EXPECT_EQ(m_ui.calls(), c.calls);
        EXPECT_EQ(logTexts(),
                  c.logged ? QStringList{QStringLiteral("Создана резервная копия ") + archive()} : QStringList{});
    }
}

TEST_F(BackupTest, AFailedBackupReportsAndLeavesNoArchiveButKeepsAnEarlierOne)
{
    const QString fileBox = QStringLiteral(
        "messageBox|Ошибка создания|Не удается создать файл бэкапа\r\nЗапустите бота от имени Администратора");
    const QString folderBox = QStringLiteral("messageBox|Ошибка создания|Не удается создать папку для хранения "
                                             "бэкапов\r\nЗапустите бота от имени Администратора");
    const QString status = QStringLiteral("setStatusPanelText|2|Не удалось создать резервную копию");
    const QString logLine = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Не удалось создать резервную копию ") + archive();

    // Both connections are closed before the file is removed, so the backup finds no database to
    // copy.
    detach();
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("TRADEBD.FDB")));
    struct Case
    {
        QStringView type;
        bool folderIsAFile;
        QString call;
    };
    // The type picks the way a failure is reported: "0" shows a message box whose text depends on
    // what failed, while "15" shows the same status text for both failures and adds a log line.
    const Case cases[] = {
        {u"0", false, fileBox},
        {u"15", false, status},
        {u"0", true, folderBox},
        {u"15", true, status},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toString().toStdString() + (c.folderIsAFile ? " folder is a file" : " no database"));
        QDir(backupFolder()).removeRecursively();
        // The previous case may have left a plain file under the folder's name, and that needs its
        // own removal besides the recursive one for a folder.
        QFile::remove(folder() + QStringLiteral("backup"));
        QFile::remove(testsupport::dayLogPath());
        m_ui.clear();
        setBackupType(c.type);
        if (c.folderIsAFile) {
            // A plain file with the folder's name keeps the folder from being created.
            writeFile(folder() + QStringLiteral("backup"), "in the way");
        } else {
            ASSERT_TRUE(QDir().mkpath(backupFolder()));
            // Carries the very name the failing backup would use, which shows that a failure
            // neither overwrites nor deletes an archive already there.
            writeFile(archive(), "an earlier archive of this second");
        }

        BotBackupCreate();

        EXPECT_EQ(m_ui.calls(), QStringList{c.call});
        EXPECT_EQ(logTexts(), c.type == u"0" ? QStringList{} : QStringList{logLine});
        if (!c.folderIsAFile) {
            EXPECT_EQ(readFile(archive()), QByteArrayLiteral("an earlier archive of this second"));
            // Being the only file left, the earlier archive also proves that no partial copy or
            // temporary file remains.
            EXPECT_EQ(backupFiles(), QStringList{QStringLiteral("backup_12122026134530.zip")});
        }
    }
}

TEST_F(BackupTest, ACopyTakenWhileAnotherThreadWritesOpensWithEveryEarlierRow)
{
    testsupport::LoggingWriter writer;
    // Makes sure there are committed rows to look for and that the writer is at work when the
    // backup begins.
    writer.waitFor(50);
    // Read before the backup starts, so each row up to this number was committed by then and must
    // be in the copy. Later rows may or may not be in it, and the query leaves them out.
    const int before = writer.committed();

    BotBackupCreate();

    const int after = writer.committed();
    // Twenty more commits after the backup show that writing goes on once the backup state has
    // ended.
    writer.waitFor(after + 20); // the database takes writes again
    writer.finish();
    ASSERT_FALSE(writer.failed()) << logTexts().join(u'\n').toStdString();

    const QString copy = backupFolder() + QStringLiteral("TRADEBD.FDB");
    EXPECT_TRUE(zipEntries(archive()).at(0).bytes == readFile(copy)); // before an attachment changes the copy
    // Count and maximum must both equal the number committed before: with 57 rows the answer has
    // to be "57\|57", and a lost row would lower the count. The cast makes the comparison numeric,
    // since as text "9" would come after "57". Coalesce turns the null maximum of an empty result
    // into 0.
    const QStringList copied =
        rowsOf(copy, QStringLiteral("select count(*), coalesce(max(cast(TYPELOG as integer)), 0) "
                                    "from LOGGING where cast(TYPELOG as integer) <= ") +
                         QString::number(before));
    EXPECT_EQ(copied, QStringList{QString::number(before) + u'|' + QString::number(before)});
    // The copy is taken while the database is in backup state and carries that state with it; 0
    // shows that it was cleared in the copy.
    EXPECT_EQ(rowsOf(copy, QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(database().scalar(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")), QStringLiteral("0"));
    // In backup state Firebird sends changes to this delta file and merges them back when the
    // state ends, so a file still there would mean an unfinished merge.
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("TRADEBD.FDB.delta")));
    EXPECT_TRUE(logTexts().isEmpty()) << logTexts().join(u'\n').toStdString();
}

TEST_F(BackupTest, AFailureInsideTheBackupEndsTheBackupStateAndLogsWhy)
{
    const QString fileBox = QStringLiteral(
        "messageBox|Ошибка создания|Не удается создать файл бэкапа\r\nЗапустите бота от имени Администратора");
    const QString state = QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE");
    const QString copy = backupFolder() + QStringLiteral("TRADEBD.FDB");

    // The copy cannot be written: a folder holds its name.
    ASSERT_TRUE(QDir().mkpath(copy));
    BotBackupCreate();
    EXPECT_EQ(m_ui.calls(), QStringList{fileBox});
    // The database must leave backup state on the failing path too; otherwise its changes would
    // keep going to the delta file.
    EXPECT_EQ(database().scalar(state), QStringLiteral("0"));
    EXPECT_TRUE(dayLogTexts().isEmpty());
    ASSERT_TRUE(QDir(copy).removeRecursively());

    // No nbackup to clear the copy's backup state: the copy would not open, so it goes.
    m_ui.clear();
    // An empty folder given as the place of the Firebird tools, so that nbackup is not found
    // there.
    const QString noTools = folder() + QStringLiteral("no-tools");
    ASSERT_TRUE(QDir().mkpath(noTools));
    writeConf(QByteArrayLiteral("[core]\r\nFirebirdToolsFolder=") + QFile::encodeName(noTools) + "\r\n");
    BotBackupCreate();
    EXPECT_EQ(m_ui.calls(), QStringList{fileBox});
    EXPECT_EQ(database().scalar(state), QStringLiteral("0"));
    // Here the copy was written but still carries the backup state, so it is deleted rather than
    // left as a file that will not open.
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(logTexts(),
              QStringList{QStringLiteral("НЕИЗВЕСТНАЯ ОШИБКА! функция GetZipFile: nbackup -F: no nbackup found")});

    // No settings file to put in.
    QFile::remove(testsupport::dayLogPath());
    QFile::remove(confPath());
    BotBackupCreate();
    const QStringList logged = logTexts();
    ASSERT_EQ(logged.size(), 1);
    // Only the beginning is compared, up to the path of the missing settings file; the reason that
    // follows is left open.
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("НЕИЗВЕСТНАЯ ОШИБКА! функция GetZipFile: ") + confPath()))
        << logged[0].toStdString();
    // The copy was complete before the settings file was found missing, so it stays, but no
    // archive does.
    EXPECT_EQ(backupFiles(), QStringList{QStringLiteral("TRADEBD.FDB")});
}

TEST_F(BackupTest, ADetachedDatabaseIsCopiedAsItIs)
{
    detach();
    BotBackupCreate();
    // With no connection open nothing changes the file, so the copy has to match it byte for byte.
    EXPECT_TRUE(readFile(backupFolder() + QStringLiteral("TRADEBD.FDB")) ==
                readFile(folder() + QStringLiteral("TRADEBD.FDB")));
    EXPECT_EQ(names(zipEntries(archive())), (QStringList{QStringLiteral("TRADEBD.FDB"), QStringLiteral("conf.conf")}));
}

TEST_F(BackupTest, ABackupStateLeftByACrashIsEndedAtTheConnection)
{
    const QString state = QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE");
    // Having nothing to end counts as success, so the call can be made whether or not a backup was
    // cut short.
    EXPECT_TRUE(backup::endLeftBackupState()); // nothing to end
    EXPECT_EQ(database().scalar(state), QStringLiteral("0"));

    // Puts the database into the state an interrupted backup leaves, without the statement that
    // would end it.
    database().execute(QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
    ASSERT_EQ(database().scalar(state), QStringLiteral("1"));
    EXPECT_TRUE(backup::endLeftBackupState());
    EXPECT_EQ(database().scalar(state), QStringLiteral("0"));
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// The size functions are tested with plain files and no database connection; the folder they look
// in comes from the global BotPath.
class BackupSizeTest : public ProgramFolderTest
{
protected:
    // The old path is saved in the initializer, before the body replaces it, and the destructor
    // puts it back so that later tests see the global unchanged.
    BackupSizeTest() : m_oldBotPath(BotPath.get()) { BotPath.set(folder()); }
    ~BackupSizeTest() override { BotPath.set(m_oldBotPath); }

    // Gives a file the wanted length through resize, without writing that many bytes; its content
    // does not matter to the size functions.
    void sizedFile(const QString& path, qint64 bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(bytes));
    }

    QString m_oldBotPath;
};

TEST_F(BackupSizeTest, DatabaseSizeInMegabytesRoundsHalvesToEven)
{
    // No database file exists yet, and a missing one counts as size 0 rather than as an error.
    EXPECT_EQ(GetSizeBD(0), QStringLiteral("0"));
    EXPECT_EQ(GetSizeBD(1), QStringLiteral("0 Mb"));
    struct Case
    {
        qint64 bytes;
        QString number;
    };
    // A megabyte here is 1024000 bytes, so 26214400 is 25.6 and gives 26. Exact halves go to the
    // even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2 as well, where ordinary rounding
    // would give 1 and 3.
    const Case cases[] = {{26214400, u"26"_qs},
                          {512000, QStringLiteral("0")},
                          {1536000, u"2"_qs},
                          {2560000, u"2"_qs},
                          {27 * 1024000, u"27"_qs}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        sizedFile(folder() + QStringLiteral("TRADEBD.FDB"), c.bytes);
        EXPECT_EQ(GetSizeBD(0), c.number);
        EXPECT_EQ(GetSizeBD(1), c.number + QStringLiteral(" Mb"));
        // An argument other than 0 (the bare number) and 1 (with the unit), here 2, gives an empty
        // text.
        EXPECT_EQ(GetSizeBD(2), QString());
    }
}

TEST_F(BackupSizeTest, BackupSizeCountsTheArchivesOnly)
{
    // First without a backup folder, then with an empty one: both give zero.
    EXPECT_EQ(GetSizeBackup(), QStringLiteral("0 Mb"));
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("backup")));
    EXPECT_EQ(GetSizeBackup(), QStringLiteral("0 Mb"));
    sizedFile(folder() + QStringLiteral("backup/backup_1.zip"), 1024000);
    sizedFile(folder() + QStringLiteral("backup/backup_2.zip"), 1024000);
    // The database copy and the unfinished archive are 50 Mb each, so counting either by mistake
    // would give 52 or 102 instead of 2.
    sizedFile(folder() + QStringLiteral("backup/TRADEBD.FDB"), 50 * 1024000);
    sizedFile(folder() + QStringLiteral("backup/backup_3.zip.tmp"), 50 * 1024000);
    EXPECT_EQ(GetSizeBackup(), QStringLiteral("2 Mb"));
}

} // namespace
