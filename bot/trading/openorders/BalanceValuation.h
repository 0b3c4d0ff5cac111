#pragma once
// The whole balance of the active exchange in one currency, the virtual pairs whose prices that needs, and the two
// outside rates (BTC in dollars, the dollar in roubles).

#include <QtCore/qstring.h>

#include <functional>

// A window that waits for the balance read of a stopped bot: it is told each try as it begins with the most tries
// there can be (UnreachableTries until the exchange has answered one, then CountRepeatAPI), and may end the tries.
// The tries also end, with the last failure's text, once the exchange gave no answer at all (its name does not
// resolve, it refuses the connection) UnreachableTries times in a row, or at once when a request ran out of its
// time-out unanswered (it takes the connection and stays silent): no resend mends that soon. Either finding is
// noted for the start-up (startup::noteExchangeOutOfReach).
// Within a try a request that got no answer is not sent again, so a try lasts one request's time-outs and the pauses
// before it; the window's cancel ends the request in flight and any pause at once. Any thread.
struct BalanceWait
{
    std::function<void(int attempt, int attempts)> attempt;
    std::function<bool()> cancelled;
};
inline constexpr int UnreachableTries = 3;
// The failure text of tries the window ended.
inline constexpr QStringView BalanceCheckCancelled = u"проверка отменена";

// Writes the total of the balance store in `currency` into the main window's total label. A stopped bot reads the
// balances first; when that fails the label keeps its text and the last failure's text is returned (else empty).
QString GetMyBalanceAll(const QString& currency, const QString& birza, const BalanceWait& wait = {});
// Rebuilds SLVirtualValPair for the exchange.
void InitializationVirtualValPair(const QString& birza);
// The BTC price in dollars: the "sell" of the "USD" entry of the rate service's ticker, read by member; 0 (with a
// line) when the answer has none.
double GetBTCUSDPrice(const QString& answer);
// The rouble rate of one dollar from the daily rate list; 0 on failure.
double GetRUBUSDPrice();

// BTCTickerURL from [core] BTCTickerHost: "https://" + host + "/ticker". A value that is not a bare host[:port] is
// logged with its key and the public host is used. The main window calls it at start; GetMyBalanceAll calls it
// while the address is still empty.
void InitBTCTickerURL();
// The address of the daily rate list from [core] RateListHost by the same rule: "https://" + host +
// "/scripts/XML_daily.asp".
QString RateListURL();
