#include "trading/booking/TradeHistoryRecords.h"

#include <QtCore/qdatetime.h>

#include "exchanges/AnswerJson.h"
#include "exchanges/virtual/VirtualAnswers.h"
#include "services/Numbers.h"

namespace tradehistory {

namespace {

QStringView markerOf(QStringView birza)
{
    if (birza == u"EXMO")
        return u"\"amount\"";
    if (birza == u"BINANCE")
        return u"isWorking";
    if (birza == u"HITBTC" || birza == u"KUNA")
        return u"\"id\"";
    return {};
}

// The text after the key (and `skip` characters more) up to the delimiter or the end of the record.
std::optional<QString> value(QStringView record, QStringView key, qsizetype skip, QChar delimiter)
{
    const qsizetype at = record.indexOf(key);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + key.size() + skip;
    if (from > record.size())
        return std::nullopt;
    qsizetype to = record.indexOf(delimiter, from);
    if (to < 0)
        to = record.size();
    return record.mid(from, to - from).trimmed().toString();
}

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
    const QDateTime read = QDateTime::fromString(whole.endsWith(u'Z') ? whole.chopped(1) : whole, Qt::ISODate);
    if (!read.isValid())
        return std::nullopt;
    return QDateTime(read.date(), read.time(), Qt::UTC).toSecsSinceEpoch();
}

std::optional<qint64> unixSeconds(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(seconds) : std::nullopt;
}

struct CommissionSum
{
    double taken = 0;
    int trades = 0;
    bool unnamed = false; // a trade of the order without its commission or currency
};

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
            const std::optional<QString> currency =
                exmoAmount ? node.scalar(u"commission_currency") : node.scalar(u"commissionAsset");
            const std::optional<double> value = numbers::tryParse(*amount);
            ++sum.trades;
            if (!currency || !value || *value < 0) {
                sum.unnamed = true;
                return;
            }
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
    if (!date || !side || !orderId || orderId->isEmpty() || !q || !p)
        return std::nullopt;
    Record out;
    out.date = *date;
    out.side = *side;
    out.orderId = *orderId;
    // An exponent ("1.0e-5") written out to the eight decimals YoBit keeps.
    out.quantity = quantity->contains(u'e') || quantity->contains(u'E') ? numbers::cutDecimals(*quantity, 8) : *quantity;
    out.price = price8(*p);
    out.amount = price8(numbers::parse(out.quantity) * *p);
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
    if (sum.trades == 0 || sum.unnamed)
        return std::nullopt;
    return sum.taken;
}

Reader::Reader(QString answer, const QString& birza, Digits digits)
    : m_answer(std::move(answer)), m_rest(m_answer), m_birza(birza), m_digits(digits)
{
    if (m_birza != u"YOBIT")
        return;
    // {"success":1,"return":{"<trade id>":{...},...}}; an answer that is no whole JSON holds no record.
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(m_answer);
    const exchanges::json::Node* trades = root ? root->find(u"return") : nullptr;
    if (trades && trades->isObject())
        for (const exchanges::json::Member& trade : trades->members)
            m_records.push_back(trade.value.isObject() ? yobitRecord(trade.value) : std::nullopt);
    m_rest = {};
}

bool Reader::hasMore() const
{
    if (m_birza == u"YOBIT")
        return m_nextRecord < m_records.size();
    const QStringView marker = markerOf(m_birza);
    return !marker.isEmpty() && m_rest.contains(marker);
}

