// YoBit as the fake exchange speaks it, in the shapes YoBit's API page shows: the trade API (POST /tapi) carries
// "Key: " and "Sign: " (HMAC-SHA512 of the form body) and answers numbers as JSON numbers; the public info and
// ticker are plain GETs, the ticker refusing the whole list for one unknown pair unless ignore_invalid=1 is given;
// errors come inside a 200 answer.

#include "FakeExchangeDialect.h"

#include <algorithm>

namespace testsupport::fake {

namespace {

std::string yobitSymbol(const std::string& pair)
{
    return symbolOf(pair, "_", true);
}

constexpr const char* TickerPath = "/api/3/ticker/";

// YoBit's order methods of the trade API: CancelOrder, OrderInfo, TradeHistory and Trade.
int yobitStatus(const FakeOrder& order)
{
    if (order.status == "filled")
        return 1;
    if (order.status == "cancelled")
        return order.fills.empty() ? 2 : 3;
    return 0;
}

class Yobit final : public Dialect
{
public:
    std::vector<std::string> hostKeys() const override { return {"YOBIT"}; }
    RequestKind kindOf(const Call& call) const override
    {
        if (call.method == "GET" && (call.path == "/api/3/info" || call.path.rfind(TickerPath, 0) == 0))
            return RequestKind::Public;
        if (call.method != "POST" || call.path != "/tapi")
            return RequestKind::Unknown;
        return kindByName(formValue(call.body, "method"), {{"getInfo", RequestKind::Balances},
                                                           {"ActiveOrders", RequestKind::OpenOrders},
                                                           {"TradeHistory", RequestKind::TradeHistory},
                                                           {"OrderInfo", RequestKind::OrderStatus},
                                                           {"CancelOrder", RequestKind::Cancel},
                                                           {"Trade", RequestKind::Placement}});
    }
    NonceRule nonceRule() const override { return NonceRule::Rising; }

    bool isPrivate(const Call& call) const override
    {
        return call.method == "POST" && call.path == "/tapi";
    }

    Auth authenticate(const Call& call, const std::string& key, const std::string& secret) const override
    {
        Auth auth;
        auth.key = call.header("Key");
        auth.knownKey = auth.key == key;
        auth.matched = auth.knownKey && call.header("Sign") == hmacSha512Hex(call.body, secret);
        auth.nonce = formValue(call.body, "nonce");
        auth.checkNonce = true;
        return auth;
    }

    std::optional<Answer> answer(const Call& call, const FakeState& state) const override
    {
        if (call.method == "GET" && call.path == "/api/3/info")
            return info(state);
        if (call.method == "GET" && call.path.rfind(TickerPath, 0) == 0)
            return ticker(state, call.path.substr(std::string(TickerPath).size()),
                          formValue(call.query, "ignore_invalid") == "1");
        if (call.method != "POST" || call.path != "/tapi")
            return std::nullopt;
        const std::string method = formValue(call.body, "method");
        if (method == "getInfo")
            return getInfo(state);
        if (method == "ActiveOrders")
            return activeOrders(state, formValue(call.body, "pair"));
        return exchangeError("invalid method");
    }

    std::string operation(const Call& call) const override
    {
        return call.path == "/tapi" ? formValue(call.body, "method") : std::string();
    }

    Answer authError(const Auth& auth) const override
    {
        return exchangeError(auth.knownKey ? "invalid sign" : "invalid key");
    }
    Answer nonceError(const Auth&) const override { return exchangeError("invalid nonce (has already been used)"); }
    Answer exchangeError(const std::string& text) const override
    {
        return {200, "{\"success\":0,\"error\":" + quoted(text) + "}"};
    }

