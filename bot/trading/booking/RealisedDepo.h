#pragma once
// The realised deposit of a pair (VALUTNAYAPARA.DEPOREALISED: the quote amount engaged in the pair's orders), the
// deposit a pair may use for its next buy, and the fixed-deposit limit test before a buy.
// Any thread. DepoReleasedChange serialises every change of the column behind one process mutex that ranks before
// every transaction lock: callers must hold none when they call it.

#include <QtCore/qstring.h>

#include <functional>
#include <utility>
#include <vector>

struct DbFailureSite;
namespace fb {
class Query;
}

// Raises a pair's fixed percent deposit (DEPOPROCENTFIKS, DEPOPROCENTFIRSTBALANCE) for a grown free balance:
// (pair, exchange, DEPOPROCENT text, free-balance text). Only upwards: the amount of the percent of today's free
// balance must be above the stored one; the change is logged. Tests may replace it with a hook. The call runs outside
// every lock.
using UpdateDepoProcentFiksHook =
    std::function<void(const QString& pair, const QString& birza, const QString& procent, const QString& balance)>;
void setUpdateDepoProcentFiksHook(UpdateDepoProcentFiksHook hook);
void UpdateDepoProcentFiks(const QString& pair, const QString& birza, const QString& procent, const QString& balance);

// The amount of `procent` of the free quote balance, "0.00000000" with "."; "0" when the balance is no number.
QString GetDepoProcentSumma(const QString& procent, const QString& pair);
// The sum of the deposit percents (DEPOPROCENT) of the exchange's pairs quoted in the pair's quote currency, whole
// (USD does not take USDT's pairs). Read on the windows' pair; a failure takes the database-error path with the
// box and gives 0. A stored percent that is no number throws numbers::NumberFormatError (a NULL one counts 0).
double GetDepoProcentAllinValPair(const QString& pair, const QString& birza);
// Whether the free quote balance covers `amount` (an equal balance does; an amount of 0 never). An amount that is no
// number throws numbers::NumberFormatError; a balance that is none counts 0.
bool GetCheckBalanceDepo(const QString& pair, const QString& amount);

// Sets DEPOREALISED of the pair, or of every pair of the exchange with allPairs. With a sell order id the buy's
// amount is replaced by `amount`; else `add` adds it; else a non-zero amount is the new value; else "0".
// A stored text that is no number counts as 0. A database failure keeps the old value (logged).
void DepoReleasedChange(const QString& pair, const QString& birza, bool allPairs, double amount, bool add,
                        const QString& orderIdSell);
// Runs `before` (the caller's statements, on the same query), then sets DEPOREALISED of the pair, or of every pair of
// the exchange with allPairs, to "0", in one commit: rows whose amounts the deposit counts leave with it. False, with
// nothing of it kept, when a statement or the commit failed (reported at `site`). Serialised as DepoReleasedChange.
bool DepoReleasedZeroWith(const QString& pair, const QString& birza, bool allPairs, const DbFailureSite& site,
                          const std::function<void(fb::Query&)>& before);
// DepoReleasedChange of several pairs of the exchange, each to its new amount (no sell order id, no adding), in one
// transaction.
void DepoReleasedSet(const std::vector<std::pair<QString, double>>& amounts, const QString& birza);
// What the pair's fixed deposit holds as a new buy must count it, given the realised deposit read: at least that,
// and at least the open orders' sum with the bought rows still waiting for their sell (GetUnsoldBoughtAmount),
// whose amount the open orders' re-read drops while their coins stay unsold.
double GetDepoEngaged(const QString& pair, const QString& birza, double realised);
// The deposit for the pair's next buy in the quote currency; 0 for an unknown [core] ProcentDepoType.
double GetDepoValPair(const QString& pair, const QString& birza);
// "null" when the pair may buy, else the message why it is skipped (the caller logs it). The engaged deposit
// (GetDepoEngaged) is what meets the limit.
QString CheckLimitFiksDepo(const QString& pair, const QString& birza);
// The skip message of a pair whose realised deposit reached its fixed limit (the limit text as stored).
QString limitFiksDepoText(const QString& pair, double realised, QString limit);
