#pragma once
// What thread tests look at: a condition awaited with a deadline, and the names of this process's threads.

#include <QtCore/qdeadlinetimer.h>
#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

#include <chrono>
#include <thread>

namespace testsupport {

// Waits until `condition` holds or `timeout` passes; the last look decides.
template <typename F> bool waitFor(F condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        std::this_thread::yield();
    }
    return true;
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
