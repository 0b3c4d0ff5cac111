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

} // namespace testsupport::fake
