/*
 * Turns the text of an exchange's history answer into records of one shape, and sums the
 * commission an answer names for one order. The Reader's constructor picks a parser by the
 * exchange name, runs it over the whole answer and stores one entry per element, empty where the
 * element could not be used; hasMore() and next() then only walk that list. The Binance and HitBTC
 * parsers mark orders that are not to count as bought by overwriting their side with "sell".
 * baseCommission() is a separate path that walks the parsed answer itself and needs no Reader.
 */
#include "trading/booking/TradeHistoryRecords.h"

#include <QtCore/qdatetime.h>

#include "exchanges/AnswerJson.h"
#include "exchanges/virtual/VirtualAnswers.h"
#include "services/Numbers.h"

namespace tradehistory {

namespace {

// A missing text and a text that is no number both come back as none, so a parser can test one
// optional for either case.
std::optional<double> number(const std::optional<QString>& text)
{
    return text ? numbers::tryParse(*text) : std::nullopt;
}

QString price8(double value)
{
    return numbers::format(value, u"0.00000000");
}

// An ISO time "yyyy-mm-ddThh:mm:ss", read up to its first "." as UTC.
std::optional<qint64> isoSeconds(const QString& text)
{
    const QString whole = text.section(u'.', 0, 0);
    // The fraction goes first and takes a "Z" behind it along; a "Z" without a fraction is still
    // there and is chopped here. "2021-03-04T05:06:07.123Z" and "2021-03-04T05:06:07Z" both become
    // "2021-03-04T05:06:07".
    const QDateTime read = QDateTime::fromString(whole.endsWith(u'Z') ? whole.chopped(1) : whole, Qt::ISODate);
    if (!read.isValid())
        return std::nullopt;
    // Without a zone mark Qt reads the text as local time, so the date and time are put together
    // again as UTC; otherwise the result would depend on the machine's time zone.
    return QDateTime(read.date(), read.time(), Qt::UTC).toSecsSinceEpoch();
}

std::optional<qint64> unixSeconds(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    // The whole text has to be an integer: "1600000000" reads, while "1600000000.5" gives none
    // rather than a cut value.
    const qint64 seconds = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(seconds) : std::nullopt;
}

struct CommissionSum
{
    double taken = 0;
    // Trades that belong to the order, counted even when their commission does not read; zero
    // therefore means that the answer holds no trade of it.
    int trades = 0;
    bool unnamed = false; // a trade of the order without its commission or currency
};

// Walks the tree depth first. An object with a commission member is taken as a trade and not
// searched further; anything else is descended into, so a flat list and lists nested under pair
// names need no separate code.
void addCommissions(const exchanges::json::Node& node, const QString& orderId, const QString& base, CommissionSum& sum)
{
    if (node.isObject()) {
        const std::optional<QString> exmoAmount = node.scalar(u"commission_amount");
        const std::optional<QString> amount = exmoAmount ? exmoAmount : node.scalar(u"commission");
        if (amount) {
            const std::optional<QString> id =
                node.scalar(u"order_id") ? node.scalar(u"order_id") : node.scalar(u"orderId");
            if (id && *id != orderId)
                return;
            // The currency is looked up under the name that goes with the commission member found
            // above, so the two naming schemes are never mixed within one trade.
            const std::optional<QString> currency =
                exmoAmount ? node.scalar(u"commission_currency") : node.scalar(u"commissionAsset");
            const std::optional<double> value = numbers::tryParse(*amount);
            ++sum.trades;
            // A negative commission is handled like an unreadable one: it spoils the whole sum
            // instead of lowering it.
            if (!currency || !value || *value < 0) {
                sum.unnamed = true;
                return;
            }
            // For base "BTC", trades that took 0.001 BTC and 0.0005 btc add up to 0.0015. A trade
            // that paid in another currency adds nothing but was counted above, so an order with
            // only such trades gives 0 and not none.
            if (currency->compare(base, Qt::CaseInsensitive) == 0)
                sum.taken += *value;
            return;
        }
    }
    for (const exchanges::json::Member& member : node.members)
        addCommissions(member.value, orderId, base, sum);
    for (const exchanges::json::Node& item : node.items)
        addCommissions(item, orderId, base, sum);
}

// YoBit's trade: an entry of the answer's "return" object keyed by the trade id, its numbers written as numbers or
// texts of them.
std::optional<Record> yobitRecord(const exchanges::json::Node& trade)
{
    const std::optional<qint64> date = unixSeconds(trade.scalar(u"timestamp"));
    const std::optional<QString> side = trade.scalar(u"type");
    const std::optional<QString> orderId = trade.scalar(u"order_id");
    const std::optional<QString> quantity = trade.scalar(u"amount");
    const std::optional<double> q = number(quantity);
    const std::optional<double> p = number(trade.scalar(u"rate"));
    // An empty order id is refused like a missing one, because the record could not be matched to
    // an order later.
    if (!date || !side || !orderId || orderId->isEmpty() || !q || !p)
        return std::nullopt;
    Record out;
    out.date = *date;
    out.side = *side;
    out.orderId = *orderId;
    // An exponent ("1.0e-5") written out to the eight decimals YoBit keeps.
    out.quantity = quantity->contains(u'e') || quantity->contains(u'E') ? numbers::cutDecimals(*quantity, 8) : *quantity;
    out.price = price8(*p);
    // Multiplies the quantity as stored, not the number read at the top, so that the amount agrees
    // with the text in the record. "1.0e-5" at a rate of 2000 gives 0.02000000.
    out.amount = price8(numbers::parse(out.quantity) * *p);
    return out;
}

// EXMO's trade: an object of a pair's list in user_trades, its numbers written bare or quoted.
std::optional<Record> exmoRecord(const exchanges::json::Node& trade)
{
    const std::optional<qint64> date = unixSeconds(trade.scalar(u"date"));
    const std::optional<QString> side = trade.scalar(u"type");
    const std::optional<QString> orderId = trade.scalar(u"order_id");
    const std::optional<QString> quantity = trade.scalar(u"quantity");
    const std::optional<QString> amountText = trade.scalar(u"amount");
    const std::optional<double> p = number(trade.scalar(u"price"));
    const std::optional<double> a = number(amountText);
    // The quantity is only tested for being a number here; the record keeps the exchange's own
    // text of it.
    if (!date || !side || !orderId || !number(quantity) || !p || !a)
        return std::nullopt;
    Record out;
    out.date = *date;
    out.side = *side;
    out.orderId = virtualorders::idOfValue(*orderId);
    out.quantity = *quantity;
    out.price = price8(*p);
    const std::optional<QString> commission = trade.scalar(u"commission_amount");
    const std::optional<QString> commissionCurrency = trade.scalar(u"commission_currency");
    // Amount and currency are taken together or not at all. If one is missing or the amount is no
    // number, both fields stay empty and commissionOf() answers none.
    if (commission && commissionCurrency && numbers::tryParse(*commission)) {
        out.commission = *commission;
        out.commissionCurrency = *commissionCurrency;
    }
    const double product = numbers::parse(out.quantity) * *p;
    // The larger of the two figures is kept. With 2 coins at 0.15 and a named amount of 0.2999,
    // the product 0.3 is written with eight decimals; when the product is not larger, the
    // exchange's text stays unchanged.
    out.amount = product > *a ? price8(product) : *amountText;
    return out;
}

// The members of Binance's order (allOrders) the record takes, in this order.
enum BinanceField { Time, Side, Type, Status, OrderId, ExecutedQty, Price, QuoteQty, BinanceFields };

// Binance's order of the account's order list. A limit order's coins cost what its fills cost: their sum over the
// executed quantity ("cummulativeQuoteQty" / "executedQty"), which is below the limit where the order took the book
// at once; its limit stands while that sum is not known.
std::optional<Record> binanceRecord(const exchanges::json::Record& order, Digits digits)
{
    // The enum value is the index into the member list that the Reader passes to records(), so
    // both have to keep the same order. A null, an object or a list reads as a missing member.
    const auto text = [&](BinanceField field) -> std::optional<QString> {
        const std::optional<exchanges::json::Node>& node = order[field];
        if (!node || !node->isScalar() || node->kind == exchanges::json::Node::Kind::Null)
            return std::nullopt;
        return node->text;
    };
    const std::optional<QString> ms = text(Time);
    // The time is in milliseconds; dropping the last three digits leaves seconds, "1600000000123"
    // becoming 1600000000. A text of three digits or fewer has nothing left after that and gives
    // no date.
    const std::optional<qint64> date = ms && ms->size() > 3 ? unixSeconds(ms->chopped(3)) : std::nullopt;
    const std::optional<QString> side = text(Side);
    const std::optional<QString> type = text(Type);
    const std::optional<QString> status = text(Status);
    const std::optional<QString> orderId = text(OrderId);
    const std::optional<QString> quantity = text(ExecutedQty);
    std::optional<QString> priceText = text(Price);
    if (!date || !side || !type || !status || !orderId || !quantity || !priceText)
        return std::nullopt;
    const std::optional<double> q = number(quantity);
    if (!q || !number(priceText))
        return std::nullopt;
    const QString t = type->toLower();
    const std::optional<double> quote = number(text(QuoteQty));
    Record out;
    // A limit order at 100 that got 2 coins for 198 has limitPrice 100 and price 99. Both figures
    // must be above zero: the executed quantity is the divisor, and without a sum the limit itself
    // stays as the price.
    if (t == u"limit" && quote && *quote > 0 && *q > 0) {
        out.limitPrice = numbers::cutOrFillDecimals(*priceText, digits.tick);
        priceText = numbers::format(*quote / *q, u"0.########");
    }

    out.date = *date;
    out.side = side->toLower();
    out.orderId = virtualorders::idOfValue(*orderId);
    // A quantity without a point has no decimals to cut and is kept as written.
    out.quantity = quantity->contains(u'.') ? numbers::cutDecimals(*quantity, digits.step) : *quantity;
    out.price = numbers::cutOrFillDecimals(*priceText, digits.tick);
    const double product = numbers::parse(out.quantity) * numbers::parse(out.price);
    out.amount = price8(product);
    // A limit order without any executed quantity has a product of zero and is turned into "sell",
    // while a cancelled one with a partial fill keeps its side. Other order types must be fully
    // filled to keep theirs.
    if (product == 0 || (t != u"limit" && status->toLower() != u"filled"))
        out.side = QStringLiteral("sell");
    return out;
}

// HitBTC's order of its order history. A market order names no price of its own: its trades' average stands for it.
std::optional<Record> hitbtcRecord(const exchanges::hitbtc::Order& order, Digits digits)
{
    const QString priceText = order.price.isEmpty() ? order.priceAverage : order.price;
    const std::optional<qint64> date = order.createdAt.isEmpty() ? std::nullopt : isoSeconds(order.createdAt);
    if (!date || order.side.isEmpty() || order.quantity.isEmpty() || priceText.isEmpty() || order.type.isEmpty() ||
        order.status.isEmpty())
        return std::nullopt;
    const std::optional<double> p = numbers::tryParse(priceText);
    if (!numbers::tryParse(order.quantity) || !p)
        return std::nullopt;
    Record out;
    out.date = *date;
    out.side = order.side;
    out.orderId = virtualorders::idOfValue(order.id);
    out.quantity = order.quantity.contains(u'.') ? numbers::cutDecimals(order.quantity, digits.step) : order.quantity;
    // The price is first written with eight decimals and then fitted to the tick, so the cut works
    // on a plain decimal text.
    out.price = numbers::cutOrFillDecimals(price8(*p), digits.tick);
    out.amount = price8(numbers::parse(out.quantity) * numbers::parse(out.price));
    const QString t = order.type.toLower();
    const QString s = order.status.toLower();
    // Goes by the status alone, unlike the Binance filter, which looks at the executed amount: a
    // cancelled limit order reads "sell", and so does an order of another type that is not filled.
    if ((t == u"limit" && s == u"canceled") || (t != u"limit" && s != u"filled"))
        out.side = QStringLiteral("sell");
    return out;
}

// Kuna's trade of trades/my, read for created_at, side, order_id, volume and price: bid is a buy, ask a sell.
std::optional<Record> kunaRecord(const exchanges::json::Record& trade, Digits digits)
{
    // The indexes 0 to 4 follow the member list given to records() in the Reader's constructor; a
    // change in one place needs the same change in the other.
    const auto text = [&](std::size_t field) -> std::optional<QString> {
        const std::optional<exchanges::json::Node>& node = trade[field];
        if (!node || !node->isScalar() || node->kind == exchanges::json::Node::Kind::Null)
            return std::nullopt;
        return node->text;
    };
    const std::optional<QString> createdAt = text(0);
    const std::optional<qint64> date = createdAt ? isoSeconds(*createdAt) : std::nullopt;
    const std::optional<QString> side = text(1);
    const std::optional<QString> orderId = text(2);
    const std::optional<QString> quantity = text(3);
    const std::optional<QString> priceText = text(4);
    if (!date || !side || !orderId || !quantity || !priceText)
        return std::nullopt;
    if (!number(quantity) || !number(priceText))
        return std::nullopt;
    Record out;
    out.date = *date;
    // A side other than bid or ask is passed through as it came.
    out.side = *side == u"bid" ? QStringLiteral("buy") : *side == u"ask" ? QStringLiteral("sell") : *side;
    out.orderId = virtualorders::idOfValue(*orderId);
    out.quantity = quantity->contains(u'.') ? numbers::cutDecimals(*quantity, digits.step) : *quantity;
    out.price = numbers::cutOrFillDecimals(*priceText, digits.tick);
    out.amount = price8(numbers::parse(out.quantity) * numbers::parse(out.price));
    return out;
}

} // namespace

std::optional<double> Record::commissionOf(const QString& base) const
{
    if (commissionCurrency.isEmpty())
        return std::nullopt;
    const std::optional<double> value = numbers::tryParse(commission);
    if (!value || *value < 0)
        return std::nullopt;
    return commissionCurrency.compare(base, Qt::CaseInsensitive) == 0 ? *value : 0.0;
}

std::optional<double> baseCommission(const QString& answer, const QString& orderId, const QString& base)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    if (!root)
        return std::nullopt;
    CommissionSum sum;
    addCommissions(*root, orderId, base, sum);
    // One unreadable trade makes the whole result unknown, since a partial sum would understate
    // what was taken: 0.001 from one trade plus an unnamed commission gives none, not 0.001.
    if (sum.trades == 0 || sum.unnamed)
        return std::nullopt;
    return sum.taken;
}

