// The trading thread with real waits: Stop ends the run's own waits and the thread logs "Бот остановлен" within a
// second; stop() joins within the request in flight and leaves no thread of ours behind.

#include <gtest/gtest.h>

#include "../exchanges/ReferenceTestFixture.h"
#include "FakeExchange.h"
#include "LogAssert.h"
#include "TextLiteral.h"
#include "database/PriceAccessors.h"
#include "services/Globals.h"
#include "services/http/Echo.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"
#include "trading/TradingThread.h"

#include <QtCore/qdeadlinetimer.h>
#include <QtCore/qdir.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfile.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::S;

template <typename F> bool waitFor(F condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        std::this_thread::yield();
    }
    return true;
}

// The names of this process's threads.
QStringList threadNames()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

class SilentEcho final : public http::Echo
{
public:
    explicit SilentEcho(std::atomic<int>& sends) : m_sends(sends) {}
    http::EchoResult send(std::chrono::milliseconds) override
    {
        ++m_sends;
        return {http::EchoReply::NotAnswered, http::FailureKind::None, {}};
    }

private:
    std::atomic<int>& m_sends;
};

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
        setParsingStatValParHook({});
        http::setEchoFactory({});
        LogTimersOn = false;
        HomeForm.CheckBalance = false;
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

TEST_F(TradingThreadModel, StopEndsTheRunsWaitsWithinASecond)
{
    enable(S(u"EXMO"));
    HomeForm.CheckBalance = true;
    struct Case
    {
        const char* name;
        bool offline; // the Internet wait, else the 5000 ms pause of a run without pairs
    };
    for (const Case& c : {Case{"the 5000 ms pause", false}, Case{"the Internet wait", true}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(testsupport::dayLogPath());
        std::atomic<int> echoes{0};
        writeConf(c.offline ? "[core]\r\ncheckinternet=true\r\n" : "");
        http::setEchoFactory([&](const QString&) { return std::make_unique<SilentEcho>(echoes); });
        m_refreshed = false;
        BotRunning = true;
        LogTimersOn = true;

        UpdateUserInfo thread;
        thread.start();
        // The last step before the wait has run.
        ASSERT_TRUE(waitFor([&] { return c.offline ? echoes >= 10 : m_refreshed.load(); }, 10s));
        BotRunning = false;
        EXPECT_TRUE(waitFor([&] { return stoppedLine(); }, 1s));
        thread.stop();
    }
}

TEST_F(TradingThreadModel, StopJoinsWithinTheRequestInFlight)
{
    testsupport::FakeExchange& fake = startFake(testsupport::ExchangeDialect::Binance);
    enable(S(u"BINANCE"));
    HomeForm.CheckBalance = false; // the first loading asks the account
    fake.failNext("/api/v3/account", 1, {testsupport::FakeFault::Kind::Delay, 0, {}, 300ms});
    m_thread.start();
    ASSERT_TRUE(waitFor([&] { return !fake.requests().empty(); }, 10s));
    EXPECT_TRUE(threadNames().contains(S(u"BotWork")));
    QElapsedTimer joined;
    joined.start();
    m_thread.stop();
    EXPECT_LT(joined.elapsed(), 2000);
    EXPECT_TRUE(m_thread.isFinished());
    EXPECT_FALSE(threadNames().contains(S(u"BotWork"))) << threadNames().join(u',').toStdString();
}

} // namespace
