// The request weight that the trading run puts on Binance's budget of 6,000 a minute, at 2, 20 and 100 pairs, against
// a goal of half of it: a working period of the trading thread against the loopback fake of Binance (each pair in
// fixed deposit mode with one booked buy whose sell is open, so the runs place nothing), its runs back to back for at
// least a minute of the run's own time, every request weighed by Binance's documented weight of its endpoint (the
// fake's table, tests/support/BinanceWeights.h).
// Pace: a run lasts its configured pauses (the waits it records, at their configured times, without those of the
// limit itself) plus its round trips: the loopback's, with answers delayed 0 ms (the fastest a run can go, so the
// most weight a minute) and 50 ms (a network round trip); the next run follows at once, as in the thread's loop. The
// program's clock moves on by each run's length, so what the run decides by the clock sees the time pass.
// Printed: the weight a minute and its goal, and each run's requests by endpoint, its length and its pauses.

#include "Brief.h"
#include "BinanceMarket.h"
#include "BinanceWeights.h"
#include "exchanges/Binance.h"
#include "services/http/Counters.h"
#include "services/http/RateLimit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Half of Binance's 6,000 a minute.
constexpr int Goal = exchanges::BinanceWeightPerMinute / 2;
// The [core] Speed default: the pause SpeedDelay in ms.
constexpr int SpeedDefaultMs = 100;
// A run takes at least this much of the run's own time; a longer run counts whole.
constexpr double MinuteMs = 60'000;

struct Weighed
{
    int requests = 0;
    int weight = 0;
};

struct RunFigures
{
    std::size_t requests = 0;
    int weight = 0;
    int everyPairReads = 0; // open orders asked without a symbol
    double pausesMs = 0;
    double roundTripsMs = 0;
    std::map<std::string, Weighed> byEndpoint;
    std::map<std::string, double> pauses;
    std::map<std::string, int> unlisted; // endpoints the documented table does not hold

    double lengthMs() const { return pausesMs + roundTripsMs; }
};

void startCounting(testsupport::FakeExchange& fake)
{
    fake.clearRequests();
    fake.edit([](testsupport::FakeState& state) { state.usedWeight = 0; });
    http::resetRateLimits();
    http::clearRecordedWaits();
}

RunFigures countRun(testsupport::FakeExchange& fake, const http::Counters& before)
{
    RunFigures run;
    const http::Counters after = http::counters();
    run.roundTripsMs = std::chrono::duration<double, std::milli>(after.roundTrips - before.roundTrips).count();
    const std::vector<testsupport::RecordedRequest> requests = fake.requests();
    run.requests = requests.size();
    for (const testsupport::RecordedRequest& request : requests) {
        const std::optional<int> one = testsupport::binanceDocumentedWeight(request.method, request.path, request.query);
        const bool allPairs = request.query.find("symbol=") == std::string::npos;
        const std::string endpoint = request.method + ' ' + request.path + (allPairs ? "" : " (one pair)");
        if (!one) {
            ++run.unlisted[endpoint];
            continue;
        }
        Weighed& entry = run.byEndpoint[endpoint];
        ++entry.requests;
        entry.weight += *one;
        run.weight += *one;
        if (request.path == "/api/v3/openOrders" && allPairs)
            ++run.everyPairReads;
    }
    for (const http::RecordedWait& wait : http::recordedWaits()) {
        if (wait.kind == http::Wait::RateLimit)
            continue;
        run.pausesMs += double(wait.time.count());
        run.pauses[binancemarket::waitName(wait.kind)] += double(wait.time.count());
    }
    return run;
}

void printRun(int index, const RunFigures& run)
{
    std::printf("  run %d: %zu requests of weight %d, length %.1f s (pauses %.1f s, round trips %.2f s), every pair's "
                "open orders read %d x\n",
                index, run.requests, run.weight, run.lengthMs() / 1000, run.pausesMs / 1000,
                run.roundTripsMs / 1000, run.everyPairReads);
    if (index > 1)
        return;
    std::printf("    by endpoint:");
    for (const auto& [endpoint, entry] : run.byEndpoint)
        std::printf(" %s %d x = %d (%.0f %%);", endpoint.c_str(), entry.requests, entry.weight,
                    100.0 * entry.weight / std::max(run.weight, 1));
    for (const auto& [endpoint, count] : run.unlisted)
        std::printf(" %s %d x NOT IN THE DOCUMENTED TABLE;", endpoint.c_str(), count);
    std::printf("\n    pauses:");
    for (const auto& [kind, time] : run.pauses)
        std::printf(" %s %.1f s;", kind.c_str(), time / 1000);
    std::printf("\n");
}

