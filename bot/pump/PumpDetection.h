#pragma once
// The monitoring step of a pump thread: per pair of its band a window of four closed candles in the pair's PUMP row,
// filled from the band's candle stream, the volume growth test, and the entry decision on the current price. Every
// statement runs on the band's own query pair (a pass's in one transaction); a failure writes its detail line to the
// pump log behind the thread name. The band's pump thread only.

#include <QtCore/qstring.h>

namespace pump {

// One pass over the band's pair list; it ends at the first pair found pumping (the band flag is raised).
void PumpPotokMonitoring(const QString& threadName, const QString& exchange);
// Stores snapshot `slot` (0 .. 3); an empty close or volume is stored as NULL, an empty time as TimeBirza.
void UpdatePricePumpMin(const QString& close, const QString& volume, const QString& time, const QString& pair,
                        const QString& threadName, const QString& exchange, int slot);
// Slides the window: mode 0 by one candle, mode 1 by two; the check count becomes 0.
void PumpClearPriceVolume(const QString& pair, const QString& exchange, const QString& threadName, int mode);
// Mode 0: VOLUME2 > VOLUME; mode 1: VOLUME3 > VOLUME2. False when either is empty or no number.
bool GetPumpVolumeCompare(const QString& pair, const QString& exchange, const QString& threadName, int mode);
// The entry decision at `price`: the rise over the first close and the margin over the last reach the pair's
// tick-group settings, and no recent sale of the pair forbids a new entry ([core] NextPump).
bool GetPumpStart(const QString& pair, const QString& price, const QString& exchange, const QString& threadName);
// The window's values, the entry price and time in one pump-log line.
void DebugAllValuePump(const QString& pair, const QString& exchange, const QString& threadName, const QString& price,
                       const QString& time);
// PUMPENABLED := "да".
void PumpEnabledValPair(const QString& threadName, const QString& pair, const QString& exchange);

} // namespace pump
