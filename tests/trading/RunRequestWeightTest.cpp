// The weight of Binance's budget that the trading run asks, counted with the documented weights: the open orders of
// every pair (weight 80) read at most once a run and not again within a minute, each pair step's own by symbol, and the
// balances (weight 20) once a step.

#include <gtest/gtest.h>

#include "BinanceMarket.h"
#include "BinanceWeights.h"
#include "RecordingUiBridge.h"

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct RunCount
{
    int weight = 0;
    int everyPairReads = 0;              // open orders asked without a symbol
    std::map<std::string, int> bySymbol; // open orders asked by symbol, per symbol
    std::set<std::string> unlisted;      // endpoints the documented table does not hold
    int accountReads = 0;
};

RunCount countRun(const testsupport::FakeExchange& fake)
{
    RunCount run;
    for (const testsupport::RecordedRequest& r : fake.requests()) {
        const std::optional<int> weight = testsupport::binanceDocumentedWeight(r.method, r.path, r.query);
        if (!weight)
            run.unlisted.insert(r.method + ' ' + r.path);
        run.weight += weight.value_or(0);
        run.accountReads += r.path == "/api/v3/account" ? 1 : 0;
        if (r.path != "/api/v3/openOrders" || r.method != "GET")
            continue;
        const std::size_t at = r.query.find("symbol=");
        const std::string symbol = at == std::string::npos ? std::string() : r.query.substr(at + 7, r.query.find('&', at) - at - 7);
        if (symbol.empty())
            ++run.everyPairReads;
        else
            ++run.bySymbol[symbol];
    }
    return run;
}

TEST(RunRequestWeight, EveryPairsOpenOrdersAtMostOnceARunAndAMinuteEachPairsBySymbol)
{
    RecordingUiBridge ui;
    constexpr int Pairs = 4;
    binancemarket::Market market(Pairs, 0ms);
    market.fake().setNonceChecks(false); // the clock moves on past the receive window
    UpdateUserInfo thread;
    binancemarket::Market::firstRun(thread);
    thread.endPeriodAfterRun(false);
    thread.holdBeforeEachRun(true);
    BotRunning = true;
    std::thread period([&thread] { thread.BotWork(); });

    // Three runs back to back, the clock moved on by half a minute after each: every pair's read in the first and
    // in the third, a minute after the first.
    const int expectedEveryPair[] = {1, 0, 1};
    ASSERT_TRUE(thread.waitUntilRunHeld(2min));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        market.fake().clearRequests();
        thread.releaseRun();
        // Held again once the run is done.
        ASSERT_TRUE(thread.waitUntilRunHeld(2min));
        const RunCount run = countRun(market.fake());

        EXPECT_TRUE(run.unlisted.empty()) << *run.unlisted.begin();
        EXPECT_EQ(run.everyPairReads, expectedEveryPair[i]);
        EXPECT_EQ(run.accountReads, Pairs) << "a step that placed and cancelled nothing reads the balances once";
        ASSERT_EQ(run.bySymbol.size(), std::size_t(Pairs)) << "each pair step reads its own pair's";
        for (const auto& [symbol, reads] : run.bySymbol)
            EXPECT_LE(reads, 2) << symbol;
        // 233 a pair when every step read every pair's open orders twice; the pair's own reads leave 85.
        EXPECT_LE(run.weight - 80 * run.everyPairReads, 90 * Pairs) << "weight of the run " << run.weight;
        core::clock::advanceForTest(30'000);
    }
    BotRunning = false;
    period.join();
}

} // namespace
