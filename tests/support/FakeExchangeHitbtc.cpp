// HitBTC as the fake exchange speaks it, in the shapes of its API v3 documentation: private requests (spot/) carry
// "authorization: Basic " + Base64(key + ":" + secret) and nothing else of the account (a key, secret or nonce in
// the address or body is refused); a placement's fields come as a form body under their v3 names; orders are
// written snake_case; the commission of a fill is taken in the quote currency (the symbol's fee_currency); the
// dollar is "USD" on the wire; errors are error statuses with {"error":{..}}.

#include "FakeExchangeDialect.h"

namespace testsupport::fake {

namespace {

constexpr const char* Base = "/api/3/";

std::string wireCurrency(const std::string& currency)
{
    return currency == "USDT" ? "USD" : currency;
}

std::string hitbtcSymbol(const std::string& pair)
{
    const std::size_t slash = pair.find('/');
    return wireCurrency(pair.substr(0, slash)) + wireCurrency(pair.substr(slash + 1));
}

// HitBTC's order endpoints: cancel by client order id (DELETE), the order history (by client order id or of a
// pair) and placement (POST with the order as a form body).
std::string hitbtcStatus(const FakeOrder& order)
{
    if (order.status == "filled")
        return "filled";
    if (order.status == "partly")
        return "partiallyFilled";
    if (order.status == "cancelled")
        return "canceled";
    return "new";
}

// An order as v3 writes it: a market order has no price of its own, price_average only once it traded.
std::string hitbtcOrder(const FakeOrder& order)
{
    const bool market = order.type == "market";
    return "{\"id\":" + idValue(order.id) + ",\"client_order_id\":" + quoted(order.clientId) +
           ",\"symbol\":" + quoted(hitbtcSymbol(order.pair)) + ",\"side\":" + quoted(order.side) +
           ",\"status\":" + quoted(hitbtcStatus(order)) + ",\"type\":" + quoted(order.type) +
           ",\"time_in_force\":\"GTC\",\"quantity\":" + quoted(order.quantity) +
           ",\"quantity_cumulative\":" + quoted(filledQuantity(order)) +
           (market ? "" : ",\"price\":" + quoted(order.price)) +
           (order.fills.empty() ? "" : ",\"price_average\":" + quoted(averageFillPrice(order))) +
           ",\"post_only\":false,\"created_at\":" + quoted(isoTime(order.created, true)) +
           ",\"updated_at\":" + quoted(isoTime(order.created, true)) + "}";
}

// Whether the address or body of a request names the account's key or secret, or a nonce: HitBTC authorises by
// the Basic header alone.
bool carriesSecrets(const Call& call, const std::string& key, const std::string& secret)
{
    for (const std::string* text : {&call.query, &call.body}) {
        const std::string decoded = httplib::detail::decode_url(*text, true);
        if ((!key.empty() && decoded.find(key) != std::string::npos) ||
            (!secret.empty() && decoded.find(secret) != std::string::npos) || !formValue(*text, "nonce").empty() ||
            text->find("nonce=") != std::string::npos)
            return true;
    }
    return false;
}

std::string hitbtcPair(const FakeState& state, const std::string& symbol)
{
    for (const FakePair& pair : state.pairs)
        if (hitbtcSymbol(pairName(pair)) == symbol)
            return pairName(pair);
    return {};
}

class Hitbtc final : public Dialect
{
public:
    std::vector<std::string> hostKeys() const override { return {"HITBTC"}; }
    RequestKind kindOf(const Call& call) const override
    {
        const std::string orderPath = std::string(Base) + "spot/order";
        if (call.path.rfind(std::string(Base) + "public/", 0) == 0)
            return call.method == "GET" ? RequestKind::Public : RequestKind::Unknown;
        if (call.method == "GET" && call.path == std::string(Base) + "spot/balance")
            return RequestKind::Balances;
        if (call.path == orderPath)
            return call.method == "GET" ? RequestKind::OpenOrders
                   : call.method == "POST" ? RequestKind::Placement
                                           : RequestKind::Unknown;
        if (call.method == "DELETE" && call.path.rfind(orderPath + "/", 0) == 0)
            return RequestKind::Cancel;
        // One order's history is its status; the pair's is the trade history.
        if (call.method == "GET" && call.path == std::string(Base) + "spot/history/order")
            return formValue(call.query, "client_order_id").empty() ? RequestKind::TradeHistory
                                                                    : RequestKind::OrderStatus;
        return RequestKind::Unknown;
    }
    NonceRule nonceRule() const override { return NonceRule::RecordOnly; }

