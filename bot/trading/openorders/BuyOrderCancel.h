#pragma once
// Withdrawing one buy order of the bot outside the periodic follow-up: the set-aside record of a cancelled order,
// the cancel of one long buy with its row, the cut of a part-filled buy to what was bought, and the cancel of a
// pair's open buys once a sell was placed.
// The trading thread; GetManualOrderBuyLongCancel also on the window thread, where its pauses let the windows paint.

#include <QtCore/qstring.h>

// Cancels the order at the exchange and confirms it, then deletes its rows still waiting for their coins (a part
// booked into a row stays) and marks it never to be booked. True when the order is cancelled and those rows deleted.
bool GetManualOrderBuyLongCancel(const QString& orderId, const QString& pair, const QString& birza);
// Cancels the rest of a part-filled buy and, once the exchange shows the order ended, cuts its row to the executed
// quantity. True when the row was cut.
bool GetManualOrderBuyLongCancelAndParts(const QString& orderId, const QString& pair, const QString& birza);

namespace repurchase {

// The bodies behind the hooks of the cancel (AddTrashOrder) and of OrderCreate's booking of a long sell.
void AddTrashOrder(const QString& pair, const QString& birza, const QString& orderId);
void CancelOrderBuyAfterSell(const QString& pair, const QString& birza, const QString& sellOrderId);

} // namespace repurchase
