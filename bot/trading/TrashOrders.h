#pragma once
// The fill check before a trade-history fill is booked, and the set-aside orders of TRASH_ORDERS with their two
// flags. Trading thread, and windows for the manual cancels; every call runs its own transaction.

#include <QtCore/qstring.h>

// True: the fill is already booked in one of its forms, or must not be booked; false: book it.
bool GetOrderBuyExistParts(const QString& orderId, const QString& quantity, const QString& price,
                           const QString& windowEnd, const QString& windowStart, const QString& fillTime,
                           const QString& pair, const QString& birza);
void UpdateTrashOrderIDExecuted(const QString& pair, const QString& birza, const QString& orderId);
void UpdateTrashOrderIDNotAdd(const QString& pair, const QString& birza, const QString& orderId);
bool GetExistTrashOrderNotAdd(const QString& pair, const QString& birza, const QString& orderId);
// True when the exchange reports the order not executed in full. `stopped` (may be null) is set when the engine
// stopped or was parked before an answer came; the answer is then false and callers end without acting.
bool GetOrderExecutedQuantity(const QString& orderId, const QString& pair, const QString& birza,
                              bool* stopped = nullptr);