    bool isPrivate(const Call& call) const override { return call.path.rfind(std::string(Base) + "spot/", 0) == 0; }

    Auth authenticate(const Call& call, const std::string& key, const std::string& secret) const override
    {
        Auth auth;
        const std::string header = call.header("Authorization");
        const std::string prefix = "Basic ";
        const std::string decoded = header.rfind(prefix, 0) == 0 ? base64Decode(header.substr(prefix.size())) : "";
        const std::size_t colon = decoded.find(':');
        auth.key = colon == std::string::npos ? decoded : decoded.substr(0, colon);
        auth.knownKey = auth.key == key;
        auth.matched = decoded == key + ":" + secret && !carriesSecrets(call, key, secret);
        return auth;
    }

    std::optional<Answer> answer(const Call& call, const FakeState& state) const override
    {
        if (call.method != "GET" || call.path.rfind(Base, 0) != 0)
            return std::nullopt;
        const std::string path = call.path.substr(std::string(Base).size());
        if (path.rfind("public/trades/", 0) == 0)
            return Answer{200, "[{\"id\":1,\"price\":\"50000.10\",\"qty\":\"0.01\",\"side\":\"buy\",\"timestamp\":" +
                                   quoted(isoTime(state.serverTime, true)) + "}]"};
        if (path == "public/symbol")
            return symbols(state);
        if (path == "public/currency")
            return currencies(state);
        if (path == "public/ticker")
            return ticker(state);
        if (path == "spot/balance")
            return balance(state);
        if (path == "spot/order")
            return openOrders(state);
        return std::nullopt;
    }

    Answer authError(const Auth&) const override
    {
        return {401, "{\"error\":{\"code\":1002,\"message\":\"Authorization is required or has been failed\","
                     "\"description\":\"\"}}"};
    }
    Answer nonceError(const Auth&) const override { return exchangeError("Invalid nonce"); }
    Answer exchangeError(const std::string& text) const override
    {
        return {400, "{\"error\":{\"code\":20001,\"message\":" + quoted(text) + ",\"description\":\"\"}}"};
    }

