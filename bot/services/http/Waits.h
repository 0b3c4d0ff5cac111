#pragma once
// Every fixed pause of the request layer, the Internet check, exchange access and trading, in one place: tests
// switch them to instant and read back which ones were taken; a pause that a stop ends is cut short by its stop
// test and by the program's end. Any thread; one mutex guards the values and the record.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace http {

struct Waits
{
    std::chrono::milliseconds resend{5000};       // before the one resend of a failed GET
    std::chrono::milliseconds offline{10000};     // before the Internet check looks again while running offline
    std::chrono::milliseconds echoError{10000};   // after an echo that failed with an error
    std::chrono::milliseconds nonceResync{5000};  // before the exchange clock is read again for a nonce
    std::chrono::milliseconds pauseApi{500};      // PauseAPI, after the Binance and YoBit account and list requests
    std::chrono::milliseconds maintenance{30000}; // one step of waiting out an exchange's maintenance
    std::chrono::milliseconds fiveMinutes{300000};
    std::chrono::milliseconds oneMs{1};
    std::chrono::milliseconds tenMs{10};
    std::chrono::milliseconds fiveSeconds{5000}; // after a long sell is placed, before the deposit check of buys
    // The worker threads' steps: between passes, idling while switched off, the start delay, a minute of an interval.
    std::chrono::milliseconds oneSecond{1000};
    std::chrono::milliseconds tenSeconds{10000};
    std::chrono::milliseconds thirtySeconds{30000};
    std::chrono::milliseconds oneMinute{60000};
    std::chrono::milliseconds stepMark{200};     // after each start-up step mark, so the user sees it
    // The trading thread: between two passes of its loop, after a run with pairs, between two ladder levels.
    std::chrono::milliseconds botWorkPass{500};
    std::chrono::milliseconds runEnd{100};
    // The least pause after a run in which no pair went on to trade (all frozen, held or off the exchange): such a
    // run waits the speed setting's delay, but never less than this.
    std::chrono::milliseconds idleRunFloor{1000};
    std::chrono::milliseconds ladderLevel{2000};
    // The pair window's balance refresh before a save: between two failed tries.
    std::chrono::milliseconds balanceRefreshRetry{3000};
    // A pump band thread: between two turns of its loop.
    std::chrono::milliseconds pumpTurn{100};
};

Waits waits();
void setWaits(const Waits& values);

// Which pause; SpeedDelay takes its time from the global SpeedDelay (ms) at the moment of the wait.
enum class Wait {
    Resend,
    Offline,
    EchoError,
    NonceResync,
    SpeedDelay,
    PauseApi,
    Maintenance,
    FiveMinutes,
    OneMs,
    TenMs,
    FiveSeconds,
    OneSecond,
    TenSeconds,
    ThirtySeconds,
    OneMinute,
    StepMark,
    BotWorkPass,
    RunEnd,
    IdleRun, // SpeedDelay, at least idleRunFloor
    LadderLevel,
    BalanceRefreshRetry,
    RateLimit, // until an exchange's limit lets the next request go; its time comes from the caller
    PumpTurn
};

std::chrono::milliseconds waitTime(Wait kind);

// Asked while a pause runs; true ends it.
using StopTest = std::function<bool()>;

// Sleeps for the time of `kind`, asking `stop` (when given), the program's end (ExitRequested) and the user's cancel
// of the thread's wait (http::CancelScope) at least every 50 ms: whatever follows a pause is cut by the end anyway.
// False when any of them cut it short (or had fired before it began), true when the whole time passed.
bool pauseFor(Wait kind, const StopTest& stop = {});

// The same for `count` times the time of `kind` in one pause (recorded once with the whole time).
bool pauseFor(Wait kind, int count, const StopTest& stop);

// Sleeps for the time; zero or less returns at once.
void pauseFor(std::chrono::milliseconds time);

// Waits until the program's clock (core::clock::utcMsecs) reads `utcMsecs`, asking `stop` at least every 50 ms; a
// frozen test clock holds it until the test moves the clock on. With instant waits it is recorded with the time
// left and moves a frozen clock on to that instant, as the wait would have. False when `stop` or the program's end
// cut it short.
bool pauseUntil(Wait kind, std::int64_t utcMsecs, const StopTest& stop);

// The stop of a wait begun by a worker: fires once BotRunning clears, when it was set as this test was made, or,
// with `manualAction`, once the main window's MarketSellEnabled is set, and always once the program's exit is asked
// (ExitRequested). A wait begun while the bot was stopped (start-up) ends only by the manual action or the exit.
// Asked on a thread inside a window's command (services/views/WindowCommand.h), the manual action does not end it.
StopTest stopWhenBotStops(bool manualAction);

// `stop` for a pause that may run on the window thread: there each look also lets the windows process their
// events (user input held back), so they keep painting through the pause. Elsewhere it is `stop` alone.
StopTest processingEvents(StopTest stop);

// Tests: while on, every pauseFor(Wait) returns at once (after asking its stop and the end) and is recorded with its time, unless
// `recorded` is false: a whole program run with its pauses at zero reads no record, which would otherwise grow with
// every pause of every thread for as long as it runs.
struct RecordedWait
{
    Wait kind;
    std::chrono::milliseconds time;
};
void setInstantWaits(bool on, bool recorded = true);
std::vector<RecordedWait> recordedWaits();
void clearRecordedWaits();

} // namespace http
