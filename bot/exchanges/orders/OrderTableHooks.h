#pragma once
// Two bookkeeping routines the order cancel calls whose real bodies belong to the open-order table and the
// re-purchase code: each is a hook that its owner installs at start; until then the call does nothing. Tests
// install recording fakes. Any thread; the hook is copied under its mutex and called outside every lock.

#include <QtCore/qstring.h>

#include <functional>

// Records the order id among the orders that must not be booked again (TRASH_ORDERS).
using AddTrashOrderHook = std::function<void(const QString& pair, const QString& birza, const QString& orderId)>;
void setAddTrashOrderHook(AddTrashOrderHook hook);
void AddTrashOrder(const QString& pair, const QString& birza, const QString& orderId);

// Deletes the order's OPENORDERS row (with its deposit and ORDERID_STRING follow-ups).
using OpenOrdersDelHook = std::function<void(const QString& orderId, const QString& pair, const QString& birza)>;
void setOpenOrdersDelHook(OpenOrdersDelHook hook);
void OpenOrdersDel(const QString& orderId, const QString& pair, const QString& birza);
