#pragma once
// A pair's active short: its id and the long position it came from (ORDERSSHORTCURRENT), the counts of its ladder
// buys and the newest filled one (ORDERBUYSHORT), the manual switch back to long, and the pair of an order id.
// None writes. Any thread (see Accessor.h).

#include <QtCore/qstring.h>

// The pair's active short id; "0" when it has none. Thread-dependent: a pump thread's name reads through its band
// pair, and every failure goes to the main log without the name.
QString GetIdShort(const QString& pair, const QString& birza, const QString& threadName = {});
// Whether the id names a short: GetIdShort's "0" (no short, or its row unreadable) and an empty text do not.
bool isShortId(const QString& idShort);
// Amount and price of the long position taken into the short; "0" when none.
QString GetDepoLongfromShort(const QString& idShort, const QString& birza);
QString GetPriceLongfromShort(const QString& idShort, const QString& birza);
// MANUALSHORTTOLONG is "true" in any letter case.
bool GetManualShortToLong(const QString& pair, const QString& idShort, const QString& birza);

// Ladder buys of the short: all of them; filled ones only when the all-levels setting is exactly "нет", else all;
// those not filled yet; those filled.
int GetCountOrdersShortBuy(const QString& pair, const QString& idShort, const QString& birza);
int GetShortOrdersBuyCount(const QString& pair, const QString& idShort, const QString& allLevels, const QString& birza);
int GetShortOrdersBuyCountNoFilling(const QString& pair, const QString& idShort, const QString& birza);
int GetShortOrdersBuyCountFilling(const QString& pair, const QString& idShort, const QString& birza);

// The short deposit window's readers of the newest filled ladder buy: its amount with the exchange's fee
// (KomissiyaBirza) added, rounded to eight decimals, 0 when there is none; and its price, "" when there is none.
// A failure sets the cursor back to the arrow and shows the box.
double GetShortLastOrderSellsFilledForm(const QString& idShort, const QString& pair, const QString& birza);
QString GetShortLastPriceFilledForm(const QString& idShort, const QString& pair, const QString& birza);

// The pair of an order id: "long" looks at both ids of ORDERBUY rows, "short" at the ladder orders; "0" when no
// row has it. Another kind runs nothing and gives "".
QString GetValutnayaparaInOrderID(const QString& orderId, const QString& birza, const QString& typePosition);
