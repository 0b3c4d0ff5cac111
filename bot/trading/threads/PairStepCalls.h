#pragma once
// The calls of the per-pair step into the resend patterns, the short step and the open-order refresh, which tests
// may take over to watch them (an empty member keeps the routine of TradingRun.h). Any thread may install; one mutex
// guards the set.

#include <functional>

#include "trading/threads/TradingRun.h"

namespace trading {

struct PairStepCalls
{
    std::function<void(const ordercreate::Inputs& inputs, bool frozenTest)> orderResend;
    std::function<void(const std::function<void()>& step, const QString& resendMessage)> refreshResend;
    std::function<void(const RunState& run, const QString& pair)> priceRefresh;
    std::function<PairEnd(RunState& run, const QString& pair)> shortActivation;
    std::function<PairEnd(RunState& run, const QString& pair)> shortLadderStep;
    // RefreshOpenOrders of the step (the benchmark of the run times it).
    std::function<void(const QString& pair, const QString& birza)> refreshOpenOrders;
};

void setPairStepCalls(PairStepCalls calls);

// The run values of the pair (VALUTNAYAPARA) loaded into their globals, in their fixed order, one read each.
void LoadPairRunValues(const QString& pair, const QString& birza);

} // namespace trading
