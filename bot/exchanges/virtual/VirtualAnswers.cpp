/*
 * Writes virtual orders as JSON text in the shape of one of five exchanges and merges that text
 * into an answer the exchange gave. The small helpers at the top turn prices, quantities, times
 * and pairs into text; the per-exchange writers build single orders or trades from them. The
 * public functions choose the writer by the exchange name and leave the merging to appendToList
 * for lists or spliceIntoMember for objects. Merging edits the text instead of rebuilding it from
 * a parsed tree, so what the exchange sent keeps its own digits, order and layout. No state is
 * kept between calls.
 */
#include "exchanges/virtual/VirtualAnswers.h"

#include "exchanges/AnswerJson.h"
#include "services/Numbers.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qstringlist.h>

#include <algorithm>
#include <map>
#include <optional>

namespace virtualorders {

namespace {

// Adds the quotes only and escapes nothing, so the text must hold no quote or backslash of its own
// if the answer is to stay JSON.
QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QString eight(double value)
{
    return numbers::format(value, u"0.00000000");
}

// Text that is no number counts as 0, so a bad figure shows up as 0.00000000 in an answer and does
// not stop it from being built.
double valueOf(const QString& text)
{
    return numbers::tryParse(text).value_or(0);
}

// Price times quantity, both taken as text: "0.01" and "2" give "0.02000000".
QString amountOf(const QString& price, const QString& quantity)
{
    return eight(valueOf(price) * valueOf(quantity));
}

bool isFilled(const VirtualOrder& order)
{
    return order.state == State::Filled;
}

// What of the order was executed: all of it once filled (8 decimals), nothing before.
QString filledQuantity(const VirtualOrder& order)
{
    return isFilled(order) ? eight(valueOf(order.quantity)) : QStringLiteral("0.00000000");
}

// Differs from filledQuantity only before the fill, where it is a plain "0" instead of eight
// decimals; binanceOrder uses it for executedQty.
QString executed(const VirtualOrder& order)
{
    return isFilled(order) ? eight(valueOf(order.quantity)) : QStringLiteral("0");
}

// What is still to be executed: a quantity of "2" gives "2.00000000" while open and "0.00000000"
// once filled. A cancelled order keeps its whole quantity here, since nothing of it was executed.
QString remaining(const VirtualOrder& order)
{
    return eight(valueOf(order.quantity) - valueOf(filledQuantity(order)));
}

// A virtual order fills in one trade; the trade's id is the order's with a "9" in front.
QString tradeId(const VirtualOrder& order)
{
    return u'9' + order.orderId;
}

// A virtual order has no client id of its own: the order id serves.
QString clientId(const VirtualOrder& order)
{
    return order.orderId;
}

QString seconds(qint64 unixSeconds)
{
    return QString::number(unixSeconds);
}

// Orders carry whole seconds, so the result ends in 000: 5 becomes "5000". The product is 64-bit,
// which present-day times need.
QString milliseconds(qint64 unixSeconds)
{
    return QString::number(unixSeconds * 1000);
}

// The time is built in UTC because the text ends in Z. Seconds are whole, so the fixed ".000" is
// exact: 5 gives "1970-01-01T00:00:05.000Z" with milliseconds and "1970-01-01T00:00:05Z" without.
QString isoTime(qint64 unixSeconds, bool withMilliseconds)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC);
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (withMilliseconds ? QStringLiteral(".000Z") : QStringLiteral("Z"));
}

QString base(const QString& pair)
{
    return pair.section(u'/', 0, 0);
}

// Takes everything after the first slash; a pair without a slash gives an empty text, while base
// returns such a pair whole.
QString quote(const QString& pair)
{
    return pair.section(u'/', 1);
}

