#pragma once
// The booking of a filled buy order: the one routine that turns a fill into an ORDERBUY row (or a MINIMAL row below
// the exchange minimum), the count of an order's fills at the exchange, and the booking of repeated identical fills
// of one EXMO order with their sells. The trading thread; each routine takes its query pairs one after the other.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// Books one fill; nothing when the pair has no strategy or the order is set aside. The pair may be written with "_".
void OrderBuyCreateBD(const QString& birza, const QString& orderId, const QString& pair, const QString& price,
                      const QString& quantity, const QString& amount, const QString& dateTime, const QString& position,
                      bool belowMinimum);

// The number of the order's fills at the exchange as decimal text; empty when no answer came (stopped, parked, or
// the resends gave up) or the answer was an error (then RequestError is set).
QString GetCountOrderTrades(const QString& orderId, const QString& pair, const QString& birza);

// Books the order's identical fills that ORDERBUY lacks and places a sell for each. An error answer books nothing
// and leaves RequestError set, so that the caller asks again.
void OrderBuyTradesCreateBD(const QString& orderId, const QString& pair, const QString& birza);

namespace booking {

// The fills of an order-trades answer as lines "quantity;price;pair;amount;time", in the answer's order: the text
// after the first "[" is split at each "}", a fill without quantity is left out, and text without a closing "}"
// holds no fill.
QStringList fillLines(const QString& answer);

} // namespace booking
