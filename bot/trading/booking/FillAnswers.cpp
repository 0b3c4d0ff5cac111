/*
 * Reads exchanges' answers about an order at three depths: the raw status text, a four-value
 * State, and the sums of its trades. statusValue picks the status member by exchange, while
 * stateOf leaves the reading to orderStateOf and only narrows its result. tradeSum adds up a list
 * under member names the caller gives, and filledAtOncePrice uses it on Binance's "fills".
 * Whatever does not read ends as no value or as Unknown, and logUnreadable lets a caller record
 * that.
 */
#include "trading/booking/FillAnswers.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/orders/HitbtcOrders.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "services/Numbers.h"
#include "services/log/Log.h"

#include <array>
#include <algorithm>

namespace fillanswers {

namespace {

using exchanges::json::Node;

// YoBit's entry of the order in "return"; the only entry where the answer keys it otherwise.
const Node* yobitOrder(const Node& root, const QString& orderId)
{
    // The fallback to a sole entry is taken only when the id is not found; with several entries
    // under other keys none can be assigned to the order, so the result is null.
    const Node* orders = root.find(u"return");
    if (!orders || !orders->isObject())
        return nullptr;
    if (const Node* order = orders->find(orderId))
        return order;
    return orders->members.size() == 1 ? &orders->members.front().value : nullptr;
}

} // namespace

// HitBTC goes first because firstOrder takes the raw answer itself; the other two share the parse
// below, which needs an object at the root.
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
    // One reading of the status members, the order's state's: this is its coarser view for the fill readers.
    switch (exchanges::orderStateOf(birza, answer, orderId)) {
    case exchanges::OrderState::Filled:
        return State::Filled;
    case exchanges::OrderState::Open:
        // EXMO's only open state is its "no trades yet", which a cancelled order answers alike: the caller's look at
        // the order's fate decides.
        return birza == u"EXMO" ? State::Cancelled : State::Open;
    case exchanges::OrderState::PartlyFilled:
        return State::Open;
    // Three different ends become one, so a caller that must tell an expiry from a rejection has
    // to use orderStateOf itself.
    case exchanges::OrderState::Cancelled:
    case exchanges::OrderState::Expired:
    case exchanges::OrderState::Rejected:
        return State::Cancelled;
    case exchanges::OrderState::Unknown:
        break;
    }
    return State::Unknown;
}

// Example: 2 at 10 and 1 at 13 give quantity 3, quote 33 and price() 11.
std::optional<TradeSum> tradeSum(const Node* list, QStringView quantityName, QStringView priceName)
{
    if (!list || !list->isArray())
        return std::nullopt;
    TradeSum sum;
    for (const Node& trade : list->items) {
        const std::optional<double> quantity = numbers::tryParse(trade.scalar(quantityName).value_or(QString()));
        const std::optional<double> price = numbers::tryParse(trade.scalar(priceName).value_or(QString()));
        // One unreadable trade voids the whole sum, since a partial one would pass for the order's
        // full quantity.
        if (!quantity || !price)
            return std::nullopt;
        sum.quantity += *quantity;
        sum.quote += *quantity * *price;
        ++sum.trades;
    }
    // An empty array is no value rather than a sum of zeros.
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
    // price() returns 0 when there is no quantity, so this also stops fills that sum to nothing.
    if (!fills || !(fills->price() > 0))
        return std::nullopt;
    return fills->price();
}

void logUnreadable(QStringView routine, const QString& orderId, QStringView member, const QString& threadName)
{
    const QString line = QStringLiteral("ОШИБКА API! В ответе биржи по ордеру %1 нет читаемого поля %2, ответ пропущен "
                                        "(%3)");
    const QStringList outside{orderId, member.toString(), routine.toString()};
    // The thread name fills %4, which stands first in the pump line but last in the list, so the
    // three shared values keep their places.
    if (threadName.isEmpty())
        AddLog(line, outside);
    else
        AddLogPump(QStringLiteral("%4. ") + line, outside + QStringList{threadName});
}

} // namespace fillanswers
