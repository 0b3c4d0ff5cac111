// The start-up sequence's decisions that need no window.
#include <QTimeZone>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "StandInProcess.h"
#include "TempDir.h"
#include "core/Core.h"
#include "services/OwnProcesses.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/StartupSteps.h"

namespace {
// Takes UTF-16 literals so the Cyrillic texts in these tests reach QString unchanged. The text
// must end in a zero unit, which a u"" literal supplies.
QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}
} // namespace

TEST(StartupSteps, ConnectedExchangesSkipTheEmptySlot)
{
    // The empty third entry must leave neither a gap nor a doubled comma: six entries give five
    // names joined by ", ". In the next check it comes first, so no separator may lead the text.
    EXPECT_EQ(startup::connectedBirzaText({S(u"EXMO"), S(u"BINANCE"), QString(), S(u"YOBIT"), S(u"HITBTC"), S(u"KUNA")}),
              S(u"EXMO, BINANCE, YOBIT, HITBTC, KUNA"));
    EXPECT_EQ(startup::connectedBirzaText({QString(), S(u"KUNA")}), S(u"KUNA"));
    // QString compares null and empty as equal, so this accepts either.
    EXPECT_EQ(startup::connectedBirzaText({}), QString());
}

TEST(StartupSteps, NewYearPictureShowsFromTwelveWholeDaysBefore)
{
    // A fixed UTC zone keeps the day counts free of the machine's own zone and clock changes.
    const QTimeZone utc = QTimeZone::utc();
    struct Case
    {
        QDateTime now;
        bool near;
    };
    // The cases pin both edges of the range. From 19 December 00:01 to 1 January 00:00 is 12 days,
    // 23 hours and 59 minutes, which counts as 12 whole days; one minute earlier it is 13 and the
    // picture stays off.
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 18), QTime(23, 59), utc), false}, // 13 days and a minute
        {QDateTime(QDate(2026, 12, 19), QTime(0, 0), utc), false},   // exactly 13 days
        {QDateTime(QDate(2026, 12, 19), QTime(0, 1), utc), true},    // 12 whole days
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59), utc), true},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0), utc), false}, // the next New Year is a year away
        {QDateTime(QDate(2026, 6, 1), QTime(12, 0), utc), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(startup::newYearNear(c.now), c.near);
    }
}

TEST(StartupSteps, DateTextRefusesWeekdaysTwelveHourMarksAndSlashes)
{
    // A weekday is refused before the date, after it and alone. Empty text is allowed.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"14.12.2026 9:05:00", true},    {u"Пн 14.12.2026 9:05:00", false}, {u"14.12.2026 Вс", false},
        {u"14.12.2026 9:05:00 AM", false}, {u"14.12.2026 9:05:00 PM", false}, {u"12/14/2026 9:05:00", false},
        {u"Ср", false},                    {u"Чт", false},                    {u"Пт", false},
        {u"Сб", false},                    {u"Вт", false},                    {u"", true},
    };
    for (const auto& [text, allowed] : cases) {
        SCOPED_TRACE(S(text).toStdString());
        EXPECT_EQ(startup::dateTextAllowed(S(text)), allowed);
    }
}

class StartupNumbers : public ProgramFolderTest
{
};

TEST_F(StartupNumbers, AMistypedCoreNumberGivesItsDefaultAndOneLineNamingTheKey)
{
    EXPECT_EQ(startup::coreNumber(conf::key::Speed, 100), 100);
    SetConfValue(conf::section::core, conf::key::Speed, u" 250 ");
    EXPECT_EQ(startup::coreNumber(conf::key::Speed, 100), 250);
    // Neither the value left unset nor the padded " 250 " may be reported; the log has to be empty
    // here for the single line expected below to belong to "x".
    EXPECT_TRUE(testsupport::dayLogTexts().isEmpty());
    SetConfValue(conf::section::core, conf::key::Speed, u"x");
    EXPECT_EQ(startup::coreNumber(conf::key::Speed, 100), 100);
    EXPECT_TRUE(testsupport::dayLogIs(
        testsupport::DayLog::Main,
        {S(u"ОШИБКА! Значение настройки [core] Speed не является целым числом (x), используется 100")}));
}

