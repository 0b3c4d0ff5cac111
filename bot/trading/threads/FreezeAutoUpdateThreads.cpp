#include "trading/threads/FreezeAutoUpdateThreads.h"

#include <mutex>

#include "positions/FreezePass.h"
#include "services/Globals.h"

namespace {

std::mutex g_hookMutex;
TheadAutoUpdateBot::Hook g_hook;

} // namespace

TheadFreezEnableDisableUnit::TheadFreezEnableDisableUnit() : WorkerThread(QStringLiteral("TheadFreezEnableDisable")) {}

TheadFreezEnableDisableUnit::~TheadFreezEnableDisableUnit()
{
    stop();
}

void TheadFreezEnableDisableUnit::pass()
{
    freezepass::TheadFreezEnableDisableExecute([this] { return stopRequested(); });
}

void TheadAutoUpdateBot::setHook(Hook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

TheadAutoUpdateBot::TheadAutoUpdateBot() : WorkerThread(QStringLiteral("AutoUpdateBot")) {}

TheadAutoUpdateBot::~TheadAutoUpdateBot()
{
    stop();
}

void TheadAutoUpdateBot::pass()
{
    Hook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    const http::StopTest stop = [this] { return stopRequested() || !AutoUpdateThreadRunning.load(); };
    if (hook)
        hook(stop);
    else
        pause(http::Wait::OneSecond, stop);
}

bool TheadAutoUpdateBot::keepLooping() const
{
    return AutoUpdateThreadRunning.load();
}
