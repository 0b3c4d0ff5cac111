/*
 * Keeps one process-wide list of named probes behind a mutex: enrolment appends to it, and the
 * start-up check runs a copy of the probes and ends the program if one returns false.
 */
#include "services/Hooks.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "services/HardStop.h"
#include "services/log/Log.h"

namespace hookroll {

namespace {

struct Entry
{
    // Kept as a bare pointer, so the text must outlive the roll, as a string literal does.
    const char* name;
    std::function<bool()> installed;
};

// Enrolments happen during static initialisation, so the roll lives in a function-local static.
struct Roll
{
    std::mutex mutex;
    std::vector<Entry> entries;
};

Roll& roll()
{
    static Roll r;
    return r;
}

} // namespace

bool enrol(const char* name, std::function<bool()> installed)
{
    Roll& r = roll();
    std::lock_guard lock(r.mutex);
    // Duplicates are not merged: a name enrolled twice is probed twice and can be reported twice.
    r.entries.push_back({name, std::move(installed)});
    return true;
}

QStringList missing()
{
    // The probes run on this copy with the mutex free, since a probe that called enrol() under the
    // lock would deadlock.
    std::vector<Entry> entries;
    {
        Roll& r = roll();
        std::lock_guard lock(r.mutex);
        entries = r.entries;
    }
    QStringList names;
    for (const Entry& e : entries)
        if (!e.installed())
            names << QString::fromUtf8(e.name);
    return names;
}

void requireAll()
{
    const QStringList names = missing();
    if (names.isEmpty())
        return;
    for (const QString& name : names) {
        std::fprintf(stderr, "hook not installed: %s\n", name.toUtf8().constData());
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Не установлен обработчик %1, работа программы невозможна"), {name});
    }
    TerminateBot(1);
}

} // namespace hookroll