TEST(StartupSteps, HooksAreEmptyUntilTheirPartsInstallThem)
{
    EXPECT_FALSE(startup::hooks().pressStart);
    int pressed = 0;
    // The hooks are shared by the whole process and this one refers to a local variable, so they
    // are emptied again before the test ends.
    startup::setHooks({[&] { ++pressed; }, {}, {}, {}, {}});
    startup::hooks().pressStart();
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(startup::hooks().startWebServer);
    startup::setHooks({});
    EXPECT_FALSE(startup::hooks().pressStart);
}

class MonitorStep : public ProgramFolderTest
{
protected:
    // The wait is shared too. A short one keeps the never-seen case quick; the destructor puts 30
    // seconds back for later tests.
    MonitorStep() { startup::setMonitorWait(std::chrono::milliseconds(300)); }
    ~MonitorStep() override
    {
        // Ends the program the test left running. This runs before the base class is destroyed, so
        // folder() can still be used.
        services::killOwnProcesses({QStringLiteral("Halvert.exe")}, folder());
        startup::setMonitorWait(std::chrono::seconds(30));
    }
    std::filesystem::path dir() const { return folder().toStdString(); }
};

TEST_F(MonitorStep, MissingRunningStartedAndNeverSeen)
{
    // Another installation's monitor runs all along: it is never taken for this folder's.
    testsupport::TempDir elsewhere;
    testsupport::StandInProcess otherMonitor(elsewhere.path(), "Halvert", testsupport::StandInProcess::Kind::Copy);
    // Without a live outsider, the checks that it is ignored and left alone would prove nothing.
    ASSERT_GT(otherMonitor.pid(), 0);

    EXPECT_EQ(startup::startMonitor(QStringLiteral("Halvert.exe")), startup::MonitorStart::Missing);

    // A program that ends at once is never seen running: a script, whose process shows its interpreter's name, so a
    // loaded machine cannot catch it alive under the monitor's name either.
    {
        // The inner block closes the stream before the launch: the text gets written out, and
        // Linux refuses to execute a file still open for writing.
        std::ofstream script(dir() / "Halvert");
        script << "#!/bin/sh\nexit 0\n";
    }
    std::filesystem::permissions(dir() / "Halvert", std::filesystem::perms::owner_all);
    EXPECT_EQ(startup::startMonitor(QStringLiteral("Halvert.exe")), startup::MonitorStart::NotSeen);

    // One that stays is started and seen: a script that becomes a long-running program of the same name.
    std::filesystem::remove(dir() / "Halvert");
    // The script and the real program need the same file name, so the program gets a folder of its
    // own.
    std::filesystem::create_directory(dir() / "real");
    std::filesystem::copy_file("/bin/sleep", dir() / "real" / "Halvert");
    {
        std::ofstream script(dir() / "Halvert");
        // exec replaces the shell, so the same process goes on under the name Halvert. It sleeps
        // 30 seconds, long enough for the second call to find it, and the quotes keep a path with
        // spaces whole.
        script << "#!/bin/sh\nexec \"" << (dir() / "real" / "Halvert").string() << "\" 30\n";
    }
    std::filesystem::permissions(dir() / "Halvert", std::filesystem::perms::owner_all);
    startup::setMonitorWait(std::chrono::seconds(10));
    EXPECT_EQ(startup::startMonitor(QStringLiteral("Halvert.exe")), startup::MonitorStart::Started);
    EXPECT_EQ(startup::startMonitor(QStringLiteral("Halvert.exe")), startup::MonitorStart::AlreadyRunning);
    EXPECT_TRUE(otherMonitor.running());
}
