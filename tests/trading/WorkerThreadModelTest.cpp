// The worker threads together, with real waits: stop() ends the balance thread inside a held ping, the backup
// thread inside its interval, the housekeeping inside its start delay and the clock between ticks, cutting each pause
// (their long ones are set far beyond the bound that tells a hang); none of their threads is left afterwards, and none
// asked the windows for a blocking call.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "ThreadChecks.h"
#include "platform/RunProgram.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Waits.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "trading/threads/BalanceBackupThreads.h"
#include "trading/threads/WorkerThreads.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdir.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using testsupport::returnsWithin;
using testsupport::S;
using testsupport::threadNames;
using testsupport::waitFor;
using namespace std::chrono_literals;

const QStringList OurThreads{S(u"UpdateBalance"), S(u"BotBackupEveryM"), S(u"BotWorkingTime"),
                             S(u"BotWorkingTimeS"), S(u"Housekeeping")};

// Fails the test on any call that would make a worker wait for the windows.
class NonBlockingBridge final : public UiBridge
{
public:
    NonBlockingBridge() { setUiBridge(this); }
    ~NonBlockingBridge() override { setUiBridge(nullptr); }

    void messageBox(const QString& text, const QString&, Icon) override { blocked(text); }
    bool askYesNo(const QString& text, const QString&, Icon) override { return blocked(text), false; }
    Answer buttonBox(const QString& text, const QString&, Icon, Buttons, const QStringList&) override
    {
        return blocked(text), Answer::Closed;
    }
    CheckedAnswer checkBoxButtonBox(const QString& text, const QString&, Icon, const QStringList&, const QString&,
                                    const CheckBoxLayout&) override
    {
        return blocked(text), CheckedAnswer{};
    }
    bool startupWindowVisible() override { return false; }
    QString startupStepLabel() override { return {}; }
    void setStartStepStatus(const QString&, const QString&, int) override {}
    void hideStartStepStatus() override {}
    void showCriticalError() override { blocked(S(u"critical error")); }
    void setTimerCheckMonitoring(bool) override { ++timerSwitches; }

    std::atomic<int> timerSwitches{0};

private:
    static void blocked(const QString& text) { ADD_FAILURE() << "blocking window call: " << text.toStdString(); }
};

class WorkerThreadModel : public DatabaseTest
{
protected:
    WorkerThreadModel()
    {
        ActiveBirzaName.set(S(u"EXMO"));
        BotRunning = true; // the balance then comes from the store, with no request
        // A pause that a stop did not cut outlasts the bound of the stop: a hang, never a slow end.
        http::Waits waits;
        waits.tenSeconds = waits.thirtySeconds = waits.oneMinute = waits.fiveMinutes = 10min;
        http::setWaits(waits);
    }
    ~WorkerThreadModel() override
    {
        http::setWaits(http::Waits{});
        BotRunning = false;
        BalanceThreadRunning = false;
        BackupThreadRunning = false;
        HousekeepingThreadRunning = false;
        ActiveBirzaName.set({});
        TimeBirza.set({});
        MainStatus.set(MainStatusTexts{});
    }

    NonBlockingBridge m_bridge;
};

TEST_F(WorkerThreadModel, StopAllEndsEveryThreadAfterTheCallInFlightCuttingEveryPause)
{
    SetConfValue(u"backup", u"backup", u"true");
    SetConfValue(u"backup", u"backup_type2", u"60");
    std::atomic<int> pings{0};
    std::atomic<bool> inPing{false};
    WorkerThreads threads([&](const platform::ProgramRun&) {
        ++pings;
        inPing = true;
        std::this_thread::sleep_for(300ms); // a ping held by the fake
        inPing = false;
        return platform::ProgramResult{};
    });
    threads.Start();
    threads.startClock();
    ASSERT_TRUE(waitFor([&] { return QDir(folder() + S(u"backup")).entryList({S(u"*.zip")}).size() == 1; }, 60s));
    ASSERT_TRUE(waitFor([&] { return pings >= 2 && inPing; }, 60s));
    ASSERT_TRUE(waitFor([&] { return MainStatus.get().panels[4] != MainStatusTexts{}.panels[4]; }, 60s));
    for (const QString& name : OurThreads)
        EXPECT_TRUE(threadNames().contains(name)) << name.toStdString();

    EXPECT_TRUE(returnsWithin([&] { threads.stopAll(); }, 60s));
    // A joined thread leaves the system's list a moment after its loop has ended.
    const auto noneLeft = [] {
        const QStringList left = threadNames();
        return std::none_of(OurThreads.begin(), OurThreads.end(), [&](const QString& name) { return left.contains(name); });
    };
    EXPECT_TRUE(waitFor(noneLeft, 60s)) << threadNames().join(u',').toStdString();
    EXPECT_EQ(m_bridge.timerSwitches.load(), 0); // the bot ran all along
}

TEST_F(WorkerThreadModel, StopEndsTheBalanceThreadInItsIdleStep)
{
    BalanceThreadRunning = false;
    TheadUpdateBalanceUnit balance;
    balance.start();
    ASSERT_TRUE(waitFor([&] { return threadNames().contains(S(u"UpdateBalance")); }, 60s));
    EXPECT_TRUE(returnsWithin([&] { balance.stop(); }, 60s));
    EXPECT_LE(balance.passesDone(), 1); // the idle step was cut short, and no pause followed it
}

TEST_F(WorkerThreadModel, WhileStoppedTheClockSwitchesTheHeartbeatTimerThroughAQueuedCall)
{
    BotRunning = false;
    WorkerThreads threads;
    threads.startClock();
    ASSERT_TRUE(waitFor([&] { return m_bridge.timerSwitches >= 2; }, 60s));
    EXPECT_TRUE(returnsWithin([&] { threads.stopAll(); }, 60s)) << "the switch waited for the windows";
}

} // namespace
