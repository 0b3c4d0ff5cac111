#include "services/http/Waits.h"
#include "services/http/InternetCheck.h"

#include "../services/http/HttpTestFixture.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"

#include "core/Clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

class NeverAnswered final : public http::Echo
{
public:
    http::EchoResult send(std::chrono::milliseconds) override { return {}; }
};

class Waits : public HttpTest
{
protected:
    ~Waits() override
    {
        http::setInstantWaits(false);
        BotRunning = false;
        HomeForm.MarketSellEnabled = false;
        SpeedDelay = 0;
    }
};

TEST_F(Waits, InstantWaitsAreRecordedWithTheirTimes)
{
    http::setInstantWaits(true);
    SpeedDelay = 750;
    EXPECT_TRUE(http::pauseFor(http::Wait::Maintenance));
    EXPECT_TRUE(http::pauseFor(http::Wait::SpeedDelay));
    EXPECT_FALSE(http::pauseFor(http::Wait::FiveMinutes, [] { return true; }));
    const std::vector<http::RecordedWait> waits = http::recordedWaits();
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_EQ(waits[0].kind, http::Wait::Maintenance);
    EXPECT_EQ(waits[0].time, 30000ms);
    EXPECT_EQ(waits[1].time, 750ms);
    EXPECT_EQ(waits[2].time, 300000ms);
    EXPECT_EQ(http::waitTime(http::Wait::PauseApi), std::chrono::milliseconds(PauseAPI));
}

TEST_F(Waits, AStopTestCutsALongWaitShort)
{
    http::Waits values = http::waits();
    values.maintenance = 60s;
    http::setWaits(values);
    BotRunning = true;
    const http::StopTest stop = http::stopWhenBotStops(false);
    std::thread stopper([] { BotRunning = false; });
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(http::pauseFor(http::Wait::Maintenance, stop));
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 30s);

    // Begun while stopped: only the manual action ends it.
    BotRunning = false;
    EXPECT_FALSE(http::stopWhenBotStops(false)());
    EXPECT_FALSE(http::stopWhenBotStops(true)());
    HomeForm.MarketSellEnabled = true;
    EXPECT_TRUE(http::stopWhenBotStops(true)());
    EXPECT_FALSE(http::stopWhenBotStops(false)());
}

// A pause lasts at least what it was asked, by the clock it waits on: cut to whole milliseconds, the time left
// ended a pause of 1 ms at once and every longer one up to 1 ms early. A lower bound only.
TEST_F(Waits, APauseLastsAtLeastItsTime)
{
    const http::Waits saved = http::waits();
    for (const auto time : {1ms, 2ms, 3ms, 7ms, 20ms, 51ms}) {
        SCOPED_TRACE(time.count());
        http::Waits values = http::waits();
        values.pumpTurn = time;
        http::setWaits(values);
        for (int round = 0; round < 5; ++round) {
            const auto begun = std::chrono::steady_clock::now();
            EXPECT_TRUE(http::pauseFor(http::Wait::PumpTurn));
            EXPECT_GE(std::chrono::steady_clock::now() - begun, time);
            const auto twiceBegun = std::chrono::steady_clock::now();
            EXPECT_TRUE(http::pauseFor(http::Wait::PumpTurn, 2, [] { return false; }));
            EXPECT_GE(std::chrono::steady_clock::now() - twiceBegun, 2 * time);
        }
    }
    http::setWaits(saved);
}

// The program's end cuts every pause, also one begun without a stop test (the resend of a failed GET).
TEST_F(Waits, TheEndCutsAPauseWithoutAStopTest)
{
    http::Waits values = http::waits();
    values.resend = 60s;
    http::setWaits(values);
    std::thread ender([] { ExitRequested = true; });
    const auto begun = std::chrono::steady_clock::now();
    const bool whole = http::pauseFor(http::Wait::Resend);
    ender.join();
    const bool afterEnd = http::pauseUntil(http::Wait::Resend, core::clock::utcMsecs() + 60000, {});
    ExitRequested = false;
    EXPECT_FALSE(whole);
    EXPECT_FALSE(afterEnd);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 30s);
}

TEST_F(Waits, TheOfflineLoopEndsWhenItsCallerStops)
{
    setConf(conf::section::core, conf::key::checkinternet, u"true");
    http::setEchoFactory([](const QString&) { return std::make_unique<NeverAnswered>(); });
    http::Waits values = http::waits();
    values.offline = 60s;
    http::setWaits(values);
    BotRunning = true;
    const http::StopTest stop = http::stopWhenBotStops(true);
    std::thread stopper([] { HomeForm.MarketSellEnabled = true; });
    InternetConnected(stop);
    stopper.join();
    EXPECT_TRUE(RequestError);
    EXPECT_TRUE(RequestErrorPump);
    EXPECT_FALSE(HomeForm.InetConnected);
}

} // namespace
