/*
 * Shifts an order's amount between two text figures of a stored balance, doing the sums in whole
 * units and turning them back into text only when storing.
 */
#include "trading/commands/BalanceAdjust.h"

#include "services/BalanceStore.h"
#include "services/Numbers.h"

#include <optional>

namespace {

// An empty or unreadable figure counts as 0.
qint64 unitsOrZero(const QString& text)
{
    return numbers::tryToUnits(text).value_or(0);
}

QString shown(qint64 units)
{
    return units == 0 ? QStringLiteral("0") : numbers::fromUnits(units);
}

} // namespace

void UpdateBalanceAfterOrder(const QString& pair, bool placed, double amount)
{
    // Going through eight-decimal text rounds the double first, so 0.1 moves as 0.10000000; an
    // amount without units changes nothing.
    const std::optional<qint64> moved = numbers::tryToUnits(numbers::format(amount, u"0.00000000"));
    if (!moved)
        return;
    ViewBalanceStore.modify(pair.section(u'/', 1), [&](BalanceStore::Entry& entry) {
        qint64 free = unitsOrZero(entry.balance);
        qint64 order = unitsOrZero(entry.order);
        if (placed) {
            free -= *moved; // may go below 0 until the next refresh
            order += *moved;
        } else {
            free += *moved;
            order = order > *moved ? order - *moved : 0;
        }
        entry.balance = shown(free);
        entry.order = shown(order);
    });
}