    std::optional<Answer> orderAnswer(const Call& call, FakeState& state) const override
    {
        const std::string orderPath = std::string(Base) + "spot/order";
        if (call.method == "DELETE" && call.path.rfind(orderPath + "/", 0) == 0) {
            // cpp-httplib has decoded the path already.
            const std::string clientId = call.path.substr(orderPath.size() + 1);
            FakeOrder* order = findOrder(state, clientId, true);
            switch (cancelOrder(state, order)) {
            case CancelResult::Cancelled:
                return Answer{200, hitbtcOrder(*order)};
            case CancelResult::Gone:
                return Answer{400, "{\"error\":{\"code\":20002,\"message\":\"Order not found\","
                                   "\"description\":\"\"}}"};
            case CancelResult::Refused:
                return exchangeError("Cancel refused");
            }
        }
        if (call.method == "GET" && call.path == std::string(Base) + "spot/history/order") {
            const std::string symbol = formValue(call.query, "symbol");
            const std::string clientId = httplib::detail::decode_url(formValue(call.query, "client_order_id"), true);
            std::string body;
            for (const FakeOrder& order : state.orders)
                if (hitbtcSymbol(order.pair) == symbol && (clientId.empty() || order.clientId == clientId))
                    body += (body.empty() ? "" : ",") + hitbtcOrder(order);
            return Answer{200, "[" + body + "]"};
        }
        if (call.method != "POST" || call.path != orderPath)
            return std::nullopt;
        // The order's fields come as a form body under their v3 names; a limit order needs its price.
        const auto field = [&](const std::string& name) {
            return httplib::detail::decode_url(formValue(call.body, name), true);
        };
        const std::string type = field("type").empty() ? "limit" : field("type");
        const std::string timeInForce = field("time_in_force");
        if (call.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0 || !call.query.empty() ||
            field("symbol").empty() || field("side").empty() || field("quantity").empty() ||
            (type == "limit" && field("price").empty()) ||
            (!timeInForce.empty() && timeInForce != "GTC" && timeInForce != "IOC" && timeInForce != "FOK" &&
             timeInForce != "Day" && timeInForce != "GTD"))
            return Answer{400, "{\"error\":{\"code\":10001,\"message\":\"Validation error\","
                               "\"description\":\"The order's fields are not what the API takes\"}}"};
        const Placed placed = placeOrder(state, hitbtcPair(state, field("symbol")), field("side"), type,
                                         type == "market" ? std::string() : field("price"), field("quantity"));
        switch (placed.answer) {
        case FakePlacement::Accept:
        case FakePlacement::Fill:
        case FakePlacement::FillPartly:
            return Answer{200, hitbtcOrder(placed.order)};
        case FakePlacement::Refuse:
        case FakePlacement::PercentPrice:
        case FakePlacement::TradingDisabled:
            return exchangeError("Quantity too low");
        case FakePlacement::InsufficientFunds:
            return Answer{400, "{\"error\":{\"code\":20001,\"message\":\"Insufficient funds\","
                               "\"description\":\"Check that the funds are sufficient\"}}"};
        }
        return std::nullopt;
    }

private:
    static Answer symbols(const FakeState& state)
    {
        std::string body;
        for (const FakePair& pair : state.pairs)
            body += (body.empty() ? "" : ",") + quoted(hitbtcSymbol(pairName(pair))) +
                    ":{\"type\":\"spot\",\"base_currency\":" + quoted(wireCurrency(pair.base)) +
                    ",\"quote_currency\":" + quoted(wireCurrency(pair.quote)) +
                    ",\"status\":" + quoted(pair.trading ? "working" : "suspended") +
                    ",\"tick_size\":" + quoted(pair.tickSize) + ",\"quantity_increment\":" + quoted(pair.stepSize) +
                    ",\"take_rate\":\"0.0025\",\"make_rate\":\"0.001\",\"fee_currency\":" +
                    quoted(wireCurrency(pair.quote)) + "}";
        return {200, "{" + body + "}"};
    }

    static Answer currencies(const FakeState& state)
    {
        std::string body;
        for (const std::string& currency : state.currencies)
            body += (body.empty() ? "" : ",") + quoted(wireCurrency(currency)) + ":{\"full_name\":" + quoted(currency) +
                    ",\"crypto\":true,\"payin_enabled\":true,\"payout_enabled\":true,"
                    "\"transfer_enabled\":true,\"delisted\":false,\"networks\":[]}";
        return {200, "{" + body + "}"};
    }

    static Answer ticker(const FakeState& state)
    {
        std::string body;
        for (const auto& [pair, t] : state.tickers)
            body +=
                (body.empty() ? "" : ",") + quoted(hitbtcSymbol(pair)) + ":{\"ask\":" + quoted(t.ask) +
                ",\"bid\":" + quoted(t.bid) + ",\"last\":" + quoted(t.bid) + ",\"low\":" + quoted(t.bid) +
                ",\"high\":" + quoted(t.ask) + ",\"open\":" + quoted(t.bid) +
                ",\"volume\":\"1\",\"volume_quote\":\"1\",\"timestamp\":" + quoted(isoTime(state.serverTime, true)) +
                "}";
        return {200, "{" + body + "}"};
    }

    static Answer balance(const FakeState& state)
    {
        std::string body;
        for (const auto& [currency, balance] : state.balances)
            body += (body.empty() ? "" : ",") + std::string("{\"currency\":") + quoted(wireCurrency(currency)) +
                    ",\"available\":" + quoted(balance.free) + ",\"reserved\":" + quoted(balance.locked) + "}";
        return {200, "[" + body + "]"};
    }

    static Answer openOrders(const FakeState& state)
    {
        std::string body;
        for (const FakeOrder& order : state.orders)
            if (isOpen(order))
                body += (body.empty() ? "" : ",") + hitbtcOrder(order);
        return {200, "[" + body + "]"};
    }
};

} // namespace

std::unique_ptr<Dialect> makeHitbtcDialect()
{
    return std::make_unique<Hitbtc>();
}

} // namespace testsupport::fake
