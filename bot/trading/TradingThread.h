#pragma once
// The trading thread: while the bot is started it repeats trading runs over the configured pairs of the active
// exchange; stopped, it writes "Бот остановлен" once and parks. Start and Stop drive it through BotRunning and
// LogTimersOn only.
// Threads: created and stopped by the main window's thread; the loop runs on its own thread.

#include "trading/WorkerThread.h"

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

protected:
    void pass() override;
    void afterPass() override;
};
