#pragma once
// The exchange's order limits for a pair: minimum and maximum quantity, price and amount (PRICEALLVALUTNAYAPARA)
// and the decimals of quantities and prices (the exchange's own <EXCHANGE>_LIMITS table). Any thread (Accessor.h).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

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

// PRICEALLVALUTNAYAPARA's limits of the pair as numbers; Null or no row 0. GetLimitsMinQuantity, GetLimitsMinPrice
// and GetLimitsMaxPrice give 0 without a conversion for a name outside the five exchanges (the empty one too).
double GetLimitsMinQuantity(const QString& pair, const QString& birza);
double GetLimitsMaxQuantity(const QString& pair, const QString& birza);
double GetLimitsMinPrice(const QString& pair, const QString& birza);
double GetLimitsMaxPrice(const QString& pair, const QString& birza);
double GetLimitsMinAmount(const QString& pair, const QString& birza);
double GetLimitsMaxAmount(const QString& pair, const QString& birza);
double GetMinNotional(const QString& pair, const QString& birza);

// Decimals of quantities (STEPSIZE) and prices (TICKSIZE) from the exchange's own limits table; 0 for anything
// else (see readLimitPrecision). GetLimitsStepSize takes a pump thread's name for its band pair.
int GetLimitsStepSize(const QString& pair, const QString& birza, const QString& threadName = {});
int GetLimitsTickSize(const QString& pair, const QString& birza);
int GetLimitsTickSizeFreezORFreezOFF(const QString& pair, const QString& birza);

// The Binance pairs whose price step (BINANCE_LIMITS.TICKSIZE) is exactly this text, in the database's order; empty
// when none and after a failure. For the pump settings' groups of pairs by price step.
QStringList GetValPairRazryadnostBINANCE(const QString& tickSize);
