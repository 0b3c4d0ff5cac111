#pragma once
// A buy the exchange refused for want of funds meets the same refusal until money comes in: the pair's buys wait a
// minute, or until the free balance of the currency they pay with grows, whichever comes first. The wait is kept
// per exchange and pair across passes and runs, and forgotten at a new working period (Start). Any thread (one
// mutex).

#include <QtCore/qglobal.h>
#include <QtCore/qstring.h>

#include <optional>

namespace exchanges {

inline constexpr qint64 FundsRetryGapMs = 60'000;

// A buy of the pair was refused for want of funds, with `free` of its currency free as the step read it (none when
// it did not read): the wait starts again from now. True when the pair was not waiting already (the wait begins).
bool waitForFunds(const QString& birza, const QString& pair, std::optional<double> free);
// Whether the pair's buys wait now: refused less than FundsRetryGapMs ago and no more free than then.
bool waitingForFunds(const QString& birza, const QString& pair, std::optional<double> free);
// Whether the pair was refused for want of funds and has not placed a buy since (its next buy is a retry).
bool fundsRefused(const QString& birza, const QString& pair);
// A buy of the pair went out unrefused for funds: the wait ends.
void endFundsWait(const QString& birza, const QString& pair);
// Every wait ends (a new working period).
void forgetFundsWaits();

} // namespace exchanges
