#pragma once
// The frame of every worker thread: a QThread whose loop runs one pass after another until stop(). A pass that
// throws is logged as the thread's failure line and the loop goes on; no exception ends a thread. Every wait of a
// pass goes through pause(), which stop() always cuts short, so stop() returns within the call in flight.
// A started thread is enrolled for the program's end (TerminateBot asks it to end and waits for it, bounded) until
// stop() has joined it.
// Threads: created, started and stopped by its owner (any one thread); the loop runs on its own thread. The stop
// request and the test hook sit behind one mutex; the failure fields are written by the loop only.

#include <QtCore/qdeadlinetimer.h>
#include <QtCore/qstring.h>
#include <QtCore/qthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "services/HardStop.h"
#include "services/http/Waits.h"

class WorkerThread : public QThread, private EndStoppedThread
{
public:
    // `threadName` names the thread in its failure line and, as the object name, in the system's thread list.
    explicit WorkerThread(const QString& threadName);
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    const QString& threadName() const { return m_threadName; }

    // Runs the loop on its own thread; a stopped thread is not started again.
    void start(Priority priority = InheritPriority);
    // Ends the loop at its next pause or pass end and joins; a no-op on a thread never started or already ended.
    void stop();
    // The same, waiting no later than `deadline`: false, with the loop still running, when it has not ended by then.
    bool stop(QDeadlineTimer deadline);
    // Asks the loop to end without waiting for it (stop() joins afterwards).
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }

    // Test hooks. While held, the loop waits before each pass until releasePass() lets one pass run (or stop()).
    // endAfterPasses(n): the loop ends by itself after n more passes.
    void holdBeforeEachPass(bool hold);
    void releasePass();
    // True once the loop waits at the hold (or has ended) within `timeout`.
    bool waitUntilHeld(std::chrono::milliseconds timeout);
    void endAfterPasses(int passes);
    int passesDone() const { return m_passes.load(); }

    // The line logged for a failed pass: "ВНУТРЕННЯЯ ОШИБКА! %1 %2. Поток <name> остановлен, попытка восстановить
    // поток" with the class and the message as %1 and %2.
    static QString failureText(const QString& threadName);
    // Inside a catch block: the demangled dynamic type of the exception in flight, "unknown" when there is none.
    static QString currentExceptionClass();

protected:
    // One pass of the loop body, run inside the failure guard.
    virtual void pass() = 0;
    // Once before the first pass, inside the failure guard (a start delay).
    virtual void beforeLoop() {}
    // Whether the loop goes on; the loop also ends on stop().
    virtual bool keepLooping() const { return true; }
    // After each pass, failed or not: the pause between two passes.
    virtual void afterPass() {}
    // Whether a failure with this message is logged.
    virtual bool logsFailure(const QString& message) const;
    // Called on the stopping thread once stop() is asked, so that a wait of the subclass's own can wake up.
    virtual void stopRequestedHook() {}
    // Called by stop() once the loop has ended: a helper thread of the subclass is joined here, no later than
    // `deadline`; false when one still runs then (stop() is called again later).
    virtual bool joinedHook(QDeadlineTimer deadline)
    {
        (void)deadline;
        return true;
    }
    // Whether the program's end parks this thread at its next pair boundary before it asks the threads to end.
    virtual bool parksBeforeEnd() const { return false; }

    // An interruptible pause: stop() ends it, and so does `alsoStop` when given. False when cut short.
    bool pause(http::Wait kind, const http::StopTest& alsoStop = {}) const;
    bool pause(http::Wait kind, int count, const http::StopTest& alsoStop) const;

    // The thread's failure fields: the line logged last, the class and the message of the last caught exception.
    QString PotokLoggingMessage;
    QString messclass;
    QString mess;

private:
    void run() override;
    void askToEnd() override { requestStop(); }
    bool waitEnded(std::chrono::steady_clock::time_point deadline) override;
    bool isCallingThread() const override { return QThread::currentThread() == this; }
    QString endName() const override { return m_threadName; }
    bool waitAtHold();
    void logFailure(const QString& className, const QString& message);

    QString m_threadName;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_passes{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_held = false;
    int m_releases = 0;
    int m_passLimit = -1;
    bool m_ended = false;
};
