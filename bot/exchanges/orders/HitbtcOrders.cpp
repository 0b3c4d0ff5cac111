#include "exchanges/orders/HitbtcOrders.h"

#include "exchanges/AnswerJson.h"

namespace exchanges::hitbtc {

std::optional<Order> orderOf(const json::Node& node)
{
    if (!node.isObject())
        return std::nullopt;
    const std::optional<QString> id = node.scalar(u"id");
    if (!id || id->isEmpty())
        return std::nullopt;
    const auto text = [&](QStringView field) { return node.scalar(field).value_or(QString()); };
    return Order{*id,
                 text(u"client_order_id"),
                 text(u"symbol"),
                 text(u"side"),
                 text(u"status"),
                 text(u"type"),
                 text(u"quantity"),
                 text(u"quantity_cumulative"),
                 text(u"price"),
                 text(u"price_average"),
                 text(u"created_at")};
}

std::optional<std::vector<Order>> ordersOf(const QString& answer)
{
    const std::optional<json::Node> root = json::parse(answer);
    if (!root)
        return std::nullopt;
    std::vector<Order> orders;
    if (root->isObject()) {
        if (std::optional<Order> one = orderOf(*root))
            orders.push_back(std::move(*one));
        return orders;
    }
    for (const json::Node& item : root->items)
        if (std::optional<Order> one = orderOf(item))
            orders.push_back(std::move(*one));
    return orders;
}

std::optional<Order> firstOrder(const QString& answer)
{
    std::optional<std::vector<Order>> orders = ordersOf(answer);
    if (!orders || orders->empty())
        return std::nullopt;
    return std::move(orders->front());
}

} // namespace exchanges::hitbtc
