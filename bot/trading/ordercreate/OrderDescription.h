#pragma once
// The words that follow an order id in log lines and messages: " (Q BASE по цене P QUOTE на сумму S QUOTE по
// позиции Position)", read from the order's booking. Reads only.
// Any thread: the thread name picks the query pair (a pump thread's name its band pair, errors to the pump log).

#include <QtCore/qstring.h>

// Mode "buy": the buy order's quantity, price and amount as stored; mode "sell": the quantity sold after the fee,
// the price obtained and the sell sum. Position "short" without a thread name reads the short ladder's rows.
// "" when the order is not found, a field is Null or the read fails.
QString GetHoldOrderBuyExtended(const QString& pair, const QString& orderId, const QString& mode,
                                const QString& position, const QString& birza, const QString& threadName);
