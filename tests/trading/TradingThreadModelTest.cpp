// The trading thread with real waits: Stop cuts the run's own waits and the thread logs "Бот остановлен"; stop()
// joins after the request in flight, cutting what would follow it, and leaves no thread of ours behind. The pauses
// that must be cut are set longer than the bound that tells a hang from an end.

#include <gtest/gtest.h>

#include "../exchanges/ReferenceTestFixture.h"
#include "FakeExchange.h"
#include "LogAssert.h"
#include "SilentEcho.h"
#include "TextLiteral.h"
#include "ThreadChecks.h"
#include "database/accessors/PriceAccessors.h"
#include "services/Globals.h"
#include "services/http/Echo.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"
#include "trading/threads/TradingThread.h"

#include <QtCore/qfile.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::returnsWithin;
using testsupport::S;
using testsupport::SilentEcho;
using testsupport::threadNames;
using testsupport::waitFor;

constexpr std::chrono::minutes LongPause{10};

class TradingThreadModel : public ReferenceTest
{
protected:
    TradingThreadModel()
    {
        http::setInstantWaits(false);
        http::setWaits(http::Waits{});
        SpeedDelay = 0;
        LogTimersOn = true;
        BotRunning = true;
        setParsingStatValParHook([this](const QString&, const QString&, int) { m_refreshed = true; });
    }
    ~TradingThreadModel() override
    {
        BotRunning = false;
        m_thread.stop();
        http::setWaits(http::Waits{});
        setParsingStatValParHook({});
        http::setEchoFactory({});
        LogTimersOn = false;
        HomeForm.CheckBalance = false;
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
        trading::setPairStepHook({});
        SLValutnayaParaTrade.set({});
        ValPairTradeCount = 0;
    }
    void enable(const QString& birza)
    {
        database().execute(S(u"update BIRZA set ENABLEDBIRZA='Нет'"));
        database().execute(S(u"update BIRZA set ENABLEDBIRZA='Да' where NAMEBIRZA='%1'").arg(birza));
    }
    bool stoppedLine() const { return testsupport::dayLogTexts().contains(S(u"Бот остановлен")); }

    std::atomic<bool> m_refreshed{false};
    UpdateUserInfo m_thread;
};

TEST_F(TradingThreadModel, StopCutsTheRunsWaits)
{
    enable(S(u"EXMO"));
    enum class Wait { NoPairPause, Internet, OrdersDelay, Parking };
    struct Case
    {
        const char* name;
        Wait wait;
    };
    // The pause after a run with no pair and the Internet check's waits are set long; the parking wait lasts as long
    // as the manual action.
    http::Waits waits;
    waits.fiveSeconds = waits.offline = waits.echoError = LongPause;
    http::setWaits(waits);
    for (const Case& c :
         {Case{"the pause after a run with no pair", Wait::NoPairPause}, Case{"the Internet wait", Wait::Internet},
          Case{"an OrdersDelay of 600", Wait::OrdersDelay}, Case{"the parking wait", Wait::Parking}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(testsupport::dayLogPath());
        std::atomic<int> echoes{0};
        std::atomic<bool> pairDone{false};
        writeConf(c.wait == Wait::Internet      ? "[core]\r\ncheckinternet=true\r\n"
                  : c.wait == Wait::OrdersDelay ? "[core]\r\nOrdersDelay=600\r\n"
                                                : "");
        http::setEchoFactory([&](const QString&) { return std::make_unique<SilentEcho>(echoes); });
        const bool pairs = c.wait == Wait::OrdersDelay || c.wait == Wait::Parking;
        SLValutnayaParaTrade.set(pairs ? QStringList{S(u"ETH/BTC")} : QStringList{});
        // The pair's own work is the per-pair step's; here the pair ends at once, so the pause after it follows.
        if (c.wait == Wait::OrdersDelay) {
            trading::setPairStepHook([&](trading::RunState& run, const QString&) {
                run.runStart = run.pairStart = QDateTime::currentDateTime();
                pairDone = true;
                return trading::PairEnd::EndOfPair;
            });
        }
        HomeForm.MarketSellEnabled = c.wait == Wait::Parking;
        HomeForm.MarketSellEnabledNow = false;
        m_refreshed = false;
        HomeForm.CheckBalance = true; // the stopped state of the case before cleared it
        BotRunning = true;
        LogTimersOn = true;

        UpdateUserInfo thread;
        thread.start();
        // The last step before the wait has run.
        ASSERT_TRUE(waitFor(
            [&] {
                switch (c.wait) {
                case Wait::NoPairPause:
                    return m_refreshed.load();
                case Wait::Internet:
                    return echoes >= 10;
                case Wait::OrdersDelay: // the line written as the pause begins
                    return pairDone && testsupport::dayLogTexts().contains(
                                           S(u"Включен параметр задержки между просматриваемыми валютными парами, "
                                             u"ждем 600 сек"));
                case Wait::Parking:
                    return HomeForm.MarketSellEnabledNow.load();
                }
                return false;
            },
            60s));
        BotRunning = false;
        EXPECT_TRUE(waitFor([&] { return stoppedLine(); }, 60s));
        EXPECT_TRUE(returnsWithin([&] { thread.stop(); }, 60s));
        trading::setPairStepHook({});
        HomeForm.MarketSellEnabled = false;
    }
}

TEST_F(TradingThreadModel, StopJoinsWithinTheRequestInFlight)
{
    testsupport::FakeExchange& fake = startFake(testsupport::ExchangeDialect::Binance);
    enable(S(u"BINANCE"));
    HomeForm.CheckBalance = false; // the first loading asks the account
    fake.failNext("/api/v3/account", 1, {testsupport::FakeFault::Kind::Delay, 0, {}, 300ms});
    m_thread.start();
    ASSERT_TRUE(waitFor([&] { return !fake.requests().empty(); }, 60s));
    EXPECT_TRUE(threadNames().contains(S(u"BotWork")));
    // The run's own pauses that would follow the answer, and the waits of the exchange's outage, outlast the bound of
    // the join; the account request's fixed pause after its answer belongs to the call in flight.
    http::Waits waits;
    waits.botWorkPass = waits.runEnd = waits.fiveSeconds = waits.idleRunFloor = waits.ladderLevel = LongPause;
    waits.maintenance = waits.offline = waits.echoError = waits.nonceResync = LongPause;
    waits.oneSecond = waits.tenSeconds = waits.thirtySeconds = waits.oneMinute = waits.fiveMinutes = LongPause;
    http::setWaits(waits);
    EXPECT_TRUE(returnsWithin([&] { m_thread.stop(); }, 60s));
    EXPECT_TRUE(m_thread.isFinished());
    // The system thread ends just after the join: its thread-local state (the kept connections) is freed last.
    EXPECT_TRUE(waitFor([] { return !threadNames().contains(S(u"BotWork")); }, 60s))
        << threadNames().join(u',').toStdString();
}

} // namespace