void printAssumptions()
{
    static bool printed = false;
    if (std::exchange(printed, true))
        return;
    const http::Waits waits = http::waits();
    std::printf("Binance request weight of the trading run, documented weights, goal at most %d a minute (half of "
                "%d).\nA run lasts its configured pauses as recorded (PauseAPI %lld ms after each account and order "
                "list read, SpeedDelay %d ms, %lld ms per listed pair in each price refresh, %lld ms per open order "
                "read, %lld ms at the run's end) plus its round trips on the loopback with answers delayed as stated; runs follow "
                "each other at once; the program's clock moves on by each run's length.\n",
                Goal, exchanges::BinanceWeightPerMinute, static_cast<long long>(waits.pauseApi.count()),
                SpeedDefaultMs, static_cast<long long>(waits.tenMs.count()), static_cast<long long>(waits.oneMs.count()),
                static_cast<long long>(waits.runEnd.count()));
}

// Runs a working period over `count` pairs, answers delayed `delay`, for at least a minute of its own time; prints
// its figures and gives the weight a minute.
double minuteAt(int count, std::chrono::milliseconds delay)
{
    printAssumptions();
    binancemarket::Market market(count, delay);
    // The clock moves on between runs, past the fake's receive window.
    market.fake().setNonceChecks(false);
    UpdateUserInfo thread;
    binancemarket::Market::firstRun(thread);
    // The resend pause SpeedDelay at the [core] Speed default, as the start-up sets it; the step pauses once for it.
    SpeedDelay = SpeedDefaultMs;
    thread.endPeriodAfterRun(false);
    thread.holdBeforeEachRun(true);
    BotRunning = true;
    LastNonce = 0;
    std::thread period([&thread] { thread.BotWork(); });

    std::printf("\n%d pairs, answers delayed %lld ms:\n", count, static_cast<long long>(delay.count()));
    int runs = 0;
    int weight = 0;
    int everyPairReads = 0;
    double lengthMs = 0;
    const auto wallStart = SteadyClock::now();
    http::Counters before = http::counters();
    for (;;) {
        if (!thread.waitUntilRunHeld(30min)) {
            std::printf("  the run did not come back\n");
            break;
        }
        if (runs > 0) {
            const RunFigures run = countRun(market.fake(), before);
            printRun(runs, run);
            weight += run.weight;
            everyPairReads += run.everyPairReads;
            lengthMs += run.lengthMs();
            core::clock::advanceForTest(static_cast<std::int64_t>(run.lengthMs()));
            // A brief run ends after its first counted run.
            if (lengthMs >= MinuteMs || korvexbench::brief())
                break;
        }
        startCounting(market.fake());
        before = http::counters();
        ++runs;
        thread.releaseRun();
    }
    BotRunning = false;
    period.join();
    SpeedDelay = 0;
    const double wallS = std::chrono::duration<double>(SteadyClock::now() - wallStart).count();
    const double perMinute = weight * MinuteMs / std::max(lengthMs, 1.0);
    std::printf("  %d runs, %.1f s of run time (wall here %.1f s): weight %d, every pair's open orders read %d x\n",
                runs, lengthMs / 1000, wallS, weight, everyPairReads);
    std::printf("  weight a minute %.0f of %d, goal at most %d: %s\n", perMinute, exchanges::BinanceWeightPerMinute,
                Goal, perMinute <= Goal ? "met" : "NOT MET");
    std::fflush(stdout);
    return perMinute;
}

void BM_RequestWeight(benchmark::State& state)
{
    double perMinute = 0;
    for (auto _ : state)
        perMinute = minuteAt(int(state.range(0)), std::chrono::milliseconds(state.range(1)));
    state.counters["weight_per_minute"] = perMinute;
    state.counters["goal"] = Goal;
}
BENCHMARK(BM_RequestWeight)
    ->ArgNames({"pairs", "delay_ms"})
    ->ArgsProduct({{2, 20, 100}, {0, 50}})
    ->Iterations(korvexbench::iterations(1))
    ->Unit(benchmark::kSecond);

} // namespace
