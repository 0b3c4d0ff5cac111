#pragma once
// The buy-price jump protection counter of PRICEALLVALUTNAYAPARA.ZASHITACENICOUNT.
//
// Threads: any (the trading thread, the pump threads, windows); each call holds the QueryUpdate pair's lock for its
// whole run.

#include <QtCore/qglobal.h>
#include <QtCore/qstring.h>

// Mode "update" stores `count` in the pair's row of the exchange; any other mode ("delete") stores Null.
void ZashitaCeniValPair(const QString& pair, const QString& exchange, const QString& mode, quint16 count);

// Stores Null in the counter of every row of the exchange.
void ZashitaCeniValPairAll(const QString& exchange);
