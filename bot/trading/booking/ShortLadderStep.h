#pragma once
// The order placement of the short step, replaceable by tests that must see each order the step sends.
// Threads: the trading thread places; tests install before the step runs.

#include <functional>

namespace ordercreate {
struct Inputs;
}

namespace trading {

// Places one order of the short step; the default sends it through the order resend pattern without the frozen
// test (OrderResend(inputs, false)). An empty sender restores the default.
using ShortOrderSender = std::function<void(const ordercreate::Inputs& inputs)>;
void setShortOrderSender(ShortOrderSender sender);

} // namespace trading
