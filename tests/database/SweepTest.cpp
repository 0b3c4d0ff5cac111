// The sweep, the compression and the sweep statistics with the real Firebird tools, and with stand-in tools where a
// tool's answer must be chosen (its log, its exit status, its header page, a hang).

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "core/Clock.h"
#include "database/upkeep/Backup.h"
#include "database/upkeep/Sweep.h"
#include "services/Globals.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <chrono>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using testsupport::dayLogTexts;

// A file that cannot be opened reads as empty, so two missing files would compare equal. Where the
// content matters, the expected side must be known to be non-empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any existing content. A failed ASSERT returns from this helper but not from the calling
// test, which goes on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

class SweepTest : public DatabaseTest
{
protected:
    // Each test starts at a fixed local time, with settings that name no tools folder and with the
    // log folder the header check writes its report to.
    SweepTest()
    {
        core::clock::setLocalForTest({2026, 12, 12, 13, 45, 30, 0});
        writeSettings({});
        QDir().mkpath(folder() + QStringLiteral("log"));
    }
    // The deadlines and the clock are process-wide. They are put back here so that a test that
    // shortens the deadlines does not cut off the real tools in a later one.
    ~SweepTest() override
    {
        maintenance::setDeadlines(300s, 3500ms);
        core::clock::resetForTest();
    }

    // conf.conf with a silent backup and, when given, the folder the tools are taken from.
    void writeSettings(const QString& toolsFolder)
    {
        // The password is the one the gfix test expects to find in the tool's environment. The
        // core section must stay last, because the tools folder is appended below it as one of its
        // keys.
        QByteArray conf = QByteArrayLiteral("[backup]\r\nbackup_type2=0\r\n[core]\r\nFirebirdPassword=secret-word\r\n");
        if (!toolsFolder.isEmpty())
            conf += QByteArrayLiteral("FirebirdToolsFolder=") + QFile::encodeName(toolsFolder) + "\r\n";
        writeConf(conf);
    }

