#include "trading/threads/HistoryMoveThread.h"

#include "database/DataModule.h"
#include "trading/prices/TickerStatistics.h"

#include <stdexcept>

#include <utility>

namespace {

// At the program's end the data module may be gone or disconnected already: then the rows are not written.
bool databaseConnected()
{
    try {
        return DM().DBASELOCAL_BD.connected();
    } catch (const std::logic_error&) {
        return false;
    }
}

} // namespace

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
        // A due move wakes it at once; the rows the refreshes hand over are written at least this often.
        m_wake.wait_for(lock, ticker::HandedRowsWait, [this] { return m_due || stopRequested(); });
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

bool HistoryMoveThread::joinedHook(QDeadlineTimer deadline)
{
    (void)deadline;
    // The rows still handed go in once the loop has ended, whether or not it ever ran a pass; the move waits for the
    // next start.
    if (databaseConnected())
        ticker::runHandedMove(nullptr, true);
    return true;
}

void HistoryMoveThread::wake()
{
    {
        const std::lock_guard lock(m_mutex);
        m_due = true;
    }
    m_wake.notify_all();
}
