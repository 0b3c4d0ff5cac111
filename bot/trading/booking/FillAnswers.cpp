#include "trading/booking/FillAnswers.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/orders/HitbtcOrders.h"
#include "exchanges/orders/OrderStatus.h"
#include "services/Numbers.h"
#include "services/log/Log.h"

#include <array>
#include <algorithm>

namespace fillanswers {

namespace {

using exchanges::json::Node;

struct Values
{
    QStringView birza;
    State state;
    std::array<QStringView, 4> values;
};

// Each exchange's documented status values.
constexpr Values StatusTable[] = {
    {u"BINANCE", State::Open, {u"NEW", u"PARTIALLY_FILLED", u"PENDING_NEW"}},
    {u"BINANCE", State::Filled, {u"FILLED"}},
    {u"BINANCE", State::Cancelled, {u"CANCELED", u"EXPIRED", u"EXPIRED_IN_MATCH", u"REJECTED"}},
    // YoBit: 0 active, 1 filled, 2 cancelled, 3 cancelled after a part filled.
    {u"YOBIT", State::Open, {u"0"}},
    {u"YOBIT", State::Filled, {u"1"}},
    {u"YOBIT", State::Cancelled, {u"2", u"3"}},
    {u"HITBTC", State::Open, {u"new", u"suspended", u"partiallyFilled"}},
    {u"HITBTC", State::Filled, {u"filled"}},
    {u"HITBTC", State::Cancelled, {u"canceled", u"expired"}},
};

State stateOfValue(QStringView birza, const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return State::Unknown;
    for (const Values& row : StatusTable)
        if (row.birza == birza && std::find(row.values.begin(), row.values.end(), *value) != row.values.end())
            return row.state;
    return State::Unknown;
}

// YoBit's entry of the order in "return"; the only entry where the answer keys it otherwise.
const Node* yobitOrder(const Node& root, const QString& orderId)
{
    const Node* orders = root.find(u"return");
    if (!orders || !orders->isObject())
        return nullptr;
    if (const Node* order = orders->find(orderId))
        return order;
    return orders->members.size() == 1 ? &orders->members.front().value : nullptr;
}

} // namespace

std::optional<QString> statusValue(QStringView birza, const QString& answer, const QString& orderId)
{
    if (birza == u"HITBTC") {
        const std::optional<exchanges::hitbtc::Order> order = exchanges::hitbtc::firstOrder(answer);
        return order ? std::optional<QString>(order->status) : std::nullopt;
    }
    if (birza != u"BINANCE" && birza != u"YOBIT")
        return std::nullopt;
    const std::optional<Node> root = exchanges::json::parse(answer);
    if (!root || !root->isObject())
        return std::nullopt;
    if (birza == u"BINANCE")
        return root->scalar(u"status");
    const Node* order = yobitOrder(*root, orderId);
    return order ? order->scalar(u"status") : std::nullopt;
}

State stateOf(QStringView birza, const QString& answer, const QString& orderId)
{
    if (birza == u"HITBTC" || birza == u"BINANCE" || birza == u"YOBIT")
        return stateOfValue(birza, statusValue(birza, answer, orderId));
    if (birza == u"EXMO" && exmoNoTradesYet(answer))
        return State::Cancelled;
    const std::optional<Node> root = exchanges::json::parse(answer);
    if (!root || !root->isObject())
        return State::Unknown;
    if (birza == u"EXMO") {
        const Node* trades = root->find(u"trades");
        return trades && trades->isArray() && !trades->items.empty() ? State::Filled : State::Unknown;
    }
    if (birza == u"KUNA")
        return root->scalar(u"order_id") ? State::Filled : State::Unknown;
    return State::Unknown;
}

std::optional<TradeSum> tradeSum(const Node* list, QStringView quantityName, QStringView priceName)
{
    if (!list || !list->isArray())
        return std::nullopt;
    TradeSum sum;
    for (const Node& trade : list->items) {
        const std::optional<double> quantity = numbers::tryParse(trade.scalar(quantityName).value_or(QString()));
        const std::optional<double> price = numbers::tryParse(trade.scalar(priceName).value_or(QString()));
        if (!quantity || !price)
            return std::nullopt;
        sum.quantity += *quantity;
        sum.quote += *quantity * *price;
        ++sum.trades;
    }
    if (sum.trades == 0)
        return std::nullopt;
    return sum;
}

std::optional<double> filledAtOncePrice(const QString& answer)
{
    const std::optional<Node> root = exchanges::json::parse(answer);
    if (!root || !root->isObject() || root->scalar(u"status") != QStringLiteral("FILLED"))
        return std::nullopt;
    const std::optional<TradeSum> fills = tradeSum(root->find(u"fills"), u"qty", u"price");
    if (!fills || !(fills->price() > 0))
        return std::nullopt;
    return fills->price();
}

void logUnreadable(QStringView routine, const QString& orderId, QStringView member, const QString& threadName)
{
    const QString line = QStringLiteral("ОШИБКА API! В ответе биржи по ордеру %1 нет читаемого поля %2, ответ пропущен "
                                        "(%3)");
    const QStringList outside{orderId, member.toString(), routine.toString()};
    if (threadName.isEmpty())
        AddLog(line, outside);
    else
        AddLogPump(QStringLiteral("%4. ") + line, outside + QStringList{threadName});
}

} // namespace fillanswers
