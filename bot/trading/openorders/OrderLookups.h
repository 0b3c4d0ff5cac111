#pragma once
// Three look-ups in the bought-orders table ORDERBUY: an armed trailing stop of a pair's open long buys, whether an
// order was filled in parts, and an order's buy price for the manual stop-loss window. None writes.
// Any thread (database/Accessor.h).

#include <QtCore/qstring.h>

// True when an unsold long buy of the bot has a trailing price other than "0"; false after a failure.
bool GetCheckStartTrailigStopValPairActivation(const QString& pair, const QString& birza);
// True when the row whose buy or sell order id is `orderId` has ORDERPARTS TRUE; no row, Null or a failure: false.
bool GetOrderIsParts(const QString& orderId, const QString& pair, const QString& birza);
// The order's buy price with "." ("0" for Null or no row). After a failure `price` stays as it was passed.
void GetPriceBuyManualStopLossAddForm(const QString& orderId, const QString& pair, const QString& birza,
                                      QString& price);
