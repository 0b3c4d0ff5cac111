#pragma once
// HitBTC's orders as its API v3 writes them (the open orders, an order's history, a placement or cancel answer), read
// by their field names: id, client_order_id, symbol, side, status, type, quantity, quantity_cumulative, price,
// price_average, created_at. Every value is kept as written (a number quoted or not). Pure functions: any thread.

#include <QtCore/qstring.h>

#include <optional>
#include <vector>

namespace exchanges::json {
struct Node;
}

namespace exchanges::hitbtc {

struct Order
{
    QString id;
    QString clientOrderId;
    QString symbol;
    QString side;
    QString status; // new, suspended, partiallyFilled, filled, canceled, expired
    QString type;
    QString quantity;
    QString quantityCumulative; // what has traded of the quantity
    QString price;
    QString priceAverage; // of the trades; absent until one traded
    QString createdAt;    // ISO 8601, "2021-06-03T10:20:49.315Z"
};

// One order object; none when it is no object or has no id.
std::optional<Order> orderOf(const json::Node& node);

// The orders of an answer that is one order object or a list of them (other list elements are passed over); none
// when the answer is no whole JSON.
std::optional<std::vector<Order>> ordersOf(const QString& answer);

// The first order of such an answer; none when it holds none.
std::optional<Order> firstOrder(const QString& answer);

} // namespace exchanges::hitbtc
