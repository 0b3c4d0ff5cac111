#include "trading/ordercreate/OrderCreateLookup.h"

#include "core/DateTimeText.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderRequests.h"
#include "exchanges/orders/OrderStatus.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"

#include <cmath>
#include <map>
#include <mutex>

namespace ordercreate {

namespace {

using exchanges::Birza;
using Json = exchanges::json::Node;

std::mutex takenMutex;
std::map<QString, bool> takenRows; // id -> taken by its sending call

constexpr double Tolerance = 1e-9;

// Seconds since 1970 of a time as the exchanges and the open-order reader write it: Unix seconds or milliseconds,
// ISO "yyyy-MM-ddTHH:mm:ss…", or the program's "dd.MM.yyyy H:mm:ss". None when it does not read.
std::optional<std::int64_t> secondsOf(const QString& text)
{
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (ok)
        return number > 100000000000LL ? number / 1000 : number;
    if (text.size() >= 19 && text[4] == u'-' && text[10] == u'T') {
        const QString program = text.mid(8, 2) + u'.' + text.mid(5, 2) + u'.' + text.left(4) + u' ' + text.mid(11, 8);
        return secondsOf(program);
    }
    const std::optional<core::DateTime> value = core::parseDateTime(text.toStdString());
    if (!value)
        return std::nullopt;
    return core::toNaiveMsecs(*value) / 1000;
}

bool sameNumber(const QString& a, const QString& b)
{
    const std::optional<double> x = numbers::tryParse(a);
    const std::optional<double> y = numbers::tryParse(b);
    return x && y && std::fabs(*x - *y) < Tolerance;
}

// One order of the exchange as the look-up sees it.
struct Candidate
{
    QString id;
    QString clientId;
    QString side;
    QString quantity;
    QString price;
    QString time;
    bool fills = false; // gathered from trades: the price is a fill's, no worse than a limit
};

bool matches(const SentOrder& sent, const Candidate& c)
{
    if (c.id.isEmpty() || c.side != sent.side || !sameNumber(c.quantity, sent.quantity))
        return false;
    if (sent.limit) {
        const std::optional<double> price = numbers::tryParse(c.price);
        const std::optional<double> limit = numbers::tryParse(sent.price);
        if (!price || !limit)
            return false;
        if (c.fills ? (sent.side == u"buy" ? *price > *limit + Tolerance : *price < *limit - Tolerance)
                    : std::fabs(*price - *limit) >= Tolerance)
            return false;
    }
    // A time that does not read cannot rule the order out; the id test below still keeps booked orders away.
    const std::optional<std::int64_t> created = secondsOf(c.time);
    const std::optional<std::int64_t> since = secondsOf(sent.since);
    if (created && since && *created < *since - LookUpMarginSeconds)
        return false;
    return !GetExistOrderIdBooked(sent.birza, c.id);
}

QString sideWord(QString side)
{
    side = side.toLower();
    if (side == u"bid")
        return QStringLiteral("buy");
    if (side == u"ask")
        return QStringLiteral("sell");
    return side;
}

// The names of a history record's values per exchange; trades (EXMO, YoBit, Kuna) are summed per order.
struct HistoryKeys
{
    QStringView id, side, quantity, price, time;
    bool trades;
    QStringView clientId; // HitBTC's client order id
};

HistoryKeys historyKeys(Birza birza)
{
    switch (birza) {
    case Birza::Exmo:
        return {u"order_id", u"type", u"quantity", u"price", u"date", true, {}};
    case Birza::Binance:
        return {u"orderId", u"side", u"origQty", u"price", u"time", false, {}};
    case Birza::Yobit:
        return {u"order_id", u"type", u"amount", u"rate", u"timestamp", true, {}};
    case Birza::Hitbtc:
        return {u"id", u"side", u"quantity", u"price", u"created_at", false, u"client_order_id"};
    case Birza::Kuna:
    case Birza::Unknown:
        break;
    }
    return {u"order_id", u"side", u"volume", u"price", u"created_at", true, {}};
}

void collect(const Json& node, const HistoryKeys& keys, std::vector<Candidate>& out)
{
    if (node.isObject() && node.scalar(keys.id) && node.scalar(keys.quantity)) {
        Candidate c{*node.scalar(keys.id),
                    keys.clientId.isEmpty() ? QString() : node.scalar(keys.clientId).value_or(QString()),
                    sideWord(node.scalar(keys.side).value_or(QString())),
                    *node.scalar(keys.quantity),
                    node.scalar(keys.price).value_or(QString()),
                    node.scalar(keys.time).value_or(QString()),
                    keys.trades};
        if (keys.trades) {
            for (Candidate& known : out) {
                if (known.id == c.id) {
                    known.quantity = numbers::format(numbers::tryParse(known.quantity).value_or(0) +
                                                         numbers::tryParse(c.quantity).value_or(0),
                                                     u"0.########");
                    return;
                }
            }
        }
        out.push_back(std::move(c));
        return;
    }
    for (const exchanges::json::Member& member : node.members)
        collect(member.value, keys, out);
    for (const Json& item : node.items)
        collect(item, keys, out);
}

// One try: nothing when a request failed or its answer did not read.
std::optional<LookUp> tryOnce(const SentOrder& sent)
{
    const Birza birza = exchanges::birzaOf(sent.birza);
    const QString open = openorders::openOrdersAnswer(sent.birza, sent.pair);
    if (open.isEmpty() || open.contains(u"ОШИБКА"))
        return std::nullopt;
    try {
        for (const openorders::ReadOrder& order : openorders::readOpenOrders(open, sent.birza)) {
            const OpenOrderValues& o = order.values;
            if (o.pair != sent.pair)
                continue;
            if (matches(sent, {o.orderId, order.clientOrderId, sideWord(o.type), o.quantity, o.price, o.time}))
                return LookUp{LookUp::Result::Found, o.orderId, order.clientOrderId};
        }
    } catch (const numbers::NumberFormatError&) {
        return std::nullopt;
    }

    exchanges::PassOutcome outcome;
    const QString history = GetUserTrade(sent.pair, sent.birza, &outcome);
    if (!outcome.ok || history.isEmpty())
        return std::nullopt;
    const std::optional<Json> parsed = exchanges::json::parse(history);
    if (!parsed)
        return std::nullopt;
    std::vector<Candidate> candidates;
    collect(*parsed, historyKeys(birza), candidates);
    for (const Candidate& c : candidates)
        if (matches(sent, c))
            return LookUp{LookUp::Result::Found, c.id, c.clientId};
    return LookUp{LookUp::Result::NotFound, {}, {}};
}

} // namespace

LookUp lookUpOrder(const SentOrder& order)
{
    for (int attempt = 0; attempt < CountRepeatAPI; ++attempt) {
        if (attempt > 0)
            http::pauseFor(http::Wait::SpeedDelay);
        if (const std::optional<LookUp> result = tryOnce(order))
            return *result;
    }
    return {};
}

RowTake takeJournalRow(const QString& id, bool sending)
{
    std::lock_guard lock(takenMutex);
    const auto [it, inserted] = takenRows.try_emplace(id, sending);
    if (inserted)
        return RowTake::Taken;
    return it->second ? RowTake::Sending : RowTake::Settling;
}

void releaseJournalRow(const QString& id)
{
    std::lock_guard lock(takenMutex);
    takenRows.erase(id);
}

void unsettledLine(const SentOrder& order, const QString& type)
{
    AddLog(QStringLiteral("ОШИБКА! Не удалось узнать, создан ли ордер %1 по валютной паре %2: количество %3, цена %4. "
                          "Новые ордера %1 по паре не создаются, пока биржа не ответит"),
           {type, order.pair, order.quantity, order.price});
}

void foundLaterLine(const SentOrder& order, const QString& type, const QString& orderId)
{
    AddLog(QStringLiteral("Ордер %1 по валютной паре %2 (количество %3, цена %4), ответ на который не пришел, "
                          "найден на бирже: %5"),
           {type, order.pair, order.quantity, order.price, orderId});
}

void notFoundLaterLine(const SentOrder& order, const QString& type)
{
    AddLog(QStringLiteral("Ордер %1 по валютной паре %2 (количество %3, цена %4), ответ на который не пришел, "
                          "на бирже не найден: ордер не создан"),
           {type, order.pair, order.quantity, order.price});
}

} // namespace ordercreate
