/*
 * Reads an exchange's raw answer about one order twice over: as an OrderState, and as the figures
 * traded so far with an average price where the answer allows one. Both entry points pick a reader
 * by the exchange's exact upper-case name and hand the order id on only to the YoBit and Kuna
 * readers. The progress path settles the state first, because EXMO's figures depend on it. What
 * cannot be read comes back as Unknown or as a named missing member, so a caller can tell "nothing
 * traded" from "not known". Nothing is kept between calls.
 */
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

// The match is exact, case included, and a status absent from the table gives Unknown, so a new
// word of the exchange is not mistaken for a finished order.
OrderState stateOfValue(const std::optional<QString>& status, std::initializer_list<StatusValue> table)
{
    if (!status)
        return OrderState::Unknown;
    for (const StatusValue& row : table)
        if (row.value == *status)
            return row.state;
    return OrderState::Unknown;
}

// PENDING_CANCEL still counts as Open because the cancel has not finished. A CANCELED order may
// have traded in part; the state does not say so, only the executed quantity does.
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
    // The pointer returned points into `root` and is valid only as long as it. The emptiness test
    // must precede front().
    const Node* orders = root.find(u"return");
    if (!orders || !orders->isObject() || orders->members.empty())
        return nullptr;
    return orderId.isEmpty() ? &orders->members.front().value : orders->find(orderId);
}

// YoBit's "amount" is what is left: start 10 and left 4 is part traded, left 10 is not. If either
// figure does not parse the answer is false, and the order stays Open.
bool yobitPartTraded(const Node& order)
{
    const std::optional<double> left = numbers::tryParse(order.scalar(u"amount").value_or(QString()));
    const std::optional<double> start = numbers::tryParse(order.scalar(u"start_amount").value_or(QString()));
    return left && start && *left < *start;
}

OrderState yobitState(const Node& root, const QString& orderId)
{
    const Node* order = yobitOrder(root, orderId);
    if (!order)
        return OrderState::Unknown;
    // Statuses 2 and 3 both end as Cancelled, so whether anything traded before the cancel has to
    // come from the amounts.
    const OrderState state = stateOfValue(order->scalar(u"status"), {{u"0", OrderState::Open},
                                                                     {u"1", OrderState::Filled},
                                                                     {u"2", OrderState::Cancelled},
                                                                     {u"3", OrderState::Cancelled}});
    // Only status 0 needs the amounts, to tell an untouched order from a partly filled one.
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

// EXMO's state is inferred from the order's trades, not read from a status. One trade is enough
// for Filled, even if part of the order still stands, and a cancelled order is not recognised
// here.
OrderState exmoState(const Node& root)
{
    if (const Node* trades = root.find(u"trades"))
        return trades->isArray() && !trades->items.empty() ? OrderState::Filled : OrderState::Open;
    const std::optional<QString> error = root.scalar(u"error");
    // The colon closes the code, so a longer number such as 503041 does not match. Any other error
    // leaves the state Unknown.
    if (error && root.scalar(u"result") == u"false" &&
        (error->startsWith(u"Error 50304:") || error->startsWith(u"50304:")))
        return OrderState::Open;
    return OrderState::Unknown;
}

// The answer is a single trade: naming the order makes it Filled, however small the trade. With an
// id given, a trade of another order gives Unknown.
OrderState kunaState(const Node& root, const QString& orderId)
{
    const std::optional<QString> id = root.scalar(u"order_id");
    return id && (orderId.isEmpty() || *id == orderId) ? OrderState::Filled : OrderState::Unknown;
}

} // namespace

