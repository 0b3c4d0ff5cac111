// The balance and backup threads and what Start and Stop do to them: no thread before the first Start, the idle
// steps after Stop, the ping text or "error" on panel 3, one backup thread however often Start runs, a backup at
// once and then every interval, and an interval that is no whole number above 0.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "exchanges/Transport.h"
#include "platform/RunProgram.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/UserWait.h"
#include "services/http/Waits.h"
#include "services/views/MainStatus.h"
#include "trading/threads/BalanceBackupThreads.h"
#include "trading/threads/WorkerThreads.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using testsupport::S;
using namespace std::chrono_literals;

// Keeps only the durations of the recorded waits, in the order they were taken, so that a test can
// compare a thread's whole sequence of pauses at once.
std::vector<std::chrono::milliseconds> waitTimes()
{
    std::vector<std::chrono::milliseconds> times;
    for (const http::RecordedWait& wait : http::recordedWaits())
        times.push_back(wait.time);
    return times;
}

// Puts the process-wide flags, panel texts and exchange name into a known state and resets them
// afterwards, since they outlive each test. Waits are made instant: an hour's pause is recorded
// instead of slept through, which is what lets waitTimes() check it.
class WorkerThreadsFlags : public DatabaseTest
{
protected:
    WorkerThreadsFlags()
    {
        http::setInstantWaits(true);
        ActiveBirzaName.set(S(u"EXMO"));
        MainStatus.set(MainStatusTexts{});
        // Panel 3 reads the last exchange request's link, which any earlier request of the process left behind.
        exchanges::setLastLink(exchanges::Link::Unknown);
    }
    ~WorkerThreadsFlags() override
    {
        http::setInstantWaits(false);
        BalanceThreadRunning = false;
        BackupThreadRunning = false;
        HousekeepingThreadRunning = false;
        BotRunning = false;
        ActiveBirzaName.set({});
        MainStatus.set(MainStatusTexts{});
        exchanges::setLastLink(exchanges::Link::Unknown);
    }

    // Lists the zip files in the test folder's "backup" folder. The list is also empty while that
    // folder does not exist yet, so a test can poll it before the first backup.
    QStringList backups() const
    {
        return QDir(folder() + S(u"backup")).entryList({S(u"*.zip")}, QDir::Files);
    }
};

TEST_F(WorkerThreadsFlags, NoThreadBeforeTheFirstStartAndOneOfEachAfterSeveral)
{
    // A backup thread is made only with backups switched on and an interval above 0, so both are
    // set here; the next test covers the opposite settings.
    SetConfValue(u"backup", u"backup", u"true");
    SetConfValue(u"backup", u"backup_type2", u"60");
    WorkerThreads threads;
    // The checks below concern the thread objects and the run flags, which Start has to provide
    // even when starting the threads is set to false.
    threads.setStartThreads(false);
    EXPECT_EQ(threads.balance(), nullptr);
    EXPECT_EQ(threads.backup(), nullptr);
    EXPECT_EQ(threads.housekeeping(), nullptr);

    threads.Start();
    TheadUpdateBalanceUnit* balance = threads.balance();
    TheadBotBackupEveryMinutes* backup = threads.backup();
    ASSERT_NE(balance, nullptr);
    ASSERT_NE(backup, nullptr);
    EXPECT_TRUE(BalanceThreadRunning && BackupThreadRunning && HousekeepingThreadRunning);

    // Stop clears the balance and backup flags but leaves housekeeping's set. The pointers stay
    // equal after the second Start, so the objects are used again and not replaced.
    threads.Stop();
    EXPECT_FALSE(BalanceThreadRunning || BackupThreadRunning);
    EXPECT_TRUE(HousekeepingThreadRunning);
    threads.Start();
    EXPECT_EQ(threads.balance(), balance);
    EXPECT_EQ(threads.backup(), backup);
}

TEST_F(WorkerThreadsFlags, BackupsWithIntervalZeroOrSwitchedOffMakeNoThread)
{
    // Either setting alone keeps the thread from being made: an interval of 0 with backups on, or
    // backups off with a valid interval of 60.
    const struct
    {
        const char16_t* backup;
        const char16_t* interval;
    } cases[] = {{u"true", u"0"}, {u"false", u"60"}};
    for (const auto& c : cases) {
        SCOPED_TRACE((QString::fromUtf16(c.backup) + u' ' + QString::fromUtf16(c.interval)).toStdString());
        SetConfValue(u"backup", u"backup", QStringView(c.backup));
        SetConfValue(u"backup", u"backup_type2", QStringView(c.interval));
        BackupThreadRunning = false;
        WorkerThreads threads;
        threads.Start();
        EXPECT_EQ(threads.backup(), nullptr);
        EXPECT_FALSE(BackupThreadRunning);
        threads.stopAll();
        // Looked at after stopAll, so that a backup made at any point since Start would show.
        EXPECT_TRUE(backups().isEmpty());
    }
}

