#pragma once
// Moves an order's amount between the free and the in-orders figure of the pair's quote currency in the balance
// store right after a buy is placed or cancelled; the next balance refresh replaces both with the exchange's own.

#include <QtCore/qstring.h>

// placed: true for a placed buy (free - amount, in orders + amount), false for a cancelled one (free + amount, in
// orders - amount, never below 0). A quote currency the store has not seen yet is left alone. Any thread.
void UpdateBalanceAfterOrder(const QString& pair, bool placed, double amount);
