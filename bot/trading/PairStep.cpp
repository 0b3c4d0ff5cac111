#include "trading/TradingRun.h"

// Placeholder bodies until the per-pair step lands.
namespace trading {
PairEnd PairStep(RunState&, const QString&) { return PairEnd::EndOfPair; }
void EndOfPair(RunState&, const QString&) {}
void StatusLine(const RunState&, const QString&) {}
void RefreshOpenOrders(const QString&, const QString&) {}
} // namespace trading
