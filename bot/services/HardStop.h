#pragma once

#include <chrono>
#include <functional>

#include <QtCore/qstringlist.h>

// Ends the whole program from any thread. First the program's own threads: the trading thread is parked at its next
// pair boundary (no order stands on the exchange without its booking), then every enrolled thread is asked to end
// and waited for, all within one bound (10 s); a thread still running then is named in the log and left behind.
// Then it stops the outside monitor, the exchange-switch tool and the pump recorder processes, closes the day's log
// with a rule line and exits with `exitStatus` (0 for the user's Exit and the hand-over to the updater, non-zero for
// fatal paths). Closes and saves nothing else: callers save first. A second caller meanwhile waits for the first
// caller's end; a call made again by the ending thread itself ends at once.
[[noreturn]] void TerminateBot(int exitStatus);

// A thread that an end of the program stops before the process goes, enrolled while it may run. The end holds the
// roll's lock while it uses an enrolled thread, so its owner's withdraw (before the object goes) waits for the end.
class EndStoppedThread
{
public:
    // Asks the thread to end; returns at once.
    virtual void askToEnd() = 0;
    // Waits until the thread has ended, no later than `deadline`; false when it still runs then.
    virtual bool waitEnded(std::chrono::steady_clock::time_point deadline) = 0;
    // Whether the caller runs on this thread.
    virtual bool isCallingThread() const = 0;
    // The thread's name for the log line of a thread that did not end.
    virtual QString endName() const = 0;

protected:
    ~EndStoppedThread() = default;
};

// `parksFirst`: the trading thread, which the end parks before it asks the threads to end.
void enrolForEnd(EndStoppedThread& thread, bool parksFirst);
void withdrawFromEnd(EndStoppedThread& thread);

// The log line of threads that did not end within `bound`, left running by an exit.
void logThreadsLeftRunning(const QStringList& names, std::chrono::milliseconds bound);

// The longest wait of an end for the park and the threads together (10 s); tests shorten it.
void setEndThreadsWait(std::chrono::milliseconds wait);

// Stops the pump recorders and removes their files (installed by the pump strategy at start-up); TerminateBot calls
// it. Until installed, TerminateBot writes a log line naming the missing stop instead. `names`: the recorders'
// process names, which the hard bound ends without the stop.
void setPumpProcessesStop(std::function<void()> stop, QStringList names = {});

// The hard bound of an end that hangs (services/TermSignal.h): kills this folder's monitor, exchange-switch tool and
// pump recorders by pid, as the end would have, flushes the logs and exits with `exitStatus` at once.
[[noreturn]] void endAtHardBound(int exitStatus);
