// The request weight that one trading run puts on Binance's budget of 6,000 a minute, at 2, 20 and 100 pairs: one
// run through the trading thread's frame against the loopback fake of Binance (each pair in fixed deposit mode with
// one booked buy whose sell is open, so the run places nothing), every request it sends weighed by the documented
// weight of its endpoint. A run's length is taken as its pauses (the waits it records, at their configured times,
// without those of the limit itself) plus its round trips on the loopback plus the pause before the next run, so the
// weight a minute is the most that back-to-back runs can ask; a distant exchange's round trips make it less.
// Printed per run: the weight by endpoint, the run's length, and the weight a minute with its part of the budget.
// (The fake's clock stands still, so its reported weight never falls back: the limit's own waits say nothing here.)

#include "BinanceMarket.h"
#include "exchanges/Binance.h"
#include "services/http/Counters.h"
#include "services/http/RateLimit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Weighed
{
    int requests = 0;
    int weight = 0;
};

// Prints the figures of one run over `count` pairs; the weight a minute.
double runAt(int count)
{
    benchmarket::Market market(count, std::chrono::milliseconds(0));
    // A wait for the limit moves the frozen clock on past the fake's receive window.
    market.fake().setNonceChecks(false);
    UpdateUserInfo thread;
    benchmarket::Market::firstRun(thread);

    market.fake().clearRequests();
    market.fake().edit([](testsupport::FakeState& state) { state.usedWeight = 0; });
    http::resetRateLimits();
    http::clearRecordedWaits();
    LastNonce = 0;
    const http::Counters before = http::counters();
    const auto start = SteadyClock::now();
    thread.BotWork();
    const double wallMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    const http::Counters after = http::counters();
    const double roundTripMs = std::chrono::duration<double, std::milli>(after.roundTrips - before.roundTrips).count();

    std::map<std::string, Weighed> byEndpoint;
    int weight = 0;
    for (const testsupport::RecordedRequest& request : market.fake().requests()) {
        const int one = exchanges::binanceRequestWeight(QString::fromStdString(request.method),
                                                        QString::fromStdString(request.path),
                                                        QString::fromStdString(request.query));
        const bool allPairs = request.query.find("symbol=") == std::string::npos;
        Weighed& entry = byEndpoint[request.method + ' ' + request.path + (allPairs ? "" : " (one pair)")];
        ++entry.requests;
        entry.weight += one;
        weight += one;
    }
    double pausesMs = 0;
    std::map<std::string, double> pauses;
    for (const http::RecordedWait& wait : http::recordedWaits()) {
        if (wait.kind == http::Wait::RateLimit)
            continue;
        pausesMs += double(wait.time.count());
        pauses[benchmarket::waitName(wait.kind)] += double(wait.time.count());
    }
    const double betweenRuns = double(http::waitTime(http::Wait::BotWorkPass).count());
    const double runMs = pausesMs + roundTripMs + betweenRuns;
    const double perMinute = weight * 60'000.0 / runMs;

    std::printf("\n%d pairs: one run sends %zu requests of weight %d (%.1f a pair)\n", count,
                market.fake().requests().size(), weight, double(weight) / count);
    std::printf("  run length %.1f s: pauses %.1f s, round trips %.2f s, next run after %.1f s (wall here %.1f s)\n",
                runMs / 1000, pausesMs / 1000, roundTripMs / 1000, betweenRuns / 1000, wallMs / 1000);
    std::printf("  weight a minute at most %.0f of %d (%.0f %%)\n", perMinute, exchanges::BinanceWeightPerMinute,
                100 * perMinute / exchanges::BinanceWeightPerMinute);
    std::printf("  by endpoint:");
    for (const auto& [endpoint, entry] : byEndpoint)
        std::printf(" %s %d x = %d (%.0f %%);", endpoint.c_str(), entry.requests, entry.weight,
                    100.0 * entry.weight / std::max(weight, 1));
    std::printf("\n  pauses:");
    for (const auto& [kind, time] : pauses)
        std::printf(" %s %.1f s;", kind.c_str(), time / 1000);
    std::printf("\n");
    std::fflush(stdout);
    BotRunning = false;
    return perMinute;
}

void BM_RequestWeight(benchmark::State& state)
{
    double perMinute = 0;
    for (auto _ : state)
        perMinute = runAt(int(state.range(0)));
    state.counters["weight_per_minute"] = perMinute;
}
BENCHMARK(BM_RequestWeight)->ArgName("pairs")->Arg(2)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
