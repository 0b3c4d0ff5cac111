#pragma once
// Freezing a pair after a loss: the pair stops buying (NOTBUY "да", TYPERECORDS "ботом", FREEZPAIRTIME now), its
// name on the current-price board takes the freeze colour, and the board's hide-frozen choice is applied again.
// Any thread: the board is a model; the window follows it on the GUI thread.

#include <QtCore/qstring.h>

#include <functional>

namespace pairfreeze {

// Freezes `pair` of `birza`. A database failure is logged and rolled back (the pair stays unfrozen). A pair
// without a board row is frozen all the same.
void FreezingValutnayaPara(const QString& pair, const QString& birza);

// The frozen pair's name colour on the board: [core] LogColorFreez, 13669470 when it is no number.
qint64 freezColour();

// Replaces the board's hide-frozen view (true shows every row, false hides the frozen ones) that a freeze applies
// again: CurrentPriceValPairVisibleFreez unless a test sets its own.
void setCurrentPriceValPairVisibleFreez(std::function<void(bool showFrozen)> apply);

} // namespace pairfreeze
