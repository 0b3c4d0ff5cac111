// Binance as the fake exchange speaks it: private requests carry X-MBX-APIKEY and sign their query (a POST its
// body) with HMAC-SHA256; the timestamp must lie within recvWindow of the server clock; errors are error statuses
// with {"code":..,"msg":..}. Every answer reports the request weight used in the current minute, as Binance's do.

#include "BinanceWeights.h"
#include "FakeExchangeDialect.h"

#include "core/Clock.h"

namespace testsupport::fake {

namespace {

// isPrivate compares these with the request's whole path, so each path needs its own entry. A new
// signed endpoint also needs its branch in kindOf, its answer in answer or orderAnswer, and its
// weight in binanceDocumentedWeight, since an unlisted path is counted as weight 1.
const char* const PrivatePaths[] = {"/api/v3/account", "/api/v3/openOrders", "/api/v3/myTrades", "/api/v3/allOrders",
                                    "/api/v3/order"};

// The filters below compare this result with the request's symbol parameter as text, so a request
// finds its orders only when it spells the symbol exactly like this, letter case included.
std::string binanceSymbol(const std::string& pair)
{
    return symbolOf(pair, "", false);
}

// Binance's order endpoints: cancel (DELETE), status (GET), all orders of a pair and placement (POST).
std::string binanceStatus(const FakeOrder& order)
{
    // These are the words of FakeOrder::status. Whatever is none of the three tested here, "open"
    // included, is reported as NEW.
    if (order.status == "filled")
        return "FILLED";
    if (order.status == "partly")
        return "PARTIALLY_FILLED";
    if (order.status == "cancelled")
        return "CANCELED";
    return "NEW";
}

// What the order's fills brought in the quote currency (a market order has no price of its own).
std::string quoteOfFills(const FakeOrder& order)
{
    // Without fills the executed quantity counts at the order's own price: 3 executed at 0.02
    // gives 0.06. As soon as there is one fill, only the fills count and executed is not looked
    // at, so a scripted order must keep the two in step.
    if (order.fills.empty())
        return amountOf(order.price, order.executed);
    std::string sum = "0";
    // Each fill counts at its own price: 1 at 0.02 and 2 at 0.03 give 0.02 + 0.06 = 0.08.
    for (const FakeFill& fill : order.fills)
        sum = sumOf(sum, amountOf(fill.price, fill.quantity));
    return sum;
}

// The fills of an order as a FULL placement answer lists them.
std::string placementFills(const FakeOrder& order)
{
    std::string fills;
    // The comma goes in front of every fill but the first. An order without fills gives "[]", so
    // the member is present in the answer of an order that is merely booked.
    for (const FakeFill& fill : order.fills)
        fills += (fills.empty() ? "" : ",") + std::string("{\"price\":") + quoted(fill.price) +
                 ",\"qty\":" + quoted(fill.quantity) + ",\"commission\":" + quoted(fill.fee) +
                 ",\"commissionAsset\":" + quoted(fill.feeAsset) + ",\"tradeId\":" + idValue(fill.id) + "}";
    return "[" + fills + "]";
}

// A market order has no price of its own: Binance writes zero.
std::string binancePrice(const FakeOrder& order)
{
    return quoted(order.price.empty() ? "0.00000000" : order.price);
}

// The members Binance writes only for some orders ("Conditional fields in Order Responses"): stopPrice for the
// STOP_LOSS*, TAKE_PROFIT* types, icebergQty when it was sent. A LIMIT or MARKET order carries neither.
std::string conditionalFields(const FakeOrder& order)
{
    // Each part brings its own leading comma, so callers put the result straight after a complete
    // member, and an empty result leaves the JSON valid.
    return (order.stopPrice.empty() ? std::string() : ",\"stopPrice\":" + quoted(order.stopPrice)) +
           (order.icebergQuantity.empty() ? std::string() : ",\"icebergQty\":" + quoted(order.icebergQuantity));
}

// The order as the order query, the open-order list and the all-order list write it.
std::string binanceOrder(const FakeOrder& order)
{
    // FakeOrder keeps seconds, Binance writes milliseconds: 1613663518 becomes 1613663518000. All
    // three times of the answer come from the creation time, so updateTime stays the same when the
    // order fills or is cancelled.
    const std::string time = std::to_string(order.created * 1000);
    // The double m of cummulativeQuoteQty is Binance's own spelling of the member. Correcting it
    // would hide the value from a client that reads the real name.
    return "{\"symbol\":" + quoted(binanceSymbol(order.pair)) + ",\"orderId\":" + idValue(order.id) +
           ",\"orderListId\":-1,\"clientOrderId\":" + quoted(order.clientId) + ",\"price\":" + binancePrice(order) +
           ",\"origQty\":" + quoted(order.quantity) + ",\"executedQty\":" + quoted(order.executed) +
           ",\"cummulativeQuoteQty\":" + quoted(quoteOfFills(order)) + ",\"status\":" + quoted(binanceStatus(order)) +
           ",\"timeInForce\":\"GTC\",\"type\":" + quoted(upper(order.type)) + ",\"side\":" + quoted(upper(order.side)) +
           conditionalFields(order) + ",\"time\":" + time + ",\"updateTime\":" + time +
           ",\"isWorking\":true,\"workingTime\":" + time +
           ",\"origQuoteOrderQty\":\"0.00000000\",\"selfTradePreventionMode\":\"NONE\"}";
}

// A cancelled order as the cancel answers it: its own client id as origClientOrderId, the cancel's as clientOrderId,
// what it executed before the cancel.
std::string binanceCancelled(const FakeOrder& order, long long transactMs)
{
    // The status is read from the order itself, so the cancel must be booked in the state before
    // this is written. The cancel's client id is derived from the order's id: order 5001 answers
    // "cancel5001".
    return "{\"symbol\":" + quoted(binanceSymbol(order.pair)) + ",\"origClientOrderId\":" + quoted(order.clientId) +
           ",\"orderId\":" + idValue(order.id) + ",\"orderListId\":-1,\"clientOrderId\":" +
           quoted("cancel" + order.id) + ",\"transactTime\":" + std::to_string(transactMs) +
           ",\"price\":" + binancePrice(order) + ",\"origQty\":" + quoted(order.quantity) +
           ",\"executedQty\":" + quoted(order.executed) +
           ",\"origQuoteOrderQty\":\"0.00000000\",\"cummulativeQuoteQty\":" + quoted(quoteOfFills(order)) +
           ",\"status\":" + quoted(binanceStatus(order)) + ",\"timeInForce\":\"GTC\",\"type\":" +
           quoted(upper(order.type)) + ",\"side\":" + quoted(upper(order.side)) + conditionalFields(order) +
           ",\"selfTradePreventionMode\":\"NONE\"}";
}

// The class has no data members: what it knows comes with the call and the FakeState passed in.
// answer serves the reads that need no change of state, orderAnswer serves the order path and
// allOrders and may change the orders, and answerHeaders changes only the weight count. An empty
// optional from either answer method means that it does not serve this request.
class Binance final : public Dialect
{
public:
    std::vector<std::string> hostKeys() const override { return {"BINANCE"}; }
    RequestKind kindOf(const Call& call) const override
    {
        // Placement, cancel and status share this path and differ only in the method, and whatever
        // is neither POST nor DELETE counts as a status query. This must stand before the GET test
        // below, which would turn placements and cancels into Unknown.
        if (call.path == "/api/v3/order")
            return call.method == "POST"     ? RequestKind::Placement
                   : call.method == "DELETE" ? RequestKind::Cancel
                                             : RequestKind::OrderStatus;
        // The other paths are known as reads only. A DELETE of openOrders is therefore Unknown,
        // and onlyRequestsOf reports it unless the test allows that kind.
        if (call.method != "GET")
            return RequestKind::Unknown;
        if (call.path == "/api/v3/time" || call.path == "/api/v3/exchangeInfo" || call.path == "/api/v3/ticker/bookTicker")
            return RequestKind::Public;
        if (call.path == "/api/v3/account")
            return RequestKind::Balances;
        if (call.path == "/api/v3/openOrders")
            return RequestKind::OpenOrders;
        // The list of all orders counts as history too, so a test that allows TradeHistory lets
        // both of these paths through.
        if (call.path == "/api/v3/myTrades" || call.path == "/api/v3/allOrders")
            return RequestKind::TradeHistory;
        return RequestKind::Unknown;
    }
    NonceRule nonceRule() const override { return NonceRule::RecvWindow; }

