#pragma once
// The buy and sell prices of the strategy "макс.профит": from the lows of the buy price and the highs of the sell
// price in three equal slices of the pair's recent price history (PRICECHANGEOVERTIME), ending at TimeBirza.
// The trading thread; each read is one committed statement on QuerySelect (Accessor.h).

#include <QtCore/qstring.h>

// "buy:sell:percent" with the decimal comma of the program's own number format ("103:108:4,85"); "0" when the
// history gives no prices (also when one of its price texts is no number, or the buy price comes to 0) or their
// profit does not cover the fee twice over plus 0.1 % (logged); "" after a failed read, for an exchange outside the
// five, and before the exchange time is known.
QString GetMaxProfit(const QString& pair, const QString& birza);
