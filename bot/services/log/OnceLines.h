#pragma once
// Lines told once a working period (Start to Stop): a state that lasts from pass to pass (a pair off the exchange, a
// stop loss the exchange cannot run, a frozen pair, a refused cancel, a buy below the exchange's minimum, an outage)
// is written when first met and again when it changes, not at every pass. Any thread (one mutex).

#include <QtCore/qstring.h>

namespace oncelines {

// True the first time `key` is asked in this working period (or since it was forgotten).
bool firstTime(const QString& key);
// True when `state` is not the state last told for `key` in this working period (none told counts as another): the
// caller tells it now, and the same state asked again is not told until it changed or was forgotten.
bool changed(const QString& key, const QString& state);
// Whether a state of `key` was told in this working period and not forgotten since.
bool told(const QString& key);
// The state is over: the next time it comes, its line comes again.
void forget(const QString& key);
// A new working period: every line may come again.
void beginPeriod();

} // namespace oncelines
