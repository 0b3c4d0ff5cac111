#pragma once
// Two clean-ups of a pair's buy bookkeeping: the cancel of every open buy once the pair's engaged deposit passes its
// limit (after a sell was placed), and the removal of bought rows whose quantity is a written zero.
// Trading thread only.

#include <QtCore/qstring.h>

// Deletes the pair's ORDERBUY rows whose QUANTITY is a zero written with 0 to 8 decimals, each followed by a fresh
// copy of the pair's open orders and its price line.
void TrashOrderQuantityZero(const QString& pair, const QString& birza);

namespace repurchase {

// The body behind OrderCreate's deposit check after a long sell.
void CheckDepoOrdersBuy(const QString& pair, const QString& birza);

} // namespace repurchase
