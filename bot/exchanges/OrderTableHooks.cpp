/*
 * Holds two replaceable callbacks and forwards an order's id, pair and exchange name to them; with
 * none installed, a call does nothing.
 */
#include "exchanges/OrderTableHooks.h"

#include "services/Guarded.h"

namespace {

Guarded<AddTrashOrderHook> trashHook;
Guarded<OpenOrdersDelHook> openOrdersDelHook;

} // namespace

void setAddTrashOrderHook(AddTrashOrderHook hook)
{
    trashHook.set(std::move(hook));
}

void AddTrashOrder(const QString& pair, const QString& birza, const QString& orderId)
{
    // Works on its own copy, so a hook set meanwhile takes effect from the next call.
    if (const AddTrashOrderHook hook = trashHook.get())
        hook(pair, birza, orderId);
}

void setOpenOrdersDelHook(OpenOrdersDelHook hook)
{
    openOrdersDelHook.set(std::move(hook));
}

void OpenOrdersDel(const QString& orderId, const QString& pair, const QString& birza)
{
    if (const OpenOrdersDelHook hook = openOrdersDelHook.get())
        hook(orderId, pair, birza);
}
