#pragma once
// The current prices a ticker refresh took that wait to be written with a later refresh, once a pass of the history
// mover (about a second) makes them due (or by the mover itself when no refresh came for a pass, and at its end),
// instead of a forced commit each refresh: the pair's row of
// PRICEALLVALUTNAYAPARA and the named pair's CURRENTBUYCOST and CURRENTSELLCOST. The readers of those prices in this
// process ask here first, so they see a price as soon as the refresh took it; a crash loses at most the last second of
// them, which the next refresh reads again from the exchange. An entry leaves only once a commit holds its prices, so
// no reader ever sees older ones.
// Any thread; one mutex.

#include <QtCore/qstring.h>

#include <optional>
#include <vector>

namespace pendingprices {

// The row a price waits for: the pair's current-price row, or the named pair's settings row.
enum class Row { Board, Settings };

struct Price
{
    QString buy;
    QString sell;
};

struct Entry
{
    Row row = Row::Board;
    QString exchange;
    QString pair;
    Price price;
};

// Replaces what the pair's row waits for.
void put(Row row, const QString& exchange, const QString& pair, const Price& price);
std::optional<Price> find(Row row, const QString& exchange, const QString& pair);
// A copy of every entry, for one writer's transaction; settle() after its commit.
std::vector<Entry> taken();
// Drops the entries that still hold what the commit wrote (a newer price stays for the next one).
void settle(const std::vector<Entry>& written);
// Drops every entry: the price rows themselves were deleted.
void clear();

} // namespace pendingprices
