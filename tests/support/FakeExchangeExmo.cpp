// EXMO as the fake exchange speaks it: every request carries Key and Sign (HMAC-SHA512 of the form body, or of the
// query or the empty text of a GET); errors come inside a 200 answer.

#include "FakeExchangeDialect.h"

namespace testsupport::fake {

namespace {

std::string exmoSymbol(const std::string& pair)
{
    return symbolOf(pair, "_", false);
}

std::string withoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// EXMO's order endpoints: cancel, status (the order's trades), history (the pair's trades) and placement. Where the
// fake keeps a commission, each trade names it as EXMO documents (in the currency the trade delivered).
std::string exmoTradeRecords(const FakeOrder& order, const FakeState& state)
{
    const bool commission = !state.commissionPercent.empty() && std::stod(state.commissionPercent) != 0;
    std::string records;
    for (const FakeFill& fill : order.fills)
        records += (records.empty() ? "" : ",") + std::string("{\"trade_id\":") + idValue(fill.id) +
                   ",\"date\":" + std::to_string(fill.time) + ",\"type\":" + quoted(order.side) +
                   ",\"pair\":" + quoted(exmoSymbol(order.pair)) + ",\"order_id\":" + idValue(order.id) +
                   ",\"quantity\":" + quoted(fill.quantity) + ",\"price\":" + quoted(fill.price) +
                   ",\"amount\":" + quoted(amountOf(fill.price, fill.quantity)) +
                   (commission ? ",\"exec_type\":\"taker\",\"commission_amount\":" + quoted(fill.fee) +
                                     ",\"commission_currency\":" + quoted(fill.feeAsset) +
                                     ",\"commission_percent\":" + quoted(state.commissionPercent)
                               : std::string()) +
                   "}";
    return records;
}

// EXMO's own words, alike for an order that is cancelled, filled or open without trades.
std::string exmoNotFound(const std::string& id)
{
    return "Error 50304: Order was not found '" + id + "'";
}

class Exmo final : public Dialect
{
public:
    std::vector<std::string> hostKeys() const override { return {"EXMO"}; }
    RequestKind kindOf(const Call& call) const override
    {
        const std::string path = withoutSlash(call.path);
        if (call.method == "GET")
            return path == "/v1/trades" || path == "/v1/currency" || path == "/v1/ticker" || path == "/v1.1/pair_settings"
                       ? RequestKind::Public
                       : RequestKind::Unknown;
        if (call.method != "POST")
            return RequestKind::Unknown;
        return kindByName(path, {{"/v1/user_info", RequestKind::Balances},
                                 {"/v1/user_open_orders", RequestKind::OpenOrders},
                                 {"/v1/user_trades", RequestKind::TradeHistory},
                                 {"/v1/order_trades", RequestKind::OrderStatus},
                                 {"/v1/order_cancel", RequestKind::Cancel},
                                 {"/v1/order_create", RequestKind::Placement}});
    }
    NonceRule nonceRule() const override { return NonceRule::Rising; }
    // Every call but a GET without a key (the provider check's ticker read carries a nonce and nothing else).
    bool isPrivate(const Call& call) const override { return call.method == "POST" || !call.header("Key").empty(); }

    Auth authenticate(const Call& call, const std::string& key, const std::string& secret) const override
    {
        Auth auth;
        auth.key = call.header("Key");
        auth.knownKey = auth.key == key;
        const std::string sign = call.header("Sign");
        if (call.method == "POST") {
            auth.matched = auth.knownKey && sign == hmacSha512Hex(call.body, secret);
            auth.nonce = formValue(call.body, "nonce");
            auth.checkNonce = true;
        } else {
            // Signed GETs sign their query, or the empty text (the currency list and the price ticker).
            auth.matched = auth.knownKey &&
                           (sign == hmacSha512Hex(call.query, secret) || sign == hmacSha512Hex(std::string(), secret));
            auth.nonce = formValue(call.query, "nonce");
        }
        return auth;
    }

    std::optional<Answer> answer(const Call& call, const FakeState& state) const override
    {
        const std::string path = withoutSlash(call.path);
        if (call.method == "GET" && path == "/v1/trades")
            return trades(call, state);
        if (call.method == "POST" && path == "/v1/user_info")
            return userInfo(state);
        if (call.method == "POST" && path == "/v1/user_open_orders")
            return openOrders(state);
        if (call.method == "GET" && path == "/v1/currency")
            return currencies(state);
        if (call.method == "GET" && path == "/v1/ticker")
            return ticker(state);
        if (call.method == "GET" && path == "/v1.1/pair_settings")
            return pairSettings(state);
        return std::nullopt;
    }