    std::optional<Answer> orderAnswer(const Call& call, FakeState& state) const override
    {
        if (call.method != "POST" || call.path != "/tapi")
            return std::nullopt;
        const std::string method = formValue(call.body, "method");
        const std::string id = formValue(call.body, "order_id");
        if (method == "CancelOrder") {
            switch (cancelOrder(state, findOrder(state, id))) {
            case CancelResult::Cancelled:
                return Answer{200, "{\"success\":1,\"return\":{\"order_id\":" + idValue(id) +
                                       ",\"funds\":" + funds(state) + "}}"};
            case CancelResult::Gone:
                return exchangeError("invalid order id");
            case CancelResult::Refused:
                return exchangeError("cancel refused");
            }
        }
        if (method == "OrderInfo") {
            const FakeOrder* order = findOrder(state, id);
            if (!order)
                return exchangeError("invalid order id");
            return Answer{200, "{\"success\":1,\"return\":{" + quoted(id) +
                                   ":{\"pair\":" + quoted(yobitSymbol(order->pair)) +
                                   ",\"type\":" + quoted(order->side) + ",\"start_amount\":" + order->quantity +
                                   ",\"amount\":" + sumOf(order->quantity, "-" + filledQuantity(*order)) +
                                   ",\"rate\":" + order->price +
                                   ",\"timestamp_created\":" + std::to_string(order->created) +
                                   ",\"status\":" + std::to_string(yobitStatus(*order)) + "}}}"};
        }
        if (method == "TradeHistory") {
            const std::string pair = formValue(call.body, "pair");
            std::string records;
            for (const FakeOrder& order : state.orders) {
                if (yobitSymbol(order.pair) != pair)
                    continue;
                for (const FakeFill& fill : order.fills)
                    records += (records.empty() ? "" : ",") + quoted(fill.id) + ":{\"pair\":" + quoted(pair) +
                               ",\"type\":" + quoted(order.side) + ",\"amount\":" + fill.quantity +
                               ",\"rate\":" + fill.price + ",\"order_id\":" + idValue(order.id) +
                               ",\"is_your_order\":1,\"timestamp\":" + std::to_string(fill.time) + "}";
            }
            return Answer{200, "{\"success\":1,\"return\":{" + records + "}}"};
        }
        if (method != "Trade")
            return std::nullopt;
        const Placed placed =
            placeOrder(state, pairOfSymbol(state, formValue(call.body, "pair")), formValue(call.body, "type"), "limit",
                       formValue(call.body, "rate"), formValue(call.body, "amount"));
        switch (placed.answer) {
        case FakePlacement::Accept:
        case FakePlacement::Fill:
        case FakePlacement::FillPartly: {
            // What traded at once is received, the rest remains; an order filled whole at once is named by 0.
            const std::string received = filledQuantity(placed.order);
            const std::string remains = sumOf(placed.order.quantity, "-" + received);
            const bool whole = placed.order.status == "filled";
            return Answer{200, "{\"success\":1,\"return\":{\"received\":" + received + ",\"remains\":" + remains +
                                   ",\"order_id\":" + (whole ? std::string("0") : idValue(placed.order.id)) +
                                   ",\"funds\":" + funds(state) + "}}"};
        }
        case FakePlacement::Refuse:
        case FakePlacement::PercentPrice:
        case FakePlacement::TradingDisabled:
            return exchangeError("Total transaction amount is less than minimal total: 0.00010000");
        case FakePlacement::InsufficientFunds:
            return exchangeError("Insufficient funds in wallet of the first currency of the pair");
        }
        return std::nullopt;
    }

private:
    // The free balances as "funds" holds them: currency in lower case, each a number.
    static std::string funds(const FakeState& state)
    {
        std::string out;
        for (const auto& [currency, balance] : state.balances)
            out += (out.empty() ? "" : ",") + quoted(lower(currency)) + ":" + balance.free;
        return "{" + out + "}";
    }

