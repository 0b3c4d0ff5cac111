#pragma once
// Every statement run through Query, counted with the time spent in the engine: the run and its fetches, the starts,
// commits and rollbacks of transactions. Always on; any thread.

#include <QtCore/qstringlist.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace fb {

struct Counters
{
    std::uint64_t statements = 0;
    std::chrono::nanoseconds databaseTime{0};
    std::uint64_t transactions = 0; // transactions started
    // Of databaseTime, the starts and ends of transactions: with forced writes each start writes the header page and
    // each commit its changed pages, every one a synchronous write.
    std::chrono::nanoseconds transactionTime{0};
    // Commits (retaining ones too) of transactions that ran a statement that may change data: with forced writes each
    // writes the pages it changed and the transaction's state, every one synchronously.
    std::uint64_t writeCommits = 0;
};

Counters counters();
void resetCounters();

// Goes up after every statement that may change data (anything but a plain select) and after every end of a
// transaction that ran one: a value read while it stayed the same is still what the database holds. Any thread.
std::uint64_t writeGeneration();

// What a statement may change, read off its text: the table, and for an update the columns it sets (none: whole
// rows). No target for anything but a plain insert, update, delete or merge: a procedure or block may change anything.
struct WriteTarget
{
    QString table;       // upper case
    QStringList columns; // upper case
    bool operator==(const WriteTarget&) const = default;
};
std::optional<WriteTarget> writeTargetOf(QStringView sql);

// The generation of the latest write that may have changed any of `columns` of `table` (upper case): compared with
// writeGeneration() read before a read of those columns, a larger value means the read may be stale.
std::uint64_t lastWriteTo(QStringView table, const QStringList& columns);

} // namespace fb
