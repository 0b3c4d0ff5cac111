#pragma once
// The hand-over of the exchange from the trading thread to a manual action (the market sale of the open-orders
// grid, the exit, the update): the request MarketSellEnabled parks the trading thread at its next pair boundary,
// where it answers with MarketSellEnabledNow. The wait is bounded and lets the windows paint when it runs on the
// GUI thread, so a worker may call it too. One caller at a time.

#include <chrono>

namespace trading {

enum class ParkResult {
    NotRunning, // the bot does not trade: nothing asked, nothing to wait for
    Parked,     // the trading thread answered; the caller clears MarketSellEnabled when its action is done
    BotStopped, // BotRunning cleared during the wait
    TimedOut,   // no answer within the bound
};

// Clears the previous answer, raises the request and waits for a fresh answer, at most `bound`. Unless Parked the
// request stays raised: the caller decides whether the trading thread may go on (clear it) or must still park.
ParkResult parkTradingThread(std::chrono::milliseconds bound);

// The longest wait of the manual market sale (60 s; settable for tests).
std::chrono::milliseconds marketSaleParkWait();
void setMarketSaleParkWait(std::chrono::milliseconds wait);

} // namespace trading
