#pragma once
// What became of an order: its state on the exchange, and the account's recent trades of a pair. Both return the
// exchange's answer unparsed; exchanges::orderStateOf (OrderState.h) reads an order's state from it by field. Any
// thread: each call builds its own client.

#include <QtCore/qstring.h>

namespace exchanges {
struct PassOutcome;

// What became of an order, as the exchange's own record of it shows.
enum class OrderFate {
    Unknown,   // nothing to ask, the request failed (its outcome says so), or the answer names no state
    Open,      // still on the book, a part filled or not
    Cancelled, // off the book by a cancel (a part filled before it stays booked by the fill checks)
    Filled,    // off the book by trades
};
} // namespace exchanges

// The order's state. The answer; for Kuna the order's last trade object with the summed "volume"; "ОШИБКА! " + the
// error text when Binance no longer knows the order (flag clear); "" after a failed request (the mode's flag set)
// or when there is nothing to ask (a HitBTC order without its client id, a Kuna order without trades). A virtual
// order is answered from the virtual order book in the exchange's shapes, in every mode; an emulation id the book
// does not hold gives "Emulyation" in emulation, without a request. Main mode clears ManualError on success, sets it on
// failure. `outcome`, when given, receives this call's own flag, error text and address (for exchanges::resendApi).
// `throughStop`: the request goes out even after Stop or during a manual action (an order known to be filled).
QString GetOrderTrade(const QString& orderId, const QString& pair, const QString& birza, bool pump,
                      exchanges::PassOutcome* outcome = nullptr, bool throughStop = false);

// Whether EXMO's order_trades answer is its "Error 50304: Order was not found" (read by its "error" member): the
// order has no trades yet, or is gone; an answer, not a failure.
bool exmoNoTradesYet(const QString& answer);

// The account's recent trade history of the pair (main mode only); "" after a failed request (RequestError set).
// It goes out in emulation too, and the virtual orders' fills are added to it there.
QString GetUserTrade(const QString& pair, const QString& birza, exchanges::PassOutcome* outcome = nullptr);

// The order's fate, read from the exchange's record of the order rather than searched for words: EXMO answers
// "Order was not found" alike for an open order without trades and for a cancelled one, so there the open-order
// list decides (listed: open; else its trades: any, filled; none, cancelled); so on Kuna, which keeps no record of an
// ended order. Binance, YoBit and HitBTC: the status of the order's record. A virtual order is answered from the
// virtual book. The mode's flag (and ManualError) as GetOrderTrade leaves them.
exchanges::OrderFate GetOrderFate(const QString& orderId, const QString& pair, const QString& birza, bool pump,
                                  exchanges::PassOutcome* outcome = nullptr);
