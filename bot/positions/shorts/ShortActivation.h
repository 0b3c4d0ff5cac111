#pragma once
// The start of a short: the pair's long rows whose take-profit sell did not fill are taken into one short (one row,
// or several merged), their sell orders cancelled, the rows deleted, the pair's other open buys cancelled; and the
// two deposit checks around it. The trading thread, except GetCheckBalanceShort (the pair window, GUI thread).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace positions {

// True when the short was activated and the pair's other buy orders were dealt with. `currentPrice` is the buy
// price with "," as decimal separator.
bool GetAddOrderLongInShort(const QString& pair, const QString& birza, const QString& currentPrice);
// IDNUMBER of the first `count` long rows that a short is built from, highest first.
QStringList GetNumberIDOrderSellInShort(const QString& pair, const QString& birza, int count);
// A combined value of those rows into `value`: kinds 0 QUANTITY, 1 PRICE (plain mean) and 2 ORDERSELLS summed
// over `count` rows ("0.00000000"), 3 the newest DATETIME, 4 ORDERIDSELL, 5 ORDERID of the first row. A failure
// leaves `value` unchanged.
void GetSellAverageInShort(const QString& pair, const QString& birza, int count, QString& value, int kind);
// After a balance refresh: the base coin held in orders covers the summed quantity of those rows.
bool GetCheckOpenOrdersANDSellOrderQuantityInShort(const QStringList& idNumbers, const QString& pair,
                                                   const QString& birza);
// "OK" when the free quote balance covers the pair's short deposit, else the error text with the shortage.
void GetCheckDepoShortActivation(const QString& pair, const QString& birza, QString& text);
// "0" when a pair's short settings pass, otherwise the message the pair window shows.
void GetCheckBalanceShort(const QString& longDepo, const QString& shortDepo, const QString& pair,
                          const QString& ordersCount, const QString& koefficient, const QString& birza, QString& text);

} // namespace positions
