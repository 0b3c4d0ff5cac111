// The housekeeping thread: the retention of day logs and backup archives by hours, days and months, missing
// folders, a retention value that is no whole number, the database clean-up and free-space warning switched by
// [core] Housekeeping, the first pass after the start outside a ten-minute mark, and the failures it passes over.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Waits.h"
#include "services/log/FreeSpace.h"
#include "services/notifications/Notifications.h"
#include "trading/threads/HousekeepingThread.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <chrono>

namespace {

using testsupport::S;
using namespace std::chrono_literals;

// Ages and file times in these tests are in milliseconds, so Day is 86,400,000. The 64-bit type
// matters: 30 * Day is 2,592,000,000, more than a signed 32-bit integer holds.
constexpr qint64 Hour = 3'600'000;
constexpr qint64 Day = 24 * Hour;

// The 1 Mb in this text comes from the 1024 * 1024 bytes that the fixture's free-space source
// reports. The line is compared as a whole, so the two must change together.
const QString FreeSpaceLine = S(u"ВНИМАНИЕ! На диске осталось мало свободного места! Осталось 1 Mb");

// Runs the thread's methods on a temporary program folder. BotPath, the hooks, the clock and the
// ten-minute flags are process-wide, so what a test changes there has to be put back before the
// next one runs.
class Housekeeping : public DatabaseTest
{
protected:
    Housekeeping()
    {
        http::setInstantWaits(true);
        // Logs and backups are looked for under BotPath. The helpers join folder() and a relative
        // name without a separator, so folder() must end with one.
        BotPath.set(folder());
        services::setFreeSpaceSource([](const QString&) { return std::int64_t(1024 * 1024); });
        setSendNotificationHook([](const QString&) {});
    }
    // Undoes the constructor's settings and also what single tests change: the fixed clock, the
    // start time and the three ten-minute flags. A flag left set could make the first pass of a
    // later test behave differently.
    ~Housekeeping() override
    {
        http::setInstantWaits(false);
        services::setFreeSpaceSource({});
        setSendNotificationHook({});
        core::clock::resetForTest();
        BotPath.set({});
        TenMinutesTriggerArmed = false;
        TenMinutesFired = false;
        TenMinutesDue = false;
        BotStartTime.set({});
    }

    // A file in the program folder modified `age` milliseconds ago.
    void makeFile(const QString& relative, qint64 age)
    {
        const QString path = folder() + relative;
        // The log and backup folders do not exist until a test puts a file there; the
        // missing-folder test depends on that.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // The byte has to reach the file before its time is set. If it were still buffered, the
        // write on closing would move the modification time to now and the file would no longer be
        // old.
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(core::clock::utcMsecs() - age),
                                     QFileDevice::FileModificationTime));
    }
    QStringList files(const QString& folderName) const
    {
        // A missing folder also gives an empty list, so an isEmpty() check does not tell an
        // emptied folder from one that is not there.
        return QDir(folder() + folderName).entryList(QDir::Files, QDir::Name);
    }
    // Log lines other than the free-space warning's.
    QStringList housekeepingLines() const
    {
        QStringList lines = testsupport::dayLogTexts();
        lines.removeAll(FreeSpaceLine);
        return lines;
    }

    TheadHousekeeping m_thread;
};

// Checks the rounding at the edges. Units are cut down, not rounded: 1 h 59 min is 1 hour, and 8
// days less 1 ms are 7 days. A month has about 30.4 days, so 30 days give 0, 31 give 1 and 61 give
// 2. An unknown unit gives -1.
TEST(HousekeepingUnits, WholeUnitsBetweenTwoTimes)
{
    const struct
    {
        const char16_t* unit;
        qint64 age;
        qint64 units;
    } cases[] = {
        {u"час", Hour + 59 * 60'000, 1}, {u"час", 2 * Hour, 2},         {u"день", 7 * Day, 7},
        {u"день", 8 * Day - 1, 7},       {u"месяц", 30 * Day, 0},        {u"месяц", 31 * Day, 1},
        {u"месяц", 61 * Day, 2},         {u"неделя", 100 * Day, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QString::fromUtf16(c.unit) + u' ' + QString::number(c.age)).toStdString());
        EXPECT_EQ(housekeeping::wholeUnitsBetween(1'000'000, 1'000'000 + c.age, QString::fromUtf16(c.unit)), c.units);
    }
}

