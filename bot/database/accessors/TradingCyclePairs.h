#pragma once
// The trading run's pairs: the start pair of an exchange (BIRZA.VALUTNAYAPARA_START), which lets a run resume where
// the last one stopped, and the refresh of the shared pair lists (Globals.h) from VALUTNAYAPARA.
// Any thread (see Accessor.h); the lists are set whole under their own locks.

#include <QtCore/qstring.h>

// The start pair; "null" when none is stored or the exchange has no row.
QString GetTradingCycleValutnayaPara(const QString& birza);
// Stores the start pair; the empty pair clears it (Null).
void UpdateValutnayaParaTradeCycle(const QString& pair, const QString& birza);
// Reads the exchange's distinct pairs in the database's order into SLValutnayaParaTrade and
// SLValutnayaParaTradeTime, and their number into ValPairTradeCount. After a failure the lists keep what they held
// and the count is 0.
void UpdateSLValutnayaParaTrade(const QString& birza);
