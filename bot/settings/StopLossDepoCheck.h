#pragma once
// Whether a long deposit leaves a StopLoss order above the exchange's minimum: the quantity the deposit buys at the
// current bid (less the fee, cut to the exchange's step), sold at the stop price. Used by the pair settings window and
// the pump settings window before a save. Any thread (database/Accessor.h).

#include <QtCore/qstring.h>

// `depo` is a label text holding the deposit after ": " and up to the next blank (or the bare amount); `value` the
// StopLoss percent ("procent") or the fixed stop price ("fiks"); `noRefresh` leaves the pair's statistics as they
// are. `result` becomes "ok" or an error text beginning "ОШИБКА!" with the amount the deposit needs.
void GetCheckDepoStopLossValPair(const QString& depo, const QString& value, const QString& type, const QString& valPair,
                                 const QString& birza, bool noRefresh, QString& result);

namespace stoplossdepo {

// The smallest whole k with stopPrice * (quantity + k * step) > minimum, for stopPrice > 0 and a quantity below it
// (k >= 1); the count a loop adding `step` one round at a time would reach, without running it.
qint64 roundsToMinimum(double stopPrice, double quantity, double step, double minimum);

} // namespace stoplossdepo