    // EXMO's examples of the account's trades (user_trades, and order_trades' "trades") write the quantity, price
    // and amount of each trade as bare numbers; its other answers quote theirs.
    std::set<std::string> bareNumberMembers(const Call& call) const override
    {
        const std::string path = withoutSlash(call.path);
        if (call.method == "POST" && (path == "/v1/user_trades" || path == "/v1/order_trades"))
            return {"quantity", "price", "amount"};
        return {};
    }

    Answer authError(const Auth&) const override { return exchangeError("40017: Wrong api key"); }
    Answer nonceError(const Auth&) const override
    {
        return exchangeError("40009: The nonce parameter is less or equal than what was used before");
    }
    Answer exchangeError(const std::string& text) const override
    {
        return {200, "{\"result\":false,\"error\":" + quoted(text) + "}"};
    }

    std::optional<Answer> orderAnswer(const Call& call, FakeState& state) const override
    {
        const std::string path = withoutSlash(call.path);
        if (call.method != "POST")
            return std::nullopt;
        const std::string id = formValue(call.body, "order_id");
        if (path == "/v1/order_cancel") {
            switch (cancelOrder(state, findOrder(state, id))) {
            case CancelResult::Cancelled:
                return Answer{200, "{\"result\":true,\"error\":\"\"}"};
            case CancelResult::Gone:
                return exchangeError(exmoNotFound(id));
            case CancelResult::Refused:
                return exchangeError("50173: Order cancel refused");
            }
        }
        if (path == "/v1/order_trades") {
            const FakeOrder* order = findOrder(state, id);
            if (!order || order->fills.empty())
                return exchangeError(exmoNotFound(id));
            // A buy receives the base currency for the quote, a sell the quote for the base.
            const std::size_t slash = order->pair.find('/');
            const std::string base = order->pair.substr(0, slash);
            const std::string quote = order->pair.substr(slash + 1);
            const std::string quantity = filledQuantity(*order);
            std::string amount = "0";
            for (const FakeFill& fill : order->fills)
                amount = sumOf(amount, amountOf(fill.price, fill.quantity));
            const bool buy = order->side == "buy";
            return Answer{200, "{\"type\":" + quoted(order->side) + ",\"in_currency\":" + quoted(buy ? base : quote) +
                                   ",\"in_amount\":" + quoted(buy ? quantity : amount) + ",\"out_currency\":" +
                                   quoted(buy ? quote : base) + ",\"out_amount\":" + quoted(buy ? amount : quantity) +
                                   ",\"trades\":[" + exmoTradeRecords(*order, state) + "]}"};
        }
        if (path == "/v1/user_trades") {
            const std::string symbol = formValue(call.body, "pair");
            std::string records;
            for (const FakeOrder& order : state.orders)
                if (exmoSymbol(order.pair) == symbol && !order.fills.empty())
                    records += (records.empty() ? "" : ",") + exmoTradeRecords(order, state);
            return Answer{200, "{" + quoted(symbol) + ":[" + records + "]}"};
        }
        if (path == "/v1/order_create") {
            std::string type = formValue(call.body, "type");
            const std::string market = "market_";
            const bool isMarket = type.rfind(market, 0) == 0;
            const Placed placed = placeOrder(
                state, pairOfSymbol(state, formValue(call.body, "pair")), isMarket ? type.substr(market.size()) : type,
                isMarket ? "market" : "limit", formValue(call.body, "price"), formValue(call.body, "quantity"));
            switch (placed.answer) {
            case FakePlacement::Accept:
            case FakePlacement::Fill:
            case FakePlacement::FillPartly:
                return Answer{200, "{\"result\":true,\"error\":\"\",\"order_id\":" + idValue(placed.order.id) +
                                       ",\"client_id\":0}"};
            case FakePlacement::Refuse:
            case FakePlacement::PercentPrice:
            case FakePlacement::TradingDisabled:
                return exchangeError("Error 50277: Quantity by order is less than permissible minimum for this pair");
            case FakePlacement::InsufficientFunds:
                return exchangeError("50052: Insufficient funds");
            }
        }
        return std::nullopt;
    }

private:
    static Answer trades(const Call& call, const FakeState& state)
    {
        // As EXMO documents it: the newest trade first, "date" its last member.
        const std::string pair = formValue(call.query, "pair");
        const auto trade = [](long long id, long long time) {
            return "{\"trade_id\":" + std::to_string(id) +
                   ",\"type\":\"buy\",\"price\":\"50000\",\"quantity\":\"0.01\",\"amount\":\"500\",\"date\":" +
                   std::to_string(time) + "}";
        };
        return {200, "{" + quoted(pair) + ":[" + trade(2, state.serverTime) + "," +
                         trade(1, state.serverTime - 1) + "]}"};
    }

