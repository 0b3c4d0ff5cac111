#pragma once
// Open LTC/BTC buy orders on the fake exchange, and what became of them, for the tests of the buy-order cancels;
// and (RefuseRows.h) a table of the database that refuses some of its rows, for their failure paths.

#include "FakeExchange.h"
#include "RefuseRows.h"
#include "TempDatabase.h"

#include <QtCore/qstring.h>

#include <string>

namespace testsupport {

inline void addFakeBuy(FakeExchange& fake, const std::string& id, const std::string& price,
                       const std::string& quantity, const std::string& status = "open",
                       const std::string& executed = "0")
{
    fake.edit([&](FakeState& state) {
        FakeOrder order;
        order.id = id;
        order.clientId = "c" + id;
        order.pair = "LTC/BTC";
        order.side = "buy";
        order.price = price;
        order.quantity = quantity;
        order.executed = executed;
        order.status = status;
        order.created = state.serverTime - 60;
        state.orders.push_back(order);
    });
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
