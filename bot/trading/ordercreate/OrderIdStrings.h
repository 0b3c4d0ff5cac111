#pragma once
// The pairing of an order id with the exchange's textual order id (table ORDERID_STRING), for the exchanges that
// cancel and report orders by the textual one. Any thread (see database/Accessor.h).

#include <QtCore/qstring.h>

// Mode "add" inserts the pairing unless it is there; "del" deletes every row of the order id, pair and exchange,
// whatever its textual id; any other mode does nothing.
void OrderIDSTRINGAddORDel(const QString& orderId, const QString& orderIdString, const QString& pair,
                           const QString& typeOrder, const QString& birza, const QString& mode);
// ORDERID_STRING holds this pairing; false after a failure.
bool GetOpenOrdersSTRINGExist(const QString& orderId, const QString& orderIdString, const QString& pair,
                              const QString& birza);
