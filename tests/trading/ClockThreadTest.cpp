// The clock and status thread's tick: the two clock labels with their blanks, the working time, the statistics
// panel at the first tick and every 30th, the open-order resync every 10 minutes while the bot runs, the heartbeat
// timer while it is stopped, the new-version blink, failing counts, and a slow count that never holds the clock.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "core/Core.h"
#include "database/upkeep/Backup.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Waits.h"
#include "services/views/MainStatus.h"
#include "trading/threads/ClockThread.h"

#include <chrono>
#include <thread>

namespace {

using testsupport::S;
using namespace std::chrono_literals;

const core::DateTime Now{2026, 3, 5, 12, 0, 0, 0};

void setExchangeTime(const core::DateTime& sync)
{
    TimeBirzaClock.with([&](TimeBirzaPoint& point) {
        point.TimeBirzaSync = sync;
        point.TimeBirzaSeconds = 0;
        TimeBirza.set(QString::fromStdString(core::formatDateTime(sync)));
    });
}

class ClockTick : public DatabaseTest
{
protected:
    ClockTick()
    {
        http::setInstantWaits(true);
        core::clock::setLocalForTest(Now);
        MainStatus.set(MainStatusTexts{});
        TimeBirza.set({});
    }
    ~ClockTick() override
    {
        http::setInstantWaits(false);
        core::clock::resetForTest();
        BotRunning = false;
        OpenOrdersResync = false;
        NewVersionAvailable = false;
        TimeBirza.set({});
        BotStartTime.set({});
        MainStatus.set(MainStatusTexts{});
    }

    static void advanceMinutes(int minutes) { core::clock::advanceForTest(std::int64_t(minutes) * 60'000); }

    TheadBotWorkingTime m_clock;
};

TEST_F(ClockTick, TheClockLabelsKeepTheirBlanksAndTheExchangeTimeStartsAtTheSync)
{
    m_clock.ShowWorkingTime();
    const QString home = S(u"Время бота:      ") + QString::fromStdString(core::GetDate());
    EXPECT_EQ(MainStatus.get().STTimeHome, home);
    EXPECT_EQ(MainStatus.get().STTimeServer, S(u"Время биржи:  "));

    setExchangeTime({2026, 3, 5, 9, 59, 58, 0});
    for (const char16_t* expected : {u"05.03.2026 9:59:58", u"05.03.2026 9:59:59", u"05.03.2026 10:00:00"}) {
        m_clock.ShowWorkingTime();
        EXPECT_EQ(MainStatus.get().STTimeServer, S(u"Время биржи:  ") + QString::fromUtf16(expected));
    }
}

TEST_F(ClockTick, WorkingTimeShowsTheDaysInFrontAndTheMemoryPanelIsFilled)
{
    BotStartTime.set(QDateTime(QDate(2026, 3, 4), QTime(9, 57, 0)));
    m_clock.ShowWorkingTime();
    EXPECT_EQ(MainStatus.get().panels[7], S(u"1 дн 02:03:00"));
    EXPECT_TRUE(MainStatus.get().panels[5].endsWith(S(u" Mb"))) << MainStatus.get().panels[5].toStdString();
}

TEST_F(ClockTick, StatisticsAreAskedAtTheFirstTickAndThenEveryThirty)
{
    const struct
    {
        int ticks;
        int requests;
    } cases[] = {{1, 1}, {30, 1}, {31, 2}, {60, 2}, {61, 3}};
    int done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        for (; done < c.ticks; ++done)
            m_clock.ShowWorkingTime();
        EXPECT_EQ(m_clock.statisticsRequests(), c.requests);
    }
}

TEST_F(ClockTick, ResyncAtTheFirstRunningTickThenEveryTenMinutesAPendingOnePushingTheNext)
{
    BotRunning = true;
    const struct
    {
        int minutesLater;
        bool clearFirst; // the trading run took its copy
        bool requested;
    } steps[] = {
        {0, false, true},   // the first tick that finds the bot running
        {5, true, false},   // 5 minutes later
        {5, false, true},   // 10 minutes after the first request
        {10, false, true},  // still pending: the request time moves on
        {5, true, false},   // 5 minutes after it was last found pending
        {5, false, true},
    };
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(index++);
        advanceMinutes(step.minutesLater);
        if (step.clearFirst)
            OpenOrdersResync = false;
        m_clock.ShowWorkingTime();
        EXPECT_EQ(OpenOrdersResync.load(), step.requested);
    }
    EXPECT_EQ(m_ui.count(S(u"setTimerCheckMonitoring")), 0);
}

TEST_F(ClockTick, WhileStoppedTheHeartbeatTimerIsSwitchedOnAndNoResyncIsAsked)
{
    m_clock.ShowWorkingTime();
    EXPECT_FALSE(OpenOrdersResync);
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"setTimerCheckMonitoring|true")});
}

