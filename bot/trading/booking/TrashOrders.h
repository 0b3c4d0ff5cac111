#pragma once
// The fill check before a trade-history fill is booked, and the set-aside orders of TRASH_ORDERS with their two
// flags. Trading thread, and windows for the manual cancels; every call runs its own transaction.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// True: the fill is already booked in one of its forms, or must not be booked; false: book it.
bool GetOrderBuyExistParts(const QString& orderId, const QString& quantity, const QString& price,
                           const QString& windowEnd, const QString& windowStart, const QString& fillTime,
                           const QString& pair, const QString& birza);
void UpdateTrashOrderIDExecuted(const QString& pair, const QString& birza, const QString& orderId);
void UpdateTrashOrderIDNotAdd(const QString& pair, const QString& birza, const QString& orderId);
bool GetExistTrashOrderNotAdd(const QString& pair, const QString& birza, const QString& orderId);
// True when the exchange's answer names less executed than the order's own quantity (exchanges::OrderProgress); EXMO's
// trades name none, so there its trades against the order's booked rows; Kuna's trade: never. `stopped` (may be null) is set when the engine
// stopped or was parked before an answer came; the answer is then false and callers end without acting.
bool GetOrderExecutedQuantity(const QString& orderId, const QString& pair, const QString& birza,
                              bool* stopped = nullptr);

namespace trash {

// The written forms of a fill's price that a booked row may hold: the text alone when it does not end in "0", else
// the text and each shortening by its last character while the shortened text still holds a "0" (down to "").
QStringList priceForms(const QString& price);
// The forms of a quantity that name the same number written longer: the text with zeros appended up to eight
// decimals ("1.5" .. "1.50000000"; "2", "2.0" .. "2.00000000"); none with more than eight decimals.
QStringList quantityForms(const QString& quantity);
// Digits, optionally a point and digits: a price compared as a number.
bool plainDecimal(const QString& text);

} // namespace trash
