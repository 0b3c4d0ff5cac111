#pragma once
// The one condition under which a cancelled buy takes its ORDERBUY rows with it: the row still waits for its coins
// (no sell placed or marked, no sell order id, no part of the order booked into it). A row whose coins the exchange
// delivered keeps them, with its sell or without, whatever became of the rest of its order.

#include <QtCore/qstring.h>

#include "database/fb/Query.h"

namespace buyrows {

// A line to add to the WHERE of a delete from ORDERBUY; bindWaitingForCoins sets its one parameter.
inline const QString WaitingForCoins =
    QStringLiteral("AND (SELL IS NULL OR SELL<>:coinssold) AND (ORDERIDSELL IS NULL OR ORDERIDSELL='') AND "
                   "(ORDERPARTS IS NULL OR ORDERPARTS<>'TRUE')");

inline void bindWaitingForCoins(fb::Query& q)
{
    q.setParam(u"coinssold", QStringLiteral("Да"));
}

} // namespace buyrows
