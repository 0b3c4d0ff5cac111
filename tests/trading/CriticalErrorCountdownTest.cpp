// The critical-error countdown: "00:09" down to "00:01", then the restart line, autorun only with pairs to trade,
// the heartbeat exactly a year back (under the exchange's key in multi-exchange mode), the rule line and the end
// with a failure status that leaves the outside monitor running.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "StandInProcess.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "trading/threads/CriticalErrorCountdown.h"

#include <vector>

namespace {

using testsupport::S;

class CriticalCountdown : public ProgramFolderTest
{
protected:
    CriticalCountdown() { core::clock::setLocalForTest({2026, 3, 5, 12, 30, 15, 0}); }
    ~CriticalCountdown() override
    {
        core::clock::resetForTest();
        ValPairTradeCount = 0;
        ActiveBirzaName.set({});
    }

    void runToTheEnd(CriticalErrorCountdown& countdown)
    {
        ASSERT_TRUE(countdown.start());
        for (int step = 0; step < 9; ++step)
            countdown.step();
    }

    std::vector<int> m_ends;
    CriticalErrorCountdown m_countdown{[this](int status) { m_ends.push_back(status); }};
};

TEST_F(CriticalCountdown, CountsNineSecondsDownThenEndsWithAFailureStatus)
{
    ASSERT_TRUE(m_countdown.start());
    QStringList shown{m_countdown.timerText()};
    for (int step = 0; step < 8; ++step) {
        m_countdown.step();
        shown << m_countdown.timerText();
    }
    EXPECT_EQ(shown, (QStringList{S(u"00:09"), S(u"00:08"), S(u"00:07"), S(u"00:06"), S(u"00:05"), S(u"00:04"),
                                  S(u"00:03"), S(u"00:02"), S(u"00:01")}));
    EXPECT_TRUE(m_ends.empty());
    EXPECT_TRUE(testsupport::dayLogTexts().isEmpty());
    m_countdown.step();
    EXPECT_EQ(m_ends, std::vector<int>{1});
    EXPECT_FALSE(m_countdown.running());
    const QStringList lines = testsupport::dayLogTexts();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), S(u"КРИТИЧЕСКАЯ ОШИБКА! Перезагрузка..."));
}

TEST_F(CriticalCountdown, ASecondTriggerWhileCountingChangesNothing)
{
    ASSERT_TRUE(m_countdown.start());
    m_countdown.step();
    m_countdown.step();
    EXPECT_FALSE(m_countdown.start());
    EXPECT_EQ(m_countdown.timerText(), S(u"00:07"));
}

TEST_F(CriticalCountdown, AutorunOnlyWithPairsAndTheHeartbeatExactlyAYearBack)
{
    const struct
    {
        const char* name;
        int pairs;
        const char16_t* multi;
        const char16_t* autorun;
        const char16_t* key;
    } cases[] = {
        {"no pairs", 0, u"false", u"false", u"LastCheck"},
        {"pairs", 3, u"false", u"true", u"LastCheck"},
        {"several exchanges", 1, u"true", u"true", u"LastCheckBINANCE"},
    };
    ActiveBirzaName.set(S(u"BINANCE"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeConf({});
        SetConfValue(u"core", u"autorun", u"false");
        SetConfValue(u"core", u"MultiBirza", QStringView(c.multi));
        ValPairTradeCount = c.pairs;
        CriticalErrorCountdown countdown([](int) {});
        runToTheEnd(countdown);
        EXPECT_EQ(GetConfValue(u"core", u"autorun", u""), QString::fromUtf16(c.autorun));
        // 2026 is no leap year: 365 days back is the same date of 2025.
        EXPECT_EQ(GetConfValue(u"monitoring", QStringView(c.key), u""), S(u"05.03.2025 12:30:15"));
    }
}

using CriticalCountdownDeathTest = CriticalCountdown;

TEST_F(CriticalCountdownDeathTest, TheProcessEndsWithStatusOneAndTheMonitorRunsOn)
{
    // No thread of ours runs here, and the stand-in must be the parent's alone (a re-run child would start its own).
    GTEST_FLAG_SET(death_test_style, "fast");
    testsupport::StandInProcess monitor(m_dir.path(), "MonitorStandIn");
    MonitorExeName.set(S(u"MonitorStandIn.exe"));
    EXPECT_EXIT(
        {
            CriticalErrorCountdown countdown;
            countdown.start();
            for (int step = 0; step < 9; ++step)
                countdown.step();
        },
        ::testing::ExitedWithCode(CriticalErrorCountdown::ExitStatus), "");
    EXPECT_TRUE(monitor.running());
    MonitorExeName.set({});
}

} // namespace