    // A stand-in tool in tools/ (a shell script), which the routines then use instead of the real ones.
    void standInTool(const QString& name, const QByteArray& script)
    {
        const QString tools = folder() + QStringLiteral("tools");
        QDir().mkpath(tools);
        writeSettings(tools);
        const QString path = tools + u'/' + name;
        writeFile(path, QByteArrayLiteral("#!/bin/sh\n") + script);
        // A newly written file is not executable, and without the owner's execute bit the script
        // could not be started.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Closes both attachments to the database file. Restore and sweep are refused while the
    // program holds it, and a test that runs SQL afterwards must connect the admin attachment
    // again.
    void detach()
    {
        dm().DBASELOCAL_BD.disconnect();
        database().admin().disconnect();
    }

    QString path(const QString& name) const { return folder() + name; }
    // Counts the zip files in the backup folder. A folder that does not exist counts as 0.
    int archives() const
    {
        return QDir(folder() + QStringLiteral("backup")).entryList({QStringLiteral("*.zip")}, QDir::Files).size();
    }
};

TEST_F(SweepTest, CompressionKeepsEveryRowAndLogsItsSteps)
{
    // Rows 1 to 300 carry their number in both TYPELOG and LOG. Deleting those above 200 leaves
    // 200 rows whose numbers add up to 200 * 201 / 2 = 20100, which the query after the restore
    // checks.
    database().execute(QStringLiteral("execute block as declare n integer = 1; begin while (n <= 300) do begin "
                                      "insert into LOGGING (DATETIMELOCAL, TYPELOG, LOG) values "
                                      "('12.12.2026 13:45:30', :n, 'row ' || :n); n = n + 1; end end"));
    database().execute(QStringLiteral("delete from LOGGING where cast(TYPELOG as integer) > 200"));
    detach();
    // Taken before the backup because the log is expected to quote this very text as the current
    // size.
    const QString sizeBefore = GetSizeBD(1);
    // An older install's database, readable by everyone.
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("TRADEBD.FDB")), QFile::ReadOwner | QFile::WriteOwner |
                                                                                QFile::ReadGroup | QFile::ReadOther));

    EXPECT_TRUE(CompressBD(QStringLiteral("backup")));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("TRADEBD.FBK"))));
    // The backup holds the same data as the database, so it must be readable and writable by its
    // owner alone.
    EXPECT_EQ(testsupport::fileMode(QFile::encodeName(path(QStringLiteral("TRADEBD.FBK"))).toStdString()), 0600);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("backupBD.log"))));
    // Moves the test clock on between the two calls, which must leave two separate archives.
    core::clock::advanceForTest(1000);
    EXPECT_TRUE(CompressBD(QStringLiteral("restore")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("restoreBD.log"))));
    // The restore goes into this side file first. After success it must be gone, with the new
    // database in place under the usual name.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("TRADEBD.FDB.restore"))));
    // The old file was given mode 0644 above, so 0600 shows that the restored one does not inherit
    // the wider permissions.
    EXPECT_EQ(testsupport::fileMode(QFile::encodeName(path(QStringLiteral("TRADEBD.FDB"))).toStdString()), 0600);
    EXPECT_EQ(archives(), 2); // each call makes its archive first
    const QString sizeAfter = GetSizeBD(1);

    database().admin().connect();
    // The where clause ties each LOG text to its TYPELOG, so a row with mixed-up columns drops out
    // of both the count and the sum.
    EXPECT_EQ(database().scalar(QStringLiteral("select count(*) || '|' || sum(cast(TYPELOG as integer)) from LOGGING "
                                               "where LOG = 'row ' || TYPELOG")),
              QStringLiteral("200|20100"));
    const QString fbk = path(QStringLiteral("TRADEBD.FBK"));
    // The whole log is compared, so an extra line, a missing one or a changed order fails.
    EXPECT_EQ(dayLogTexts(), (QStringList{
                                 QStringLiteral("Housekeeping: подготовка к сжатию БД в файл ") + fbk,
                                 QStringLiteral("Housekeeping: текущий размер БД ") + sizeBefore,
                                 QStringLiteral("Housekeeping: сжатие БД, исходный файл \"") + fbk + u'"',
                                 QStringLiteral("Housekeeping: новый размер БД после сжатия ") + sizeAfter,
                             }));
}

TEST_F(SweepTest, AFailedRestoreKeepsTheOldDatabase)
{
    database().execute(
        QStringLiteral("insert into LOGGING (DATETIMELOCAL, TYPELOG) values ('12.12.2026 13:45:30', 'kept')"));
    const QString fdb = path(QStringLiteral("TRADEBD.FDB"));
    const QString fbk = path(QStringLiteral("TRADEBD.FBK"));

    // Held by the program: the restore would replace the file under its attachment.
    writeFile(fbk, "whatever");
    EXPECT_FALSE(CompressBD(QStringLiteral("restore")));
    detach();
    // Read after detaching, so that no open attachment can still change the file between this copy
    // and the comparison at the end.
    const QByteArray before = readFile(fdb);

    // No backup file, then a damaged one.
    QFile::remove(fbk);
    // Without a backup file the call fails and leaves no restore log. With a damaged one the log
    // stays behind to show what went wrong, but the half-made side file does not.
    EXPECT_FALSE(CompressBD(QStringLiteral("restore")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("restoreBD.log"))));
    writeFile(fbk, QByteArray(64 * 1024, 'x'));
    EXPECT_FALSE(CompressBD(QStringLiteral("restore")));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("restoreBD.log"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("TRADEBD.FDB.restore"))));

    // Identical bytes show that the old file was not touched. Reading the row back shows that it
    // still opens as a database.
    EXPECT_TRUE(readFile(fdb) == before);
    database().admin().connect();
    EXPECT_EQ(database().scalar(QStringLiteral("select TYPELOG from LOGGING")), QStringLiteral("kept"));
}