// Names are compared exactly, in capitals; any other name leaves the reader empty, with hasMore()
// false from the start. Elements that are no objects are stored as none and so keep their place in
// the order.
Reader::Reader(QString answer, const QString& birza, Digits digits)
{
    // Every record is read when the reader is made; an answer that is no whole JSON holds no record.
    if (birza == u"HITBTC") {
        for (const exchanges::hitbtc::Order& order :
             exchanges::hitbtc::ordersOf(answer).value_or(std::vector<exchanges::hitbtc::Order>()))
            m_records.push_back(hitbtcRecord(order, digits));
    } else if (birza == u"YOBIT") {
        // {"success":1,"return":{"<trade id>":{...},...}}
        const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
        const exchanges::json::Node* trades = root ? root->find(u"return") : nullptr;
        if (trades && trades->isObject())
            for (const exchanges::json::Member& trade : trades->members)
                m_records.push_back(trade.value.isObject() ? yobitRecord(trade.value) : std::nullopt);
    } else if (birza == u"EXMO") {
        // {"<PAIR>":[{trade},...],...}: every pair's trades in answer order.
        const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
        if (root && root->isObject())
            for (const exchanges::json::Member& pair : root->members)
                for (const exchanges::json::Node& trade : pair.value.items)
                    m_records.push_back(trade.isObject() ? exmoRecord(trade) : std::nullopt);
    } else if (birza == u"BINANCE") {
        // A list of orders, read for the members a record takes only.
        const std::optional<std::vector<exchanges::json::Record>> orders = exchanges::json::records(
            answer, {u"time", u"side", u"type", u"status", u"orderId", u"executedQty", u"price", u"cummulativeQuoteQty"});
        if (orders)
            for (const exchanges::json::Record& order : *orders)
                m_records.push_back(binanceRecord(order, digits));
    } else if (birza == u"KUNA") {
        // trades/my: a list of trades {id, price, volume, funds, market, created_at, side, order_id}.
        const std::optional<std::vector<exchanges::json::Record>> trades =
            exchanges::json::records(answer, {u"created_at", u"side", u"order_id", u"volume", u"price"});
        if (trades)
            for (const exchanges::json::Record& trade : *trades)
                m_records.push_back(kunaRecord(trade, digits));
    }
}

bool Reader::hasMore() const
{
    return m_next < m_records.size();
}

std::optional<Record> Reader::next()
{
    // The index moves on for an unusable record too. None can therefore stand in the middle of the
    // list, and a loop that ended at the first none would lose the records behind it; hasMore()
    // has to end it.
    return m_next < m_records.size() ? m_records[m_next++] : std::nullopt;
}

} // namespace tradehistory
