/*
 * Turns JSON into the fake exchange's state and the state back into JSON, and maps the names used
 * outside to enum values. Tables of names and member pointers drive both directions for pairs, so
 * a member added to a table is read and shown alike. A state begins in startState, applyMarket may
 * then replace parts of it, and stateJson renders the result. The readers return an error text,
 * with an empty optional meaning success; in the name lookups an empty optional means that the
 * name is unknown.
 */
#include "FakeStateJson.h"

#include <QJsonArray>

#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <utility>

namespace testsupport::fakeserver {

using namespace Qt::StringLiterals;

namespace {

// The text members of a pair, by the names the market file and /state use.
constexpr std::pair<const char*, std::string FakePair::*> PairTexts[] = {
    {"base", &FakePair::base},
    {"quote", &FakePair::quote},
    {"minQuantity", &FakePair::minQuantity},
    {"maxQuantity", &FakePair::maxQuantity},
    {"minPrice", &FakePair::minPrice},
    {"maxPrice", &FakePair::maxPrice},
    {"minAmount", &FakePair::minAmount},
    {"tickSize", &FakePair::tickSize},
    {"stepSize", &FakePair::stepSize},
};
// Kept apart from PairTexts because the JSON kind differs: readPair takes these as bare numbers
// only, while the text members may be quoted or bare.
constexpr std::pair<const char*, int FakePair::*> PairNumbers[] = {
    {"pricePrecision", &FakePair::pricePrecision},
    {"quantityPrecision", &FakePair::quantityPrecision},
};

// Read in both directions, by placementNamed and by stateJson. A value without an entry here would
// drop out of the "placements" list without any error.
constexpr std::pair<const char*, FakePlacement> Placements[] = {
    {"Accept", FakePlacement::Accept},
    {"Refuse", FakePlacement::Refuse},
    {"InsufficientFunds", FakePlacement::InsufficientFunds},
    {"Fill", FakePlacement::Fill},
    {"FillPartly", FakePlacement::FillPartly},
    {"PercentPrice", FakePlacement::PercentPrice},
    {"TradingDisabled", FakePlacement::TradingDisabled},
};

// Also read both ways. The spelling is matched exactly, so "EXMO" is found and "exmo" is not.
constexpr std::pair<const char*, ExchangeDialect> Dialects[] = {
    {"EXMO", ExchangeDialect::Exmo},     {"BINANCE", ExchangeDialect::Binance}, {"YOBIT", ExchangeDialect::Yobit},
    {"HITBTC", ExchangeDialect::Hitbtc}, {"KUNA", ExchangeDialect::Kuna},
};

// Indexed by the numeric value of a RequestKind in requestJson, so the order must follow that
// enum, and a new kind needs its name at the same position; a value above 7 would read past the
// end.
constexpr const char* KindNames[] = {"Public",    "Balances", "OpenOrders",  "TradeHistory",
                                     "Placement", "Cancel",   "OrderStatus", "Unknown"};

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A number of the file quoted or bare, as its text; nothing for another kind of value.
std::optional<std::string> numberText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().toStdString();
    // A bare number has already been through a double, so its spelling is lost: 0.10 comes out as
    // "0.1", while the quoted "0.10" keeps its digits.
    if (value.isDouble())
        return value.toVariant().toString().toStdString();
    return std::nullopt;
}

// Members that the object lacks keep the defaults of `pair`. The first bad member ends the
// reading, with the earlier ones already stored.
std::optional<std::string> readPair(const QJsonObject& object, FakePair& pair)
{
    for (const auto& [name, member] : PairTexts)
        if (object.contains(QLatin1String(name))) {
            std::optional<std::string> text = numberText(object.value(QLatin1String(name)));
            if (!text)
                return std::string("pair member ") + name + " is no text";
            pair.*member = *text;
        }
    for (const auto& [name, member] : PairNumbers)
        if (object.contains(QLatin1String(name))) {
            if (!object.value(QLatin1String(name)).isDouble())
                return std::string("pair member ") + name + " is no number";
            pair.*member = object.value(QLatin1String(name)).toInt();
        }
    if (object.contains(QLatin1String("trading")))
        pair.trading = object.value(QLatin1String("trading")).toBool();
    // Checked after the tables have been read, because base and quote arrive through PairTexts
    // like the other texts.
    if (pair.base.empty() || pair.quote.empty())
        return std::string("a pair needs its base and quote");
    return std::nullopt;
}

// Reads the members of `object` named in `fields` into the texts they point to.
template <typename Target>
std::optional<std::string> readTexts(const QJsonObject& object, const char* what,
                                     std::initializer_list<std::pair<const char*, std::string Target::*>> fields,
                                     Target& target)
{
    // Absent members leave the target as it was. `what` only serves the message, as in "ticker bid
    // is no number".
    for (const auto& [name, member] : fields)
        if (object.contains(QLatin1String(name))) {
            std::optional<std::string> text = numberText(object.value(QLatin1String(name)));
            if (!text)
                return std::string(what) + ' ' + name + " is no number";
            target.*member = *text;
        }
    return std::nullopt;
}

// Can be called repeatedly for the same currency: the list takes a name once, and try_emplace
// leaves an existing balance untouched, so amounts read earlier survive.
void listCurrency(FakeState& state, const std::string& currency)
{
    if (std::find(state.currencies.begin(), state.currencies.end(), currency) == state.currencies.end())
        state.currencies.push_back(currency);
    state.balances.try_emplace(currency);
}

} // namespace

