/*
 * Turns an exchange's reference answer into order limits per pair and stores them in the price
 * rows and the exchange's own limits table. A refresh passes cheap checks first, then waits for
 * the connection, fetches one answer, parses it once and picks each pair's record with the parser
 * of that exchange. Only complete records reach the database, in a single transaction, so a bad
 * answer never overwrites good limits. Refreshes share a counter of pairs done, which lets later
 * calls return early. The remaining routines look up price rows and round a quantity down for an
 * order.
 */
#include "exchanges/Limits.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/Binance.h"
#include "exchanges/Endpoints.h"
#include "exchanges/Hitbtc.h"
#include "exchanges/Kuna.h"
#include "exchanges/Yobit.h"
#include "exchanges/orders/AccountRequests.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/OnlineWait.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Request.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"

#include <array>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using exchanges::PairLimits;
using exchanges::json::Node;

constexpr QStringView Largest = u"9999999";
constexpr QStringView Smallest = u"0.00000001";
// Short steps HitBTC writes that are stored with 8 decimals.
constexpr std::array<QStringView, 8> ShortSteps = {u"1",      u"0.1",     u"0.01",     u"0.001",
                                                   u"0.0001", u"0.00001", u"0.000001", u"0.0000001"};

// The main, trading and pump threads refresh over the same rows, counter and flag: one refresh at a time.
std::mutex refreshMutex;

bool numeric(const QString& text)
{
    return numbers::tryParse(text).has_value();
}

// Returns the member's original text, not a reformatted number, so the exchange's own digits are
// what gets stored. A missing member and one that is no number both give none, which makes the
// calling parser drop the whole record.
std::optional<QString> numericMember(const Node& record, QStringView key)
{
    std::optional<QString> value = record.scalar(key);
    if (!value || !numeric(*value))
        return std::nullopt;
    return value;
}