TEST_F(WorkerThreadsFlags, AfterStopTheBalanceThreadIdlesInElevenSecondStepsAndKeepsThePanels)
{
    MainStatus.write([](MainStatusTexts& status) {
        status.panels[3] = S(u"40 ms");
        status.lblMyBalanceAll = S(u"0.5");
    });
    // A ping run by mistake would not pass unnoticed: a runner that throws puts "error" on panel
    // 3, as the next test shows, and the check for "40 ms" below would fail.
    TheadUpdateBalanceUnit balance([](const platform::ProgramRun&) -> platform::ProgramResult {
        throw std::logic_error("no ping while idle");
    });
    BalanceThreadRunning = false;
    // The false flag makes the thread idle but does not end it, so the pass limit has to. Three
    // passes of 10 s and 1 s give the six waits expected below.
    balance.endAfterPasses(3);
    balance.start();
    // This bound is real time in milliseconds. The recorded waits add up to 33 s, but being
    // instant they fit well within 10 s.
    ASSERT_TRUE(balance.wait(10000));
    EXPECT_EQ(waitTimes(), (std::vector<std::chrono::milliseconds>{10s, 1s, 10s, 1s, 10s, 1s}));
    EXPECT_EQ(MainStatus.get().panels[3], S(u"40 ms"));
    EXPECT_EQ(MainStatus.get().lblMyBalanceAll, S(u"0.5"));
}

TEST_F(WorkerThreadsFlags, PanelThreeShowsThePingOrErrorWhileTheBalanceIsRefreshed)
{
    // While the bot runs the balance comes from the store: no request goes out.
    BotRunning = true;
    struct Case
    {
        const char* name;
        bool fails;
        const char16_t* panel;
    };
    for (const Case& c : {Case{"ping answers", false, u"40 ms"}, Case{"ping throws", true, u"error"}}) {
        SCOPED_TRACE(c.name);
        // The marker shows that the refresh goes on to rewrite the total even when the ping has
        // thrown.
        MainStatus.write([](MainStatusTexts& status) { status.lblMyBalanceAll = S(u"stale"); });
        TheadUpdateBalanceUnit balance([&c](const platform::ProgramRun&) {
            if (c.fails)
                throw std::runtime_error("ping failed");
            platform::ProgramResult result;
            result.started = true;
            result.exitCode = 0;
            // Fifteen replies of 40.2 ms each have to appear as "40 ms": the panel shows whole
            // milliseconds.
            for (int i = 1; i <= 15; ++i)
                result.output += "64 bytes from 1.2.3.4: icmp_seq=" + std::to_string(i) + " ttl=57 time=40.2 ms\n";
            return result;
        });
        // Called directly instead of through start(), so the refresh runs on the test's own thread
        // and its texts can be read straight afterwards.
        balance.UpdateBalance();
        EXPECT_EQ(MainStatus.get().panels[3], QString::fromUtf16(c.panel));
        EXPECT_NE(MainStatus.get().lblMyBalanceAll, S(u"stale"));
    }
}

