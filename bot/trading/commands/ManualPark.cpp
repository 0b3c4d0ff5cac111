/*
 * Runs a two-flag handshake with the trading thread: the request flag goes up, then a loop checks
 * the answer flag, BotRunning and a deadline in that order, pausing between rounds.
 */
#include "trading/commands/ManualPark.h"

#include <atomic>

#include "services/Globals.h"
#include "services/http/Waits.h"

namespace trading {

namespace {

std::atomic<std::int64_t> g_marketSaleWaitMs{60000};

} // namespace

ParkResult parkTradingThread(std::chrono::milliseconds bound)
{
    if (!BotRunning.load())
        return ParkResult::NotRunning;
    // An answer left from an earlier hand-over must not count for this one.
    HomeForm.MarketSellEnabledNow = false;
    HomeForm.MarketSellEnabled = true;
    // A steady clock keeps the bound right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto passed = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    const http::StopTest answered =
        http::processingEvents([&] { return HomeForm.MarketSellEnabledNow.load() || !BotRunning.load() || passed(); });
    for (;;) {
        // Tested before the stop and the deadline, so an answer that arrives together with either
        // of them still counts as Parked.
        if (HomeForm.MarketSellEnabledNow.load())
            return ParkResult::Parked;
        if (!BotRunning.load())
            return ParkResult::BotStopped;
        if (passed())
            return ParkResult::TimedOut;
        http::pauseFor(http::Wait::TenMs, answered);
    }
}

std::chrono::milliseconds marketSaleParkWait()
{
    return std::chrono::milliseconds(g_marketSaleWaitMs.load());
}

void setMarketSaleParkWait(std::chrono::milliseconds wait)
{
    g_marketSaleWaitMs = wait.count();
}

} // namespace trading
