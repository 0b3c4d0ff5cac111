#include "services/HardStop.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <QtCore/qfile.h>
#include <QtCore/qstring.h>

#include "core/Core.h"
#include "services/Globals.h"
#include "services/Hooks.h"
#include "services/log/Log.h"

namespace {

// A process that ignores the kill (another user's, or stuck in the kernel) must not hold up the caller for long:
// the bound keeps the worst case near a quarter of a second per name.
constexpr int KillRounds = 50;
constexpr auto KillPause = std::chrono::milliseconds(5);

std::mutex pumpStopMutex;
std::function<void()> pumpStop;

} // namespace

bool killProcessesByName(const QString& exeName)
{
    const std::string name = QFile::encodeName(exeName).toStdString();
    for (int round = 0; core::GetTask(name); ++round) {
        if (round == KillRounds) {
            AddLog(QStringLiteral("Не удалось остановить процесс %1"), {exeName});
            return false;
        }
        // A killed process takes a moment to leave the process list.
        if (round > 0)
            std::this_thread::sleep_for(KillPause);
        core::KillTask(name);
    }
    return true;
}

void setPumpProcessesStop(std::function<void()> stop)
{
    std::lock_guard lock(pumpStopMutex);
    pumpStop = std::move(stop);
}

void TerminateBot(int exitStatus)
{
    // The monitor and the exchange-switch tool must not outlive the program; no monitor name means none runs.
    const QString monitor = MonitorExeName.get();
    if (!monitor.isEmpty())
        killProcessesByName(monitor);
    killProcessesByName(QStringLiteral("Ostrelle.exe"));
    std::function<void()> stopPump;
    {
        std::lock_guard lock(pumpStopMutex);
        stopPump = pumpStop;
    }
    if (stopPump)
        stopPump();
    else
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Остановка процессов pump не установлена"));
    AddLog(QStringLiteral("<hr>"));
    flushLogs();

    // Other threads are still running: atexit handlers and static destructors would pull objects from under
    // them, so the process ends here. The day logs are flushed above; only stdio may still hold output.
    std::fflush(nullptr);
    ::_exit(exitStatus);
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks = hookroll::enrol("KillPumpProcesses", [] {
    std::lock_guard lock(pumpStopMutex);
    return static_cast<bool>(pumpStop);
});

} // namespace
