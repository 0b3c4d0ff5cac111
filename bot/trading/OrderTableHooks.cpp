/*
 * Forwards two order-table operations to callables installed at run time. One mutex guards both
 * hooks, and a call made while its hook is empty does nothing.
 */
#include "trading/OrderTableHooks.h"

#include <mutex>

namespace {

std::mutex hookMutex;
AddTrashOrderHook trashHook;
OpenOrdersDelHook openOrdersDelHook;

// The copy is made under the lock but called after it is released, so a hook may itself install
// another one without deadlock.
template <typename Hook> Hook installed(const Hook& hook)
{
    std::lock_guard lock(hookMutex);
    return hook;
}

} // namespace

void setAddTrashOrderHook(AddTrashOrderHook hook)
{
    std::lock_guard lock(hookMutex);
    trashHook = std::move(hook);
}

void AddTrashOrder(const QString& pair, const QString& birza, const QString& orderId)
{
    if (const AddTrashOrderHook hook = installed(trashHook))
        hook(pair, birza, orderId);
}

void setOpenOrdersDelHook(OpenOrdersDelHook hook)
{
    std::lock_guard lock(hookMutex);
    openOrdersDelHook = std::move(hook);
}

void OpenOrdersDel(const QString& orderId, const QString& pair, const QString& birza)
{
    if (const OpenOrdersDelHook hook = installed(openOrdersDelHook))
        hook(orderId, pair, birza);
}
