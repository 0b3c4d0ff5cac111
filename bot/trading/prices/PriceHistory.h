#pragma once
// Questions about a recent window of a pair's price history (PRICECHANGEOVERTIME): the highest, the lowest and the
// middle BUY or SELL price of the last N minutes of exchange time (TimeBirza), and the plausibility check the ticker
// parser asks before it stores a new current price. Kind is "buy" or "sell"; any other Kind runs nothing and gives
// "". Results are texts with "."; "0" when nothing is there; "" after a failure. Any thread (database/Accessor.h).

#include <QtCore/qstring.h>

// The freeze thread's pair. The stored text of the row with the highest (lowest) price, compared as numbers.
QString GetTimePriceMAX(const QString& kind, const QString& minutes, const QString& pair, const QString& birza);
QString GetTimePriceMIN(const QString& kind, const QString& minutes, const QString& pair, const QString& birza);
// Minutes "0": the current price of PRICEALLVALUTNAYAPARA; otherwise the middle of the window's range with 8 decimals.
QString GetTimePrice(const QString& kind, const QString& minutes, const QString& pair, const QString& birza);
// Accepts every price.
bool GetCheckPriceInCount(const QString& pair, const QString& birza, const QString& price);
