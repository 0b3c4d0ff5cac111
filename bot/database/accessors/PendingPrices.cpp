/*
 * Holds prices in a hash, one entry per row kind, exchange and pair, until a commit has stored
 * them. A writer copies the entries with taken(), commits with the mutex free, then passes that
 * copy to settle(), so refreshes can go on calling put() in between.
 */
#include "database/accessors/PendingPrices.h"

#include <QtCore/qhash.h>

#include <mutex>

namespace pendingprices {
namespace {

std::mutex mutex;
QHash<QString, Entry> entries; // under mutex

QString keyOf(Row row, const QString& exchange, const QString& pair)
{
    // The line feeds keep exchange and pair apart: Board, "A" and "B/C" give "0\nA\nB/C".
    return QString::number(int(row)) + u'\n' + exchange + u'\n' + pair;
}

} // namespace

void put(Row row, const QString& exchange, const QString& pair, const Price& price)
{
    const std::lock_guard lock(mutex);
    entries.insert(keyOf(row, exchange, pair), {row, exchange, pair, price});
}

std::optional<Price> find(Row row, const QString& exchange, const QString& pair)
{
    const std::lock_guard lock(mutex);
    const auto found = entries.constFind(keyOf(row, exchange, pair));
    if (found == entries.cend())
        return std::nullopt;
    return found->price;
}

std::vector<Entry> taken()
{
    const std::lock_guard lock(mutex);
    return {entries.cbegin(), entries.cend()};
}

void settle(const std::vector<Entry>& written)
{
    const std::lock_guard lock(mutex);
    for (const Entry& entry : written) {
        const auto found = entries.find(keyOf(entry.row, entry.exchange, entry.pair));
        // Compared as texts: if buy was 10 in the copy and is 11 now, the entry stays for the next
        // commit.
        if (found != entries.end() && found->price.buy == entry.price.buy && found->price.sell == entry.price.sell)
            entries.erase(found);
    }
}

void clear()
{
    const std::lock_guard lock(mutex);
    entries.clear();
}

} // namespace pendingprices
