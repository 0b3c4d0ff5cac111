#pragma once
// The automatic freeze: a trading pair whose buy price fell by a set percent within a set window stops buying, and a
// frozen pair trades again after a set rise (optionally held for a waiting time) or a set time. One pass walks the
// pairs of the active exchange; the worker-thread frame runs the passes (TheadFreezEnableDisableUnit's Execute).
// The freeze worker's thread, through its own query pair (QueryTheadFreezEnableDisable); log lines go through the
// thread-safe log, the cancel of a frozen pair's buys through the UiBridge's blocking call to the GUI thread.

#include <QtCore/qstring.h>

#include <chrono>
#include <functional>

namespace freezepass {

// True when a pair of SLValutnayaParaTrade (walked from its last entry) takes part in automatic freezing or
// unfreezing; false for an empty list.
bool GetAutoFreezBuyAnyValPair(const QString& birza);

// The pair setters of the freeze worker; false after a database failure (rolled back, nothing logged).
bool AutoFreezValPairOn(const QString& pair, const QString& birza);
bool AutoFreezValPairOff(const QString& pair, const QString& birza);
bool UpdateAutoFreezBuyTime(const QString& dateTime, const QString& pair, const QString& birza);

// The rule for one pair.
void FreezEnableDisableValPair(const QString& pair, const QString& birza);

// One pass: while LogTimersOn and FreezThreadRunning are both set, the rule for every pair that takes part. An
// exception ends the pass with the restart line; the next pass runs as usual.
void FreezEnableDisablePass();

// The wait before the first pass, and between passes: [core] FreezEnableDIsableValue seconds (default 30), read
// anew for every pause. A value that is no whole number above 0 gives 30 s and one line naming it, written once
// until the stored value changes.
std::chrono::milliseconds freezFirstPause();
std::chrono::milliseconds freezPassInterval();

// TheadFreezEnableDisableUnit's Execute for a thread frame: the first pause, then a pass and a pause until `stop`
// answers true. The pauses run on the program clock (core/Clock.h), looked at every `pollStep` of real time, and
// end as soon as `stop` answers true.
void TheadFreezEnableDisableExecute(const std::function<bool()>& stop,
                                    std::chrono::milliseconds pollStep = std::chrono::milliseconds(50));

} // namespace freezepass