TEST_F(SweepTest, TheBackupLogsLastLineAndTheExitStatusDecide)
{
    struct Case
    {
        const char* lastLines;
        int status;
        bool result;
    };
    // Success takes both an exit status of 0 and the closing text on the very last line. The
    // second case has one more line after that text, and the third has the right ending but exits
    // with 1.
    const Case cases[] = {
        {"gbak:writing names mapping\ngbak:closing file, committing, and finishing. 1024 bytes written\n", 0, true},
        {"gbak:closing file, committing, and finishing. 1024 bytes written\ngbak:one more line\n", 0, false},
        {"gbak:writing names mapping\ngbak:closing file, committing, and finishing. 1024 bytes written\n", 1, false},
        {"gbak: ERROR:I/O error\ngbak:Exiting before completion due to errors\n", 1, false},
    };
    detach();
    for (const Case& c : cases) {
        // In the argument order below, $4 is the backup and $7 the log. The script creates the
        // backup in every case, so a failure cannot come from a missing file. The case text
        // becomes part of a quoted printf format and must hold no apostrophe or percent sign.
        SCOPED_TRACE(c.lastLines);
        // gbak -b -g <database> <backup> -v -y <log>
        standInTool(QStringLiteral("gbak"), QByteArrayLiteral("touch \"$4\"\nprintf 'gbak:readied database\\n") +
                                                c.lastLines + QByteArrayLiteral("' > \"$7\"\nexit ") +
                                                QByteArray::number(c.status) + '\n');
        EXPECT_EQ(CompressBD(QStringLiteral("backup")), c.result);
        // The tool's log is deleted after success and kept after a failure.
        EXPECT_EQ(QFile::exists(path(QStringLiteral("backupBD.log"))), !c.result);
    }
}

TEST_F(SweepTest, ARestoreSucceedsOnlyWithItsSuccessTextAmongTheClosingLines)
{
    detach();
    // Read once the file is detached, as the reference for the restore that must not replace it.
    const QByteArray original = readFile(path(QStringLiteral("TRADEBD.FDB")));
    struct Case
    {
        const char* lastLines;
        bool result;
    };
    // Unlike the backup, a restore may print further lines after its success text. The first case
    // lacks the text and fails, although the script exits with 0 and leaves a complete copy.
    const Case cases[] = {
        {"gbak:adjusting system generators\ngbak:adjusting the ONLINE and FORCED WRITES flags\n", false},
        {"gbak:finishing, closing, and going home\ngbak:adjusting the ONLINE and FORCED WRITES flags\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastLines);
        // Written anew for each case, because a restore without a backup file fails before its log
        // is judged.
        writeFile(path(QStringLiteral("TRADEBD.FBK")), "stand-in backup");
        // gbak -c -FIX_FSS_METADATA win1251 <backup> <new database> -v -y <log>: the "restore" copies the database.
        standInTool(QStringLiteral("gbak"),
                    QByteArrayLiteral("cp \"") + QFile::encodeName(path(QStringLiteral("TRADEBD.FDB"))) +
                        QByteArrayLiteral("\" \"$5\"\nprintf '") + c.lastLines + QByteArrayLiteral("' > \"$8\"\n"));
        EXPECT_EQ(CompressBD(QStringLiteral("restore")), c.result);
        // The failing case runs first and leaves its log, so the succeeding one also shows that an
        // older log does not survive.
        EXPECT_EQ(QFile::exists(path(QStringLiteral("restoreBD.log"))), !c.result);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("TRADEBD.FDB.restore"))));
        if (!c.result) {
            EXPECT_TRUE(readFile(path(QStringLiteral("TRADEBD.FDB"))) == original);
        }
    }
    // Two restores ran, but the new size may be logged once, for the one that succeeded.
    const QStringList logged = dayLogTexts();
    EXPECT_EQ(logged.count(QStringLiteral("Housekeeping: новый размер БД после сжатия ") + GetSizeBD(1)), 1)
        << logged.join(u'\n').toStdString();
}

