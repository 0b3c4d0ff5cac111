#include "trading/threads/HistoryMoveThread.h"

#include "trading/prices/TickerStatistics.h"

#include <utility>

HistoryMoveThread::HistoryMoveThread() : WorkerThread(QStringLiteral("HistoryMove")) {}

HistoryMoveThread::~HistoryMoveThread()
{
    stop();
    ticker::unregisterMover(this);
}

std::vector<std::chrono::nanoseconds> HistoryMoveThread::takeMoveTimes()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_moveTimes, {});
}

void HistoryMoveThread::start()
{
    if (stopRequested())
        return;
    // Registered first, so that a move handed before the loop runs waits for its first pass.
    ticker::registerMover(this, [this] { wake(); });
    WorkerThread::start();
}

void HistoryMoveThread::pass()
{
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_due || stopRequested(); });
        if (stopRequested())
            return;
        m_due = false;
    }
    std::chrono::nanoseconds time{0};
    if (ticker::runHandedMove(&time) && time.count() > 0) {
        const std::lock_guard lock(m_mutex);
        m_moveTimes.push_back(time);
    }
}

void HistoryMoveThread::stopRequestedHook()
{
    // From here on the refreshes move themselves.
    ticker::unregisterMover(this);
    {
        const std::lock_guard lock(m_mutex);
    }
    m_wake.notify_all();
}

void HistoryMoveThread::wake()
{
    {
        const std::lock_guard lock(m_mutex);
        m_due = true;
    }
    m_wake.notify_all();
}
