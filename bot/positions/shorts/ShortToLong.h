#pragma once
// The user's switch of a pair's active short back to long: marked here, carried out by the trading run at its next
// pass over the pair. Any thread (the window's query pair, its lock held for the statement).

#include <QtCore/qstring.h>

// Marks the pair's active short (ORDERSSHORTCURRENT.MANUALSHORTTOLONG "TRUE"). False after a database failure,
// which took the standard path.
bool GetManualShortToLongCurrentValPair(const QString& pair, const QString& birza);
