#include "trading/TradingRun.h"

// Placeholder bodies until the short step lands.
namespace trading {
PairEnd ShortActivation(RunState&, const QString&) { return PairEnd::EndOfPair; }
PairEnd ShortLadderStep(RunState&, const QString&) { return PairEnd::EndOfPair; }
} // namespace trading