// Once the exchange was asked, panel 3 (the status bar's and the status page's "Пинг до API") says how long its last
// answer took or that none came: a loopback host answers ping within a millisecond whatever the exchange does.
TEST_F(WorkerThreadsFlags, PanelThreeShowsTheExchangesLastAnswerOnceItWasAsked)
{
    BotRunning = true;
    int pings = 0;
    TheadUpdateBalanceUnit balance([&pings](const platform::ProgramRun&) {
        ++pings;
        platform::ProgramResult result;
        result.started = true;
        // Replies of 0.045 ms lie below one millisecond, so the first case expects "< 1 мс" and
        // not a rounded 0.
        for (int i = 1; i <= 15; ++i)
            result.output += "64 bytes from 127.0.0.1: icmp_seq=" + std::to_string(i) + " ttl=64 time=0.045 ms\n";
        return result;
    });
    struct Case
    {
        const char* name;
        std::function<void()> exchange;
        const char16_t* panel;
        int pings;
    };
    // The order of the cases matters, since the last link is kept between them. Only the first
    // still has the Unknown link set by the fixture and falls back to one ping; once a link is
    // known, the panel comes from it and the ping count stays 0.
    const Case cases[] = {
        {"nothing asked yet: ping stands in", [] {}, u"< 1 мс", 1},
        {"the last request got no answer", [] { exchanges::setLastLink(exchanges::Link::NoAnswer); },
         u"нет ответа биржи", 0},
        {"the last request was answered in 40 ms",
         [] {
             // The outcome and duration are noted first, then taken over as the link that panel 3
             // reads; the other way round the panel would show the request before.
             http::noteRepliedHere(true, 40ms);
             exchanges::noteLinkOfLastRequest();
         },
         u"40 ms", 0},
        {"then a request got no answer",
         [] {
             http::noteRepliedHere(false, 10s);
             exchanges::noteLinkOfLastRequest();
         },
         u"нет ответа биржи", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The runner counts into this variable by reference across all cases, so it starts again
        // at 0 for each.
        pings = 0;
        c.exchange();
        balance.UpdateBalance();
        EXPECT_EQ(MainStatus.get().panels[3], QString::fromUtf16(c.panel));
        EXPECT_EQ(pings, c.pings);
    }
}

TEST_F(WorkerThreadsFlags, StoppingTheThreadEndsARunningPingInsteadOfWaitingForIt)
{
    BotRunning = true;
    // Without this flag the thread would only idle, as in the test after Stop, and never reach the
    // ping.
    BalanceThreadRunning = true;
    // Both flags are written on the balance thread and read on the test's thread, hence atomic.
    std::atomic<bool> pinging{false};
    std::atomic<bool> endedByStop{false};
    // Ping as it runs for real: seconds long, ended early only through the run's stop test.
    TheadUpdateBalanceUnit balance([&](const platform::ProgramRun& run) {
        pinging = true;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            // The stop test may be unset, so it is checked before it is called. Polling it every 5
            // ms lets the run end soon after the stop; without one the 60 s limit ends the loop,
            // so a failure cannot hang the test.
            if (run.stop && run.stop()) {
                endedByStop = true;
                platform::ProgramResult stopped;
                stopped.started = true;
                stopped.stopped = true;
                return stopped;
            }
            std::this_thread::sleep_for(5ms);
        }
        platform::ProgramResult timedOut;
        timedOut.started = true;
        timedOut.timedOut = true;
        return timedOut;
    });
    balance.start();
    const auto end = std::chrono::steady_clock::now() + 60s;
    // Stopping before the ping has begun would end the thread without ever trying the
    // interruption, so the test waits for the runner to report itself.
    while (!pinging && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(pinging);
    balance.stop();
    EXPECT_TRUE(endedByStop);
    // A ping ended by the stop is neither a time nor a failure, so the panel must show neither a
    // figure nor "error".
    EXPECT_EQ(MainStatus.get().panels[3], S(u"null"));
}

TEST_F(WorkerThreadsFlags, ABackupAtOnceThenTheNextAfterTheIntervalAndOneSecond)
{
    SetConfValue(u"backup", u"backup_type2", u"60");
    BackupThreadRunning = true;
    TheadBotBackupEveryMinutes backup;
    // One pass is the backup, the wait for the interval and one more second. Ending after it
    // leaves exactly one archive and the two waits 60 min and 1 s.
    backup.endAfterPasses(1);
    backup.start();
    ASSERT_TRUE(backup.wait(60000));
    EXPECT_EQ(backups().size(), 1);
    EXPECT_EQ(waitTimes(), (std::vector<std::chrono::milliseconds>{60min, 1s}));
}

TEST_F(WorkerThreadsFlags, AnIntervalThatIsNoWholeNumberAboveZeroWaitsSixtyMinutesWithOneLine)
{
    // Whole numbers above 0 are taken as they stand; "x", "0", "-3" and "1.5" fall back to 60 with
    // a log line. The valid "60" gives the same minutes without a line, so only the line tells it
    // from the fallback.
    const struct
    {
        const char16_t* value;
        int minutes;
        bool line;
    } cases[] = {{u"60", 60, false}, {u"5", 5, false}, {u"x", 60, true}, {u"0", 60, true}, {u"-3", 60, true},
                 {u"1.5", 60, true}};
    for (const auto& c : cases) {
        const QString value = QString::fromUtf16(c.value);
        SCOPED_TRACE(value.toStdString());
        // The whole day log is compared, so the line of the case before has to be gone first.
        QFile::remove(testsupport::dayLogPath());
        SetConfValue(u"backup", u"backup_type2", value);
        EXPECT_EQ(backupIntervalMinutes(), c.minutes);
        const QStringList expected =
            c.line ? QStringList{S(u"ОШИБКА! Интервал резервного копирования [backup] backup_type2 \"") + value +
                                 S(u"\" не является целым числом больше 0, используется 60 минут")}
                   : QStringList{};
        EXPECT_TRUE(testsupport::dayLogIs(testsupport::DayLog::Main, expected));
    }
}

TEST_F(WorkerThreadsFlags, StopEndsTheBackupWaitAtOnce)
{
    // Real waits are needed here: an instant 60 minute wait would return by itself and say nothing
    // about Stop.
    http::setInstantWaits(false);
    SetConfValue(u"backup", u"backup", u"true");
    SetConfValue(u"backup", u"backup_type2", u"60");
    WorkerThreads threads;
    threads.Start();
    ASSERT_NE(threads.backup(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (backups().isEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(backups().size(), 1);
    // One archive and no finished pass place the thread inside its first pass, so the wait still
    // lies before it when Stop is called.
    EXPECT_EQ(threads.backup()->passesDone(), 0);
    // The thread waits 60 minutes for its next backup: only Stop can end that wait within the bound.
    const auto begin = std::chrono::steady_clock::now();
    threads.Stop();
    // The count turning 1 shows that the interrupted wait returned. The loop gives up after 60 s,
    // far short of the 60 minutes that the wait would take by itself.
    while (threads.backup()->passesDone() == 0 && std::chrono::steady_clock::now() - begin < 60s)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(threads.backup()->passesDone(), 1);
    threads.stopAll();
    // A wait cut short must not be taken for an interval that ran out, which would add a second
    // archive.
    EXPECT_EQ(backups().size(), 1);
}

} // namespace
