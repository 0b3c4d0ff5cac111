#pragma once
// The engine's side of the window that adds deposit to a short (TFormAddDepoShort): the fields that engine code
// writes and the window reads. Any thread: each field sits behind its own mutex.

#include <QtCore/qstring.h>

#include "services/Guarded.h"

struct FormAddDepoShortState
{
    // The price of the last buy that passed every check of order placement (as it was sent).
    Guarded<QString> PriceShortBuy;
};

extern FormAddDepoShortState FormAddDepoShort;
