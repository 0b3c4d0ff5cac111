// Kuna as the fake exchange speaks it: public v3 requests on one host, private /api/v2 requests that carry
// access_key, tonce and signature (HMAC-SHA256 of "METHOD|path|params", the params being every parameter received
// but the signature, sorted by name), from the address and the form body alike, as Kuna takes them. A parameter
// that comes twice, or a signature over anything else, is refused with HTTP 401 and Kuna's error 2005; errors are
// error statuses with {"error":{"code":..,"message":..}}.

#include "FakeExchangeDialect.h"

#include <algorithm>

namespace testsupport::fake {

namespace {

std::string kunaSymbol(const std::string& pair)
{
    return symbolOf(pair, "", true);
}

// Every "name=value" the request carries, address first, then the form body.
std::vector<std::pair<std::string, std::string>> receivedParameters(const Call& call)
{
    std::vector<std::pair<std::string, std::string>> parameters;
    for (const std::string* text : {&call.query, &call.body}) {
        std::size_t start = 0;
        while (start < text->size()) {
            std::size_t end = text->find('&', start);
            if (end == std::string::npos)
                end = text->size();
            const std::string part = text->substr(start, end - start);
            const std::size_t equals = part.find('=');
            if (!part.empty())
                parameters.emplace_back(part.substr(0, equals),
                                        equals == std::string::npos ? std::string() : part.substr(equals + 1));
            start = end + 1;
        }
    }
    return parameters;
}

// A parameter's value wherever the request carries it; empty when absent.
std::string parameter(const Call& call, const std::string& name)
{
    for (const auto& [key, value] : receivedParameters(call))
        if (key == name)
            return value;
    return {};
}

// Kuna's order object, as its placement, cancel and open-order answers write it.
std::string kunaOrder(const FakeOrder& order, const std::string& state)
{
    const std::string filled = filledQuantity(order);
    const bool traded = !order.fills.empty();
    const std::string price = order.price.empty() ? "null" : quoted(order.price);
    return "{\"id\":" + idValue(order.id) + ",\"side\":" + quoted(order.side) + ",\"ord_type\":" + quoted(order.type) +
           ",\"price\":" + price + ",\"avg_price\":" + quoted(traded ? averageFillPrice(order) : "0.0") +
           ",\"state\":" + quoted(state) + ",\"market\":" + quoted(kunaSymbol(order.pair)) +
           ",\"created_at\":" + quoted(isoTime(order.created, false)) + ",\"volume\":" + quoted(order.quantity) +
           ",\"remaining_volume\":" + quoted(sumOf(order.quantity, "-" + filled)) +
           ",\"executed_volume\":" + quoted(filled) + ",\"trades_count\":" + std::to_string(order.fills.size()) + "}";
}

class Kuna final : public Dialect
{
public:
    std::vector<std::string> hostKeys() const override { return {"KUNA_PUBLIC", "KUNA"}; }
    RequestKind kindOf(const Call& call) const override
    {
        if (call.path.rfind("/v3/", 0) == 0)
            return call.method == "GET" ? RequestKind::Public : RequestKind::Unknown;
        if (call.method == "GET" && call.path == "/api/v2/members/me")
            return RequestKind::Balances;
        if (call.path == "/api/v2/orders")
            return call.method == "GET" ? RequestKind::OpenOrders
                   : call.method == "POST" ? RequestKind::Placement
                                           : RequestKind::Unknown;
        if (call.method == "POST" && call.path == "/api/v2/order/delete")
            return RequestKind::Cancel;
        // Kuna has no status request: the program reads an order's state from the trade history.
        if (call.method == "GET" && call.path == "/api/v2/trades/my")
            return RequestKind::TradeHistory;
        return RequestKind::Unknown;
    }
    NonceRule nonceRule() const override { return NonceRule::Rising; }

    bool isPrivate(const Call& call) const override { return call.path.rfind("/api/v2/", 0) == 0; }