    // Calling this counts the request: it changes the state although it is a const method. It has
    // to run exactly once per request, or the reported weight drifts from the requests made.
    std::vector<std::pair<std::string, std::string>> answerHeaders(const Call& call, FakeState& state) const override
    {
        // The count starts afresh when the program's minute turns: the exchange's clock of the fake mostly stands
        // still, and a count that never fell back would hold the program for good.
        const long long minute = core::clock::utcMsecs() / 60'000;
        // A test that presets usedWeight must also set usedWeightMinute to the current minute, or
        // the next request wipes the preset. The test is for a different minute, not a later one,
        // so a clock that is set back starts a new count as well.
        if (state.usedWeightMinute != minute) {
            state.usedWeightMinute = minute;
            state.usedWeight = 0;
        }
        // The weight is added before the header is written, so the answer already includes its own
        // request: an account read (20) and then a placement (1) in a fresh minute report 20 and
        // 21. A path without a documented weight counts as 1.
        state.usedWeight += binanceDocumentedWeight(call.method, call.path, call.query).value_or(1);
        return {{"X-MBX-USED-WEIGHT-1M", std::to_string(state.usedWeight)}};
    }

    bool isPrivate(const Call& call) const override
    {
        // The method plays no part here: a path in the list is private for every method, and a
        // path outside it is public.
        for (const char* path : PrivatePaths)
            if (call.path == path)
                return true;
        return false;
    }