FakeState startState()
{
    static const char* const Coins[] = {"ETH", "XRP", "DOGE", "ADA", "DOT", "TRX", "XLM", "EOS", "ZEC", "NEO"};
    FakeState state = defaultFakeState();
    // The exchange's clock near the machine's, as a real exchange's is: order ages are taken against local time.
    state.serverTime = static_cast<long long>(std::time(nullptr));
    // i counts the coins taken, not the pairs. With two default pairs the loop adds nine, ETH to
    // ZEC, and stops at 11. The ten coins suffice only if defaultFakeState brings at least one
    // pair; with none, i would run past the array.
    for (int i = 0; state.pairs.size() < 11; ++i) {
        state.pairs.push_back({Coins[i], "BTC"});
        state.tickers[std::string(Coins[i]) + "/BTC"] = {"0.00100000", "0.00110000", "0.00105000"};
        listCurrency(state, Coins[i]); // the account lists every currency, as the exchanges do
    }
    return state;
}

// Each section is applied only if the file has it, and unknown members are ignored. Sections are
// written straight into `state`, so after an error it is partly changed and should not be served;
// main exits in that case.
std::optional<std::string> applyMarket(const QJsonObject& market, FakeState& state)
{
    if (market.contains(QLatin1String("pairs"))) {
        if (!market.value(QLatin1String("pairs")).isArray())
            return std::string("\"pairs\" is no list");
        state.pairs.clear();
        // The currency list follows from pairs and balances, so it is emptied with the pairs and
        // rebuilt at the end. If the file gives no "balances", the earlier ones stay, and their
        // currencies come back into the list through the last loop.
        state.currencies.clear();
        for (const QJsonValue& value : market.value(QLatin1String("pairs")).toArray()) {
            FakePair pair;
            if (std::optional<std::string> error = readPair(value.toObject(), pair))
                return error;
            state.pairs.push_back(pair);
        }
    }
    if (market.contains(QLatin1String("tickers"))) {
        // After the clear, operator[] below creates a new entry that readTexts fills in place, so
        // a member missing from the file has the default of FakeTicker, not the earlier price.
        state.tickers.clear();
        const QJsonObject tickers = market.value(QLatin1String("tickers")).toObject();
        for (auto it = tickers.begin(); it != tickers.end(); ++it)
            if (std::optional<std::string> error =
                    readTexts<FakeTicker>(it.value().toObject(), "ticker",
                                          {{"bid", &FakeTicker::bid},
                                           {"ask", &FakeTicker::ask},
                                           {"average", &FakeTicker::average}},
                                          state.tickers[it.key().toStdString()]))
                return error;
    }
    if (market.contains(QLatin1String("balances"))) {
        // Replaced as a whole, like the tickers: a currency that the file leaves out loses its
        // earlier amount, and gets a default balance again below if a pair uses it.
        state.balances.clear();
        const QJsonObject balances = market.value(QLatin1String("balances")).toObject();
        for (auto it = balances.begin(); it != balances.end(); ++it)
            if (std::optional<std::string> error = readTexts<FakeBalance>(
                    it.value().toObject(), "balance", {{"free", &FakeBalance::free}, {"locked", &FakeBalance::locked}},
                    state.balances[it.key().toStdString()]))
                return error;
    }
    if (market.contains(QLatin1String("commissionPercent"))) {
        std::optional<std::string> text = numberText(market.value(QLatin1String("commissionPercent")));
        if (!text)
            return std::string("\"commissionPercent\" is no number");
        state.commissionPercent = *text;
    }
    if (market.contains(QLatin1String("commissionAsset")))
        state.commissionAsset = market.value(QLatin1String("commissionAsset")).toString().toStdString();
    if (market.contains(QLatin1String("checkFunds")))
        state.checkFunds = market.value(QLatin1String("checkFunds")).toBool();
    // Runs after both "pairs" and "balances" have been read, so that amounts from the file are in
    // place before defaults are added for the rest. Pair currencies come first in the list, in
    // pair order.
    for (const FakePair& pair : state.pairs) {
        listCurrency(state, pair.base);
        listCurrency(state, pair.quote);
    }
    // Walks the balances of a copy, since listCurrency works on state.balances itself. Each name
    // here already has a balance, so only the currency list can grow, for example by a coin that
    // is in no pair.
    for (const auto& [currency, balance] : FakeState(state).balances)
        listCurrency(state, currency);
    return std::nullopt;
}

