#pragma once
// The state of an order as the exchange's answer about it (GetOrderTrade's) names it: the status member's exact
// value read by field, per exchange, into one set of states. No state is decided by a word found anywhere in the
// answer. Pure functions: any thread.

#include <QtCore/qstring.h>

#include <optional>

namespace exchanges {

enum class OrderState {
    Unknown,      // no answer, an error answer, or a status value the exchange does not document
    Open,         // on the book, nothing traded (or nothing known to have traded)
    PartlyFilled, // on the book, a part traded
    Filled,       // off the book, traded whole (EXMO, Kuna: see orderStateOf)
    Cancelled,    // off the book by a cancel; a part may have traded before it
    Expired,      // off the book by the exchange's rules; what traded before stays traded, no more will
    Rejected,     // never placed: nothing traded
};

// The state named by a status answer of the order `orderId` on `birza`:
// - BINANCE, the order object: "status" NEW, PENDING_NEW, PENDING_CANCEL (still on the book until the cancel
//   completes), PARTIALLY_FILLED, FILLED, CANCELED, REJECTED, EXPIRED, EXPIRED_IN_MATCH;
// - YOBIT, OrderInfo's "return" entry of the id: "status" 0 (active; a part traded when "amount" is below
//   "start_amount"), 1 (filled), 2 (cancelled), 3 (cancelled after a part traded);
// - HITBTC, the order history of the client id: "status" new, suspended, partiallyFilled, filled, canceled, expired;
// - EXMO, order_trades: a "trades" list with trades is Filled (EXMO names no order quantity there: callers compare
//   the trades with the order), its "Error 50304" (no trades) is Open: a cancelled order without trades answers
//   alike, and GetOrderFate asks the open-order list to tell them apart;
// - KUNA, the order's trade (GetOrderTrade's reduction of the trade history): a trade whose "order_id" is the id is
//   Filled (the callers compare its summed "volume" with the order's), none Unknown.
OrderState orderStateOf(QStringView birza, const QString& answer, const QString& orderId);

// What an order executed as one answer about it names: its status answer (GetOrderTrade's), the cancel's answer
// where that is the order (Binance, HitBTC), or EXMO's trades. The one reading every caller takes: "could not read"
// (no `executed`) is never "nothing traded".
struct OrderProgress
{
    OrderState state = OrderState::Unknown;
    // The quantity traded: Binance's "executedQty", HitBTC's "quantity_cumulative", YoBit's "start_amount" less its
    // "amount" left, EXMO's trades' "quantity" summed (nothing for its "Error 50304"), Kuna's trade "volume" (nothing
    // for an answer without a trade of the order). None when the answer does not say.
    std::optional<double> executed;
    // The traded part's average price where the answer names it: Binance's "cummulativeQuoteQty" over its
    // "executedQty", HitBTC's "price_average", EXMO's trades' "amount" summed over their "quantity".
    std::optional<double> averagePrice;
    // The order's own quantity where the answer names it: Binance's "origQty", HitBTC's "quantity", YoBit's
    // "start_amount" (EXMO's trades and Kuna's trade name none: callers compare with the booked row).
    std::optional<double> ordered;
    // The member that did not read, for the caller's line; empty when the answer read.
    QString missing;

    bool readable() const { return executed.has_value(); }
    // Read, and a part or all of it traded.
    bool tradedSome() const { return executed && *executed > 0; }
    // Read, and less than `quantity` traded.
    bool tradedLessThan(double quantity) const { return executed && *executed < quantity - 1e-12; }
    // Read, and less than the order's own quantity the answer names traded.
    bool partOnly() const { return ordered && tradedLessThan(*ordered); }
};

OrderProgress orderProgressOf(QStringView birza, const QString& answer, const QString& orderId);

// On the book: open, a part traded or not.
inline bool onBook(OrderState state)
{
    return state == OrderState::Open || state == OrderState::PartlyFilled;
}

// Traded whole or in part, by the state alone (Filled or PartlyFilled): what traded the caller reads from the answer.
inline bool traded(OrderState state)
{
    return state == OrderState::Filled || state == OrderState::PartlyFilled;
}

// Off the book without trading whole: cancelled, expired or rejected.
inline bool endedUnfilled(OrderState state)
{
    return state == OrderState::Cancelled || state == OrderState::Expired || state == OrderState::Rejected;
}

} // namespace exchanges