    static Answer info(const FakeState& state)
    {
        // The pair's fee in percent: the commission the fake keeps, YoBit's usual 0.2 while it keeps none.
        const std::string fee = state.commissionPercent.empty() || std::stod(state.commissionPercent) == 0
                                    ? std::string("0.2")
                                    : state.commissionPercent;
        std::string pairs;
        for (const FakePair& pair : state.pairs)
            pairs += (pairs.empty() ? "" : ",") + quoted(yobitSymbol(pairName(pair))) +
                     ":{\"decimal_places\":8,\"min_price\":" + pair.minPrice + ",\"max_price\":" + pair.maxPrice +
                     ",\"min_amount\":" + pair.minQuantity + ",\"min_total\":" + pair.minAmount +
                     ",\"hidden\":" + (pair.trading ? "0" : "1") + ",\"fee\":" + fee + ",\"fee_buyer\":" + fee + ",\"fee_seller\":" + fee + "}";
        return {200, "{\"server_time\":" + std::to_string(state.serverTime) + ",\"pairs\":{" + pairs + "}}"};
    }

    static Answer getInfo(const FakeState& state)
    {
        std::string funds;
        std::string withOrders;
        int open = 0;
        for (const FakeOrder& order : state.orders)
            open += isOpen(order) ? 1 : 0;
        for (const auto& [currency, balance] : state.balances) {
            funds += (funds.empty() ? "" : ",") + quoted(lower(currency)) + ":" + balance.free;
            withOrders +=
                (withOrders.empty() ? "" : ",") + quoted(lower(currency)) + ":" + sumOf(balance.free, balance.locked);
        }
        return {200, "{\"success\":1,\"return\":{\"funds\":{" + funds + "},\"funds_incl_orders\":{" + withOrders +
                         "},\"rights\":{\"info\":1,\"trade\":1,\"deposit\":1,\"withdraw\":0},"
                         "\"transaction_count\":0,\"open_orders\":" +
                         std::to_string(open) + ",\"server_time\":" + std::to_string(state.serverTime) + "}}"};
    }

    static Answer activeOrders(const FakeState& state, const std::string& pair)
    {
        std::string orders;
        for (const FakeOrder& order : state.orders) {
            if (!isOpen(order) || yobitSymbol(order.pair) != pair)
                continue;
            orders += (orders.empty() ? "" : ",") + quoted(order.id) + ":{\"pair\":" + quoted(pair) +
                      ",\"type\":" + quoted(order.side) + ",\"amount\":" + order.quantity +
                      ",\"rate\":" + order.price + ",\"timestamp_created\":" + std::to_string(order.created) +
                      ",\"status\":0}";
        }
        // YoBit leaves out the return object when nothing is open.
        if (orders.empty())
            return {200, "{\"success\":1}"};
        return {200, "{\"success\":1,\"return\":{" + orders + "}}"};
    }

    static Answer ticker(const FakeState& state, const std::string& pairList, bool ignoreInvalid)
    {
        std::string body;
        std::size_t start = 0;
        while (start <= pairList.size()) {
            std::size_t end = pairList.find('-', start);
            if (end == std::string::npos)
                end = pairList.size();
            const std::string symbol = pairList.substr(start, end - start);
            start = end + 1;
            const bool listed = std::any_of(state.pairs.begin(), state.pairs.end(),
                                            [&](const FakePair& pair) { return yobitSymbol(pairName(pair)) == symbol; }) ||
                                std::any_of(state.tickers.begin(), state.tickers.end(),
                                            [&](const auto& ticker) { return yobitSymbol(ticker.first) == symbol; });
            if (!listed) {
                if (ignoreInvalid)
                    continue;
                return {200, "{\"success\":0,\"error\":" + quoted("Invalid pair name: " + symbol) + "}"};
            }
            for (const auto& [pair, t] : state.tickers) {
                if (yobitSymbol(pair) != symbol)
                    continue;
                body += (body.empty() ? "" : ",") + quoted(symbol) + ":{\"high\":" + t.ask + ",\"low\":" + t.bid +
                        ",\"avg\":" + t.average + ",\"vol\":1,\"vol_cur\":1,\"last\":" + t.bid + ",\"buy\":" + t.bid +
                        ",\"sell\":" + t.ask + ",\"updated\":" + std::to_string(state.serverTime) + "}";
            }
        }
        return {200, "{" + body + "}"};
    }
};

} // namespace

std::unique_ptr<Dialect> makeYobitDialect()
{
    return std::make_unique<Yobit>();
}

} // namespace testsupport::fake
