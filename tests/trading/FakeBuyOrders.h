#pragma once
// Open LTC/BTC orders on the fake exchange (the buys of the buy-order cancels' tests, a sell where one must stand),
// and what became of them; and (RefuseRows.h) a table of the database that refuses some of its rows, for their
// failure paths.

#include "FakeExchange.h"
#include "RefuseRows.h"
#include "TempDatabase.h"

#include <QtCore/qstring.h>

#include <string>

namespace testsupport {

// An LTC/BTC order of that side ("buy" or "sell"), placed a minute before the exchange's clock.
inline void addFakeOrder(FakeExchange& fake, const std::string& side, const std::string& id, const std::string& price,
                         const std::string& quantity, const std::string& status = "open",
                         const std::string& executed = "0")
{
    fake.edit([&](FakeState& state) {
        FakeOrder order;
        order.id = id;
        order.clientId = "c" + id;
        order.pair = "LTC/BTC";
        order.side = side;
        order.price = price;
        order.quantity = quantity;
        order.executed = executed;
        order.status = status;
        order.created = state.serverTime - 60;
        state.orders.push_back(order);
    });
}

inline void addFakeBuy(FakeExchange& fake, const std::string& id, const std::string& price,
                       const std::string& quantity, const std::string& status = "open",
                       const std::string& executed = "0")
{
    addFakeOrder(fake, "buy", id, price, quantity, status, executed);
}

// The order's status on the fake; empty when it holds no such order.
inline QString fakeStatus(const FakeExchange& fake, const std::string& id)
{
    for (const FakeOrder& order : fake.state().orders)
        if (order.id == id)
            return QString::fromStdString(order.status);
    return {};
}

} // namespace testsupport
