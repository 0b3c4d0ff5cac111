// Kuna as the fake exchange speaks it: public v3 requests on one host, private /api/v2 requests that carry
// access_key, tonce and signature (HMAC-SHA256 of METHOD|path|query) in the query; errors are error statuses
// with {"error":{"code":..,"message":..}}.

#include "FakeExchangeDialect.h"

namespace testsupport::fake {

namespace {

std::string kunaSymbol(const std::string& pair)
{
    return symbolOf(pair, "", true);
}

// Kuna's order endpoints: cancel (POST order/delete), the account's trades of a market and placement (POST orders).
std::string kunaOrder(const FakeOrder& order, const std::string& state)
{
    const std::string filled = filledQuantity(order);
    return "{\"id\":" + idValue(order.id) + ",\"side\":" + quoted(order.side) + ",\"ord_type\":" + quoted(order.type) +
           ",\"price\":" + quoted(order.price) + ",\"avg_price\":\"0.0\",\"state\":" + quoted(state) +
           ",\"market\":" + quoted(kunaSymbol(order.pair)) +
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
        const auto [query, signature] = splitSignature(call.query);
        auth.key = formValue(query, "access_key");
        auth.knownKey = auth.key == key;
        const std::string signedText = call.method + "|" + call.path + "|" + query;
        auth.matched = auth.knownKey && !signature.empty() && signature == hmacSha256Hex(signedText, secret);
        auth.nonce = formValue(query, "tonce");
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
            return openOrders(state, formValue(call.query, "market"));
        return std::nullopt;
    }

    Answer authError(const Auth& auth) const override
    {
        if (!auth.knownKey)
            return {401, "{\"error\":{\"code\":2,\"message\":\"The access key " + auth.key + " does not exist.\"}}"};
        return {401, "{\"error\":{\"code\":5,\"message\":\"The signature is incorrect.\"}}"};
    }
    Answer nonceError(const Auth& auth) const override
    {
        return {401, "{\"error\":{\"code\":6,\"message\":\"The tonce " + auth.nonce +
                         " has already been used by access key " + auth.key + ".\"}}"};
    }
    Answer exchangeError(const std::string& text) const override
    {
        return {400, "{\"error\":{\"code\":1,\"message\":" + quoted(text) + "}}"};
    }

    std::optional<Answer> orderAnswer(const Call& call, FakeState& state) const override
    {
        if (call.method == "POST" && call.path == "/api/v2/order/delete") {
            FakeOrder* order = findOrder(state, formValue(call.query, "id"));
            switch (cancelOrder(state, order)) {
            case CancelResult::Cancelled:
                return Answer{200, kunaOrder(*order, "cancel")};
            case CancelResult::Gone:
                return Answer{404, "{\"error\":{\"code\":2004,\"message\":\"Order not found\"}}"};
            case CancelResult::Refused:
                return exchangeError("Cancel refused");
            }
        }
        if (call.method == "GET" && call.path == "/api/v2/trades/my") {
            const std::string market = formValue(call.query, "market");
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
        const bool market = formValue(call.query, "ord_type") == "market";
        const Placed placed =
            placeOrder(state, pairOfSymbol(state, formValue(call.query, "market")), formValue(call.query, "side"),
                       market ? "market" : "limit", formValue(call.query, "price"), formValue(call.query, "volume"));
        switch (placed.answer) {
        case FakePlacement::Accept:
        case FakePlacement::Fill:
        case FakePlacement::FillPartly:
            return Answer{200, kunaOrder(placed.order, "wait")};
        case FakePlacement::Refuse:
        case FakePlacement::PercentPrice:
        case FakePlacement::TradingDisabled:
            return exchangeError("Volume is too small");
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
            body += (body.empty() ? "" : ",") + std::string("{\"id\":") + std::to_string(id) +
                    ",\"code\":" + quoted(lower(currency)) + ",\"name\":" + quoted(currency) +
                    ",\"coin\":true,\"sort_order\":" + std::to_string(id) + "}";
        }
        return {200, "[" + body + "]"};
    }

    static Answer tickers(const FakeState& state)
    {
        std::string body;
        for (const auto& [pair, t] : state.tickers)
            body += (body.empty() ? "" : ",") + std::string("[") + quoted(kunaSymbol(pair)) + "," + t.bid + ",1," +
                    t.ask + ",1,0,0," + t.bid + ",1," + t.ask + "]";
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
            body += (body.empty() ? "" : ",") + std::string("{\"id\":") + idValue(order.id) +
                    ",\"created_at\":" + quoted(isoTime(order.created, false)) + ",\"side\":" + quoted(order.side) +
                    ",\"market\":" + quoted(market) + ",\"volume\":" + quoted(order.quantity) +
                    ",\"price\":" + quoted(order.price) + ",\"ord_type\":" + quoted(order.type) +
                    ",\"avg_price\":\"0.0\",\"state\":\"wait\","
                    "\"executed_volume\":" +
                    quoted(order.executed) + ",\"trades_count\":0}";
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
