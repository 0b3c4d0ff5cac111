#pragma once
// The stop-loss step of the open-order parse: for each stored order it recomputes the stop prices while a pair is
// edited, or runs the stop passes of a bot sell (trailing step above the stop, cancel and market sale at or below
// it, freeze after a loss), or tests an active short for the switch back to long.
// Any thread that parses open orders (trading, window, pump threads): the orders under a stop-loss sale are kept in
// a guarded set so that two parses never sell one order twice; the per-thread order flags belong to the caller.

#include <functional>

struct StopLossStepOrder;

namespace stoploss {

// One order; true ends the whole parse (the bot stopped or a manual sale began while a cancel, a status check or
// the market sale waited). Leaves RequestError as its last request left it.
bool StopLossCheckOpenOrder(const StopLossStepOrder& order);

} // namespace stoploss
