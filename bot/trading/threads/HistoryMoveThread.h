#pragma once
// The newest price rows and their move into the history, off the trading thread's path: the refreshes hand their
// newest rows over, written by this thread at least once every ticker::HandedRowsWait (each pass also makes the moved
// prices the refreshes keep due for the next refresh), and a refresh that finds the move due wakes it at once; it
// writes, copies and deletes the rows in one transaction on a database pair of its own (see ticker::runHandedMove).
// While it waits it holds no pair; stop() ends the wait at once, the rows still handed are written, and a move in
// flight runs to its end. A move still waiting at the exit is made by the first refresh of the next start.
// Threads: created, started and stopped by its owner (the clock thread); the loop on its own thread.

#include "trading/threads/WorkerThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

class HistoryMoveThread final : public WorkerThread
{
public:
    HistoryMoveThread();
    ~HistoryMoveThread() override;

    // Registers the thread as the refreshes' mover, then starts it (a stopped thread neither).
    void start();

    // The time of each move made since the last call (benchmarks).
    std::vector<std::chrono::nanoseconds> takeMoveTimes();

private:
    void pass() override;
    void stopRequestedHook() override;
    bool joinedHook(QDeadlineTimer deadline) override;
    void wake();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    std::vector<std::chrono::nanoseconds> m_moveTimes;
};
