#pragma once
// What an exchange's answer about an order says of its fills, read by the members its documentation names: the
// order's state by the exact value of its status member, the sums of its trades, and the one line a reader writes
// when it passes an answer over. Pure functions (the line goes to the log): any thread.

#include <QtCore/qstring.h>

#include <optional>

namespace exchanges::json {
struct Node;
}

namespace fillanswers {

enum class State {
    Unknown,   // no status member the exchange documents, or a value it does not list
    Open,      // on the book, a part filled or not
    Filled,    // off the book by trades (EXMO and Kuna: the order has trades)
    Cancelled, // off the book without a further fill (EXMO: "Error 50304", the order has no trades)
};

// The value of the status member of an order's status answer (Binance, YoBit, HitBTC), as written; none for an
// exchange whose answer has no status member, or an answer without it.
std::optional<QString> statusValue(QStringView birza, const QString& answer, const QString& orderId);

// The state an order's status answer (GetOrderTrade's) names: Binance's "status", YoBit's "status" of the order's
// entry in "return", HitBTC's "status" of its first order; EXMO's order_trades by its trades, Kuna's trade object of
// the order by its "order_id".
State stateOf(QStringView birza, const QString& answer, const QString& orderId);

// The trades of a list summed: their quantities and what they cost (quantity times price, the quote currency).
struct TradeSum
{
    double quantity = 0;
    double quote = 0;
    int trades = 0;
    // The quantity-weighted average price; 0 without a quantity.
    double price() const { return quantity > 0 ? quote / quantity : 0; }
};

// The objects of the array `list` summed by their members `quantityName` and `priceName` (numbers bare or quoted);
// none when the list holds no trade or a trade's quantity or price does not read.
std::optional<TradeSum> tradeSum(const exchanges::json::Node* list, QStringView quantityName, QStringView priceName);

// Binance's FULL placement answer of an order that filled at once (its "status" FILLED, its "fills" each with "qty"
// and "price"): the fills' quantity-weighted price; none for any other answer.
std::optional<double> filledAtOncePrice(const QString& answer);

// The one line of a reader that passes an exchange's answer over because a member it needs is missing or no
// number: the routine, the order and the member name, never the answer's text. With `threadName` the pump log.
void logUnreadable(QStringView routine, const QString& orderId, QStringView member, const QString& threadName = {});

} // namespace fillanswers
