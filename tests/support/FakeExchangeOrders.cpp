// The order book of the fake exchange as every dialect's order endpoints change and read it.

#include "FakeExchangeDialect.h"

#include <algorithm>
#include <cstdio>

namespace testsupport::fake {

namespace {

std::string folded(const std::string& symbol)
{
    std::string out;
    for (char c : lower(symbol))
        if (c != '_' && c != '/')
            out += c;
    return out;
}

// "0" when the text is empty or zero.
bool isZero(const std::string& text)
{
    return text.empty() || std::stod(text) == 0;
}

// "a - b" with 8 decimals.
std::string differenceOf(const std::string& a, const std::string& b)
{
    char out[64];
    std::snprintf(out, sizeof out, "%.8f", std::stod(a.empty() ? "0" : a) - std::stod(b.empty() ? "0" : b));
    return out;
}

// Trades this quantity of the order at its price (a market order at the ticker's ask for a buy, its bid for a
// sell), leaves the order in `status` and moves the balances of its two currencies.
void tradeOrder(FakeState& state, FakeOrder& order, double tradedQuantity, const char* status)
{
    std::string price = order.price;
    if (isZero(price)) {
        const auto ticker = state.tickers.find(order.pair);
        price = ticker == state.tickers.end() ? "0" : (order.side == "buy" ? ticker->second.ask : ticker->second.bid);
    }
    char quantity[64];
    std::snprintf(quantity, sizeof quantity, "%.8f", tradedQuantity);
    FakeFill filled;
    filled.id = "9" + order.id + (order.fills.empty() ? std::string() : std::to_string(order.fills.size()));
    filled.price = price;
    filled.quantity = quantity;
    filled.time = state.serverTime;
    const std::size_t slash = order.pair.find('/');
    const std::string base = order.pair.substr(0, slash);
    const std::string quote = order.pair.substr(slash + 1);
    const std::string amount = amountOf(price, quantity);
    const bool buy = order.side == "buy";
    if (!isZero(state.commissionPercent)) {
        char fee[64];
        const bool ofBase = buy && !state.commissionInQuote;
        std::snprintf(fee, sizeof fee, "%.8f",
                      std::stod(ofBase ? std::string(quantity) : amount) * std::stod(state.commissionPercent) / 100);
        filled.fee = fee;
        filled.feeAsset = state.commissionAsset.empty() ? (ofBase ? base : quote) : state.commissionAsset;
    }
    order.fills.push_back(filled);
    order.executed = filledQuantity(order);
    order.status = status;
    std::string kept = isZero(state.commissionPercent) ? "0" : order.fills.back().fee;
    FakeBalance& baseBalance = state.balances[base];
    FakeBalance& quoteBalance = state.balances[quote];
    const std::string delivered = buy && !state.commissionInQuote ? base : quote;
    if (!state.commissionAsset.empty() && filled.feeAsset != delivered) {
        FakeBalance& feeBalance = state.balances[filled.feeAsset];
        feeBalance.free = differenceOf(feeBalance.free, kept);
        kept = "0";
    }
    if (buy && state.commissionInQuote) {
        baseBalance.free = sumOf(baseBalance.free, quantity);
        quoteBalance.free = differenceOf(differenceOf(quoteBalance.free, amount), kept);
    } else if (buy) {
        baseBalance.free = differenceOf(sumOf(baseBalance.free, quantity), kept);
        quoteBalance.free = differenceOf(quoteBalance.free, amount);
    } else {
        baseBalance.free = differenceOf(baseBalance.free, quantity);
        quoteBalance.free = differenceOf(sumOf(quoteBalance.free, amount), kept);
    }
}

double openRest(const FakeOrder& order)
{
    return std::stod(order.quantity) - std::stod(filledQuantity(order));
}

// Half of the order, or whatever of it is still open: a part-filled order filled wholly trades only its rest.
void fillOrder(FakeState& state, FakeOrder& order, bool half)
{
    if (half)
        tradeOrder(state, order, std::stod(order.quantity) / 2, "partly");
    else
        tradeOrder(state, order, openRest(order), "filled");
}

// Whether the free balance covers the placement beside what the account's open orders hold.
bool fundsCover(const FakeState& state, const std::string& pair, const std::string& side, const std::string& price,
                const std::string& quantity)
{
    const std::size_t slash = pair.find('/');
    const std::string currency = side == "buy" ? pair.substr(slash + 1) : pair.substr(0, slash);
    const auto held = [&](const FakeOrder& order) {
        const std::size_t at = order.pair.find('/');
        const std::string of = order.side == "buy" ? order.pair.substr(at + 1) : order.pair.substr(0, at);
        if (!isOpen(order) || of != currency)
            return 0.0;
        const double rest = std::stod(order.quantity) - std::stod(order.executed.empty() ? "0" : order.executed);
        return order.side == "buy" ? rest * std::stod(isZero(order.price) ? "0" : order.price) : rest;
    };
    double wanted = side == "buy" ? std::stod(quantity) * std::stod(isZero(price) ? "0" : price) : std::stod(quantity);
    for (const FakeOrder& order : state.orders)
        wanted += held(order);
    const auto balance = state.balances.find(currency);
    const double free = balance == state.balances.end() ? 0 : std::stod(balance->second.free);
    return wanted <= free + 1e-12;
}

} // namespace

FakeOrder* findOrder(FakeState& state, const std::string& id, bool byClientId)
{
    for (FakeOrder& order : state.orders)
        if ((byClientId ? order.clientId : order.id) == id && !id.empty())
            return &order;
    return nullptr;
}

CancelResult cancelOrder(FakeState& state, FakeOrder* order)
{
    if (!order || !isOpen(*order))
        return CancelResult::Gone;
    if (std::find(state.refusedCancels.begin(), state.refusedCancels.end(), order->id) != state.refusedCancels.end())
        return CancelResult::Refused;
    order->status = "cancelled";
    return CancelResult::Cancelled;
}

Placed placeOrder(FakeState& state, const std::string& pair, const std::string& side, const std::string& type,
                  const std::string& price, const std::string& quantity)
{
    Placed placed;
    if (!state.placements.empty()) {
        placed.answer = state.placements.front();
        state.placements.erase(state.placements.begin());
    }
    // A market order the exchange takes trades at once at the ticker.
    const bool fill = placed.answer == FakePlacement::Fill || placed.answer == FakePlacement::FillPartly ||
                      (placed.answer == FakePlacement::Accept && type == "market");
    const bool half = placed.answer == FakePlacement::FillPartly;
    if (fill)
        placed.answer = FakePlacement::Accept;
    if (placed.answer == FakePlacement::Accept && state.checkFunds && !fundsCover(state, pair, side, price, quantity))
        placed.answer = FakePlacement::InsufficientFunds;
    if (placed.answer != FakePlacement::Accept)
        return placed;
    FakeOrder order;
    order.id = std::to_string(state.nextOrderId++);
    order.clientId = "c" + order.id;
    order.pair = pair;
    order.side = side;
    order.type = type;
    order.price = price;
    order.quantity = quantity;
    order.created = state.serverTime;
    if (fill)
        fillOrder(state, order, half);
    state.orders.push_back(order);
    placed.order = order;
    return placed;
}

std::string pairOfSymbol(const FakeState& state, const std::string& symbol)
{
    for (const FakePair& pair : state.pairs)
        if (folded(pairName(pair)) == folded(symbol))
            return pairName(pair);
    return {};
}

std::string filledQuantity(const FakeOrder& order)
{
    std::string sum = "0";
    for (const FakeFill& fill : order.fills)
        sum = sumOf(sum, fill.quantity);
    return sumOf(sum, "0");
}

std::string averageFillPrice(const FakeOrder& order)
{
    if (order.fills.size() < 2)
        return order.fills.empty() ? std::string() : order.fills.front().price;
    double amount = 0;
    double quantity = 0;
    for (const FakeFill& fill : order.fills) {
        amount += std::stod(fill.price) * std::stod(fill.quantity);
        quantity += std::stod(fill.quantity);
    }
    char out[64];
    std::snprintf(out, sizeof out, "%.8f", quantity > 0 ? amount / quantity : 0.0);
    return out;
}

bool fillOpenOrder(FakeState& state, const std::string& id, bool half)
{
    FakeOrder* order = findOrder(state, id);
    if (!order || !isOpen(*order))
        return false;
    fillOrder(state, *order, half);
    return true;
}

bool fillOpenOrderPart(FakeState& state, const std::string& id, double fraction)
{
    FakeOrder* order = findOrder(state, id);
    if (!order || !isOpen(*order))
        return false;
    const double rest = openRest(*order);
    const double part = std::stod(order->quantity) * fraction;
    // The quantities carry 8 decimals: a part within the last of them takes the whole rest.
    if (part >= rest - 0.5e-8)
        tradeOrder(state, *order, rest, "filled");
    else
        tradeOrder(state, *order, part, "partly");
    return true;
}

} // namespace testsupport::fake
