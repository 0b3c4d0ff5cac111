#pragma once
// The trade step of a pump thread: while its band flag is set it buys the detected pair at market, watches the
// placed sell order on the pair's now stream and sells at market on stop loss or after the hold limit. The band's
// pump thread only; one call is one pass.

#include <QtCore/qstring.h>

namespace pump {

// One pass of the band's trade step; a thread name other than the five bands' does nothing.
void PumpPotokTrade(const QString& threadName, const QString& exchange);

} // namespace pump
