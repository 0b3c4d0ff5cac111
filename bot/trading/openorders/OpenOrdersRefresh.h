#pragma once
// The refreshes of the active exchange's prices, open orders and balances under the shared resend rule, and the
// current bid of one pair from the exchange's public ticker.

#include <QtCore/qstring.h>

// Prices of the pair (unless skipTicker or the pair is empty) and the exchange's open orders (all pairs, or the pair
// where the exchange asks per pair: YoBit, Kuna, and Binance by symbol), resent while the bot runs; the error state
// stays set for the caller when the shared failure count ran out.
void UpdateStatValParAndOpenOrders(const QString& valPair, const QString& birza, bool skipTicker);
// The balances of the exchange, resent by the same rule; the balance window's panel follows while it shows.
void UpdateUserBalanceRepeat(const QString& birza);
// The bid price as the exchange wrote it, "0" when the pair or the field is absent, empty when the user declined a
// resend after a failure.
QString GetCurrentBuyBirzaTicker(const QString& valPair, const QString& birza);

#include <functional>
#include <optional>

namespace openorders {

// The exchange's open-order answer: all orders of the account, or the pair's where the exchange asks per pair (YoBit
// and Kuna always, Binance by symbol when a pair is named: weight 6 where every pair's cost 80); empty for a name
// outside the five (nothing is asked) and after a failed request (the error state tells).
QString openOrdersAnswer(const QString& birza, const QString& pair);
// What ParsingUserOpenOrders takes as `onlyPair` for an answer of openOrdersAnswer(birza, pair): the pair where the
// answer holds its orders alone while the grid holds every pair's (Binance), else empty.
QString answerPair(const QString& birza, const QString& pair);

// What follows a balance refresh while the balance window shows: NoVisibleNullBalance unless tests install a
// recorder (empty restores it).
void setBalanceRelayout(std::function<void()> relayout);

// One account request of the exchange and its balance parser, without resends: the error state tells how it went.
// False, with nothing asked, for a name outside the five.
bool readBalancesOnce(const QString& birza);
// The pair step's read of the balances (UpdateUserBalanceRepeat), marked on this thread until endStepBalances(): on
// Binance, readBalancesUnlessStepHolds() leaves a later read of the step out while no placement or cancel went to
// Binance from any thread since and no open-order read found an order of the grid gone (filled); elsewhere, and after
// one, it reads as UpdateUserBalanceRepeat does.
void readStepBalances(const QString& birza);
void endStepBalances();
void readBalancesUnlessStepHolds(const QString& birza);
// What the account holds free of the pair's base coin, read from the exchange's balance answer now (readBalancesOnce
// as one pass); none when the request failed or the amount is no number.
std::optional<double> freeBaseBalance(const QString& birza, const QString& pair);

// A window's reload of the exchange's open orders (openOrdersAnswer of `pair`, then ParsingUserOpenOrders with
// `skipStopLoss`) that asks the user after each failed request: `ask` false ends it (RequestError cleared), true
// waits SpeedDelay and resends, at most CountRepeatAPI failures counted in CountErrorAPI (a success clears it).
// An exception of the request or the parse is logged and ends it. GUI thread, inside a window command.
struct AskedReload
{
    QString pair = {};
    bool skipStopLoss = true;
    bool errorStyleLine = false; // the resend line straight to the log in the error style
    std::function<void()> beforePass = {};
    std::function<bool(const QString& errorText, const QString& errorUrl)> ask = {};
};
enum class AskedReloadEnd { Done, GaveUp, Raised };
AskedReloadEnd reloadOpenOrdersAsking(const QString& birza, const AskedReload& reload);

} // namespace openorders
