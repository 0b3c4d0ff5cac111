#include "services/HardStop.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <QtCore/qfile.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include "services/Globals.h"
#include "services/Hooks.h"
#include "services/OwnProcesses.h"
#include "services/TermSignal.h"
#include "services/log/Log.h"

namespace {

std::mutex pumpStopMutex;
std::function<void()> pumpStop;
QStringList pumpNames;

// The folder's outside programs that must not outlive it: the monitor, the exchange-switch tool and, with
// `withPump`, the pump's recorders; no monitor name means none runs.
QStringList ownProgramNames(bool withPump)
{
    QStringList names{MonitorExeName.get(), QStringLiteral("Ostrelle.exe")};
    if (withPump) {
        std::lock_guard lock(pumpStopMutex);
        names += pumpNames;
    }
    return names;
}

// The threads an end stops first. Held by the end for as long as it uses them.
struct EndRoll
{
    std::mutex mutex;
    struct Entry
    {
        EndStoppedThread* thread;
        bool parksFirst;
    };
    std::vector<Entry> entries;
};

EndRoll& endRoll()
{
    // Never destroyed: threads may withdraw while the statics go.
    static EndRoll* roll = new EndRoll;
    return *roll;
}

std::atomic<std::int64_t> g_endThreadsWaitMs{10000};
std::atomic<bool> g_ending{false};
thread_local bool t_endingHere = false;

constexpr auto ParkPoll = std::chrono::milliseconds(10);

// Waits for the trading thread's answer at its pair boundary (the manual actions' handshake). No window events are
// handled meanwhile: a box opened from them would hold the end without a bound.
void parkForEnd(EndStoppedThread& trading, std::chrono::steady_clock::time_point deadline)
{
    if (!BotRunning.load() || trading.isCallingThread())
        return;
    HomeForm.MarketSellEnabledNow = false;
    HomeForm.MarketSellEnabled = true;
    while (!HomeForm.MarketSellEnabledNow.load() && BotRunning.load() &&
           !trading.waitEnded(std::chrono::steady_clock::now())) {
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(ParkPoll);
    }
}

// Parks the trading thread, then asks every enrolled thread to end and waits for them, all within the bound.
void stopThreadsForEnd()
{
    const auto bound = std::chrono::milliseconds(g_endThreadsWaitMs.load());
    const auto deadline = std::chrono::steady_clock::now() + bound;
    EndRoll& roll = endRoll();
    std::lock_guard lock(roll.mutex);
    for (const EndRoll::Entry& entry : roll.entries) {
        if (entry.parksFirst)
            parkForEnd(*entry.thread, deadline);
    }
    // Every wait of the program that the exit ends stops now.
    ExitRequested = true;
    for (const EndRoll::Entry& entry : roll.entries) {
        if (!entry.thread->isCallingThread())
            entry.thread->askToEnd();
    }
    QStringList running;
    for (const EndRoll::Entry& entry : roll.entries) {
        if (!entry.thread->isCallingThread() && !entry.thread->waitEnded(deadline))
            running << entry.thread->endName();
    }
    if (!running.isEmpty())
        logThreadsLeftRunning(running, bound);
}

} // namespace

void enrolForEnd(EndStoppedThread& thread, bool parksFirst)
{
    EndRoll& roll = endRoll();
    std::lock_guard lock(roll.mutex);
    for (const EndRoll::Entry& entry : roll.entries) {
        if (entry.thread == &thread)
            return;
    }
    roll.entries.push_back({&thread, parksFirst});
}

void withdrawFromEnd(EndStoppedThread& thread)
{
    EndRoll& roll = endRoll();
    std::lock_guard lock(roll.mutex);
    std::erase_if(roll.entries, [&](const EndRoll::Entry& entry) { return entry.thread == &thread; });
}

void logThreadsLeftRunning(const QStringList& names, std::chrono::milliseconds bound)
{
    AddLog(QStringLiteral("ОШИБКА! Потоки %1 не завершили работу за %2 сек, выход без их завершения"),
           {names.join(QStringLiteral(", ")), QString::number(double(bound.count()) / 1000)});
}

void setEndThreadsWait(std::chrono::milliseconds wait)
{
    g_endThreadsWaitMs = wait.count();
}

void setPumpProcessesStop(std::function<void()> stop, QStringList names)
{
    std::lock_guard lock(pumpStopMutex);
    pumpStop = std::move(stop);
    pumpNames = std::move(names);
}

void endAtHardBound(int exitStatus)
{
    // What hangs may be the end's own stop of the pump: its recorders go by name here, without the hook.
    services::killOwnProcesses(ownProgramNames(true));
    flushLogs();
    std::fflush(nullptr);
    ::_exit(exitStatus);
}

void TerminateBot(int exitStatus)
{
    const int signalled = services::termSignalExitStatus();
    if (signalled >= 0)
        exitStatus = signalled;
    if (g_ending.exchange(true)) {
        // The ending thread itself came here again (a stop below ended in a fatal path): it ends now.
        if (t_endingHere) {
            flushLogs();
            std::fflush(nullptr);
            ::_exit(exitStatus);
        }
        // Another thread ends the program: this one waits to go with it, within the end's bound.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    t_endingHere = true;
    const bool wasRunning = BotRunning.load();
    stopThreadsForEnd();

    // The monitor and the exchange-switch tool must not outlive the program; no monitor name means none runs.
    // Only this folder's: a copy beside it in another folder keeps its own. Each stop reads the whole process
    // list, so the pump's runs beside the other and the end waits for the longer one only. A fatal path inside the
    // pump's stop ends the process at once, as one on this thread does.
    std::function<void()> stopPump;
    {
        std::lock_guard lock(pumpStopMutex);
        stopPump = pumpStop;
    }
    std::thread pumpStopper;
    if (stopPump) {
        const auto stop = [stopPump] {
            t_endingHere = true;
            try {
                stopPump();
            } catch (...) {
                AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Остановка процессов pump не завершена"));
            }
        };
        try {
            pumpStopper = std::thread(stop);
        } catch (const std::system_error&) {
            stop();
        }
    } else {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Остановка процессов pump не установлена"));
    }
    services::killOwnProcesses(ownProgramNames(false));
    if (pumpStopper.joinable())
        pumpStopper.join();
    // A trading thread ended by the end does not get to say that the bot stopped, as a Stop leaves it: the day log
    // says so here, so that its last line tells how the program ended; so does an end asked by the signal.
    if (wasRunning || signalled >= 0)
        AddLog(QStringLiteral("Бот остановлен"));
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
