/*
 * Gives each pause its length and carries it out. A pause of a kind reads its time from the shared
 * values, then sleeps in short slices, asking between them the program's end, the caller's stop
 * test and the cancel of the thread it runs on. With instant waits on, the same calls skip the
 * sleep and note kind and time in a record instead. One mutex guards values, switches and record;
 * it is released before a real sleep, so a long pause on one thread does not hold up another.
 */
#include "services/http/Waits.h"

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/UserWait.h"
#include "services/views/WindowCommand.h"

#include "core/Clock.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qthread.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace http {

namespace {
std::mutex waitsMutex;
Waits current;
bool instant = false;
bool recording = true;
std::vector<RecordedWait> record;

// The longest sleep between two looks at the stop, and so about the delay with which a stop takes
// hold: a pause of 120 ms sleeps 50, 50 and 20.
constexpr std::chrono::milliseconds StopSlice{50};
} // namespace

Waits waits()
{
    std::lock_guard lock(waitsMutex);
    return current;
}

void setWaits(const Waits& values)
{
    std::lock_guard lock(waitsMutex);
    current = values;
}

std::chrono::milliseconds waitTime(Wait kind)
{
    // Works on a copy, so the mutex is free again before the switch; a setWaits that comes later
    // counts from the next look-up.
    const Waits values = waits();
    switch (kind) {
    case Wait::Resend:
        return values.resend;
    case Wait::Offline:
        return values.offline;
    case Wait::EchoError:
        return values.echoError;
    case Wait::NonceResync:
        return values.nonceResync;
    case Wait::SpeedDelay:
        return std::chrono::milliseconds(SpeedDelay.load());
    case Wait::PauseApi:
        return values.pauseApi;
    case Wait::Maintenance:
        return values.maintenance;
    case Wait::FiveMinutes:
        return values.fiveMinutes;
    case Wait::OneMs:
        return values.oneMs;
    case Wait::TenMs:
        return values.tenMs;
    case Wait::FiveSeconds:
        return values.fiveSeconds;
    case Wait::OneSecond:
        return values.oneSecond;
    case Wait::TenSeconds:
        return values.tenSeconds;
    case Wait::ThirtySeconds:
        return values.thirtySeconds;
    case Wait::OneMinute:
        return values.oneMinute;
    case Wait::StepMark:
        return values.stepMark;
    case Wait::BotWorkPass:
        return values.botWorkPass;
    case Wait::RunEnd:
        return values.runEnd;
    case Wait::IdleRun:
        // With the default floor of 1000 ms, a SpeedDelay of 300 gives 1000 and one of 2500 gives
        // 2500.
        return std::max(std::chrono::milliseconds(SpeedDelay.load()), values.idleRunFloor);
    case Wait::LadderLevel:
        return values.ladderLevel;
    case Wait::BalanceRefreshRetry:
        return values.balanceRefreshRetry;
    case Wait::PumpTurn:
        return values.pumpTurn;
    // Has no fixed length, so it falls through to zero here; pauseUntil takes the instant from its
    // caller and does not ask this function.
    case Wait::RateLimit:
        break;
    }
    return {};
}

bool pauseFor(Wait kind, const StopTest& stop)
{
    return pauseFor(kind, 1, stop);
}

bool pauseFor(Wait kind, int count, const StopTest& callerStop)
{
    // The pauses between the pairs of one refresh are moments; any other is a wait the settings may change across.
    if (kind != Wait::OneMs && kind != Wait::TenMs)
        confReadScopeWaited();
    const StopTest stop = orCancelledHere(callerStop);
    // A negative count becomes zero, a pause that still asks its stop once; three times a resend
    // of 5000 ms is one pause of 15000.
    const std::chrono::milliseconds time = waitTime(kind) * std::max(count, 0);
    const auto ended = [&stop] { return ExitRequested.load() || (stop && stop()); };
    {
        std::lock_guard lock(waitsMutex);
        if (instant) {
            // Recorded before the stop is asked, so a pause that was cut short stands in the
            // record too.
            if (recording)
                record.push_back({kind, time});
            // The stop test runs under waitsMutex here, which is not recursive: a test that itself
            // pauses or reads the waits would block its own thread.
            return !ended();
        }
    }
    // The time left is kept to the clock's own precision: cut to milliseconds, a pause would end up to 1 ms early.
    const auto end = std::chrono::steady_clock::now() + time;
    for (;;) {
        // Asked ahead of the time, so a stop that has already fired gives false even for a pause
        // of zero length.
        if (ended())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_until(std::min(end, now + StopSlice));
    }
}

void pauseFor(std::chrono::milliseconds time)
{
    // This overload asks no stop and not the program's end, and instant waits neither shorten nor
    // record it: it sleeps its whole time.
    if (time.count() > 0) {
        confReadScopeWaited();
        std::this_thread::sleep_for(time);
    }
}

bool pauseUntil(Wait kind, std::int64_t utcMsecs, const StopTest& callerStop)
{
    confReadScopeWaited();
    const StopTest stop = orCancelledHere(callerStop);
    const auto ended = [&stop] { return ExitRequested.load() || (stop && stop()); };
    {
        std::lock_guard lock(waitsMutex);
        if (instant) {
            // An instant already past counts as zero, so the record holds no negative time and the
            // clock is not moved back.
            const std::int64_t left = std::max<std::int64_t>(0, utcMsecs - core::clock::utcMsecs());
            if (recording)
                record.push_back({kind, std::chrono::milliseconds(left)});
            if (ended())
                return false;
            // Reached only when nothing cut the wait short; a stopped wait leaves the clock where
            // it was.
            core::clock::advanceForTest(left);
            return true;
        }
    }
    for (;;) {
        if (ended())
            return false;
        // Read anew for every slice, because this clock may be moved while the wait runs; a fixed
        // end on the steady clock would miss that.
        const std::int64_t left = utcMsecs - core::clock::utcMsecs();
        if (left <= 0)
            return true;
        std::this_thread::sleep_for(std::min(std::chrono::milliseconds(left), StopSlice));
    }
}

StopTest stopWhenBotStops(bool manualAction)
{
    // Kept from the moment of making: with the bot stopped then, a cleared BotRunning is no reason
    // to end the wait.
    const bool running = BotRunning.load();
    return [running, manualAction] {
        // A window's own command raised the manual action: its requests must still go out.
        const bool manual = manualAction && HomeForm.MarketSellEnabled.load() && !services::currentWindowCommand();
        return (running && !BotRunning.load()) || manual || ExitRequested.load();
    };
}

StopTest processingEvents(StopTest stop)
{
    return [stop = std::move(stop)] {
        const QCoreApplication* app = QCoreApplication::instance();
        // Decided at each look and not when the test is made, since the test may be asked on
        // another thread than its maker's.
        if (app && QThread::currentThread() == app->thread())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return stop && stop();
    };
}

void setInstantWaits(bool on, bool recorded)
{
    std::lock_guard lock(waitsMutex);
    instant = on;
    recording = recorded;
    // Switching either way empties the record, so it has to be read before instant waits are
    // turned off.
    record.clear();
}

std::vector<RecordedWait> recordedWaits()
{
    std::lock_guard lock(waitsMutex);
    return record;
}

void clearRecordedWaits()
{
    std::lock_guard lock(waitsMutex);
    record.clear();
}

} // namespace http