    Auth authenticate(const Call& call, const std::string& key, const std::string& secret) const override
    {
        Auth auth;
        std::vector<std::pair<std::string, std::string>> parameters = receivedParameters(call);
        std::string signature;
        bool twice = false;
        std::vector<std::string> names;
        for (const auto& [name, value] : parameters) {
            twice = twice || std::find(names.begin(), names.end(), name) != names.end();
            names.push_back(name);
            if (name == "signature")
                signature = value;
        }
        std::erase_if(parameters, [](const auto& p) { return p.first == "signature"; });
        std::stable_sort(parameters.begin(), parameters.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string params;
        for (const auto& [name, value] : parameters)
            params += (params.empty() ? "" : "&") + name + "=" + value;
        auth.key = parameter(call, "access_key");
        auth.knownKey = auth.key == key;
        const std::string signedText = call.method + "|" + call.path + "|" + params;
        auth.matched = auth.knownKey && !twice && !signature.empty() && signature == hmacSha256Hex(signedText, secret);
        auth.nonce = parameter(call, "tonce");
        auth.checkNonce = true;
        return auth;
    }

    std::optional<Answer> answer(const Call& call, const FakeState& state) const override
    {
        if (call.method != "GET")
            return std::nullopt;
        if (call.path == "/v3/timestamp")
            return Answer{200, "{\"timestamp\":" + std::to_string(state.serverTime) +
                                   ",\"timestamp_miliseconds\":" + std::to_string(state.serverTime * 1000) + "}"};
        if (call.path == "/v3/markets")
            return markets(state);
        if (call.path == "/v3/currencies")
            return currencies(state);
        if (call.path == "/v3/tickers")
            return tickers(state);
        if (call.path == "/api/v2/members/me")
            return account(state);
        if (call.path == "/api/v2/orders")
            return openOrders(state, parameter(call, "market"));
        return std::nullopt;
    }

    Answer authError(const Auth& auth) const override
    {
        if (!auth.knownKey)
            return {401,
                    "{\"error\":{\"code\":2008,\"message\":\"The access key " + auth.key + " does not exist.\"}}"};
        return {401, "{\"error\":{\"code\":2005,\"message\":\"Signature is incorrect.\"}}"};
    }
    Answer nonceError(const Auth& auth) const override
    {
        return {401, "{\"error\":{\"code\":2006,\"message\":\"The tonce " + auth.nonce +
                         " has already been used by access key " + auth.key + ".\"}}"};
    }
    Answer exchangeError(const std::string& text) const override
    {
        return {400, "{\"error\":{\"code\":1001,\"message\":" + quoted(text) + "}}"};
    }

    std::optional<Answer> orderAnswer(const Call& call, FakeState& state) const override
    {
        if (call.method == "POST" && call.path == "/api/v2/order/delete") {
            const std::string id = parameter(call, "id");
            FakeOrder* order = findOrder(state, id);
            switch (cancelOrder(state, order)) {
            case CancelResult::Cancelled:
                // Kuna cancels behind its answer: the answer still shows the order waiting.
                return Answer{200, kunaOrder(*order, "wait")};
            case CancelResult::Gone:
                return Answer{404, "{\"error\":{\"code\":2004,\"message\":\"Order#" + id + " doesn't exist.\"}}"};
            case CancelResult::Refused:
                return Answer{400, "{\"error\":{\"code\":2003,\"message\":\"Failed to cancel order. Reason: "
                                   "cannot cancel\"}}"};
            }
        }
        if (call.method == "GET" && call.path == "/api/v2/trades/my") {
            const std::string market = parameter(call, "market");
            std::string body;
            for (const FakeOrder& order : state.orders) {
                if (kunaSymbol(order.pair) != market)
                    continue;
                for (const FakeFill& fill : order.fills)
                    body += (body.empty() ? "" : ",") + std::string("{\"id\":") + idValue(fill.id) +
                            ",\"price\":" + quoted(fill.price) + ",\"volume\":" + quoted(fill.quantity) +
                            ",\"funds\":" + quoted(amountOf(fill.price, fill.quantity)) +
                            ",\"market\":" + quoted(market) + ",\"created_at\":" + quoted(isoTime(fill.time, false)) +
                            ",\"side\":" + quoted(order.side == "buy" ? "bid" : "ask") +
                            ",\"order_id\":" + idValue(order.id) + "}";
            }
            return Answer{200, "[" + body + "]"};
        }
        if (call.method != "POST" || call.path != "/api/v2/orders")
            return std::nullopt;
        const bool market = parameter(call, "ord_type") == "market";
        const Placed placed =
            placeOrder(state, pairOfSymbol(state, parameter(call, "market")), parameter(call, "side"),
                       market ? "market" : "limit", parameter(call, "price"), parameter(call, "volume"));
        switch (placed.answer) {
        case FakePlacement::Accept:
        case FakePlacement::Fill:
        case FakePlacement::FillPartly:
            return Answer{200, kunaOrder(placed.order, "wait")};
        case FakePlacement::Refuse:
        case FakePlacement::PercentPrice:
        case FakePlacement::TradingDisabled:
            return Answer{400, "{\"error\":{\"code\":2002,\"message\":\"Failed to create order. Reason: volume is "
                               "less than minimum\"}}"};
        case FakePlacement::InsufficientFunds:
            return Answer{400, "{\"error\":{\"code\":2002,\"message\":\"Failed to create order. Reason: cannot lock "
                               "funds\"}}"};
        }
        return std::nullopt;
    }

private:
    static Answer markets(const FakeState& state)
    {
        std::string body;
        for (const FakePair& pair : state.pairs)
            body += (body.empty() ? "" : ",") + std::string("{\"id\":") + quoted(kunaSymbol(pairName(pair))) +
                    ",\"base_unit\":" + quoted(lower(pair.base)) + ",\"quote_unit\":" + quoted(lower(pair.quote)) +
                    ",\"base_precision\":" + std::to_string(pair.quantityPrecision) +
                    ",\"quote_precision\":" + std::to_string(pair.pricePrecision) +
                    ",\"display_precision\":1,\"price_change\":-1.89}";
        return {200, "[" + body + "]"};
    }

    static Answer currencies(const FakeState& state)
    {
        std::string body;
        int id = 0;
        for (const std::string& currency : state.currencies) {
            ++id;
            const std::string code = lower(currency);
            body += (body.empty() ? "" : ",") + std::string("{\"id\":") + std::to_string(id) +
                    ",\"code\":" + quoted(code) + ",\"name\":" + quoted(currency) +
                    ",\"has_memo\":false,\"icons\":{\"std\":" +
                    quoted("https://kuna.io/icons/currency/std/" + code + ".svg") +
                    "},\"coin\":true,\"explorer_link\":\"\",\"sort_order\":" + std::to_string(id) +
                    ",\"precision\":{\"real\":8,\"trade\":6}}";
        }
        return {200, "[" + body + "]"};
    }

    // Per market: symbol, bid, bid size, ask, ask size, change, change %, last, volume, high, low.
    static Answer tickers(const FakeState& state)
    {
        std::string body;
        for (const auto& [pair, t] : state.tickers)
            body += (body.empty() ? "" : ",") + std::string("[") + quoted(kunaSymbol(pair)) + "," + t.bid + ",1," +
                    t.ask + ",1,0,0," + t.bid + ",1," + t.ask + "," + t.bid + "]";
        return {200, "[" + body + "]"};
    }

    static Answer account(const FakeState& state)
    {
        std::string body;
        for (const auto& [currency, balance] : state.balances)
            body += (body.empty() ? "" : ",") + std::string("{\"currency\":") + quoted(lower(currency)) +
                    ",\"balance\":" + quoted(balance.free) + ",\"locked\":" + quoted(balance.locked) + "}";
        return {200, "{\"email\":\"user@example.com\",\"activated\":true,\"accounts\":[" + body + "]}"};
    }

    static Answer openOrders(const FakeState& state, const std::string& market)
    {
        std::string body;
        for (const FakeOrder& order : state.orders) {
            if (!isOpen(order) || kunaSymbol(order.pair) != market)
                continue;
            body += (body.empty() ? "" : ",") + kunaOrder(order, "wait");
        }
        return {200, "[" + body + "]"};
    }
};

} // namespace

std::unique_ptr<Dialect> makeKunaDialect()
{
    return std::make_unique<Kuna>();
}

} // namespace testsupport::fake
