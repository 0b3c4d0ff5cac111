// A fatal end while worker threads run: the trading thread is parked first, every worker is asked to end and
// waited for, and a worker that never ends holds the end no longer than the bound.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "EndingProgramFolder.h"
#include "LogAssert.h"
#include "TextLiteral.h"
#include "ThreadChecks.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/http/Waits.h"
#include "trading/threads/WorkerThread.h"

namespace {

using testsupport::S;
using namespace std::chrono_literals;

void say(const QString& threadName, const char* what)
{
    std::fprintf(stderr, "%s %s\n", qPrintable(threadName), what);
    std::fflush(stderr);
}

// A worker in a long pause until it is asked to end, which it says. The trading stand-in first waits for the park
// request at its "pair boundary" and answers it, as the trading run does; `callsEnd` makes it end the program itself
// once it runs (a fatal path of the trading thread).
class Worker final : public WorkerThread
{
public:
    enum class Kind { Plain, Trading, TradingThatEnds, Stuck };

    Worker(const QString& name, Kind kind) : WorkerThread(name), m_kind(kind) {}
    ~Worker() override { stop(); }

    std::atomic<bool> running{false};

private:
    bool parksBeforeEnd() const override { return m_kind == Kind::Trading || m_kind == Kind::TradingThatEnds; }

    void pass() override
    {
        running = true;
        if (m_kind == Kind::TradingThatEnds)
            TerminateBot(6);
        if (m_kind == Kind::Stuck) {
            // Deaf to the stop: only the bound ends the program.
            for (;;)
                std::this_thread::sleep_for(1h);
        }
        if (m_kind == Kind::Trading) {
            while (!HomeForm.MarketSellEnabled.load() && pause(http::Wait::TenMs)) {
            }
            if (HomeForm.MarketSellEnabled.load()) {
                say(threadName(), "parked");
                HomeForm.MarketSellEnabledNow = true;
            }
        }
        while (pause(http::Wait::FiveMinutes)) {
        }
        say(threadName(), "asked to end");
    }

    Kind m_kind;
};

class FatalEnd : public testsupport::EndingProgramTest
{
protected:
    ~FatalEnd() override
    {
        setEndThreadsWait(10s);
        BotRunning = false;
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
    }

    static void waitRunning(const Worker& worker)
    {
        if (!testsupport::waitFor([&] { return worker.running.load(); }, 30s))
            std::_Exit(90);
    }
};

// The trading thread answers the park before any worker hears of the end; then every worker is asked to end, and
// the status reaches the system, whichever thread ends the program.
TEST_F(FatalEnd, ParksTheTradingThreadThenStopsEveryWorkerBeforeTheProcessEnds)
{
    struct Case
    {
        const char* name;
        Worker::Kind trading;
        bool fromAnotherThread;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"from the window's thread", Worker::Kind::Trading, false, 3,
         "Trading parked.*asked to end.*asked to end"},
        {"from a thread of no worker", Worker::Kind::Trading, true, 4,
         "Trading parked.*asked to end.*asked to end"},
        // The trading thread itself is not parked: it is the one ending the program.
        {"from the trading thread", Worker::Kind::TradingThatEnds, false, 6, "Balance asked to end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                BotRunning = true;
                Worker balance(S(u"Balance"), Worker::Kind::Plain);
                balance.start();
                waitRunning(balance);
                Worker trading(S(u"Trading"), c.trading);
                trading.start();
                waitRunning(trading);
                if (c.trading == Worker::Kind::TradingThatEnds) {
                    for (;;)
                        std::this_thread::sleep_for(1h);
                }
                if (c.fromAnotherThread)
                    std::thread([&] { TerminateBot(c.status); }).join();
                TerminateBot(c.status);
            },
            ::testing::ExitedWithCode(c.status), c.said);
    }
}

// A worker deaf to the stop holds the end no longer than the bound, and the log names it.
TEST_F(FatalEnd, AWorkerThatNeverEndsHoldsTheEndNoLongerThanTheBound)
{
    EXPECT_EXIT(
        {
            setEndThreadsWait(300ms);
            Worker stuck(S(u"Stuck"), Worker::Kind::Stuck);
            stuck.start();
            waitRunning(stuck);
            Worker balance(S(u"Balance"), Worker::Kind::Plain);
            balance.start();
            waitRunning(balance);
            TerminateBot(5);
        },
        ::testing::ExitedWithCode(5), "Balance asked to end");
    EXPECT_TRUE(testsupport::dayLogTexts().contains(
        S(u"ОШИБКА! Потоки Stuck не завершили работу за 0.3 сек, выход без их завершения")))
        << testsupport::dayLogTexts().join(u'\n').toStdString();
}

} // namespace
