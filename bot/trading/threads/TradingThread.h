#pragma once
// The trading thread: while the bot is started it repeats trading runs over the configured pairs of the active
// exchange; stopped, it writes "Бот остановлен" once and parks. Start and Stop drive it through BotRunning and
// LogTimersOn only.
// Threads: created and stopped by the main window's thread; the loop runs on its own thread. The run hooks sit
// behind one mutex.

#include <condition_variable>
#include <functional>
#include <mutex>

#include "trading/threads/TradingRun.h"
#include "trading/threads/WorkerThread.h"

class UpdateUserInfo : public WorkerThread
{
public:
    UpdateUserInfo();
    ~UpdateUserInfo() override;

    // One working period: its start, then trading runs while BotRunning stays set.
    void BotWork();

    // Test hooks: hold before each run until releaseRun(), or end the working period after each run.
    void holdBeforeEachRun(bool hold);
    void releaseRun();
    bool waitUntilRunHeld(std::chrono::milliseconds timeout);
    void endPeriodAfterRun(bool on);
    int runsDone() const { return m_runs.load(); }
    // Turns of the working period's loop taken so far, with a run or without.
    int turnsTaken() const { return m_turns.load(); }

protected:
    void pass() override;
    void afterPass() override;
    void stopRequestedHook() override;
    bool parksBeforeEnd() const override { return true; }

private:
    void oneRun(trading::RunState& run);
    bool waitAtRunHold();
    void waitForTheEnd();
    // The stop test of the run's waits: BotRunning cleared (a wait begun while running) or stop().
    http::StopTest runStop() const;

    std::atomic<int> m_runs{0};
    std::atomic<int> m_turns{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_held = false;
    int m_releases = 0;
    bool m_endAfterRun = false;
};

namespace trading {
// Tests: replaces the per-pair step of the run (empty: PairStep).
using PairStepHook = std::function<PairEnd(RunState&, const QString&)>;
void setPairStepHook(PairStepHook hook);
} // namespace trading