std::optional<Record> Reader::next()
{
    if (m_birza == u"YOBIT")
        return m_nextRecord < m_records.size() ? m_records[m_nextRecord++] : std::nullopt;
    // One object of the answer is one record: a key that the object lacks is never taken from a neighbour.
    const qsizetype marker = m_rest.indexOf(markerOf(m_birza));
    if (marker < 0) {
        m_rest = {};
        return std::nullopt;
    }
    const qsizetype open = m_rest.lastIndexOf(u'{', marker);
    const qsizetype start = open < 0 ? 0 : open;
    qsizetype end = m_rest.indexOf(u'}', marker);
    if (end < 0)
        end = m_rest.size();
    const QStringView r = m_rest.mid(start, end - start);
    m_rest = end < m_rest.size() ? m_rest.mid(end + 1) : QStringView();

    std::optional<qint64> date;
    std::optional<QString> side, type, status, orderId, quantity, priceText, amountText, commission, commissionCurrency;
    const bool binance = m_birza == u"BINANCE";
    const bool hitbtc = m_birza == u"HITBTC";
    const bool kuna = m_birza == u"KUNA";
    if (m_birza == u"EXMO") {
        date = unixSeconds(value(r, u"\"date\":", 0, u','));
        side = value(r, u"\"type\":\"", 0, u'"');
        orderId = value(r, u"\"order_id\":", 0, u',');
        quantity = value(r, u"\"quantity\":\"", 0, u'"');
        priceText = value(r, u"\"price\":\"", 0, u'"');
        amountText = value(r, u"\"amount\":\"", 0, u'"');
        commission = value(r, u"\"commission_amount\":\"", 0, u'"');
        commissionCurrency = value(r, u"\"commission_currency\":\"", 0, u'"');
    } else if (binance) {
        const std::optional<QString> ms = value(r, u"time\":", 0, u',');
        if (ms && ms->size() > 3)
            date = unixSeconds(ms->chopped(3));
        side = value(r, u"side\":\"", 0, u'"');
        type = value(r, u"type\":\"", 0, u'"');
        status = value(r, u"status\":\"", 0, u'"');
        orderId = value(r, u"orderId\":", 0, u',');
        quantity = value(r, u"executedQty\":\"", 0, u'"');
        priceText = value(r, u"price\":\"", 0, u'"');
    } else if (hitbtc) {
        const std::optional<QString> created = value(r, u"createdAt", 3, u'"');
        date = created ? isoSeconds(*created) : std::nullopt;
        side = value(r, u"\"side\":\"", 0, u'"');
        type = value(r, u"type\":\"", 0, u'"');
        status = value(r, u"status\":\"", 0, u'"');
        orderId = value(r, u"\"id\":", 0, u',');
        quantity = value(r, u"\"quantity\":\"", 0, u'"');
        priceText = value(r, u"\"price\":\"", 0, u'"');
    } else if (kuna) {
        const std::optional<QString> created = value(r, u"\"created_at\"", 2, u'"');
        date = created ? isoSeconds(*created) : std::nullopt;
        side = value(r, u"\"side\":\"", 0, u'"');
        if (side == u"bid")
            side = QStringLiteral("buy");
        else if (side == u"ask")
            side = QStringLiteral("sell");
        orderId = value(r, u"\"order_id\":", 0, u',');
        quantity = value(r, u"\"volume\":\"", 0, u'"');
        priceText = value(r, u"\"price\":\"", 0, u'"');
    }
    // A virtual order's id is a JSON string where the exchange writes a number.
    if (orderId)
        orderId = virtualorders::idOfValue(*orderId);
    const bool withType = binance || hitbtc;
    if (!date || !side || !orderId || !quantity || !priceText || (withType && (!type || !status)) ||
        (m_birza == u"EXMO" && !amountText))
        return std::nullopt;
    const std::optional<double> q = number(quantity);
    const std::optional<double> p = number(priceText);
    if (!q || !p)
        return std::nullopt;

    Record out;
    out.date = *date;
    out.side = binance ? side->toLower() : *side;
    out.orderId = *orderId;
    out.quantity = *quantity;
    out.price = binance ? *priceText : price8(*p);
    if (commission && commissionCurrency && numbers::tryParse(*commission)) {
        out.commission = *commission;
        out.commissionCurrency = *commissionCurrency;
    }
    if (binance || hitbtc || kuna) {
        out.quantity = out.quantity.contains(u'.') ? numbers::cutDecimals(out.quantity, m_digits.step) : out.quantity;
        out.price = numbers::cutOrFillDecimals(out.price, m_digits.tick);
    }
    const double product = numbers::parse(out.quantity) * numbers::parse(out.price);
    if (m_birza == u"EXMO") {
        const std::optional<double> a = number(amountText);
        if (!a)
            return std::nullopt;
        out.amount = product > *a ? price8(product) : *amountText;
    } else {
        out.amount = price8(product);
    }
    if (withType) {
        const QString t = type->toLower();
        const QString s = status->toLower();
        if (binance && (product == 0 || (t != u"limit" && s != u"filled")))
            out.side = QStringLiteral("sell");
        if (hitbtc && ((t == u"limit" && s == u"canceled") || (t != u"limit" && s != u"filled")))
            out.side = QStringLiteral("sell");
    }
    return out;
}

} // namespace tradehistory