// Amounts and prices go out as the strings the state holds, with no rounding through a double.
// Pairs, tickers, balances and the commission members have the names and kinds applyMarket reads,
// so those parts can serve as a market file; it ignores the orders.
QJsonObject stateJson(const FakeState& state)
{
    QJsonArray pairs;
    for (const FakePair& pair : state.pairs) {
        QJsonObject object;
        for (const auto& [name, member] : PairTexts)
            object.insert(QLatin1String(name), q(pair.*member));
        // Inserted as bare JSON numbers, the one form readPair accepts for them.
        for (const auto& [name, member] : PairNumbers)
            object.insert(QLatin1String(name), pair.*member);
        object.insert(QLatin1String("trading"), pair.trading);
        pairs.append(object);
    }
    QJsonArray currencies;
    for (const std::string& currency : state.currencies)
        currencies.append(q(currency));
    QJsonObject tickers;
    for (const auto& [pair, ticker] : state.tickers)
        tickers.insert(q(pair), QJsonObject{{u"bid"_s, q(ticker.bid)}, {u"ask"_s, q(ticker.ask)}, {u"average"_s, q(ticker.average)}});
    QJsonObject balances;
    for (const auto& [currency, balance] : state.balances)
        balances.insert(q(currency), QJsonObject{{u"free"_s, q(balance.free)}, {u"locked"_s, q(balance.locked)}});
    QJsonArray orders;
    for (const FakeOrder& order : state.orders) {
        QJsonArray fills;
        for (const FakeFill& fill : order.fills)
            fills.append(QJsonObject{{u"id"_s, q(fill.id)},
                                     {u"price"_s, q(fill.price)},
                                     {u"quantity"_s, q(fill.quantity)},
                                     {u"fee"_s, q(fill.fee)},
                                     {u"feeAsset"_s, q(fill.feeAsset)},
                                     {u"time"_s, fill.time}});
        orders.append(QJsonObject{{u"id"_s, q(order.id)},
                                  {u"clientId"_s, q(order.clientId)},
                                  {u"pair"_s, q(order.pair)},
                                  {u"side"_s, q(order.side)},
                                  {u"type"_s, q(order.type)},
                                  {u"price"_s, q(order.price)},
                                  {u"quantity"_s, q(order.quantity)},
                                  {u"executed"_s, q(order.executed)},
                                  {u"status"_s, q(order.status)},
                                  {u"created"_s, order.created},
                                  {u"stopPrice"_s, q(order.stopPrice)},
                                  {u"icebergQuantity"_s, q(order.icebergQuantity)},
                                  {u"fills"_s, fills}});
    }
    // Keeps the order of state.placements, repeats included; the inner loop looks up the name of
    // each value.
    QJsonArray placements;
    for (const FakePlacement placement : state.placements)
        for (const auto& [name, value] : Placements)
            if (value == placement)
                placements.append(QLatin1String(name));
    // QJsonObject keeps its members sorted by key, so the order written here is not the order in
    // the output.
    return QJsonObject{{u"ok"_s, true},
                       {u"serverTime"_s, state.serverTime},
                       {u"nextOrderId"_s, state.nextOrderId},
                       {u"pairs"_s, pairs},
                       {u"currencies"_s, currencies},
                       {u"tickers"_s, tickers},
                       {u"balances"_s, balances},
                       {u"orders"_s, orders},
                       {u"placements"_s, placements},
                       {u"commissionPercent"_s, q(state.commissionPercent)},
                       {u"commissionAsset"_s, q(state.commissionAsset)},
                       {u"checkFunds"_s, state.checkFunds}};
}