    Auth authenticate(const Call& call, const std::string& key, const std::string& secret) const override
    {
        Auth auth;
        auth.key = call.header("X-MBX-APIKEY");
        // Kept apart from matched because authError answers an unknown key differently from a
        // wrong signature.
        auth.knownKey = auth.key == key;
        // The signature cannot cover itself, so it is taken off before the text is hashed. It is
        // looked for in the query for a POST too: a POST signs its body but carries the signature
        // in the URL.
        const auto [query, signature] = splitSignature(call.query);
        const std::string signedText = call.method == "POST" ? call.body : query;
        // An unknown key never matches, even with a correct signature, and neither does a request
        // without a signature. The hex digits are compared as text, letter case included.
        auth.matched = auth.knownKey && !signature.empty() && signature == hmacSha256Hex(signedText, secret);
        // Read from the signed text, so from the body of a POST. A timestamp in a POST's query
        // would not be seen.
        auth.nonce = formValue(signedText, "timestamp");
        auth.checkNonce = true;
        const std::string window = formValue(signedText, "recvWindow");
        // 0 marks a request that named no window of its own.
        auth.recvWindow = window.empty() ? 0 : std::stoll(window);
        return auth;
    }

    std::optional<Answer> answer(const Call& call, const FakeState& state) const override
    {
        if (call.method != "GET")
            return std::nullopt;
        const long long ms = state.serverTime * 1000;
        if (call.path == "/api/v3/time")
            return Answer{200, "{\"serverTime\":" + std::to_string(ms) + "}"};
        if (call.path == "/api/v3/exchangeInfo")
            return exchangeInfo(state);
        if (call.path == "/api/v3/account")
            return account(state);
        // A request without symbol passes an empty string, which openOrders takes as every pair.
        if (call.path == "/api/v3/openOrders")
            return openOrders(state, formValue(call.query, "symbol"));
        if (call.path == "/api/v3/ticker/bookTicker")
            return bookTicker(state);
        if (call.path == "/api/v3/myTrades")
            return myTrades(state, formValue(call.query, "symbol"), formValue(call.query, "orderId"));
        // GETs of the order path and of allOrders end here as well, because orderAnswer serves
        // them.
        return std::nullopt;
    }

    Answer authError(const Auth& auth) const override
    {
        // The key is judged first: a request with both an unknown key and a wrong signature gets
        // 401 and -2015, not 400 and -1022.
        if (!auth.knownKey)
            return {401, "{\"code\":-2015,\"msg\":\"Invalid API-key, IP, or permissions for action.\"}"};
        return {400, "{\"code\":-1022,\"msg\":\"Signature for this request is not valid.\"}"};
    }
    Answer nonceError(const Auth&) const override
    {
        return {400, "{\"code\":-1021,\"msg\":\"Timestamp for this request is outside of the recvWindow.\"}"};
    }
    Answer exchangeError(const std::string& text) const override
    {
        // The code is -1000 whatever the text. A test that needs another code scripts a Status
        // fault with its own body.
        return {400, "{\"code\":-1000,\"msg\":" + quoted(text) + "}"};
    }

