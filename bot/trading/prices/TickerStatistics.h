#pragma once
// The ticker statistics refresh: one request to the active exchange (YoBit: batches) for the current buy and sell
// price of every pair of a pair list, stored as each pair's current-price row (guarded by the price-jump
// protection) and one history row per pair and call; the named pair also gets its current prices in its settings
// row and on the main window's panel. The rows of one refresh are gathered and written after the loop in one
// transaction, so no pair of the data module is held during the requests, the pauses or the jump checks.
// Any thread; two refreshes may run at once (each writes its own rows under the pair's lock).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <chrono>
#include <functional>

// The windows' side of a refresh: the main window's current-price panel for the named pair, and the profit column
// of the current-price window at the end. An empty member runs the price board's own routine; only tests set theirs.
struct TickerWindowHooks
{
    std::function<void(const QString& pair, const QString& exchange)> updateCurrentPriceText;
    std::function<void(const QString& exchange)> currentPriceValPairProfit;
};
void setTickerWindowHooks(TickerWindowHooks hooks);
void UpdateCurrentPriceText(const QString& pair, const QString& exchange);
void CurrentPriceValPairProfit(const QString& exchange);

// The refresh (pair "BASE/QUOTE" or empty, exchange name, whether the list is SLVirtualValPair).
void ParsingStatValParTicker(const QString& pair, const QString& exchange, bool virtualList);

// Makes the refresh the price refresh of the pair accessors (database/accessors/PriceAccessors.h); a list selector
// other than 0 picks the virtual list.
void installTickerStatistics();

namespace ticker {

// A refresh writes the history's newest rows into a small table of their own; every this many refreshes (and at the
// first of a run) they move into the history, so that each pair's leaf page of the history's index is written once
// for that many refreshes instead of once each.
inline constexpr int RefreshesPerMove = 30;

// The move runs off the refreshes' path on a worker (HistoryMoveThread) while one is registered: a refresh that finds
// it due calls the worker's `wake` (under the history writes' lock: it must only signal) and goes on. With no worker,
// or when the worker has let this many periods pass without a move, the refresh moves the rows itself, so the newest
// rows never pile up. Any thread; `owner` names the registration, and only its owner removes it.
inline constexpr int PeriodsBehind = 3;
void registerMover(const void* owner, std::function<void()> wake);
void unregisterMover(const void* owner);

// While the worker is registered and keeps up, a refresh leaves its newest rows to it as well (they reach the table
// within a pass of the worker, at most HandedRowsWait later), so that a refresh whose prices stand still commits
// nothing. The updates of the prices that moved wait as well (in database/accessors/PendingPrices.h, where their
// readers find them at once) until a pass of the worker makes them due: the next refresh writes them with its own, so
// that with prices moving a refresh commits once a pass instead of each time. A refresh without a worker, or beside
// one PeriodsBehind periods behind, writes its rows and prices and those waiting.
inline constexpr std::chrono::milliseconds HandedRowsWait{1000};

// The worker's part: the newest rows the refreshes handed over, and the move a refresh handed over (unless
// `rowsOnly`), copied and deleted, in one transaction on the worker's own pair. The prices that waited a whole pass
// with no refresh to write them (and, with `rowsOnly`, the worker's last pass, every price waiting) go in the same
// commit. Nothing when none is handed (a refresh
// took it). False when a statement or the commit failed: reported as the refresh's, the rows stay where they are (the
// handed rows wait again) and the next refresh hands the move again. `moveTime`, when given, receives the time of a
// move made.
bool runHandedMove(std::chrono::nanoseconds* moveTime = nullptr, bool rowsOnly = false);

// Tests: runs in each pass of the worker that writes, after its writes and before its commit; the refreshes go on
// meanwhile. In the builds with the tests only.
void setWorkerPassHook(std::function<void()> hook);

// What a refresh does after its request: reads `answers` (one per request) for every pair of `pairs` and writes
// the rows. False when a database statement failed (the call ends there). Benchmarks time it apart from the
// network; `pauses` false leaves out the 10 ms and 1 ms pauses per pair; `writeTime`, when given, receives the
// time of the one transaction that writes the rows.
bool storeAnswers(const QString& pair, const QString& exchange, const QStringList& pairs, const QStringList& answers,
                  bool pauses = true, std::chrono::nanoseconds* writeTime = nullptr);

} // namespace ticker
