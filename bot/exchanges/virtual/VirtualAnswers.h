#pragma once
// The answers an exchange would give about virtual orders, in that exchange's own shapes, so that the program's
// readers take them as they take the exchange's: the order's status, its entry in the open-order list, its fills in
// the trade history. Pure functions: any thread.

#include "exchanges/virtual/VirtualOrderBook.h"

#include <QtCore/qstring.h>

#include <vector>

namespace virtualorders {

// An order or trade id as a JSON value of an answer: bare when it is a number, as the exchanges write theirs, and a
// string otherwise (a virtual id such as "s2"), so that the answer stays JSON.
QString idValue(const QString& id);

// The id that such a value read from an answer's text holds: a string's quotes dropped, a number as it is.
QString idOfValue(const QString& value);

// The status answer of GetOrderTrade for the order (Kuna: the trade history of the order's pair, which
// GetOrderTrade reduces to the order's last trade as it does the exchange's history).
QString statusAnswer(const VirtualOrder& order);

// The exchange's open-order answer with the open virtual orders added where the exchange lists its own. An answer
// that is no list of the exchange (an error, a failed request) comes back unchanged.
QString withOpenOrders(const QString& birza, const QString& answer, const std::vector<VirtualOrder>& orders);

// The exchange's trade-history answer of `pair` (GetUserTrade) with the virtual orders' fills added (Binance: its
// order history, with the orders themselves). An answer that is no history comes back unchanged.
QString withHistory(const QString& birza, const QString& pair, const QString& answer,
                    const std::vector<VirtualOrder>& orders);

// The empty answers of the exchange: an open-order list without orders (all pairs, or `pair` where the exchange
// asks per pair) and a history of `pair` without trades.
QString emptyOpenOrders(const QString& birza, const QString& pair);
QString emptyHistory(const QString& birza, const QString& pair);

} // namespace virtualorders
