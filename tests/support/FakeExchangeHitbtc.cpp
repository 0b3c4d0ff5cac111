// HitBTC as the fake exchange speaks it: private requests (spot/) carry "authorization: Basic " + Base64(key +
// ":" + secret) and a nonce it only records; the dollar is "USD" on the wire; errors are error statuses with
// {"error":{..}}.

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

class Hitbtc final : public Dialect
{
public:
    std::vector<std::string> hostKeys() const override { return {"HITBTC"}; }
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
        auth.matched = decoded == key + ":" + secret;
        auth.nonce = formValue(call.query, "nonce");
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
        for (const FakeOrder& order : state.orders) {
            if (!isOpen(order))
                continue;
            body += (body.empty() ? "" : ",") + std::string("{\"id\":") + order.id +
                    ",\"clientOrderId\":" + quoted(order.clientId) +
                    ",\"createdAt\":" + quoted(isoTime(order.created, true)) + ",\"side\":" + quoted(order.side) +
                    ",\"symbol\":" + quoted(hitbtcSymbol(order.pair)) + ",\"quantity\":" + quoted(order.quantity) +
                    ",\"price\":" + quoted(order.price) + ",\"status\":\"new\",\"type\":" + quoted(order.type) +
                    ",\"cumQuantity\":" + quoted(order.executed) + "}";
        }
        return {200, "[" + body + "]"};
    }
};

} // namespace

std::unique_ptr<Dialect> makeHitbtcDialect()
{
    return std::make_unique<Hitbtc>();
}

} // namespace testsupport::fake