    std::optional<Answer> orderAnswer(const Call& call, FakeState& state) const override
    {
        if (call.path == "/api/v3/allOrders" && call.method == "GET") {
            const std::string symbol = formValue(call.query, "symbol");
            std::string body;
            // Every order of the symbol is listed whatever its status, in the order of the state,
            // unlike openOrders. A symbol without orders gets an empty list with status 200, not
            // an error.
            for (const FakeOrder& order : state.orders)
                if (binanceSymbol(order.pair) == symbol)
                    body += (body.empty() ? "" : ",") + binanceOrder(order);
            return Answer{200, "[" + body + "]"};
        }
        if (call.path != "/api/v3/order")
            return std::nullopt;
        // Query and cancel name their order in the query string. A placement has its parameters in
        // the body and makes no use of this pointer, which must not be used after placeOrder has
        // booked a new order into the same list.
        FakeOrder* order = findOrder(state, formValue(call.query, "orderId"));
        if (call.method == "GET") {
            if (!order)
                return Answer{400, "{\"code\":-2013,\"msg\":\"Order does not exist.\"}"};
            return Answer{200, binanceOrder(*order)};
        }
        if (call.method == "DELETE") {
            // The order may be null here when the id is unknown. The Cancelled branch dereferences
            // it, so cancelOrder may give that result only for an order that was found.
            switch (cancelOrder(state, order)) {
            case CancelResult::Cancelled:
                return Answer{200, binanceCancelled(*order, state.serverTime * 1000)};
            case CancelResult::Gone:
                return Answer{400, "{\"code\":-2011,\"msg\":\"Unknown order sent.\"}"};
            case CancelResult::Refused:
                // CANCEL_REJECTED names its reason in "msg": another than the gone words.
                return Answer{400, "{\"code\":-2011,\"msg\":\"Market is closed.\"}"};
            }
        }
        if (call.method != "POST")
            return std::nullopt;
        // Binance's enums are upper case: "buy" or "limit" is refused as Binance refuses it.
        const std::string side = formValue(call.body, "side");
        // Side and type are checked before placeOrder is called, so a request refused here uses up
        // neither a scripted placement nor an order id.
        if (side != "BUY" && side != "SELL")
            return Answer{400, "{\"code\":-1117,\"msg\":\"Invalid side.\"}"};
        const std::string type = formValue(call.body, "type");
        // Other types, such as STOP_LOSS_LIMIT, cannot be placed through this endpoint. Orders
        // with a stop price get into the state only when a test writes them there.
        if (type != "LIMIT" && type != "MARKET")
            return Answer{400, "{\"code\":-1116,\"msg\":\"Invalid orderType.\"}"};
        // A symbol has no separator that shows where the base ends, so the pair is looked up in
        // the state. The booked order needs the "BASE/QUOTE" form that tickers and order filters
        // use.
        const std::string pair = pairOfSymbol(state, formValue(call.body, "symbol"));
        const Placed placed =
            placeOrder(state, pair, lower(side), lower(type),
                       formValue(call.body, "price"), formValue(call.body, "quantity"));
        switch (placed.answer) {
        case FakePlacement::Accept:
        case FakePlacement::Fill:
        // One answer fits all three because placed.order already holds the outcome. For 2 at 0.02,
        // Accept gives NEW with nothing executed and no fills, while FillPartly gives
        // PARTIALLY_FILLED with 1 executed and 0.02 in the quote currency.
        case FakePlacement::FillPartly:
            // LIMIT and MARKET orders answer FULL by default: the order as it stands and the fills it met at once.
            return Answer{
                200, "{\"symbol\":" + quoted(binanceSymbol(pair)) + ",\"orderId\":" + idValue(placed.order.id) +
                         ",\"orderListId\":-1,\"clientOrderId\":" + quoted(placed.order.clientId) +
                         ",\"transactTime\":" + std::to_string(state.serverTime * 1000) +
                         ",\"price\":" + binancePrice(placed.order) + ",\"origQty\":" + quoted(placed.order.quantity) +
                         ",\"executedQty\":" + quoted(placed.order.executed) +
                         ",\"origQuoteOrderQty\":\"0.00000000\",\"cummulativeQuoteQty\":" +
                         quoted(quoteOfFills(placed.order)) + ",\"status\":" + quoted(binanceStatus(placed.order)) +
                         ",\"timeInForce\":\"GTC\",\"type\":" + quoted(upper(placed.order.type)) +
                         ",\"side\":" + quoted(upper(placed.order.side)) + conditionalFields(placed.order) +
                         ",\"workingTime\":" + std::to_string(state.serverTime * 1000) +
                         ",\"selfTradePreventionMode\":\"NONE\",\"fills\":" + placementFills(placed.order) + "}"};
        // The code alone does not name the reason: -1013 stands for both price filters and -2010
        // for both missing funds and disabled trading. A client has to read msg to tell them
        // apart.
        case FakePlacement::Refuse:
            return Answer{400, "{\"code\":-1013,\"msg\":\"Filter failure: PRICE_FILTER\"}"};
        case FakePlacement::InsufficientFunds:
            return Answer{400, "{\"code\":-2010,\"msg\":\"Account has insufficient balance for requested action.\"}"};
        case FakePlacement::PercentPrice:
            return Answer{400, "{\"code\":-1013,\"msg\":\"Filter failure: PERCENT_PRICE\"}"};
        case FakePlacement::TradingDisabled:
            return Answer{400, "{\"code\":-2010,\"msg\":\"Rest API trading is not enabled.\"}"};
        }
        return std::nullopt;
    }

private:
    static Answer exchangeInfo(const FakeState& state)
    {
        std::string symbols;
        // A pair that does not trade stays in the list with status BREAK. The limits go out
        // exactly as the test wrote them, trailing zeros included. The digit counts of FakePair
        // are not used: the client gets its precision from the steps, so a tickSize of 0.00000100
        // means 6 decimals.
        for (const FakePair& pair : state.pairs) {
            symbols +=
                (symbols.empty() ? "" : ",") + std::string("{\"symbol\":") + quoted(binanceSymbol(pairName(pair))) +
                ",\"status\":" + quoted(pair.trading ? "TRADING" : "BREAK") + ",\"baseAsset\":" + quoted(pair.base) +
                ",\"baseAssetPrecision\":8,\"quoteAsset\":" + quoted(pair.quote) +
                ",\"quotePrecision\":8,\"quoteAssetPrecision\":8,\"orderTypes\":[\"LIMIT\",\"MARKET\"],"
                "\"icebergAllowed\":true,\"isSpotTradingAllowed\":true,\"filters\":["
                "{\"filterType\":\"PRICE_FILTER\",\"minPrice\":" +
                quoted(pair.minPrice) + ",\"maxPrice\":" + quoted(pair.maxPrice) +
                ",\"tickSize\":" + quoted(pair.tickSize) +
                "},{\"filterType\":\"LOT_SIZE\",\"minQty\":" + quoted(pair.minQuantity) +
                ",\"maxQty\":" + quoted(pair.maxQuantity) + ",\"stepSize\":" + quoted(pair.stepSize) +
                "},{\"filterType\":\"MIN_NOTIONAL\",\"minNotional\":" + quoted(pair.minAmount) +
                ",\"applyToMarket\":true,\"avgPriceMins\":5}]}";
        }
        return {200, "{\"timezone\":\"UTC\",\"serverTime\":" + std::to_string(state.serverTime * 1000) +
                         ",\"rateLimits\":[],\"exchangeFilters\":[],\"symbols\":[" + symbols + "]}"};
    }

