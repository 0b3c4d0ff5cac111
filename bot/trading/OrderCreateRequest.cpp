// The request of OrderCreate and what follows it: the order goes to the exchange, is judged and booked, or takes
// the failure path.

#include "exchanges/OrderRequests.h"
#include "trading/OrderCreateCall.h"

#include <mutex>

namespace ordercreate {

namespace {

std::mutex hookMutex;
PreparedOrderHook preparedOrderHook;

} // namespace

void setPreparedOrderHook(PreparedOrderHook hook)
{
    std::lock_guard lock(hookMutex);
    preparedOrderHook = std::move(hook);
}

void Call::request()
{
    PreparedOrderHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = preparedOrderHook;
    }
    if (hook)
        hook(InNameBirza, exchanges::OrderFields{BirzaSymbol, InType, InQuantity, InPrice, OrderNonce});
    // The exchange requests are not built yet: the order is not sent and not accepted.
    RequestAccepted = false;
}

void Call::failurePath()
{
    // The closing steps (the report of a refused order and the result flag) come with the booking.
}

} // namespace ordercreate