// Converts a count of decimals into a step: a member "3" becomes "0.00100000". A text that is no
// whole number, or a count stepOfDigits refuses, gives none rather than a step of zero.
std::optional<QString> digitsStep(const Node& record, QStringView key)
{
    const std::optional<QString> value = record.scalar(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const int digits = value->toInt(&ok);
    return ok ? exchanges::stepOfDigits(digits) : std::nullopt;
}

// Pads the listed short steps to 8 decimals, so "0.001" becomes "0.00100000". Other texts, such as
// "0.5" or "10", pass through with only the comma changed, and the caller still has to check that
// they are numeric.
QString normalisedHitbtcStep(QString text)
{
    // Has to come before the comparison, since the short steps are spelt with a point and "0,01"
    // would match none of them.
    text.replace(u',', u'.');
    for (QStringView step : ShortSteps)
        if (text == step)
            return numbers::format(numbers::parse(text), u"0.00000000");
    return text;
}

// Limits with the placeholders of the exchanges that give steps only.
PairLimits stepOnly(const QString& tick, const QString& step)
{
    PairLimits limits;
    // One step is also the least quantity that can be ordered, so it serves as the minimum where
    // the exchange names none.
    limits.minQuantity = step;
    limits.maxQuantity = Largest.toString();
    limits.minPrice = Smallest.toString();
    limits.maxPrice = Largest.toString();
    limits.minAmount = Smallest.toString();
    limits.maxAmount = Largest.toString();
    limits.tickSize = tick;
    limits.stepSize = step;
    return limits;
}

// The answer is an object keyed by pair with an underscore, so "BTC/USD" is looked up as
// "BTC_USD". All six bounds and the price precision must be readable; one failure gives none for
// the pair, and half-filled limits never leave this function.
std::optional<PairLimits> exmoLimits(const Node& root, const QString& pair)
{
    const Node* record = root.find(QString(pair).replace(u'/', u'_'));
    if (!record || !record->isObject())
        return std::nullopt;
    PairLimits limits;
    // Pairs each target field with its key in the answer. The pointers refer to the local limits,
    // so the table must not outlive it.
    const std::array<std::pair<QString*, QStringView>, 6> members = {{{&limits.minQuantity, u"min_quantity"},
                                                                      {&limits.maxQuantity, u"max_quantity"},
                                                                      {&limits.minPrice, u"min_price"},
                                                                      {&limits.maxPrice, u"max_price"},
                                                                      {&limits.minAmount, u"min_amount"},
                                                                      {&limits.maxAmount, u"max_amount"}}};
    for (const auto& [field, key] : members) {
        const std::optional<QString> value = numericMember(*record, key);
        if (!value)
            return std::nullopt;
        *field = *value;
    }
    const std::optional<QString> tick = digitsStep(*record, u"price_precision");
    if (!tick)
        return std::nullopt;
    limits.tickSize = *tick;
    // The record's quantity step is not read; 8 decimals are assumed for the quantity, while the
    // price step comes from the record.
    limits.stepSize = Smallest.toString();
    return limits;
}

// The first filter of the symbol's list that holds the key.
std::optional<QString> filterValue(const Node& filters, QStringView key)
{
    // The first filter holding the key decides. If its value is not numeric the result is none,
    // even when a later filter has the same key with a good value.
    for (const Node& filter : filters.items)
        if (const Node* value = filter.find(key))
            return value->isScalar() && numeric(value->text) ? std::optional<QString>(value->text) : std::nullopt;
    return std::nullopt;
}

// Searches the symbols list for the pair without its slash, "BTC/USDT" as "BTCUSDT". The filters
// are a list of separate objects, so each value is sought across all of them by key. A matching
// symbol with any value missing ends the search with none, and the pair keeps its stored limits.
std::optional<PairLimits> binanceLimits(const Node& root, const QString& pair)
{
    const Node* symbols = root.find(u"symbols");
    if (!symbols)
        return std::nullopt;
    const QString symbol = QString(pair).remove(u'/');
    for (const Node& record : symbols->items) {
        if (record.scalar(u"symbol") != symbol)
            continue;
        const Node* filters = record.find(u"filters");
        const std::optional<QString> basePrecision = record.scalar(u"baseAssetPrecision");
        const std::optional<QString> quotePrecision = record.scalar(u"quotePrecision");
        if (!filters || !basePrecision || !quotePrecision)
            return std::nullopt;
        bool baseOk = false;
        bool quoteOk = false;
        // The numbers themselves are dropped here; only the flags matter. storeLimits later
        // converts the same texts to integers without a check, and an unreadable one would be
        // stored as 0.
        basePrecision->toInt(&baseOk);
        quotePrecision->toInt(&quoteOk);
        const auto minPrice = filterValue(*filters, u"minPrice");
        const auto maxPrice = filterValue(*filters, u"maxPrice");
        const auto tick = filterValue(*filters, u"tickSize");
        const auto minQty = filterValue(*filters, u"minQty");
        const auto maxQty = filterValue(*filters, u"maxQty");
        const auto step = filterValue(*filters, u"stepSize");
        const auto minNotional = filterValue(*filters, u"minNotional");
        if (!baseOk || !quoteOk || !minPrice || !maxPrice || !tick || !minQty || !maxQty || !step || !minNotional)
            return std::nullopt;
        PairLimits limits;
        limits.minQuantity = *minQty;
        limits.maxQuantity = *maxQty;
        limits.minPrice = *minPrice;
        limits.maxPrice = *maxPrice;
        limits.minAmount = *minNotional;
        // The largest order amount is derived, not read: a maximum price of 1000 and a maximum
        // quantity of 9000 give "9000000.00000000". Both texts were checked as numeric by
        // filterValue, so parsing them again cannot fail here.
        limits.maxAmount = numbers::format(numbers::parse(*maxPrice) * numbers::parse(*maxQty), u"0.00000000");
        limits.tickSize = *tick;
        limits.stepSize = *step;
        limits.baseAssetPrecision = *basePrecision;
        limits.quotePrecision = *quotePrecision;
        // The same bounds are kept a second time because they go to two places: the general fields
        // feed the price row, these feed the columns of the Binance limits table.
        limits.binanceMinPrice = *minPrice;
        limits.binanceMaxPrice = *maxPrice;
        limits.minQty = *minQty;
        limits.maxQty = *maxQty;
        limits.minNotional = *minNotional;
        return limits;
    }
    return std::nullopt;
}

// Pairs sit under "pairs" in lower case with an underscore, so "LTC/BTC" is looked up as
// "ltc_btc". The answer's min_amount is a quantity and min_total is the order's value, hence the
// crossed names below. The tick and step sizes stay empty, which is harmless only because
// storeLimits gets no table name for this exchange and does not read them.
std::optional<PairLimits> yobitLimits(const Node& root, const QString& pair)
{
    const Node* pairs = root.find(u"pairs");
    const Node* record = pairs ? pairs->find(pair.toLower().replace(u'/', u'_')) : nullptr;
    if (!record || !record->isObject())
        return std::nullopt;
    const auto minAmount = numericMember(*record, u"min_amount");
    const auto minPrice = numericMember(*record, u"min_price");
    const auto maxPrice = numericMember(*record, u"max_price");
    const auto minTotal = numericMember(*record, u"min_total");
    if (!minAmount || !minPrice || !maxPrice || !minTotal)
        return std::nullopt;
    PairLimits limits;
    limits.minQuantity = *minAmount;
    limits.maxQuantity = Largest.toString();
    limits.minPrice = *minPrice;
    limits.maxPrice = *maxPrice;
    limits.minAmount = *minTotal;
    limits.maxAmount = Largest.toString();
    return limits;
}

// Looks the pair up by its joined currencies. For a pair with USDT the dollar spelling is tried
// first and the plain one second: "BTC/USDT" is sought as "BTCUSD", then as "BTCUSDT". Only the
// two steps come from the record; the bounds are filled in by stepOnly.
std::optional<PairLimits> hitbtcLimits(const Node& root, const QString& pair)
{
    const QString symbol = QString(pair).remove(u'/');
    const Node* record = nullptr;
    // The exchange writes the dollar "USD" where the program stores "USDT": the currency, never a part of another
    // one's name ("TUSDT" is no dollar).
    const auto dollar = [](const QString& currency) { return currency == u"USDT" ? QStringLiteral("USD") : currency; };
    const QString base = pair.section(u'/', 0, 0);
    const QString quote = pair.section(u'/', 1);
    if (base == u"USDT" || quote == u"USDT")
        record = root.find(dollar(base) + dollar(quote));
    // Covers the pairs without a dollar as well as dollar pairs the exchange lists under their
    // full name.
    if (!record)
        record = root.find(symbol);
    if (!record || !record->isObject())
        return std::nullopt;
    std::optional<QString> tick = record->scalar(u"tick_size");
    std::optional<QString> step = record->scalar(u"quantity_increment");
    if (!tick || !step)
        return std::nullopt;
    const QString tickText = normalisedHitbtcStep(*tick);
    const QString stepText = normalisedHitbtcStep(*step);
    // Checked after normalising, so that a step written with a decimal comma is not refused for
    // the comma.
    if (!numeric(tickText) || !numeric(stepText))
        return std::nullopt;
    return stepOnly(tickText, stepText);
}

// The answer is a list, searched by an id such as "btcuah" for "BTC/UAH". A price is counted in
// the quote currency, so quote_precision gives the tick; a quantity is counted in the base
// currency, so base_precision gives the step. Swapping them would round prices by the quantity's
// rule.
std::optional<PairLimits> kunaLimits(const Node& root, const QString& pair)
{
    const QString id = pair.toLower().remove(u'/');
    for (const Node& record : root.items) {
        if (record.scalar(u"id") != id)
            continue;
        const std::optional<QString> tick = digitsStep(record, u"quote_precision");
        const std::optional<QString> step = digitsStep(record, u"base_precision");
        if (!tick || !step)
            return std::nullopt;
        return stepOnly(*tick, *step);
    }
    return std::nullopt;
}

// Shared by the refresh and pairLimitsOf, so both read an answer by the same rules. An exchange
// name it does not know gives none.
std::optional<PairLimits> limitsIn(QStringView exchange, const Node& root, const QString& pair)
{
    if (exchange == u"EXMO")
        return exmoLimits(root, pair);
    if (exchange == u"BINANCE")
        return binanceLimits(root, pair);
    if (exchange == u"YOBIT")
        return yobitLimits(root, pair);
    if (exchange == u"HITBTC")
        return hitbtcLimits(root, pair);
    if (exchange == u"KUNA")
        return kunaLimits(root, pair);
    return std::nullopt;
}

// The reference answer, fetched once; none when the request failed.
std::optional<QString> referenceAnswer(const QString& exchange)
{
    // Clears the shared error text and address first, so that an earlier request's failure is not
    // taken for this one's.
    RequestErrorText.set({});
    RequestErrorURL.set({});
    if (exchange == u"EXMO") {
        const QString answer = GetPairSettingsEXMO();
        // This request hands back no outcome of its own, so its result is read from the shared
        // error flag instead.
        if (RequestError.ownLast())
            return std::nullopt;
        return answer;
    }
    http::RequestOutcome outcome;
    QString answer;
    if (exchange == u"BINANCE")
        answer = GetResponceToServerBINANCE(EP_BINANCE_exchangeInfo.get(), &outcome);
    else if (exchange == u"YOBIT")
        answer = GetResponceToServerYOBIT(EP_YOBIT_info.get(), &outcome);
    else if (exchange == u"HITBTC")
        answer = GetResponceToServerHITBTC(EP_HITBTC_symbol.get(), &outcome);
    else
        answer = GetResponceToServerKUNA(EP_KUNA_markets2.get(), &outcome);
    // The shared flag can be reset before the result is judged because success is taken from the
    // local outcome, which other threads cannot change.
    RequestError = false;
    if (!outcome.ok())
        return std::nullopt;
    return answer;
}

// Writes only while debugging is switched on, and names just the first pair of the list although
// the refresh covers them all. The second setting chooses between the HTML log and the plain one.
void debugLine(const QStringList& pairs)
{
    if (GetConfValue(conf::section::deb, conf::key::enabled, u"false") != u"true")
        return;
    const QString line = QStringLiteral("Обновление данных по валютной паре %1");
    const QStringList outside{pairs.isEmpty() ? QString() : pairs.first()};
    if (GetConfValue(conf::section::log, conf::key::LogCurrentPriceUpdate, u"true") == u"true")
        WriteLogHTML(line, logstyle::Plain, outside);
    else
        AddLog(line, outside);
}

// Fills the six bounds that every exchange has; the caller still has to bind the pair and the
// exchange of the where clause.
void bindLimits(fb::Query& q, const PairLimits& limits)
{
    q.setParam(u"MIN_QUANTITY", limits.minQuantity);
    q.setParam(u"MAX_QUANTITY", limits.maxQuantity);
    q.setParam(u"MIN_PRICE", limits.minPrice);
    q.setParam(u"MAX_PRICE", limits.maxPrice);
    q.setParam(u"MIN_AMOUNT", limits.minAmount);
    q.setParam(u"MAX_AMOUNT", limits.maxAmount);
}

// Replaces the stored limits of the pairs read, in one transaction; the limits table loses the rows of pairs the
// exchange no longer lists. False after a failure (everything rolled back).
bool storeLimits(const QString& exchange, const QString& table, const QStringList& listed,
                 const std::vector<std::pair<QString, PairLimits>>& rows)
{
    const bool binance = exchange == u"BINANCE";
    return accessor::runRoutine(
        TDM::Q::QueryUpdate, {.tag = procedureTag(u"LimitsCriptovaluta")}, [&](fb::Query& q, fb::Transaction& t) {
            const auto byPair = [](const QString& pair) {
                // The binder returned here holds its own copy of the pair, so it does not depend
                // on how long the caller's string lives.
                return [pair](fb::Query& s) { s.setParam(u"valpair", pair); };
            };
            if (!table.isEmpty()) {
                // The names are collected before anything is deleted, because the deletes run on
                // the same query q whose rows are being stepped through here.
                QStringList stale;
                accessor::execLines(q, {QStringLiteral("select VALUTNAYAPARA from ") + table});
                for (; !q.eof(); q.next())
                    if (q.isNull(0) || !listed.contains(q.asString(0)))
                        stale.push_back(q.isNull(0) ? QString() : q.asString(0));
                for (const QString& pair : stale)
                    accessor::execLines(
                        q, {QStringLiteral("delete from ") + table, QStringLiteral("where VALUTNAYAPARA=:valpair")},
                        byPair(pair));
            }
            for (const auto& [pair, limits] : rows) {
                // An update alone: a pair without a price row for this exchange gets none from
                // here, and only its row in the limits table is written.
                accessor::execLines(q,
                                    {QStringLiteral("update PRICEALLVALUTNAYAPARA"),
                                     QStringLiteral("set MIN_QUANTITY=:MIN_QUANTITY,MAX_QUANTITY=:MAX_QUANTITY,"
                                                    "MIN_PRICE=:MIN_PRICE,MAX_PRICE=:MAX_PRICE,MIN_AMOUNT=:MIN_AMOUNT,"
                                                    "MAX_AMOUNT=:MAX_AMOUNT"),
                                     QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
                                    [&](fb::Query& u) {
                                        bindLimits(u, limits);
                                        u.setParam(u"valpair", pair);
                                        u.setParam(u"birza", exchange);
                                    });
                if (table.isEmpty())
                    continue;
                // Deleting before inserting leaves one row per pair whether or not there was one
                // before. Both belong to the same transaction, so other connections do not see the
                // committed table without the row in between.
                accessor::execLines(
                    q, {QStringLiteral("delete from ") + table, QStringLiteral("where VALUTNAYAPARA=:valpair")},
                    byPair(pair));
                if (binance) {
                    accessor::execLines(
                        q,
                        {QStringLiteral("insert into ") + table +
                             QStringLiteral(" (VALUTNAYAPARA,BASEASSETPRECISION,QUOTEPRECISION,MINPRICE,MAXPRICE,"
                                            "TICKSIZE,MINQTY,MAXQTY,STEPSIZE,MINNOTIONAL)"),
                         QStringLiteral("values (:VALUTNAYAPARA,:BASEASSETPRECISION,:QUOTEPRECISION,:MINPRICE,"
                                        ":MAXPRICE,:TICKSIZE,:MINQTY,:MAXQTY,:STEPSIZE,:MINNOTIONAL)")},
                        [&](fb::Query& i) {
                            i.setParam(u"VALUTNAYAPARA", pair);
                            // Safe to convert unchecked because binanceLimits has already refused
                            // precisions that are not whole numbers.
                            i.setParam(u"BASEASSETPRECISION", limits.baseAssetPrecision.toLongLong());
                            i.setParam(u"QUOTEPRECISION", limits.quotePrecision.toLongLong());
                            i.setParam(u"MINPRICE", limits.binanceMinPrice);
                            i.setParam(u"MAXPRICE", limits.binanceMaxPrice);
                            i.setParam(u"TICKSIZE", limits.tickSize);
                            i.setParam(u"MINQTY", limits.minQty);
                            i.setParam(u"MAXQTY", limits.maxQty);
                            i.setParam(u"STEPSIZE", limits.stepSize);
                            i.setParam(u"MINNOTIONAL", limits.minNotional);
                        });
                } else {
                    accessor::execLines(
                        q,
                        {QStringLiteral("insert into ") + table + QStringLiteral(" (VALUTNAYAPARA,TICKSIZE,STEPSIZE)"),
                         QStringLiteral("values (:VALUTNAYAPARA,:TICKSIZE,:STEPSIZE)")},
                        [&](fb::Query& i) {
                            i.setParam(u"VALUTNAYAPARA", pair);
                            i.setParam(u"TICKSIZE", limits.tickSize);
                            i.setParam(u"STEPSIZE", limits.stepSize);
                        });
                }
            }
            // One commit for the stale rows and all pairs together; committing inside the loop
            // would let a later failure leave half of the pairs refreshed.
            if (t.active())
                t.commit();
            q.close();
        });
}

} // namespace

namespace exchanges {

std::optional<QString> stepOfDigits(int digits)
{
    // Beyond 8 decimals the text format would lose the step: 9 digits give 0.000000001, which
    // would be written as "0.00000000", and a step of zero is useless for rounding.
    if (digits < 0 || digits > 8)
        return std::nullopt;
    return numbers::format(std::pow(10.0, -digits), u"0.00000000");
}

// Parses the whole answer on each call and touches no database or shared state. The refresh parses
// once and calls limitsIn for each pair instead.
std::optional<PairLimits> pairLimitsOf(QStringView exchange, const QString& answer, const QString& pair)
{
    const std::optional<json::Node> root = json::parse(answer);
    if (!root)
        return std::nullopt;
    return limitsIn(exchange, *root, pair);
}

} // namespace exchanges

void LimitsCriptovaluta(const QString& exchange)
{
    // Held for the whole refresh, the wait for the connection and the request included, so a
    // second thread calling meanwhile waits here and then sees the updated counter.
    std::lock_guard lock(refreshMutex);
    QString table = accessor::exchangeTable(exchange, u"_LIMITS", {.tag = procedureTag(u"LimitsCriptovaluta")});
    if (table.isEmpty())
        return;
    const bool yobit = exchange == u"YOBIT";
    // YoBit keeps no limits table.
    if (yobit)
        table.clear();
    const QStringList pairs = ArrayValutnayaPara.get();
    const int count = int(pairs.size());
    // Read once, so that the checks before the request and the counting after it follow the same
    // choice even if the flag changes in between.
    const bool forced = LimitsForceUpdate;
    // A forced call (the order placement) always refreshes in full.
    if (!forced) {
        // The counter spares the database read. With 5 pairs listed and 5 counted the call ends
        // here; with 3 counted the price rows are asked, and if they account for all 5 the counter
        // is raised to match.
        if (LimitsValPairCount >= count)
            return;
        if (GetCountAllPriceValPair(exchange) == count) {
            LimitsValPairCount = count;
            return;
        }
    }
    if (uiBridge().startupWindowVisible())
        return;
    if (services::waitOnline({.stop = http::stopWhenBotStops(true), .maxRechecks = -1}) ==
        services::OnlineResult::Stopped)
        return;
    debugLine(pairs);

    const std::optional<QString> answer = referenceAnswer(exchange);
    // Returns before any write, so a failed request or an empty body leaves the stored limits and
    // the counter as they were.
    if (!answer || answer->isEmpty())
        return;
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(*answer);
    const QStringList virtualPairs = yobit ? SLVirtualValPair.get() : QStringList();
    std::vector<std::pair<QString, PairLimits>> rows;
    QStringList kept;
    for (const QString& pair : pairs) {
        // Pairs outside the virtual list are passed over silently: they are neither refreshed nor
        // named in the log line about missing limits.
        if (yobit && !virtualPairs.contains(pair))
            continue;
        // An answer that could not be parsed gives none for each pair, so the pairs considered all
        // land in the kept list and are reported together.
        std::optional<PairLimits> limits = root ? limitsIn(exchange, *root, pair) : std::nullopt;
        if (limits)
            rows.emplace_back(pair, std::move(*limits));
        else
            kept.push_back(pair);
    }
    if (!kept.isEmpty())
        AddLog(QStringLiteral("ОШИБКА! Биржа %1 не дала ограничений по валютным парам %2, оставлены прежние"),
               {exchange, kept.join(QStringLiteral(", "))});
    // The full pair list is passed beside the rows read. A pair whose record was unreadable thus
    // does not count as stale, and its old row in the limits table survives. With no rows at all
    // the call still clears out pairs that have left the list.
    if (!storeLimits(exchange, table, pairs, rows))
        return;
    // Raised only after the rows are committed, and by the pairs stored, not by those listed.
    // Forced refreshes stay out of the count, so they do not make the ordinary ones stop early.
    if (!forced)
        LimitsValPairCount += int(rows.size());
}

bool GetExistAllPriceValPair(const QString& pair, const QString& exchange)
{
    if (!uiBridge().startupWindowVisible() && !FormSeveralPairVisible && !BotRunning)
        return true;
    static constexpr accessor::SetWise ExistAllPriceValPairRows{
        .select = u"select VALUTNAYAPARA, count(VALUTNAYAPARA) from PRICEALLVALUTNAYAPARA",
        .where = u"where BIRZA=:birza",
        .groupBy = u"group by VALUTNAYAPARA",
        .keys = {u"valpair"}};
    static constexpr accessor::Definition ExistAllPriceValPair{
        .name = u"GetExistAllPriceValPair",
        .select = u"select count(VALUTNAYAPARA) from PRICEALLVALUTNAYAPARA",
        .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza",
        .pair = TDM::Q::QuerySelect2,
        .report = DbReport::DetailOnly,
        .setWise = &ExistAllPriceValPairRows};
    // A failed read counts as present: no second row is inserted on a guess.
    const std::optional<std::optional<QString>> count =
        accessor::readFirstField(ExistAllPriceValPair, {{u"valpair", pair}, {u"birza", exchange}});
    if (!count)
        return true;
    // The outer optional tells a failed read, handled above; an empty inner one is a read that
    // gave no value, and it counts as no row, like 0.
    return *count && (*count)->toLongLong() != 0;
}

// Lowering by a step after the cut keeps the result below the given quantity. With 3 decimals
// "1.23456" is cut to 1.234 and becomes "1.233"; "0.001" drops to zero and gives "0". With YoBit's
// 8 decimals "0.5" becomes "0.49999999".
QString GetPriceRazryadnost(const QString& quantity, const QString& pair, const QString& exchange)
{
    constexpr int YobitDecimals = 8;
    const int decimals = exchange == u"YOBIT" ? YobitDecimals : GetLimitsStepSize(pair, exchange);
    const std::optional<double> cut = numbers::tryParse(numbers::cutDecimals(quantity, decimals));
    if (!cut)
        return QStringLiteral("0");
    const double lowered = *cut - std::pow(10.0, -decimals);
    if (lowered <= 0)
        return QStringLiteral("0");
    return numbers::format(lowered, u"0.########");
}