OrderState orderStateOf(QStringView birza, const QString& answer, const QString& orderId)
{
    // HitBTC goes first because its reader takes the raw text; the demand below for a JSON object
    // at the root does not apply to it.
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

namespace {

std::optional<double> numberOf(const std::optional<QString>& text)
{
    return text ? numbers::tryParse(*text) : std::nullopt;
}

// The executed figure and the order's own one; `missing` names the first that did not read.
void readFigures(OrderProgress& progress, std::optional<double> executed, QStringView executedName,
                 std::optional<double> ordered, QStringView orderedName)
{
    // Both figures are stored even when one is missing. An empty `orderedName` means that an
    // absent order quantity is not to be reported.
    progress.executed = executed;
    progress.ordered = ordered;
    if (!executed)
        progress.missing = executedName.toString();
    else if (!ordered && !orderedName.isEmpty())
        progress.missing = orderedName.toString();
}

void binanceProgress(OrderProgress& progress, const Node& order)
{
    readFigures(progress, numberOf(order.scalar(u"executedQty")), u"executedQty", numberOf(order.scalar(u"origQty")),
                u"origQty");
    // The double "m" is Binance's own spelling of the member. The average is quote spent over
    // quantity executed: 50 over 2 gives 25. tradedSome() has to come first, since the division
    // dereferences `executed` and must not meet a zero.
    const std::optional<double> quote = numberOf(order.scalar(u"cummulativeQuoteQty"));
    if (quote && progress.tradedSome())
        progress.averagePrice = *quote / *progress.executed;
}

void yobitProgress(OrderProgress& progress, const Node& root, const QString& orderId)
{
    const Node* order = yobitOrder(root, orderId);
    const std::optional<double> left = order ? numberOf(order->scalar(u"amount")) : std::nullopt;
    const std::optional<double> start = order ? numberOf(order->scalar(u"start_amount")) : std::nullopt;
    // YoBit sends no executed figure, so it is start minus left: 10 - 4 = 6. The start is checked
    // first, and when only the remainder is unreadable the order's own quantity is still kept.
    if (!start)
        readFigures(progress, std::nullopt, u"start_amount", std::nullopt, {});
    else if (!left)
        readFigures(progress, std::nullopt, u"amount", start, {});
    else
        readFigures(progress, *start - *left, {}, start, {});
}

void hitbtcProgress(OrderProgress& progress, const QString& answer)
{
    const std::optional<hitbtc::Order> order = hitbtc::firstOrder(answer);
    if (!order) {
        progress.missing = QStringLiteral("quantity_cumulative");
        return;
    }
    readFigures(progress, numbers::tryParse(order->quantityCumulative), u"quantity_cumulative",
                numbers::tryParse(order->quantity), u"quantity");
    // HitBTC states the average itself; it is read only once something has traded.
    if (progress.tradedSome())
        progress.averagePrice = numbers::tryParse(order->priceAverage);
}

// Needs `progress.state` already set: without a "trades" member, only an Open state turns the
// answer into zero traded. The order's own quantity is not filled in for EXMO.
void exmoProgress(OrderProgress& progress, const Node& root)
{
    const Node* trades = root.find(u"trades");
    if (!trades) {
        // "Error 50304": no trade of the order yet.
        if (progress.state == OrderState::Open)
            progress.executed = 0.0;
        else
            progress.missing = QStringLiteral("trades");
        return;
    }
    if (!trades->isArray()) {
        progress.missing = QStringLiteral("trades");
        return;
    }
    double quantity = 0;
    double amount = 0;
    for (const Node& trade : trades->items) {
        const std::optional<double> q = numberOf(trade.scalar(u"quantity"));
        const std::optional<double> a = numberOf(trade.scalar(u"amount"));
        // One unreadable trade drops the whole sum, leaving `executed` unset instead of too low.
        if (!q || !a) {
            progress.missing = q ? QStringLiteral("amount") : QStringLiteral("quantity");
            return;
        }
        quantity += *q;
        amount += *a;
    }
    progress.executed = quantity;
    // Weighted by quantity: 2 for 20 and 1 for 13 give 33 / 3 = 11. An empty list reports zero
    // executed and skips the division.
    if (quantity > 0)
        progress.averagePrice = amount / quantity;
}

void kunaProgress(OrderProgress& progress, const Node& root, const QString& orderId)
{
    // Reuses the state's test, so a trade that names another order counts as zero traded and its
    // volume is not taken.
    if (kunaState(root, orderId) != OrderState::Filled) {
        progress.executed = 0.0;
        return;
    }
    progress.executed = numberOf(root.scalar(u"volume"));
    if (!progress.executed)
        progress.missing = QStringLiteral("volume");
}

} // namespace

OrderProgress orderProgressOf(QStringView birza, const QString& answer, const QString& orderId)
{
    OrderProgress progress;
    // Must stay ahead of the figure readers, as exmoProgress decides by this state.
    progress.state = orderStateOf(birza, answer, orderId);
    if (birza == u"HITBTC") {
        hitbtcProgress(progress, answer);
        return progress;
    }
    // Kuna's status is the order's trades reduced to one: an answer of a request that went through without a trade of
    // the order says nothing traded.
    if (birza == u"KUNA" && answer.trimmed().isEmpty()) {
        // Tested before the parse, which would report an empty answer as missing "JSON". The state
        // remains Unknown; only the executed figure says that nothing traded.
        progress.executed = 0.0;
        return progress;
    }
    const std::optional<Node> root = json::parse(answer);
    if (!root || !root->isObject()) {
        // Also covers valid JSON whose root is not an object, such as an array.
        progress.missing = QStringLiteral("JSON");
        return progress;
    }
    if (birza == u"BINANCE")
        binanceProgress(progress, *root);
    else if (birza == u"YOBIT")
        yobitProgress(progress, *root, orderId);
    else if (birza == u"EXMO")
        exmoProgress(progress, *root);
    else if (birza == u"KUNA")
        kunaProgress(progress, *root, orderId);
    return progress;
}

} // namespace exchanges
