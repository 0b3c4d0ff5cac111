#pragma once
// The pieces of one trading run that the trading thread, the per-pair step and the short step share: the outcome of
// a pair, the run's own state handed from pair to pair, the start-pair handling and the two resend patterns.
// Threads: the trading thread only.

#include <QtCore/qdatetime.h>
#include <QtCore/qstring.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace ordercreate {
struct Inputs;
}

namespace trading {

// How a pair's work ends: go on with the next pair, end it with the status line and the pause between pairs, or
// leave the run because the bot was stopped.
enum class PairEnd { NextPair, EndOfPair, LeaveRun };

// The state of one working period and of the run in progress, kept by the trading thread.
struct RunState
{
    QString birza;                // the active exchange of the working period
    int index = 0;                // the pair's index in the run's copy of the pair list
    int count = 0;                // the size of that copy
    QDateTime runStart;           // taken at index 0
    QDateTime pairStart;          // taken when the pair's work starts
    bool firstPass = true;        // the working period has not handled its first pair yet
    bool skipToStartPair = false; // pairs before the stored start pair are skipped
    // The run's stop, set by the trading thread: Stop cleared BotRunning or the thread itself is stopped.
    std::function<bool()> stop;
    // When every pair's open orders were last read for a run (the program's clock, ms), and whether this run is past
    // its chance to read them (its first pair step that refreshes open orders).
    std::optional<std::int64_t> everyPairReadAt;
    bool everyPairReadPassed = false;
    // The pair whose "selected pair" line the log tab shows last: the same pair again goes to the file only.
    QString shownPair;
    // A pair of the run in progress went on to trade (its buys, sells or short), past its freeze and holds: a run
    // without one has nothing to do until its pairs change, and waits longer (http::Wait::IdleRun).
    bool traded = false;
};

// What ends a wait of the run: its stop when set, else BotRunning found clear. A wait that begins after Stop ends at
// once, whenever Stop came.
std::function<bool()> runStopTest(const RunState& run);

// A manual action of the main window or the program's end holds the trading thread here, at a pair's or a run's
// start; false when the bot's stop or the end ended the wait.
bool parkWhileManualAction(const RunState& run);

// Before a pair's work: true when the pair is skipped on the way to the stored start pair (no line, no status).
bool StartPairSkip(RunState& run, const QString& pair);
// Sets CurrentValPair and stores or reads the start pair; true when the pair is skipped (the continuation line was
// written and the pairs up to the stored one follow).
bool StartPairStore(RunState& run, const QString& pair);

// The refresh resend pattern: runs `step` until this thread's own outcome is a success, the bot stops or
// CountErrorAPI reaches CountRepeatAPI; `resendMessage` is logged after each failed try.
void RefreshResend(const std::function<void()>& step, const QString& resendMessage);
// The price refresh of the run: ParsingStatValPar for the pair (the virtual list too at the first and the last
// index) through the refresh pattern.
void PriceRefresh(const RunState& run, const QString& pair);
// The order resend pattern around OrderCreate; `frozenTest`: a long buy ends without an order once the pair is
// frozen.
void OrderResend(const ordercreate::Inputs& inputs, bool frozenTest);

// The per-pair step of the run.
PairEnd PairStep(RunState& run, const QString& pair);
// End of a pair: the status line, then the pause between pairs.
void EndOfPair(RunState& run, const QString& pair);
// The status line of the pair.
void StatusLine(const RunState& run, const QString& pair);
// The open-order refresh of the pair step: all pairs on EXMO and HITBTC, the pair on YOBIT and KUNA, the pair by
// symbol on BINANCE (all pairs for an empty pair). On BINANCE the first pair step of a run that refreshes them reads
// every pair's instead, so that the orders of pairs outside the run's list are read too, but not again within
// EveryPairReadGapMs of the last such read.
void RefreshOpenOrders(const QString& pair, const QString& birza);
// Every pair's open orders weigh 80 of Binance's 6,000 a minute, as much as a pair step's own reads: a run of a few
// pairs, a few seconds long, reads them at most once a minute, and keeps within half the budget.
inline constexpr std::int64_t EveryPairReadGapMs = 60'000;

// The short's side of the pair: the activation after the long part, the ladder step for a pair with an active short.
PairEnd ShortActivation(RunState& run, const QString& pair);
PairEnd ShortLadderStep(RunState& run, const QString& pair);

} // namespace trading
