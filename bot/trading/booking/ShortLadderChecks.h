#pragma once
// Two checks of the short ladder before the trading run goes on with a pair in short trading: a ladder row that
// never got an exchange order id, and a ladder buy price above the market. The trading thread (Accessor.h).

#include <QtCore/qstring.h>

// True when the active short `idShort` of the pair has an ORDERBUYSHORT row whose ORDERID is Null or empty; false
// otherwise and after a failed read (the pair is traded on).
bool GetExistOrderShortNotOrderID(const QString& pair, const QString& idShort, const QString& birza);
// The ladder's buy price when it is not above the current buy price; otherwise the current buy price, cut to the
// pair's price decimals where the exchange wants it, and one log line naming both prices.
QString GetShortPriceBuyCorrection(const QString& pair, const QString& price, const QString& birza);