// Turns "LTC/BTC" into "LTC_BTC" for EXMO, "ltc_btc" for YoBit, "LTCBTC" for Binance and "ltcbtc"
// for Kuna. A pair without a slash is taken as already joined, so no separator is hung on its end.
QString symbol(const QString& pair, QStringView separator, bool lowerCase)
{
    const QString joined = pair.contains(u'/') ? base(pair) + separator.toString() + quote(pair) : pair;
    return lowerCase ? joined.toLower() : joined;
}

// ---------------------------------------------------------------- splicing into the exchange's answer

// Items added at the end of a JSON list "[...]"; none when the answer is no list.
std::optional<QString> appendToList(const QString& answer, const QString& items)
{
    const QString trimmed = answer.trimmed();
    // One character cannot be both brackets, so past this test the text has at least two and the
    // slice below stays in range.
    if (!trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return std::nullopt;
    if (items.isEmpty())
        return answer;
    // Blanks between the brackets still mean an empty list, and a comma there would break the
    // JSON: "[ ]" with item X becomes "[X]", while "[1]" becomes "[1,X]".
    const bool empty = QStringView(trimmed).sliced(1, trimmed.size() - 2).trimmed().isEmpty();
    if (empty)
        return u'[' + items + u']';
    return trimmed.left(trimmed.size() - 1) + u',' + items + u']';
}

// Looks at the outer braces only; callers that need to know whether the text really parses ask the
// JSON parser afterwards.
bool isObject(const QString& answer)
{
    const QString trimmed = answer.trimmed();
    return trimmed.startsWith(u'{') && trimmed.endsWith(u'}');
}

// Items added to the object member `name` whose value opens with `open` ("return" {...} or "ltc_btc" [...]), in any
// layout (blanks around the colon and inside the brackets), or, when the member is missing, a new member `name` +
// `open` + items + `close` at the end of the answer object.
QString spliceIntoMember(const QString& objectAnswer, const QString& name, QChar open, QChar close,
                         const QString& items)
{
    // Name and bracket are escaped because "{" and "[" have a meaning of their own in a regular
    // expression. The bracket is part of the pattern, so a member of that name with another kind
    // of value does not match.
    const QRegularExpression opening(QRegularExpression::escape(quoted(name)) + QStringLiteral("\\s*:\\s*") +
                                     QRegularExpression::escape(QString(open)));
    const QRegularExpressionMatch found = opening.match(objectAnswer);
    if (found.hasMatch()) {
        // The items go in front of the existing ones, directly after the opening bracket, so the
        // member's end need not be found. With item X, {"LTC_BTC":[1]} becomes {"LTC_BTC":[X,1]}.
        // The comma depends on whether the closing bracket comes next, and the items must not be
        // empty, or a stray comma would be left in front of the old ones.
        const qsizetype inside = found.capturedEnd();
        const bool empty = QStringView(objectAnswer).sliced(inside).trimmed().startsWith(close);
        return objectAnswer.left(inside) + items + (empty ? QString() : QStringLiteral(",")) +
               objectAnswer.mid(inside);
    }
    // The last brace closes the answer object, so the new member lands at its end. The caller must
    // have checked that the text is an object, since without a brace the position would be -1.
    // With item X, "{}" becomes {"LTC_BTC":[X]}, and an object that has members gets a comma
    // first.
    const qsizetype end = objectAnswer.lastIndexOf(u'}');
    const bool empty = QStringView(objectAnswer).first(end).trimmed().endsWith(u'{');
    return objectAnswer.left(end) + (empty ? QString() : QStringLiteral(",")) + quoted(name) + u':' + open + items +
           close + objectAnswer.mid(end);
}

// An EXMO answer that refuses ({"result":false,"error":"..."}) or is no object: nothing is merged into it.
bool exmoRefusalOrNoObject(const QString& answer)
{
    if (!isObject(answer))
        return true;
    // Text in braces that does not parse counts as a refusal too, so broken answers reach the
    // reader as they came.
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    return !root || root->find(u"error") != nullptr;
}

QString joined(const QStringList& items)
{
    return items.join(u',');
}

// ---------------------------------------------------------------- EXMO

QString exmoSymbol(const QString& pair)
{
    return symbol(pair, u"_", false);
}

// Meant for filled orders: the date is the fill time, which is 0 for an order that has none. Both
// callers test isFilled first.
QString exmoTrade(const VirtualOrder& order)
{
    const QString quantity = filledQuantity(order);
    return QStringLiteral("{\"trade_id\":") + idValue(tradeId(order)) + QStringLiteral(",\"date\":") +
           seconds(order.filled) + QStringLiteral(",\"type\":") + quoted(order.side) + QStringLiteral(",\"pair\":") +
           quoted(exmoSymbol(order.pair)) + QStringLiteral(",\"order_id\":") + idValue(order.orderId) +
           QStringLiteral(",\"quantity\":") + quoted(quantity) + QStringLiteral(",\"price\":") + quoted(order.price) +
           QStringLiteral(",\"amount\":") + quoted(amountOf(order.price, quantity)) + u'}';
}

QString exmoStatus(const VirtualOrder& order)
{
    // EXMO knows an order's trades only: an order without one is "not found".
    if (!isFilled(order))
        return QStringLiteral("{\"result\":false,\"error\":\"Error 50304: Order was not found '") + order.orderId +
               QStringLiteral("'\"}");
    // In and out are seen from the account: a buy of 2 at 0.01 on LTC/BTC has 2.00000000 LTC
    // coming in and 0.02000000 BTC going out. A sell swaps both the currencies and the amounts, so
    // the four choices below must turn on the same flag.
    const bool buy = order.side == u"buy";
    const QString quantity = filledQuantity(order);
    const QString amount = amountOf(order.price, quantity);
    return QStringLiteral("{\"type\":") + quoted(order.side) + QStringLiteral(",\"in_currency\":") +
           quoted(buy ? base(order.pair) : quote(order.pair)) + QStringLiteral(",\"in_amount\":") +
           quoted(buy ? quantity : amount) + QStringLiteral(",\"out_currency\":") +
           quoted(buy ? quote(order.pair) : base(order.pair)) + QStringLiteral(",\"out_amount\":") +
           quoted(buy ? amount : quantity) + QStringLiteral(",\"trades\":[") + exmoTrade(order) +
           QStringLiteral("]}");
}

// Writes the ordered quantity and the amount computed from it, not the executed part, because an
// open order has executed nothing.
QString exmoOpenItem(const VirtualOrder& order)
{
    // As EXMO lists an order placed without a client id: no client_id member.
    return QStringLiteral("{\"order_id\":") + quoted(order.orderId) + QStringLiteral(",\"created\":") +
           quoted(seconds(order.placed)) +
           QStringLiteral(",\"type\":") + quoted(order.side) + QStringLiteral(",\"pair\":") +
           quoted(exmoSymbol(order.pair)) + QStringLiteral(",\"quantity\":") + quoted(order.quantity) +
           QStringLiteral(",\"price\":") + quoted(order.price) + QStringLiteral(",\"amount\":") +
           quoted(amountOf(order.price, order.quantity)) + u'}';
}

// ---------------------------------------------------------------- Binance

QString binanceSymbol(const QString& pair)
{
    return symbol(pair, u"", false);
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// State grows. Open leaves the switch and takes the final return.
QString binanceStatusWord(const VirtualOrder& order)
{
    switch (order.state) {
    case State::Filled:
        return QStringLiteral("FILLED");
    case State::Cancelled:
        return QStringLiteral("CANCELED");
    case State::Open:
        break;
    }
    return QStringLiteral("NEW");
}

// An order as Binance's order query and open-order list write it: stopPrice and icebergQty only for the orders that
// carry them (stop and take-profit types, iceberg orders), which a virtual order never is.
QString binanceOrder(const VirtualOrder& order)
{
    // Also feeds cummulativeQuoteQty: before the fill the "0" gives 0.00000000, afterwards it is
    // price times quantity.
    const QString done = executed(order);
    const QString time = milliseconds(order.placed);
    return QStringLiteral("{\"symbol\":") + quoted(binanceSymbol(order.pair)) + QStringLiteral(",\"orderId\":") +
           idValue(order.orderId) + QStringLiteral(",\"orderListId\":-1,\"clientOrderId\":") + quoted(clientId(order)) +
           QStringLiteral(",\"price\":") + quoted(order.price) + QStringLiteral(",\"origQty\":") +
           quoted(order.quantity) + QStringLiteral(",\"executedQty\":") + quoted(done) +
           QStringLiteral(",\"cummulativeQuoteQty\":") + quoted(amountOf(order.price, done)) +
           QStringLiteral(",\"status\":") + quoted(binanceStatusWord(order)) +
           QStringLiteral(",\"timeInForce\":\"GTC\",\"type\":") + quoted(order.kind.toUpper()) +
           QStringLiteral(",\"side\":") + quoted(order.side.toUpper()) + QStringLiteral(",\"time\":") + time +
           QStringLiteral(",\"updateTime\":") + time + QStringLiteral(",\"isWorking\":true,\"workingTime\":") + time +
           QStringLiteral(",\"origQuoteOrderQty\":\"0.00000000\",\"selfTradePreventionMode\":\"NONE\"}");
}

QString binanceOpenItem(const VirtualOrder& order)
{
    return binanceOrder(order);
}

// ---------------------------------------------------------------- YoBit

QString yobitSymbol(const QString& pair)
{
    return symbol(pair, u"_", true);
}

// 0 stands for an open order; yobitOpenItem writes that same 0 as fixed text, so the two must
// agree.
int yobitStatusNumber(const VirtualOrder& order)
{
    switch (order.state) {
    case State::Filled:
        return 1;
    case State::Cancelled:
        return 2; // cancelled without a fill
    case State::Open:
        break;
    }
    return 0;
}

// The order sits under its own id inside "return". Quantity and price are written without quotes,
// so their stored text must itself be a valid JSON number. start_amount stays at the ordered
// quantity while amount drops to 0.00000000 once the order is filled.
QString yobitStatus(const VirtualOrder& order)
{
    return QStringLiteral("{\"success\":1,\"return\":{") + quoted(order.orderId) + QStringLiteral(":{\"pair\":") +
           quoted(yobitSymbol(order.pair)) + QStringLiteral(",\"type\":") + quoted(order.side) +
           QStringLiteral(",\"start_amount\":") + order.quantity + QStringLiteral(",\"amount\":") + remaining(order) +
           QStringLiteral(",\"rate\":") + order.price + QStringLiteral(",\"timestamp_created\":") +
           seconds(order.placed) + QStringLiteral(",\"status\":") +
           QString::number(yobitStatusNumber(order)) + QStringLiteral("}}}");
}

// Gives a member ("id":{...}), not a complete object: it is valid only inside the "return" object,
// where yobitWithItems puts it. The status is fixed at 0, so only open orders belong here.
QString yobitOpenItem(const VirtualOrder& order)
{
    return quoted(order.orderId) + QStringLiteral(":{\"pair\":") + quoted(yobitSymbol(order.pair)) +
           QStringLiteral(",\"type\":") + quoted(order.side) + QStringLiteral(",\"amount\":") + order.quantity +
           QStringLiteral(",\"rate\":") + order.price + QStringLiteral(",\"timestamp_created\":") +
           seconds(order.placed) + QStringLiteral(",\"status\":0}");
}

// Keyed by the trade id, with the order id inside, so that a reader can trace the fill back to its
// order. Like yobitOpenItem it gives a member for the "return" object.
QString yobitTrade(const VirtualOrder& order)
{
    return quoted(tradeId(order)) + QStringLiteral(":{\"pair\":") + quoted(yobitSymbol(order.pair)) +
           QStringLiteral(",\"type\":") + quoted(order.side) + QStringLiteral(",\"amount\":") +
           filledQuantity(order) + QStringLiteral(",\"rate\":") + order.price + QStringLiteral(",\"order_id\":") +
           idValue(order.orderId) + QStringLiteral(",\"is_your_order\":1,\"timestamp\":") +
           seconds(order.filled) + u'}';
}

// YoBit's success answer with the items added to its "return" object (made when YoBit left it out).
QString yobitWithItems(const QString& answer, const QString& items)
{
    // Without items the answer goes back as it came, which also keeps spliceIntoMember from being
    // handed an empty text.
    if (items.isEmpty() || !isObject(answer))
        return answer;
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    // Only an answer whose success is 1 takes items; an error answer keeps its text, so the reader
    // still sees the failure.
    if (!root || root->scalar(u"success") != u"1")
        return answer;
    return spliceIntoMember(answer.trimmed(), QStringLiteral("return"), u'{', u'}', items);
}

// ---------------------------------------------------------------- HitBTC

QString hitbtcCurrency(const QString& currency)
{
    // Compares the whole currency name, so only USDT itself is renamed. It is applied to each side
    // of the pair: "BTC/USDT" becomes "BTCUSD" and "USDT/EUR" becomes "USDEUR".
    return currency == u"USDT" ? QStringLiteral("USD") : currency;
}

// Does not go through symbol, because each currency has to be renamed before the two are joined.
QString hitbtcSymbol(const QString& pair)
{
    return hitbtcCurrency(base(pair)) + hitbtcCurrency(quote(pair));
}

QString hitbtcStatusWord(const VirtualOrder& order)
{
    switch (order.state) {
    case State::Filled:
        return QStringLiteral("filled");
    case State::Cancelled:
        return QStringLiteral("canceled");
    case State::Open:
        break;
    }
    return QStringLiteral("new");
}

// An order as HitBTC's API v3 writes it, in its open-order list and its history alike: snake_case names, the
// figures quoted, no price of its own for a market order, price_average once it traded.
QString hitbtcOrder(const VirtualOrder& order)
{
    const QString time = quoted(isoTime(order.placed, true));
    return QStringLiteral("{\"id\":") + idValue(order.orderId) + QStringLiteral(",\"client_order_id\":") +
           quoted(clientId(order)) + QStringLiteral(",\"symbol\":") + quoted(hitbtcSymbol(order.pair)) +
           QStringLiteral(",\"side\":") + quoted(order.side) + QStringLiteral(",\"status\":") +
           quoted(hitbtcStatusWord(order)) + QStringLiteral(",\"type\":") + quoted(order.kind) +
           QStringLiteral(",\"time_in_force\":\"GTC\",\"quantity\":") + quoted(order.quantity) +
           QStringLiteral(",\"quantity_cumulative\":") + quoted(filledQuantity(order)) +
           (order.kind == u"market" ? QString() : QStringLiteral(",\"price\":") + quoted(order.price)) +
           (isFilled(order) ? QStringLiteral(",\"price_average\":") + quoted(order.price) : QString()) +
           QStringLiteral(",\"post_only\":false,\"created_at\":") + time + QStringLiteral(",\"updated_at\":") + time +
           u'}';
}

// ---------------------------------------------------------------- Kuna

QString kunaSymbol(const QString& pair)
{
    return symbol(pair, u"", true);
}

// Kuna's order object in its documented member order: id, side, ord_type, price, avg_price, state, market,
// created_at, volume, remaining_volume, executed_volume, trades_count.
QString kunaOpenItem(const VirtualOrder& order)
{
    // One flag drives avg_price, state and trades_count, so they cannot contradict each other. Any
    // state but Filled is written as "wait"; the caller, withOpenOrders, is given open orders.
    const bool filled = isFilled(order);
    return QStringLiteral("{\"id\":") + idValue(order.orderId) + QStringLiteral(",\"side\":") + quoted(order.side) +
           QStringLiteral(",\"ord_type\":") + quoted(order.kind) + QStringLiteral(",\"price\":") + quoted(order.price) +
           QStringLiteral(",\"avg_price\":") + quoted(filled ? order.price : QStringLiteral("0.0")) +
           QStringLiteral(",\"state\":") + quoted(filled ? QStringLiteral("done") : QStringLiteral("wait")) +
           QStringLiteral(",\"market\":") + quoted(kunaSymbol(order.pair)) + QStringLiteral(",\"created_at\":") +
           quoted(isoTime(order.placed, false)) + QStringLiteral(",\"volume\":") + quoted(order.quantity) +
           QStringLiteral(",\"remaining_volume\":") + quoted(remaining(order)) +
           QStringLiteral(",\"executed_volume\":") + quoted(filledQuantity(order)) + QStringLiteral(",\"trades_count\":") +
           (filled ? QStringLiteral("1") : QStringLiteral("0")) + u'}';
}

// Kuna's trade of trades/my: id, price, volume, funds, market, created_at, side ("bid" or "ask"), order_id.
QString kunaTrade(const VirtualOrder& order)
{
    // Volume and funds come from the same filled quantity: 2 at 0.01 gives a volume of 2.00000000
    // and funds of 0.02000000. Callers pass filled orders only.
    const QString quantity = filledQuantity(order);
    return QStringLiteral("{\"id\":") + idValue(tradeId(order)) + QStringLiteral(",\"price\":") + quoted(order.price) +
           QStringLiteral(",\"volume\":") + quoted(quantity) + QStringLiteral(",\"funds\":") +
           quoted(amountOf(order.price, quantity)) + QStringLiteral(",\"market\":") + quoted(kunaSymbol(order.pair)) +
           QStringLiteral(",\"created_at\":") + quoted(isoTime(order.filled, false)) + QStringLiteral(",\"side\":") +
           quoted(order.side == u"buy" ? QStringLiteral("bid") : QStringLiteral("ask")) +
           QStringLiteral(",\"order_id\":") + idValue(order.orderId) + u'}';
}

} // namespace

// A lone "0" stays bare, an empty id becomes an empty JSON string, and only the ASCII digits count
// as a number.
QString idValue(const QString& id)
{
    // A JSON number has no leading zero: "007" stays a string.
    const bool number = !id.isEmpty() && (id.size() == 1 || id.front() != u'0') &&
                        std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return number ? id : quoted(id);
}

QString idOfValue(const QString& value)
{
    // The length test keeps a lone quote, which both starts and ends with one, from asking for a
    // slice of negative length.
    const bool string = value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"');
    return string ? value.sliced(1, value.size() - 2) : value;
}

// The shape differs by exchange: HitBTC gets a list of one order, and Kuna a list of trades that
// is empty until the fill, so open and cancelled orders read alike there. EXMO likewise answers
// both with "not found". An exchange not named here gets a null string.
QString statusAnswer(const VirtualOrder& order)
{
    if (order.birza == u"EXMO")
        return exmoStatus(order);
    if (order.birza == u"BINANCE")
        return binanceOrder(order);
    if (order.birza == u"YOBIT")
        return yobitStatus(order);
    if (order.birza == u"HITBTC")
        return u'[' + hitbtcOrder(order) + u']';
    if (order.birza == u"KUNA")
        return isFilled(order) ? u'[' + kunaTrade(order) + u']' : QStringLiteral("[]");
    return {};
}

// Does not look at the order's state, so the caller must pass open orders only. For an exchange
// not named here no items arise and the answer comes back as it is.
QString withOpenOrders(const QString& birza, const QString& answer, const std::vector<VirtualOrder>& orders)
{
    QStringList items;
    if (birza == u"EXMO") {
        if (exmoRefusalOrNoObject(answer))
            return answer;
        // EXMO lists the orders under their pair.
        std::map<QString, QStringList> byPair;
        // Grouping first gives one splice per pair, each with a list that is never empty, as
        // spliceIntoMember requires.
        for (const VirtualOrder& order : orders)
            byPair[exmoSymbol(order.pair)] << exmoOpenItem(order);
        QString merged = answer.trimmed();
        // Each round works on the result of the one before, so a pair the exchange left out is
        // added as a new member and the next pair finds it in place.
        for (const auto& [pair, list] : byPair)
            merged = spliceIntoMember(merged, pair, u'[', u']', joined(list));
        // Without orders the untouched answer is returned, not the trimmed copy.
        return orders.empty() ? answer : merged;
    }
    if (birza == u"YOBIT") {
        for (const VirtualOrder& order : orders)
            items << yobitOpenItem(order);
        return yobitWithItems(answer, joined(items));
    }
    for (const VirtualOrder& order : orders) {
        if (birza == u"BINANCE")
            items << binanceOpenItem(order);
        else if (birza == u"HITBTC")
            items << hitbtcOrder(order);
        else if (birza == u"KUNA")
            items << kunaOpenItem(order);
    }
    // appendToList gives nothing when the answer is no list, and the original text then takes its
    // place.
    return appendToList(answer, joined(items)).value_or(answer);
}

QString withHistory(const QString& birza, const QString& pair, const QString& answer,
                    const std::vector<VirtualOrder>& orders)
{
    QStringList items;
    if (birza == u"BINANCE" || birza == u"HITBTC") {
        // These histories list the orders themselves, whatever became of them.
        for (const VirtualOrder& order : orders)
            items << (birza == u"BINANCE" ? binanceOrder(order) : hitbtcOrder(order));
        return appendToList(answer, joined(items)).value_or(answer);
    }
    for (const VirtualOrder& order : orders) {
        // The remaining exchanges list trades, and an order that was not filled has none.
        if (!isFilled(order))
            continue;
        if (birza == u"EXMO")
            items << exmoTrade(order);
        else if (birza == u"YOBIT")
            items << yobitTrade(order);
        else if (birza == u"KUNA")
            items << kunaTrade(order);
    }
    // Comes before the EXMO branch so that an empty item text never reaches spliceIntoMember.
    if (items.isEmpty())
        return answer;
    if (birza == u"EXMO") {
        if (exmoRefusalOrNoObject(answer))
            return answer;
        // All items go under the symbol of the requested pair, whatever pair each order carries,
        // so the caller must pass orders of that pair only.
        return spliceIntoMember(answer.trimmed(), exmoSymbol(pair), u'[', u']', joined(items));
    }
    if (birza == u"YOBIT")
        return yobitWithItems(answer, joined(items));
    return appendToList(answer, joined(items)).value_or(answer);
}

// The pair is not needed for any of the three shapes. YoBit's answer has no "return" member;
// withOpenOrders can still merge into it, as the splice then creates one.
QString emptyOpenOrders(const QString& birza, const QString&)
{
    if (birza == u"EXMO")
        return QStringLiteral("{}");
    if (birza == u"YOBIT")
        return QStringLiteral("{\"success\":1}");
    return QStringLiteral("[]");
}

// EXMO names the pair even when it has no trades: LTC/BTC gives {"LTC_BTC":[]}, which withHistory
// can fill in place.
QString emptyHistory(const QString& birza, const QString& pair)
{
    if (birza == u"EXMO")
        return u'{' + quoted(exmoSymbol(pair)) + QStringLiteral(":[]}");
    if (birza == u"YOBIT")
        return QStringLiteral("{\"success\":1,\"return\":{}}");
    return QStringLiteral("[]");
}

} // namespace virtualorders