QJsonObject requestJson(const RecordedRequest& request, RequestKind kind)
{
    return QJsonObject{{u"seq"_s, request.seq},
                       {u"ms"_s, request.arrivalMs},
                       {u"method"_s, q(request.method)},
                       {u"path"_s, q(request.path)},
                       {u"operation"_s, q(request.operation)},
                       {u"query"_s, q(request.query)},
                       {u"body"_s, q(request.body)},
                       {u"nonce"_s, q(request.nonce)},
                       {u"kind"_s, QLatin1String(KindNames[int(kind)])},
                       {u"signed"_s, request.signedRequest},
                       {u"signatureMatched"_s, request.signatureMatched}};
}

// Without a match the caller words the error itself, as parse in main.cpp does with "no such
// dialect".
std::optional<ExchangeDialect> dialectNamed(const std::string& name)
{
    for (const auto& [text, dialect] : Dialects)
        if (name == text)
            return dialect;
    return std::nullopt;
}

// The reverse of dialectNamed over the same table; a dialect without an entry gives an empty
// string.
std::string dialectName(ExchangeDialect dialect)
{
    for (const auto& [text, value] : Dialects)
        if (value == dialect)
            return text;
    return {};
}

// The three flags are set by position, one for each of "spaced", "reversed" and "bare", so these
// lines depend on the member order of FakeLayout. "compact" is the default layout, the same one
// main.cpp uses when no --layout is given.
std::optional<FakeLayout> layoutNamed(const std::string& name)
{
    if (name == "compact")
        return FakeLayout{};
    if (name == "spaced")
        return FakeLayout{true, false, false};
    if (name == "reversed")
        return FakeLayout{false, true, false};
    if (name == "bare")
        return FakeLayout{false, false, true};
    if (name == "documented")
        return DocumentedLayout;
    return std::nullopt;
}

// Uses the table that stateJson writes from, so a name shown under "placements" is accepted here
// unchanged.
std::optional<FakePlacement> placementNamed(const std::string& name)
{
    for (const auto& [text, placement] : Placements)
        if (name == text)
            return placement;
    return std::nullopt;
}

} // namespace testsupport::fakeserver
