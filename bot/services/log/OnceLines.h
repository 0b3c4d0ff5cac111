#pragma once
// Lines told once a working period (Start to Stop): a state that lasts from pass to pass (a pair off the exchange, a
// stop loss the exchange cannot run) is written when first met, not at every pass. Any thread (one mutex).

#include <QtCore/qstring.h>

namespace oncelines {

// True the first time `key` is asked in this working period (or since it was forgotten).
bool firstTime(const QString& key);
// The state is over: the next time it comes, its line comes again.
void forget(const QString& key);
// A new working period: every line may come again.
void beginPeriod();

} // namespace oncelines