TEST_F(Housekeeping, OldDayLogsAndBackupsAreDeletedByTheirUnits)
{
    // The value and unit for logs stay at their defaults here. A log aged 7 whole days is kept and
    // one aged 8 is deleted.
    SetConfValue(u"core", u"TimePeriodLogEnable", u"true");
    SetConfValue(u"core", u"TimePeriodBackupEnable", u"true");
    // A file goes only when its whole units exceed the value. With 1 hour, backup_a at 2 h 1 min
    // counts 2 and is deleted, while backup_b at 1 h 59 min counts 1 and stays.
    SetConfValue(u"core", u"TimePeriodBackupValue", u"1");
    SetConfValue(u"core", u"TimePeriodBackupDate", u"час");
    makeFile(S(u"log/01012026.html"), 8 * Day + Hour);
    makeFile(S(u"log/02012026.html"), 7 * Day + Hour);
    // Far older than the deleted log but without its extension, so it shows that age alone does
    // not remove a file from the log folder.
    makeFile(S(u"log/old.txt"), 30 * Day);
    makeFile(S(u"backup/backup_a.zip"), 2 * Hour + 60'000);
    makeFile(S(u"backup/backup_b.zip"), Hour + 59 * 60'000);
    m_thread.DeleteOldLogAndBackupFiles();
    // The log folder is checked name by name because the deletion lines are themselves written to
    // a day log. The backup folder gets no such file and is compared whole.
    EXPECT_FALSE(files(S(u"log")).contains(S(u"01012026.html")));
    EXPECT_TRUE(files(S(u"log")).contains(S(u"02012026.html")));
    EXPECT_TRUE(files(S(u"log")).contains(S(u"old.txt")));
    EXPECT_EQ(files(S(u"backup")), QStringList{S(u"backup_b.zip")});
    EXPECT_EQ(housekeepingLines(), (QStringList{S(u"Housekeeping: удален файл лога 01012026.html"),
                                                S(u"Housekeeping: удален файл backup_a.zip")}));
}

TEST_F(Housekeeping, MonthsCountThirtyPointFourDays)
{
    SetConfValue(u"core", u"TimePeriodBackupEnable", u"true");
    SetConfValue(u"core", u"TimePeriodBackupValue", u"1");
    SetConfValue(u"core", u"TimePeriodBackupDate", u"месяц");
    // 61 days / 30.4 is 2.007, so 2 whole months and above the limit of 1; 60 days / 30.4 is 1.97,
    // so 1 month and kept.
    makeFile(S(u"backup/backup_a.zip"), 61 * Day);
    makeFile(S(u"backup/backup_b.zip"), 60 * Day);
    m_thread.DeleteOldLogAndBackupFiles();
    EXPECT_EQ(files(S(u"backup")), QStringList{S(u"backup_b.zip")});
}

TEST_F(Housekeeping, NoFoldersMeansNothingDeletedAndNothingLogged)
{
    SetConfValue(u"core", u"TimePeriodLogEnable", u"true");
    SetConfValue(u"core", u"TimePeriodBackupEnable", u"true");
    m_thread.DeleteOldLogAndBackupFiles();
    // Retention must not create the folder it looks for, nor write a line that would start a day
    // log.
    EXPECT_FALSE(QDir(folder() + S(u"backup")).exists());
    EXPECT_FALSE(QFile::exists(testsupport::dayLogPath()));
}

TEST_F(Housekeeping, AValueThatIsNoWholeNumberSkipsOnlyItsRetention)
{
    SetConfValue(u"core", u"TimePeriodLogEnable", u"true");
    // The unreadable value must not be taken as 0, which would delete old logs. It costs one error
    // line, and the backups are still handled afterwards with their own defaults.
    SetConfValue(u"core", u"TimePeriodLogValue", u"abc");
    SetConfValue(u"core", u"TimePeriodBackupEnable", u"true");
    makeFile(S(u"log/01012026.html"), 30 * Day);
    makeFile(S(u"backup/backup_a.zip"), 30 * Day);
    m_thread.DeleteOldLogAndBackupFiles();
    EXPECT_TRUE(files(S(u"log")).contains(S(u"01012026.html")));
    EXPECT_TRUE(files(S(u"backup")).isEmpty());
    EXPECT_EQ(housekeepingLines(),
              (QStringList{S(u"ОШИБКА! Значение [core] TimePeriodLogValue \"abc\" не является целым числом, удаление "
                             u"старых файлов пропущено"),
                           S(u"Housekeeping: удален файл backup_a.zip")}));
}

// The warning needs both switches, while the backup is deleted in all three cases, even with
// [core] Housekeeping off.
TEST_F(Housekeeping, TheDatabaseCleanUpAndFreeSpaceFollowTheirSwitchesWhileRetentionAlwaysRuns)
{
    const struct
    {
        const char16_t* housekeeping;
        const char16_t* freeSpace;
        bool warned;
    } cases[] = {{u"true", u"true", true}, {u"true", u"false", false}, {u"false", u"true", false}};
    SetConfValue(u"core", u"TimePeriodBackupEnable", u"true");
    for (const auto& c : cases) {
        SCOPED_TRACE((QString::fromUtf16(c.housekeeping) + u' ' + QString::fromUtf16(c.freeSpace)).toStdString());
        // The cases share one day log, so a warning left by the first would make the later checks
        // see it too.
        QFile::remove(testsupport::dayLogPath());
        SetConfValue(u"core", u"Housekeeping", QStringView(c.housekeeping));
        SetConfValue(u"FreeSpaceDrive", u"Enabled", QStringView(c.freeSpace));
        makeFile(S(u"backup/backup_a.zip"), 30 * Day);
        // A pass leaves the trigger cleared, as the last check of the loop shows, so it is armed
        // again for each case, just as the backup file is made again.
        TenMinutesTriggerArmed = true;
        m_thread.housekeepingPass();
        EXPECT_EQ(testsupport::dayLogTexts().contains(FreeSpaceLine), c.warned);
        EXPECT_TRUE(files(S(u"backup")).isEmpty());
        EXPECT_FALSE(TenMinutesTriggerArmed || TenMinutesFired);
    }
}

TEST_F(Housekeeping, TheFirstPassWorksOutsideATenMinuteMarkAndTheNextWaitsForOne)
{
    // 12:03 is no multiple of ten minutes, so the first pass can work only because the trigger is
    // armed.
    core::clock::setLocalForTest({2026, 3, 5, 12, 3, 0, 0});
    BotStartTime.set(QDateTime(QDate(2026, 3, 5), QTime(12, 0, 0)));
    SetConfValue(u"core", u"TimePeriodBackupEnable", u"true");
    TenMinutesTriggerArmed = true;
    makeFile(S(u"backup/backup_a.zip"), 30 * Day);
    m_thread.housekeepingPass();
    EXPECT_TRUE(files(S(u"backup")).isEmpty());

    // The trigger is not armed again. The second pass at the same 12:03 leaves the new file, and
    // the pass at 12:10 removes it.
    makeFile(S(u"backup/backup_b.zip"), 30 * Day);
    m_thread.housekeepingPass();
    EXPECT_EQ(files(S(u"backup")), QStringList{S(u"backup_b.zip")});

    core::clock::setLocalForTest({2026, 3, 5, 12, 10, 0, 0});
    m_thread.housekeepingPass();
    EXPECT_TRUE(files(S(u"backup")).isEmpty());
}

TEST_F(Housekeeping, TheSweepWarningNamesTheSupportAddressOnlyWhenOneIsSet)
{
    // The text ends with a space that the address follows. Without an address that space is left
    // over, hence the trimmed comparison of the first line.
    const QString text = S(u"ВНУТРЕННЯЯ ОШИБКА! Обнаружена утечка памяти, время обработки пар будет увеличиваться. "
                           u"Перезагрузите бот, если ошибка будет повторяться напишите нам на ");
    TheadHousekeeping::logSweepWarning();
    SetConfValue(u"core", u"SupportAddress", u"help@example.org");
    TheadHousekeeping::logSweepWarning();
    const QStringList lines = testsupport::dayLogTexts();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), text.trimmed());
    EXPECT_TRUE(lines[1].startsWith(text) && lines[1].contains(S(u"help@example.org"))) << lines[1].toStdString();
    // The link's markup is looked for in the raw file. A log that cannot be opened gives empty
    // bytes, so the check fails instead of passing unnoticed.
    EXPECT_TRUE(QString::fromUtf8([this] {
                    QFile log(testsupport::dayLogPath());
                    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
                }())
                    .contains(S(u"<b><a href=\"mailto:help@example.org\">help@example.org</a></b>")));
}

