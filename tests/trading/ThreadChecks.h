#pragma once
// What thread tests look at: a condition awaited with a deadline, a stop or join that must not sit out a pause, and
// the names of this process's threads.

#include "WaitFor.h"
#include "services/Globals.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace testsupport {

// Runs `call` (a stop or a join that must cut every pause it meets) on a thread of its own and tells whether it
// returned within `bound`, which only tells a hang from an end: the pauses it must cut are set longer than that.
// One that hangs is let go through the program's end, which ends every pause, so the test fails instead of hanging.
template <typename F> bool returnsWithin(F call, std::chrono::milliseconds bound)
{
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        call();
        returned = true;
    });
    const bool ended = waitFor([&] { return returned.load(); }, bound);
    if (!ended)
        ExitRequested = true;
    caller.join();
    if (!ended)
        ExitRequested = false;
    return ended;
}

// The names of this process's threads (the system's 15-character names).
inline QStringList threadNames()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

} // namespace testsupport
