#pragma once
// The two ends of a short: the close after its take-profit sell filled (the whole position booked as one sold row)
// and the switch into an ordinary long with an active trailing stop; the two profit estimates the windows show, and
// the record of the short's filled orders among the orders the trade import must not book again.
// The close and the switch run on the trading thread; the profit estimates on the window's or the trading thread.

#include <QtCore/qstring.h>

#include "services/http/Waits.h"

namespace positions {

// The sell of a booked long row that a short handed back: OrderCreate books it on the row `idNumber` (the
// thread's SellBoughtOrder set for every try). A try is resent only when this thread's own request failed, up to
// CountRepeatAPI (CountErrorAPIOrder, 0 again afterwards), SpeedDelay apart; `stop` ends the loop before a new
// try. `pauseFirst` waits SpeedDelay before the first try too. True when the order was placed.
struct BoughtRowSell
{
    QString birza, pair, quantity, price, orderIdBuy, idNumber;
    bool activeShortTrailing = false; // the switch into a long with an active trailing stop
};
bool placeBoughtRowSell(const BoughtRowSell& sell, const http::StopTest& stop, bool pauseFirst);

// Closes a short whose take-profit sell has filled. A close interrupted after the sale was booked books nothing again.
// Both end nothing for an id that names no short ("0").
void ShortDisable(const QString& pair, const QString& idShort, const QString& birza);
// Turns the short into a long. When no new sell order could be placed, the short stays active with its cancelled
// sell row gone, so that its next cycle places the take-profit sell anew.
void ShortDisableActiveLongWithTrailing(const QString& pair, const QString& idShort, const QString& birza);
// The short's profit at its open sell order, for the open-ladder window (its own query pair): the figures of the
// sell order + "\r" + profit + " " + quote + " | " + percent + " %"; "null" (after a box) without the sell order.
// A database failure leaves `text` as passed.
void GetShortVirtualProfitNow(const QString& pair, const QString& idShort, const QString& birza, QString& text);
// The profit if the whole quantity were sold at `price`: profit + " | " + percent + "%"; "---" without an open sell
// order. A database failure leaves `text` as passed.
void GetPriceValPairProfitShort(const QString& pair, const QString& idShort, const QString& price, const QString& birza,
                                QString& text);
// Records the short's filled ladder buys and its long order in TRASH_ORDERS, each marked not to be added.
void ShortOrdersBuyFillingTrash(const QString& pair, const QString& idShort, const QString& birza);

} // namespace positions