    static Answer account(const FakeState& state)
    {
        std::string balances;
        // Every currency of the map is listed, those with a zero balance too, sorted by name as
        // std::map keeps them.
        for (const auto& [currency, balance] : state.balances)
            balances += (balances.empty() ? "" : ",") + std::string("{\"asset\":") + quoted(currency) +
                        ",\"free\":" + quoted(balance.free) + ",\"locked\":" + quoted(balance.locked) + "}";
        return {200, "{\"makerCommission\":10,\"takerCommission\":10,\"buyerCommission\":0,\"sellerCommission\":0,"
                     "\"canTrade\":true,\"canWithdraw\":true,\"canDeposit\":true,\"updateTime\":" +
                         std::to_string(state.serverTime * 1000) + ",\"accountType\":\"SPOT\",\"balances\":[" +
                         balances + "],\"permissions\":[\"SPOT\"]}"};
    }

    // Every pair's open orders, or with a symbol that pair's alone.
    static Answer openOrders(const FakeState& state, const std::string& symbol)
    {
        std::string body;
        // Filled and cancelled orders stay in the state for the other endpoints, so the open ones
        // have to be picked out here.
        for (const FakeOrder& order : state.orders)
            if (isOpen(order) && (symbol.empty() || binanceSymbol(order.pair) == symbol))
                body += (body.empty() ? "" : ",") + binanceOrder(order);
        return {200, "[" + body + "]"};
    }

