#pragma once
// The first sale of a pair that starts with a sale from its balance, and the sell quantity cut to the free balance
// when it exceeds it by one unit of the eighth decimal. Both run on the trading thread.

#include <QtCore/qstring.h>

// Places the pair's first sale (FIRSTSELLQUANTITY at FIRSTSELLPRICE) once the free base balance covers it. The
// trading run calls it on every pass instead of trading the pair, until the placed sale switches FIRSTSELL off.
void CheckStartWithSellBalance(const QString& pair, const QString& birza);

// The quantity, or the free base balance when the quantity exceeds it by exactly 0.00000001 (cut to the pair's
// quantity step on the exchanges that have one).
QString QuantitySellFromBalance(const QString& quantity, const QString& pair, const QString& birza);
