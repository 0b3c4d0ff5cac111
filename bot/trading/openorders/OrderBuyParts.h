#pragma once
// The follow-up of a pair's buy orders against the exchange: fills found in the history are booked and put up for
// sale, open buy rows are checked against the order's state (sold when filled, removed when the exchange no longer
// knows them), and the small leftovers are sold together. Runs on the trading thread.

#include <QtCore/qstring.h>

// The history pass, the open-row pass and the minimum pass of one pair (BASE/QUOTE) of the exchange. Returns early
// when the bot stops or a manual sale begins before a request, and after a failed deletion or count. Callers go
// through `OrderBuyParts` (trading/booking/Repurchase.h), which runs this routine unless a test sets its own.
void runOrderBuyParts(const QString& pair, const QString& birza);

// ORDERBUY holds duplicate rows of this buy: two or more with SELLYES set, or, of two or more, one with SELLYES
// empty and SELL "Нет". False after a database failure. The quantity is compared as text.
bool GetTrashCloneOrderIDBuy(const QString& orderId, const QString& quantity, const QString& pair,
                             const QString& birza);