    static Answer bookTicker(const FakeState& state)
    {
        std::string body;
        for (const FakePair& pair : state.pairs) {
            const auto it = state.tickers.find(pairName(pair));
            // A pair without a scripted ticker is left out instead of being quoted at zero. The
            // other way round, a ticker whose pair is not in state.pairs is never listed.
            if (it == state.tickers.end())
                continue;
            body += (body.empty() ? "" : ",") + std::string("{\"symbol\":") + quoted(binanceSymbol(pairName(pair))) +
                    ",\"bidPrice\":" + quoted(it->second.bid) +
                    ",\"bidQty\":\"1.00000000\",\"askPrice\":" + quoted(it->second.ask) + ",\"askQty\":\"1.00000000\"}";
        }
        return {200, "[" + body + "]"};
    }

    // The account's trades of a symbol, or of one of its orders.
    static Answer myTrades(const FakeState& state, const std::string& symbol, const std::string& orderId)
    {
        std::string body;
        for (const FakeOrder& order : state.orders) {
            // The symbol is required here, unlike in openOrders: without one no order matches and
            // the list is empty. The orderId only narrows the choice within the symbol.
            if (binanceSymbol(order.pair) != symbol || (!orderId.empty() && order.id != orderId))
                continue;
            // Trades come from the fills alone. An order scripted with an executed quantity but no
            // fills is reported as executed by the order query and yet has no trades here.
            for (const FakeFill& fill : order.fills)
                body += (body.empty() ? "" : ",") + std::string("{\"symbol\":") + quoted(symbol) +
                        ",\"id\":" + idValue(fill.id) + ",\"orderId\":" + idValue(order.id) +
                        ",\"orderListId\":-1,\"price\":" + quoted(fill.price) + ",\"qty\":" + quoted(fill.quantity) +
                        ",\"quoteQty\":" + quoted(amountOf(fill.price, fill.quantity)) +
                        ",\"commission\":" + quoted(fill.fee) + ",\"commissionAsset\":" + quoted(fill.feeAsset) +
                        ",\"time\":" + std::to_string(fill.time * 1000) +
                        ",\"isBuyer\":" + (order.side == "buy" ? "true" : "false") +
                        ",\"isMaker\":false,\"isBestMatch\":true}";
        }
        return {200, "[" + body + "]"};
    }
};

} // namespace

// The class is local to this source file, so other files get a Binance dialect only through this
// function, and only as a Dialect.
std::unique_ptr<Dialect> makeBinanceDialect()
{
    return std::make_unique<Binance>();
}

} // namespace testsupport::fake

namespace testsupport {

// The weight depends on the request alone, not on the state or the answer. An empty result means
// that no weight is listed for the path, and the caller decides what to count then.
std::optional<int> binanceDocumentedWeight(const std::string& method, const std::string& path,
                                           const std::string& query)
{
    // A symbol parameter that is present but empty counts as none, so it costs as much as asking
    // for every symbol.
    const bool symbol = !fake::formValue(query, "symbol").empty();
    if (path == "/api/v3/order")
        return method == "GET" ? 4 : 1; // query 4; place and cancel 1
    // Asking for every pair at once is dear: 80 is more than 13 requests for single symbols (13 ×
    // 6 = 78).
    if (path == "/api/v3/openOrders")
        return method == "DELETE" ? 1 : symbol ? 6 : 80;
    if (path == "/api/v3/ticker/bookTicker" || path == "/api/v3/ticker/price")
        return symbol ? 2 : 4; // one symbol 2; several or every symbol 4
    // Naming the order makes the request four times cheaper, 5 instead of 20.
    if (path == "/api/v3/myTrades")
        return fake::formValue(query, "orderId").empty() ? 20 : 5;
    if (path == "/api/v3/account" || path == "/api/v3/allOrders" || path == "/api/v3/exchangeInfo")
        return 20;
    if (path == "/api/v3/time" || path == "/api/v3/ping")
        return 1;
    return std::nullopt;
}

} // namespace testsupport