TEST(HousekeepingFailures, AConnectionLossIsNotReported)
{
    EXPECT_TRUE(TheadHousekeeping::reportsFailure(S(u"lock time-out")));
    EXPECT_FALSE(TheadHousekeeping::reportsFailure(
        S(u"Error reading data from the connection. Unable to complete network request to host \"x\".")));
}

TEST_F(Housekeeping, ThePassesStartAfterTheDelayAndEndWhenTheFlagClears)
{
    // Set before start(), since the loop runs while this flag is set. The destructor does not
    // reset it, so the test clears it at the end.
    HousekeepingThreadRunning = true;
    BotStartTime.set(QDateTime::currentDateTime());
    SetConfValue(u"core", u"TimePeriodBackupEnable", u"true");
    makeFile(S(u"backup/backup_a.zip"), 30 * Day);
    TenMinutesTriggerArmed = true;
    m_thread.endAfterPasses(2);
    m_thread.start();
    // Waiting for the end comes first: after it the thread no longer touches the files or the
    // recorded waits read below.
    ASSERT_TRUE(m_thread.wait(60000));
    EXPECT_TRUE(files(S(u"backup")).isEmpty());
    std::vector<std::chrono::milliseconds> times;
    for (const http::RecordedWait& wait : http::recordedWaits())
        times.push_back(wait.time);
    // One start delay of 30 s, then 10 s for each of the two passes. The waits are recorded
    // instead of slept, so the test does not take those 50 seconds.
    EXPECT_EQ(times, (std::vector<std::chrono::milliseconds>{30s, 10s, 10s}));
    HousekeepingThreadRunning = false;
}

} // namespace
