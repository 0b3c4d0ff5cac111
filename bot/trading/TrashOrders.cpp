/*
 * Gives fixed answers that hold callers back: a fill counts as not to be booked, and an execution
 * query as stopped.
 */
#include "trading/TrashOrders.h"

// Placeholder bodies until the fill check lands.
bool GetOrderBuyExistParts(const QString&, const QString&, const QString&, const QString&, const QString&,
                           const QString&, const QString&, const QString&)
{
    return true;
}
void UpdateTrashOrderIDExecuted(const QString&, const QString&, const QString&) {}
void UpdateTrashOrderIDNotAdd(const QString&, const QString&, const QString&) {}
bool GetExistTrashOrderNotAdd(const QString&, const QString&, const QString&)
{
    return false;
}
bool GetOrderExecutedQuantity(const QString&, const QString&, const QString&, bool* stopped)
{
    // Set together with the false result, which alone would read as an order executed in full.
    if (stopped)
        *stopped = true;
    return false;
}
