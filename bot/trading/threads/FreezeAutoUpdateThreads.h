#pragma once
// The two worker threads that Start makes beside the trading, balance, housekeeping and backup threads: the
// automatic freeze (its passes while FreezThreadRunning and LogTimersOn are set) and the automatic update, whose
// work is a hook that the update code installs; until then the thread only idles while its flag is set.
// Threads: created and stopped by the thread-control object; each loop on its own thread. The hook sits behind a
// mutex (installed on any thread, read by the auto-update thread).

#include <functional>

#include "services/http/Waits.h"
#include "trading/threads/WorkerThread.h"

class TheadFreezEnableDisableUnit final : public WorkerThread
{
public:
    TheadFreezEnableDisableUnit();
    ~TheadFreezEnableDisableUnit() override;

protected:
    void pass() override;
};

class TheadAutoUpdateBot final : public WorkerThread
{
public:
    // One round of the automatic update; `stop` answers true once the thread must end (Stop cleared
    // AutoUpdateThreadRunning, or the program ends), and every wait of the round asks it.
    using Hook = std::function<void(const http::StopTest& stop)>;
    static void setHook(Hook hook);

    TheadAutoUpdateBot();
    ~TheadAutoUpdateBot() override;

protected:
    void pass() override;
    // The loop ends once AutoUpdateThreadRunning is cleared.
    bool keepLooping() const override;
};