TEST_F(SweepTest, AToolPastItsDeadlineIsStoppedAndFails)
{
    // Both limits are cut to 300 ms so that the three hanging calls below end quickly. The
    // fixture's destructor restores them.
    maintenance::setDeadlines(300ms, 300ms);
    detach();
    // With exec the sleep takes the place of the shell, so stopping the started process stops the
    // sleep too and leaves no child running.
    standInTool(QStringLiteral("gbak"), "exec sleep 30\n");
    standInTool(QStringLiteral("gfix"), "exec sleep 30\n");
    writeFile(path(QStringLiteral("TRADEBD.FBK")), "stand-in backup");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(GfixSweepBD());
    EXPECT_FALSE(CompressBD(QStringLiteral("backup")));
    // Written again so that the restore has a file to work on, whatever the failed backup did with
    // the first one. Otherwise it could fail without ever reaching the deadline.
    writeFile(path(QStringLiteral("TRADEBD.FBK")), "stand-in backup");
    EXPECT_FALSE(CompressBD(QStringLiteral("restore")));
    // Below the 30 seconds of a single sleep, so none of the three calls can have waited for its
    // tool to finish by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

    const QStringList logged = dayLogTexts();
    // A tool stopped at its deadline is reported like any other failure, with separate messages
    // for backup and restore.
    EXPECT_TRUE(logged.contains(QStringLiteral("ОШИБКА! не удалось подготовить БД к сжатию в файл \"") +
                                path(QStringLiteral("TRADEBD.FBK")) + u'"'))
        << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("ОШИБКА! не удалось сжать БД"))) << logged.join(u'\n').toStdString();
}

TEST_F(SweepTest, TheSweepReportsWhatGfixDid)
{
    // The real gfix: refused while the program holds the file, done once it is detached.
    EXPECT_FALSE(GfixSweepBD());
    // The same call now succeeds with the attachments closed as the one thing changed.
    detach();
    EXPECT_TRUE(GfixSweepBD());

    // The login goes through the environment, never on the command line.
    const QString seen = path(QStringLiteral("gfix.seen"));
    // The script records its arguments, then the user and the password from the environment,
    // parted by bars.
    standInTool(QStringLiteral("gfix"), QByteArrayLiteral("echo \"$@|$ISC_USER|$ISC_PASSWORD\" > \"") +
                                            QFile::encodeName(seen) + QByteArrayLiteral("\"\nexit 0\n"));
    EXPECT_TRUE(GfixSweepBD());
    // Before the first bar there may be the sweep switch and the database path and nothing else. A
    // login passed as an argument would show up there.
    EXPECT_EQ(readFile(seen), QByteArrayLiteral("-sweep ") + QFile::encodeName(path(QStringLiteral("TRADEBD.FDB"))) +
                                  QByteArrayLiteral("|SYSDBA|secret-word\n"));

    standInTool(QStringLiteral("gfix"), "exit 1\n");
    EXPECT_FALSE(GfixSweepBD());
    QFile::remove(folder() + QStringLiteral("tools/gfix")); // a tool that is not there does not start
    EXPECT_FALSE(GfixSweepBD());
}

TEST_F(SweepTest, ASweepIsDueFromAGapOf15000Transactions)
{
    struct Case
    {
        const char* oldest;
        const char* next;
        bool due;
    };
    // The gap is the next transaction minus the oldest active one: 15100 - 100 = 15000 is due, and
    // 15099 - 100 = 14999 is not. An oldest active of 0 or an absent line means no sweep, however
    // large the next number is.
    const Case cases[] = {
        {"100", "15100", true},
        {"100", "15099", false},
        {"0", "15100", false},
        {nullptr, "15100", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.oldest ? c.oldest : "none") + " " + c.next);
        // The other counters are decoys. Measured from the oldest transaction, 15099 - 90 = 15009
        // would make the second case due, and the snapshot's 100 would make the last one due.
        QByteArray header = "\nDatabase header page information:\n\tOldest transaction\t90\n";
        if (c.oldest)
            header += QByteArrayLiteral("\tOldest active\t\t") + c.oldest + '\n';
        header += QByteArrayLiteral("\tOldest snapshot\t\t100\n\tNext transaction\t") + c.next + '\n';
        standInTool(QStringLiteral("fbstat"), QByteArrayLiteral("printf '") + header + QByteArrayLiteral("'\n"));
        EXPECT_EQ(BDNeedSweep(), c.due);
        // The report is a working file of the check and must be gone whatever the answer was.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("log/base_stat.log"))));
    }

    // A counter that is present but not a number throws instead of counting as 0, so a caller has
    // to be ready for the exception.
    standInTool(QStringLiteral("fbstat"), "printf '\\tOldest active\\t\\tmany\\n\\tNext transaction\\t15100\\n'\n");
    EXPECT_THROW(BDNeedSweep(), std::invalid_argument);
    // Empty output with exit status 0 is taken as no sweep needed.
    standInTool(QStringLiteral("fbstat"), "exit 0\n");
    EXPECT_FALSE(BDNeedSweep());
}

