/*
 * Forwards two order bookkeeping calls to whichever hooks were installed last. The enrolled checks
 * read the slots when they are asked, not when they are enrolled.
 */
#include "exchanges/orders/OrderTableHooks.h"

#include "services/Guarded.h"
#include "services/Hooks.h"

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
    if (const AddTrashOrderHook hook = trashHook.get())
        hook(pair, birza, orderId);
}

void setOpenOrdersDelHook(OpenOrdersDelHook hook)
{
    openOrdersDelHook.set(std::move(hook));
}

// The order id comes first here but last in AddTrashOrder; all the arguments are QString, so the
// compiler does not catch a swap.
void OpenOrdersDel(const QString& orderId, const QString& pair, const QString& birza)
{
    if (const OpenOrdersDelHook hook = openOrdersDelHook.get())
        hook(orderId, pair, birza);
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("AddTrashOrder", [] { return static_cast<bool>(trashHook.get()); }) &&
    hookroll::enrol("OpenOrdersDel", [] { return static_cast<bool>(openOrdersDelHook.get()); });

} // namespace
