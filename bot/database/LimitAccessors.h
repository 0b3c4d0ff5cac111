#pragma once
// The exchange's order limits for a pair: minimum and maximum quantity, price and amount (PRICEALLVALUTNAYAPARA)
// and the decimals of quantities and prices (the exchange's own <EXCHANGE>_LIMITS table). Any thread (Accessor.h).

#include <QtCore/qstring.h>

// The number of decimals a TICKSIZE or STEPSIZE text stands for: "1.00000000" 0 ... "0.00000001" 8, matched
// exactly; 0 for any other text.
int limitPrecision(QStringView text);

namespace accessor {
struct Definition;
}

// The precision frame of the limits readers: "select " + column + " from " + the exchange's limits table, def's
// WHERE line with "valpair", the text looked up by limitPrecision; Null, no row, a failure, a refused exchange name
// and a thread name that picks no pair give 0.
int readLimitPrecision(const accessor::Definition& def, QStringView column, const QString& pair,
                       const QString& exchange, QStringView threadName);