TEST_F(SweepTest, TheRealHeaderOfAHeldDatabaseNeedsNoSweep)
{
    // A stale report must neither be taken for the new header nor be left behind.
    writeFile(path(QStringLiteral("log/base_stat.log")), "left from an earlier check");
    // No detach comes first: unlike the sweep, the header check runs while the program holds the
    // database.
    EXPECT_FALSE(BDNeedSweep());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("log/base_stat.log"))));
}

TEST_F(SweepTest, TheStartUpSweepsFromAGapOf15000BehindTheOldestInterestingOrActive)
{
    struct Case
    {
        const char* name;
        qint64 oldest, oldestActive, next;
        bool due;
    };
    // The gap is measured from the smaller of the two counters. With 100 and 15000 it is 15100 -
    // 100 = 15000, which is due, while 15000 for both leaves only 100. Zeros stand for values not
    // read and are not due, despite a difference of 15100.
    const Case cases[] = {
        {"both close", 100, 100, 15099, false},
        {"the oldest interesting behind", 100, 15000, 15100, true},
        {"the oldest active behind", 15000, 100, 15100, true},
        {"both behind", 100, 100, 15100, true},
        {"little garbage", 15000, 15000, 15100, false},
        {"nothing read", 0, 0, 15100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sweepDueAtStart({.oldest = c.oldest, .oldestActive = c.oldestActive, .oldestSnapshot = c.oldest,
                                   .next = c.next}),
                  c.due);
    }
}

TEST_F(SweepTest, TheStartUpReadsTheDetachedHeaderAndTakesAnUnreadableOneAsDue)
{
    fb::Database& held = database().admin();
    const fb::Database::TransactionCounters before = held.transactionCounters();
    // Setting the column to its own value changes no data but still uses up transactions, so the
    // next number must rise by at least 3.
    for (int i = 0; i < 3; ++i)
        database().execute(QStringLiteral("update BIRZA set ENABLEDBIRZA = ENABLEDBIRZA"));
    const fb::Database::TransactionCounters after = held.transactionCounters();
    EXPECT_GT(before.oldest, 0);
    EXPECT_GE(after.next, before.next + 3);
    // The counters keep a fixed order, oldest, then oldest active, then next, and the gap is
    // computed on that basis.
    EXPECT_LE(after.oldest, after.oldestActive);
    EXPECT_LE(after.oldestActive, after.next);

    detach();
    // Without arguments the check reads the counters from the database itself, through an
    // attachment of its own.
    EXPECT_FALSE(sweepDueAtStart());
    EXPECT_TRUE(GfixSweepBD()); // the check's own attachment is gone
    // The small gap of a fresh database is not due before the sweep or after it.
    EXPECT_FALSE(sweepDueAtStart());

    const QString fdb = path(QStringLiteral("TRADEBD.FDB"));
    const QByteArray original = readFile(fdb);
    // Overwrites the header with bytes that are not a database. An unreadable header counts as
    // due, unlike counters of 0 handed in directly.
    writeFile(fdb, QByteArray(64 * 1024, 'x'));
    EXPECT_TRUE(sweepDueAtStart());
    // Puts the real database back, so the fixture is torn down with a valid file in place.
    writeFile(fdb, original);
}

} // namespace