    static Answer userInfo(const FakeState& state)
    {
        std::string balances;
        std::string reserved;
        for (const std::string& currency : state.currencies) {
            const auto it = state.balances.find(currency);
            const FakeBalance balance = it == state.balances.end() ? FakeBalance{} : it->second;
            balances += (balances.empty() ? "" : ",") + quoted(currency) + ":" + quoted(balance.free);
            reserved += (reserved.empty() ? "" : ",") + quoted(currency) + ":" + quoted(balance.locked);
        }
        return {200, "{\"uid\":10542,\"server_date\":" + std::to_string(state.serverTime) + ",\"balances\":{" +
                         balances + "},\"reserved\":{" + reserved + "}}"};
    }

    static Answer openOrders(const FakeState& state)
    {
        std::map<std::string, std::string> byPair;
        for (const FakeOrder& order : state.orders) {
            if (!isOpen(order))
                continue;
            std::string& list = byPair[exmoSymbol(order.pair)];
            // As EXMO lists an order placed without a client id: no client_id member.
            list += (list.empty() ? "" : ",") + std::string("{\"order_id\":") + quoted(order.id) +
                    ",\"created\":" + quoted(std::to_string(order.created)) + ",\"type\":" + quoted(order.side) +
                    ",\"pair\":" + quoted(exmoSymbol(order.pair)) + ",\"quantity\":" + quoted(order.quantity) +
                    ",\"price\":" + quoted(order.price) +
                    ",\"amount\":" + quoted(amountOf(order.price, order.quantity)) + "}";
        }
        std::string body;
        for (const auto& [pair, list] : byPair)
            body += (body.empty() ? "" : ",") + quoted(pair) + ":[" + list + "]";
        return {200, "{" + body + "}"};
    }

    static Answer currencies(const FakeState& state)
    {
        std::string body;
        for (const std::string& currency : state.currencies)
            body += (body.empty() ? "" : ",") + quoted(currency);
        return {200, "[" + body + "]"};
    }

    static Answer ticker(const FakeState& state)
    {
        std::string body;
        for (const FakePair& pair : state.pairs) {
            const auto it = state.tickers.find(pairName(pair));
            if (it == state.tickers.end())
                continue;
            const FakeTicker& t = it->second;
            body += (body.empty() ? "" : ",") + quoted(exmoSymbol(pairName(pair))) +
                    ":{\"buy_price\":" + quoted(t.bid) + ",\"sell_price\":" + quoted(t.ask) +
                    ",\"last_trade\":" + quoted(t.bid) + ",\"high\":" + quoted(t.ask) + ",\"low\":" + quoted(t.bid) +
                    ",\"avg\":" + quoted(t.average) +
                    ",\"vol\":\"1\",\"vol_curr\":\"1\",\"updated\":" + std::to_string(state.serverTime) + "}";
        }
        return {200, "{" + body + "}"};
    }

    static Answer pairSettings(const FakeState& state)
    {
        std::string body;
        for (const FakePair& pair : state.pairs) {
            const std::string maxAmount = amountOf(pair.maxPrice, pair.maxQuantity);
            body += (body.empty() ? "" : ",") + quoted(exmoSymbol(pairName(pair))) +
                    ":{\"min_quantity\":" + quoted(pair.minQuantity) + ",\"max_quantity\":" + quoted(pair.maxQuantity) +
                    ",\"min_price\":" + quoted(pair.minPrice) + ",\"max_price\":" + quoted(pair.maxPrice) +
                    ",\"max_amount\":" + quoted(maxAmount) + ",\"min_amount\":" + quoted(pair.minAmount) +
                    ",\"price_precision\":" + std::to_string(pair.pricePrecision) +
                    ",\"commission_taker_percent\":\"0.4\",\"commission_maker_percent\":\"0.4\"}";
        }
        return {200, "{" + body + "}"};
    }
};

} // namespace

std::unique_ptr<Dialect> makeExmoDialect()
{
    return std::make_unique<Exmo>();
}

} // namespace testsupport::fake
