#include "trading/OrderCreateCall.h"
#include "trading/TradingRun.h"

// Placeholder bodies until the resend patterns land.
namespace trading {
void RefreshResend(const std::function<void()>& step, const QString&) { step(); }
void PriceRefresh(const RunState&, const QString&) {}
void OrderResend(const ordercreate::Inputs&, bool) {}
} // namespace trading
