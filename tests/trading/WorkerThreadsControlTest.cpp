/*
 * Starts a one-pass worker through the default factory, once at lowest priority and once without
 * it, and compares the nice value read inside the worker with the process's own.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

#include "trading/threads/WorkerThread.h"
#include "trading/threads/WorkerThreads.h"

namespace {

// Records its own nice value in its one pass.
class NiceProbe final : public WorkerThread
{
public:
    NiceProbe() : WorkerThread(QStringLiteral("NiceProbe")) { endAfterPasses(1); }
    ~NiceProbe() override { stop(); }
    // Outside the nice range of -20 to 19, so a pass that did not run cannot match an expected
    // value.
    std::atomic<int> nice{-100};

protected:
    // Linux keeps nice values per thread, so the thread id reads this worker's value alone.
    void pass() override { nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }
};

TEST(WorkerThreadFactory, LowestPriorityRaisesTheThreadsOwnNiceValue)
{
    const int processNice = getpriority(PRIO_PROCESS, 0);
    const auto factory = makeDefaultWorkerThreadFactory();
    for (bool lowest : {true, false}) {
        SCOPED_TRACE(lowest);
        NiceProbe probe;
        factory->resume(ThreadRole::BotBackup, probe, lowest);
        ASSERT_TRUE(probe.wait(5000));
        EXPECT_EQ(probe.nice.load(), lowest ? 19 : processNice);
        factory->resume(ThreadRole::BotBackup, probe, lowest);
        EXPECT_FALSE(probe.isRunning()) << "a finished thread is not started again";
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), processNice) << "the window thread keeps its own";
}

} // namespace
