#include "exchanges/orders/OrderState.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/orders/HitbtcOrders.h"
#include "services/Numbers.h"

#include <optional>

namespace exchanges {

namespace {

using json::Node;

struct StatusValue
{
    QStringView value;
    OrderState state;
};

OrderState stateOfValue(const std::optional<QString>& status, std::initializer_list<StatusValue> table)
{
    if (!status)
        return OrderState::Unknown;
    for (const StatusValue& row : table)
        if (row.value == *status)
            return row.state;
    return OrderState::Unknown;
}

OrderState binanceState(const Node& order)
{
    return stateOfValue(order.scalar(u"status"), {{u"NEW", OrderState::Open},
                                                  {u"PENDING_NEW", OrderState::Open},
                                                  {u"PENDING_CANCEL", OrderState::Open},
                                                  {u"PARTIALLY_FILLED", OrderState::PartlyFilled},
                                                  {u"FILLED", OrderState::Filled},
                                                  {u"CANCELED", OrderState::Cancelled},
                                                  {u"REJECTED", OrderState::Rejected},
                                                  {u"EXPIRED", OrderState::Expired},
                                                  {u"EXPIRED_IN_MATCH", OrderState::Expired}});
}

// YoBit's entry of the order: {"success":1,"return":{"<order id>":{"pair":…,"start_amount":…,"amount":…,"status":0}}};
// without an id, the answer's only entry.
const Node* yobitOrder(const Node& root, const QString& orderId)
{
    const Node* orders = root.find(u"return");
    if (!orders || !orders->isObject() || orders->members.empty())
        return nullptr;
    return orderId.isEmpty() ? &orders->members.front().value : orders->find(orderId);
}

bool yobitPartTraded(const Node& order)
{
    const std::optional<double> left = numbers::tryParse(order.scalar(u"amount").value_or(QString()));
    const std::optional<double> start = numbers::tryParse(order.scalar(u"start_amount").value_or(QString()));
    return left && start && *left < *start;
}

bool above0(const std::optional<QString>& text)
{
    return text && numbers::tryParse(*text).value_or(0) > 0;
}

OrderState yobitState(const Node& root, const QString& orderId)
{
    const Node* order = yobitOrder(root, orderId);
    if (!order)
        return OrderState::Unknown;
    const OrderState state = stateOfValue(order->scalar(u"status"), {{u"0", OrderState::Open},
                                                                     {u"1", OrderState::Filled},
                                                                     {u"2", OrderState::Cancelled},
                                                                     {u"3", OrderState::Cancelled}});
    if (state != OrderState::Open)
        return state;
    return yobitPartTraded(*order) ? OrderState::PartlyFilled : OrderState::Open;
}

OrderState hitbtcState(const QString& answer)
{
    const std::optional<hitbtc::Order> order = hitbtc::firstOrder(answer);
    if (!order)
        return OrderState::Unknown;
    return stateOfValue(order->status, {{u"new", OrderState::Open},
                                        {u"suspended", OrderState::Open},
                                        {u"partiallyFilled", OrderState::PartlyFilled},
                                        {u"filled", OrderState::Filled},
                                        {u"canceled", OrderState::Cancelled},
                                        {u"expired", OrderState::Expired}});
}

OrderState exmoState(const Node& root)
{
    if (const Node* trades = root.find(u"trades"))
        return trades->isArray() && !trades->items.empty() ? OrderState::Filled : OrderState::Open;
    const std::optional<QString> error = root.scalar(u"error");
    if (error && root.scalar(u"result") == u"false" &&
        (error->startsWith(u"Error 50304:") || error->startsWith(u"50304:")))
        return OrderState::Open;
    return OrderState::Unknown;
}

OrderState kunaState(const Node& root, const QString& orderId)
{
    const std::optional<QString> id = root.scalar(u"order_id");
    return id && (orderId.isEmpty() || *id == orderId) ? OrderState::Filled : OrderState::Unknown;
}

} // namespace

OrderState orderStateOf(QStringView birza, const QString& answer, const QString& orderId)
{
    if (birza == u"HITBTC")
        return hitbtcState(answer);
    const std::optional<Node> root = json::parse(answer);
    if (!root || !root->isObject())
        return OrderState::Unknown;
    if (birza == u"BINANCE")
        return binanceState(*root);
    if (birza == u"YOBIT")
        return yobitState(*root, orderId);
    if (birza == u"EXMO")
        return exmoState(*root);
    if (birza == u"KUNA")
        return kunaState(*root, orderId);
    return OrderState::Unknown;
}

bool partTraded(QStringView birza, const QString& answer, const QString& orderId)
{
    if (birza == u"HITBTC") {
        const std::optional<hitbtc::Order> order = hitbtc::firstOrder(answer);
        return order && above0(order->quantityCumulative);
    }
    const std::optional<Node> root = json::parse(answer);
    if (!root || !root->isObject())
        return false;
    if (birza == u"BINANCE")
        return above0(root->scalar(u"executedQty"));
    if (birza == u"YOBIT") {
        const Node* order = yobitOrder(*root, orderId);
        return order && yobitPartTraded(*order);
    }
    return false;
}

std::optional<double> tradedQuantity(QStringView birza, const QString& answer, const QString& orderId)
{
    const auto number = [](const std::optional<QString>& text) {
        return text ? numbers::tryParse(*text) : std::nullopt;
    };
    if (birza == u"HITBTC") {
        const std::optional<hitbtc::Order> order = hitbtc::firstOrder(answer);
        return order ? numbers::tryParse(order->quantityCumulative) : std::nullopt;
    }
    // Kuna's status is the order's trades reduced to one: no trade of the order, nothing traded.
    if (birza == u"KUNA" && answer.trimmed().isEmpty())
        return 0.0;
    const std::optional<Node> root = json::parse(answer);
    if (!root || !root->isObject())
        return std::nullopt;
    if (birza == u"BINANCE")
        return number(root->scalar(u"executedQty"));
    if (birza == u"YOBIT") {
        const Node* order = yobitOrder(*root, orderId);
        const std::optional<double> left = order ? number(order->scalar(u"amount")) : std::nullopt;
        const std::optional<double> start = order ? number(order->scalar(u"start_amount")) : std::nullopt;
        if (!left || !start)
            return std::nullopt;
        return *start - *left;
    }
    if (birza == u"EXMO") {
        if (exmoState(*root) == OrderState::Open && !root->find(u"trades"))
            return 0.0;
        const Node* trades = root->find(u"trades");
        if (!trades || !trades->isArray())
            return std::nullopt;
        double sum = 0;
        for (const Node& trade : trades->items) {
            const std::optional<double> quantity = number(trade.scalar(u"quantity"));
            if (!quantity)
                return std::nullopt;
            sum += *quantity;
        }
        return sum;
    }
    if (birza == u"KUNA") {
        if (kunaState(*root, orderId) != OrderState::Filled)
            return 0.0;
        return number(root->scalar(u"volume"));
    }
    return std::nullopt;
}

} // namespace exchanges