TEST_F(ClockTick, TheNewVersionLabelBlinksOnlyWhenAVersionWaitsAndTheBlinkIsOn)
{
    m_clock.ShowWorkingTime();
    EXPECT_FALSE(MainStatus.get().lblNewVersionVisible);

    NewVersionAvailable = true;
    SetConfValue(u"core", u"InfoNewVersion", u"false");
    m_clock.ShowWorkingTime();
    EXPECT_FALSE(MainStatus.get().lblNewVersionVisible);

    SetConfValue(u"core", u"InfoNewVersion", u"true");
    bool previous = MainStatus.get().lblNewVersionHighlight;
    for (int tick = 0; tick < 3; ++tick) {
        m_clock.ShowWorkingTime();
        EXPECT_TRUE(MainStatus.get().lblNewVersionVisible);
        EXPECT_NE(MainStatus.get().lblNewVersionHighlight, previous);
        previous = MainStatus.get().lblNewVersionHighlight;
    }
}

TEST_F(ClockTick, StatisticsPanelCountsBothTablesAndTheDatabaseSize)
{
    database().execute(S(u"insert into LOGGING (DATETIMELOCAL, TYPELOG, LOG) values (current_timestamp, 'a', 'x')"));
    database().execute(S(u"insert into LOGGING (DATETIMELOCAL, TYPELOG, LOG) values (current_timestamp, 'a', 'y')"));
    database().execute(S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, BIRZA) values ('LTC/BTC', 'EXMO')"));
    EXPECT_EQ(TheadBotWorkingTime::statisticsText(), S(u"1 | 2 | ") + GetSizeBD(1));
    EXPECT_TRUE(testsupport::dayLogTexts().isEmpty());
}

class ClockTickWithoutTables : public DatabaseTest
{
protected:
    ClockTickWithoutTables() : DatabaseTest(testsupport::TempDatabase::Layout::Empty) {}
};

TEST_F(ClockTickWithoutTables, AFailingCountShowsZeroAndLogsTheThreadsDetailLine)
{
    EXPECT_EQ(TheadBotWorkingTime::statisticsText(), S(u"0 | 0 | ") + GetSizeBD(1));
    const QString detail = tradingtest::detailLine({}, S(u"поток: BotWorkingTime"));
    testsupport::expectFailureLines(testsupport::dayLogTexts(),
                                    {tradingtest::summaryLine({}), detail, tradingtest::summaryLine({}), detail});
}

class ClockThreadRunning : public DatabaseTest
{
protected:
    ~ClockThreadRunning() override
    {
        TimeBirza.set({});
        MainStatus.set(MainStatusTexts{});
    }
};

TEST_F(ClockThreadRunning, ACountHeldForSecondsNeverHoldsTheExchangeClock)
{
    MainStatus.set(MainStatusTexts{});
    const QString before = MainStatus.get().panels[4];
    setExchangeTime({2026, 3, 5, 10, 0, 0, 0});
    TheadBotWorkingTime clock;
    {
        // The statistics thread waits for this pair while the test holds it.
        TDM::Pair held = dm().use(TDM::Q::QueryTheadBotWorkingTime);
        clock.start();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (TimeBirza.get() != S(u"05.03.2026 10:00:03") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(TimeBirza.get(), S(u"05.03.2026 10:00:03"));
        EXPECT_EQ(MainStatus.get().panels[4], before);
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (MainStatus.get().panels[4] == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(MainStatus.get().panels[4], S(u"0 | 0 | ") + GetSizeBD(1));
    clock.stop();
}

// An exit waits for the clock no longer than its bound, even while the statistics thread is stuck in a count.
TEST_F(ClockThreadRunning, AStopWithABoundDoesNotWaitForAHeldCount)
{
    setExchangeTime({2026, 3, 5, 10, 0, 0, 0});
    TheadBotWorkingTime clock;
    {
        TDM::Pair held = dm().use(TDM::Q::QueryTheadBotWorkingTime);
        clock.start();
        // Two ticks: the first one's count waits for the held pair by now.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (TimeBirza.get() != S(u"05.03.2026 10:00:02") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(TimeBirza.get(), S(u"05.03.2026 10:00:02"));
        EXPECT_FALSE(clock.stop(QDeadlineTimer(100ms)));
    }
    EXPECT_TRUE(clock.stop(QDeadlineTimer(30s)));
}

} // namespace
