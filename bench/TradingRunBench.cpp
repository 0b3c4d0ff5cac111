// One trading run through the trading thread's frame over N Binance pairs against the loopback fake of Binance (HTTPS
// on 127.0.0.1, every answer delayed by 0 or 20 ms) and a temp database with the whole schema. Each pair is in fixed
// deposit mode with one booked buy whose sell is open on the exchange and the deposit all spent, so the run makes no
// new order. The waits are instant and recorded.
//
// Ten runs each. Over them it prints the median and the worst of the run's own time (wall less round trips: the
// waits take no time here) against its round trips, goal at 20 ms at most 10 %, and of each refresh's own time per
// call, goals at 500 pairs: the open-order refresh at most 2.5 ms, the ticker refresh at most 5 ms.
// For the last run, per run and per pair, it prints the wall time, the requests and their summed round trips (timed in
// the transport), the statements and the database time (timed in the database layer), the requests by endpoint and the
// waits recorded by kind. The two refreshes of each step whose work grows with N, the ticker refresh (it writes every
// listed pair) and the open-order refresh (it parses every open order with its stop-loss step), are timed where they
// run and shown apart, with the database pages they and the run fetched, changed and wrote (every page written at a
// commit is a synchronous write, the bulk of their time on a disk: these counts do not vary with the machine's load).
// The time of the transactions' starts and ends is shown apart as well, and as a share of the run's own time: with
// forced writes a start writes the header page and a commit its changed pages, each a synchronous write whose cost is
// the disk's. The rest is the run's own time (wall less round trips) less theirs; its goal at 20 ms: under 5 % of the
// round trips, and the same per pair at 50 and 500 pairs. A run over 500 pairs would take a quarter of an hour: all N
// pairs are listed, configured and hold their open sells, and the run steps through the first 20 of them.
// As in the program, the newest price rows move into the history on a thread of their own: the ticker refresh's
// figures leave the moves out, and the moves' own time is printed beside them, per move and per refresh amortised.
// With all_traded 1 all N pairs stay in the trading list, as when the user trades every one of them, while the run
// still steps through the first SteppedOfMany alone: each ticker refresh then writes every pair of the list.
// With prices_move 1, as on a live market, every listed pair's prices move by a tick before each ticker refresh (the
// change made outside the timed call), so that each refresh writes every price row it lists.
// The database lies on the disk (benchdisk::diskFolder(): with forced writes every commit waits for the disk, as on a
// user's machine) unless tmpfs is 1, where a commit costs nothing and the figures show the CPU part alone. Beside the
// figures: the synchronous writes of a pair step (commits of transactions that wrote, transaction starts, pages the
// engine wrote, each of them synchronous with forced writes), whether forced writes are on, the time of one 8 KiB write
// and fdatasync in the same folder, and the load average. At the end, one table puts the cases at 500 pairs and 20 ms
// side by side, disk and tmpfs rows of the same run: own time, the two refreshes, the commits a pair step makes and
// the time of one synchronous write.
// It prints the commit it measures first. Given --against=BINARY (another build of it, as of the commit before a
// change), it runs the summary's cases (those --cases=REGEX names, the ones without moving prices unless told) of
// both in turn as child processes, --rounds=N times, and ends with their figures side by side.

#include "Brief.h"
#include "BinanceMarket.h"
#include "DiskSync.h"
#include "PageProbe.h"
#include "database/fb/Counters.h"
#include "services/SettingsFile.h"
#include "services/http/Counters.h"
#include "services/http/RateLimit.h"
#include "trading/threads/EngineSetup.h"
#include "trading/threads/HistoryMoveThread.h"
#include "trading/threads/PairStepCalls.h"
#include "trading/threads/TradingRun.h"
#include "trading/threads/TradingThread.h"

#include "BenchCommit.h"
#include "BenchDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr int SteppedPairs = 50;
constexpr int SteppedOfMany = 20; // the pairs a run over more than SteppedPairs steps through

double ms(std::chrono::nanoseconds time)
{
    return std::chrono::duration<double, std::milli>(time).count();
}

using binancemarket::Market;
using binancemarket::waitName;
using benchpages::PageProbe;
using benchpages::Pages;

struct Figures
{
    int calls = 0;
    double wallMs = 0;
    std::uint64_t requests = 0;
    double roundTripMs = 0;
    std::uint64_t statements = 0;
    std::uint64_t transactions = 0;
    std::uint64_t writeCommits = 0; // commits of transactions that wrote
    double databaseMs = 0;
    double transactionMs = 0; // of databaseMs: the starts and ends of transactions
    double cpuMs = 0; // the calling thread's CPU time: a busy machine sways it less than the wall time
    std::vector<double> callCpuMs;
    Pages pages;

    double ownMs() const { return wallMs - roundTripMs; }
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// Takes the probes' cost off a run timed around them.
void takeOff(Figures& run, const benchpages::ProbeCost& probes)
{
    run.wallMs -= ms(probes.wall);
    run.statements -= probes.statements;
    run.transactions -= probes.transactions;
    run.databaseMs -= ms(probes.database);
    run.transactionMs -= ms(probes.transactionTime);
}

// Adds the figures of one call, read from the counters around it (they run on, never reset, while it runs); with a
// probe, also the pages it fetched, changed, read and wrote.
void timed(Figures& into, const std::function<void()>& call, PageProbe* probe = nullptr)
{
    const Pages pages = probe ? probe->read() : Pages{};
    const http::Counters requests = http::counters();
    const fb::Counters database = fb::counters();
    const double cpuStart = threadCpuMs();
    const auto start = SteadyClock::now();
    call();
    const auto wall = SteadyClock::now() - start;
    const double cpu = threadCpuMs() - cpuStart;
    into.cpuMs += cpu;
    into.callCpuMs.push_back(cpu);
    const http::Counters requestsAfter = http::counters();
    const fb::Counters databaseAfter = fb::counters();
    ++into.calls;
    into.wallMs += ms(wall);
    into.requests += requestsAfter.requests - requests.requests;
    into.roundTripMs += ms(requestsAfter.roundTrips - requests.roundTrips);
    into.statements += databaseAfter.statements - database.statements;
    into.transactions += databaseAfter.transactions - database.transactions;
    into.writeCommits += databaseAfter.writeCommits - database.writeCommits;
    into.databaseMs += ms(databaseAfter.databaseTime - database.databaseTime);
    into.transactionMs += ms(databaseAfter.transactionTime - database.transactionTime);
    if (probe)
        PageProbe::addPages(into.pages, {}, probe->between(pages, probe->read()));
}

void printFigures(const char* what, const Figures& f, int pairs)
{
    std::printf("  %-28s wall %9.1f ms (%8.3f /pair)  requests %5llu (%5.2f /pair) round trips %9.1f ms (%8.3f "
                "/pair)  statements %7llu (%7.1f /pair) transactions %7llu (%7.1f /pair) database %9.1f ms (%8.3f "
                "/pair)\n",
                what, f.wallMs, f.wallMs / pairs, static_cast<unsigned long long>(f.requests),
                double(f.requests) / pairs, f.roundTripMs, f.roundTripMs / pairs,
                static_cast<unsigned long long>(f.statements), double(f.statements) / pairs,
                static_cast<unsigned long long>(f.transactions), double(f.transactions) / pairs, f.databaseMs,
                f.databaseMs / pairs);
}

// Median and worst of one figure over the measured runs.
struct Spread
{
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    double median() const
    {
        if (values.empty())
            return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 != 0 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

double perCall(double total, int calls)
{
    return total / std::max(calls, 1);
}

// One line of the closing table: a case at 500 pairs and 20 ms round trips.
struct SummaryRow
{
    std::string what;
    Spread own, ticker, openOrders, commits, tickerCommits;
    double syncMs = 0;
    double load = 0;
};

// The cases at 500 pairs and 20 ms side by side, printed once every case has run: disk and tmpfs rows of one run.
struct Summary
{
    std::vector<SummaryRow> rows;

    ~Summary()
    {
        if (rows.empty())
            return;
        std::printf("\nsummary, 500 pairs, 20 ms round trips, median / worst of the runs (goals: own %% at most 10 worst, "
                    "15 with all traded; ticker refresh at most 5 ms, open-order refresh at most 2.5 ms):\n");
        std::printf("  %-34s %17s %17s %17s %17s %15s %9s %5s\n", "case", "own % of trips", "ticker ms/call",
                    "open-order ms", "commits/pair step", "ticker commits", "fsync ms", "load");
        for (const SummaryRow& row : rows)
            std::printf("  %-34s %7.2f / %7.2f %7.2f / %7.2f %7.2f / %7.2f %7.2f / %7.2f %6.2f / %6.2f %9.2f %5.1f\n",
                        row.what.c_str(), row.own.median(), row.own.worst(), row.ticker.median(),
                        row.ticker.worst(), row.openOrders.median(), row.openOrders.worst(), row.commits.median(),
                        row.commits.worst(), row.tickerCommits.median(), row.tickerCommits.worst(), row.syncMs,
                        row.load);
        std::fflush(stdout);
    }
};
Summary summary;

void BM_TradingRun(benchmark::State& state)
{
    const int count = korvexbench::scaled(int(state.range(0)), 5);
    const auto delay = std::chrono::milliseconds(state.range(1));
    const bool pricesMove = state.range(2) != 0;
    const bool allTraded = state.range(3) != 0;
    const bool onTmpfs = state.range(4) != 0;
    const std::optional<std::filesystem::path> tmpfs = benchdisk::tmpfsFolder();
    if (onTmpfs && !tmpfs) {
        state.SkipWithError("no tmpfs at /dev/shm");
        return;
    }
    const std::filesystem::path folder = onTmpfs ? *tmpfs : benchdisk::diskFolder();
    const benchdisk::SyncTime syncBefore = benchdisk::measureSyncWrite(folder, korvexbench::scaled(40, 2));
    const double loadBefore = benchdisk::loadAverage();
    Market market(count, delay, folder);
    const QString forcedWrites = testsupport::queryRows(market.database().admin(),
                                                        QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE"))
                                     .value(0);
    HistoryMoveThread mover;
    mover.start();
    UpdateUserInfo thread;
    Market::firstRun(thread);
    // All N pairs stay listed, configured and with their open sells; a run over 500 would take a quarter of an hour
    // or more, so beyond SteppedPairs the measured run steps through the first SteppedOfMany of them.
    const int stepped = count <= SteppedPairs ? count : SteppedOfMany;
    if (allTraded) {
        trading::setPairStepHook([stepped](trading::RunState& run, const QString& pair) {
            return run.index < stepped ? trading::PairStep(run, pair) : trading::PairEnd::NextPair;
        });
    } else {
        SLValutnayaParaTrade.set(SLValutnayaParaTrade.get().mid(0, stepped));
        ValPairTradeCount = stepped;
    }

    // The two refreshes of each pair's step whose work grows with the listed pairs and the open orders, timed where
    // they run.
    Figures ticker;
    Figures openOrders;
    trading::PairStepCalls calls;
    PageProbe probe(market.database());
    probe.calibrate();
    bool pricesUp = false;
    calls.priceRefresh = [&](const trading::RunState& run, const QString& pair) {
        if (pricesMove) {
            pricesUp = !pricesUp;
            const testsupport::FakeTicker moved = pricesUp ? testsupport::FakeTicker{"100.01", "100.11", "100.06"}
                                                           : testsupport::FakeTicker{"100.00", "100.10", "100.05"};
            market.fake().edit([&](testsupport::FakeState& s) {
                for (auto& [name, prices] : s.tickers)
                    prices = moved;
            });
        }
        timed(
            ticker, [&] { trading::PriceRefresh(run, pair); }, &probe);
    };
    calls.refreshOpenOrders = [&](const QString& pair, const QString& birza) {
        timed(
            openOrders, [&] { trading::RefreshOpenOrders(pair, birza); }, &probe);
    };
    trading::setPairStepCalls(calls);

    Figures run;
    std::map<http::Wait, std::pair<int, double>> waits;
    std::map<std::string, int> paths;
    Spread ownPercent;    // the run's own time against its round trips
    Spread ownPerPair;    // ms
    Spread tickerOwn;     // ms per call
    Spread openOrdersOwn; // ms per call
    Spread tickerCpu;     // the thread's CPU ms per call
    Spread openOrdersCpu;
    Spread openOrdersCallCpu; // of every call apart: the first of a run stores every order anew
    Spread moveTimes;     // ms per move, on the mover's thread
    Spread transactionShare; // % of the run's own time in transactions' starts and ends (the mover's included)
    Spread commitsPerPair;   // commits of transactions that wrote, every thread's, per stepped pair
    Spread startsPerPair;    // transactions started
    Spread pagesWrittenPerPair;
    Spread tickerCommits;    // per ticker refresh
    double movesMs = 0;
    int tickerCalls = 0;
    std::vector<int> movesPerRun;
    mover.takeMoveTimes(); // the first run's
    for (auto _ : state) {
        market.fake().clearRequests();
        // The clock stands still: each run starts a minute of Binance's request weight of its own.
        market.fake().edit([](testsupport::FakeState& s) { s.usedWeight = 0; });
        http::resetRateLimits();
        http::clearRecordedWaits();
        ticker = {};
        openOrders = {};
        run = {};
        LastNonce = 0;
        const Pages runStart = probe.read();
        probe.take();
        timed(run, [&] { thread.BotWork(); });
        takeOff(run, probe.take());
        PageProbe::addPages(run.pages, {}, probe.between(runStart, probe.read()));
        state.SetIterationTime(run.wallMs / 1000);
        ownPercent.add(run.roundTripMs > 0 ? 100 * run.ownMs() / run.roundTripMs : 0.0);
        ownPerPair.add(run.ownMs() / stepped);
        transactionShare.add(run.ownMs() > 0 ? 100 * run.transactionMs / run.ownMs() : 0.0);
        commitsPerPair.add(double(run.writeCommits) / stepped);
        startsPerPair.add(double(run.transactions) / stepped);
        pagesWrittenPerPair.add(double(run.pages.writes) / stepped);
        tickerCommits.add(double(ticker.writeCommits) / std::max(ticker.calls, 1));
        tickerOwn.add(perCall(ticker.ownMs(), ticker.calls));
        openOrdersOwn.add(perCall(openOrders.ownMs(), openOrders.calls));
        tickerCpu.add(perCall(ticker.cpuMs, ticker.calls));
        openOrdersCpu.add(perCall(openOrders.cpuMs, openOrders.calls));
        for (const double cpu : openOrders.callCpuMs)
            openOrdersCallCpu.add(cpu);
        // A move still running as the run ends counts with the next run's.
        movesPerRun.push_back(0);
        for (const std::chrono::nanoseconds move : mover.takeMoveTimes()) {
            ++movesPerRun.back();
            moveTimes.add(ms(move));
            movesMs += ms(move);
        }
        tickerCalls += ticker.calls;
        waits.clear();
        for (const http::RecordedWait& wait : http::recordedWaits()) {
            ++waits[wait.kind].first;
            waits[wait.kind].second += double(wait.time.count());
        }
        paths.clear();
        for (const testsupport::RecordedRequest& request : market.fake().requests())
            ++paths[request.method + ' ' + request.path];
    }
    trading::setPairStepCalls({});
    trading::setPairStepHook({});

    const double growingMs = ticker.ownMs() + openOrders.ownMs();
    const double restMs = run.ownMs() - growingMs;
    const double restPercent = run.roundTripMs > 0 ? 100 * restMs / run.roundTripMs : 0.0;
    double waitsMs = 0;
    for (const auto& [kind, entry] : waits)
        waitsMs += entry.second;

    const benchdisk::SyncTime syncAfter = benchdisk::measureSyncWrite(folder, korvexbench::scaled(40, 2));
    std::printf("\n%d pairs listed and configured, %s, answers delayed %lld ms, prices %s: %zu runs over %d of them\n",
                count, allTraded ? "all of them traded" : "the stepped ones traded",
                static_cast<long long>(delay.count()),
                pricesMove ? "moving before each ticker refresh" : "standing still", ownPercent.values.size(), stepped);
    std::printf("  database in %s (%s), forced writes %s; one 8 KiB write + fdatasync there: median %.2f ms, p90 %.2f "
                "ms before the runs, %.2f / %.2f ms after; load average %.1f before, %.1f after\n",
                folder.c_str(), benchdisk::isTmpfs(folder) ? "tmpfs" : "disk",
                forcedWrites.trimmed() == u"1" ? "on" : "OFF", syncBefore.medianMs, syncBefore.p90Ms,
                syncAfter.medianMs, syncAfter.p90Ms, loadBefore, benchdisk::loadAverage());
    std::printf("  synchronous writes a pair step makes, median / worst of the runs (every thread's, the history mover's "
                "included): commits that wrote %.2f / %.2f, transactions started %.2f / %.2f, pages written %.1f / "
                "%.1f; per ticker refresh, commits that wrote %.2f / %.2f\n",
                commitsPerPair.median(), commitsPerPair.worst(), startsPerPair.median(), startsPerPair.worst(),
                pagesWrittenPerPair.median(), pagesWrittenPerPair.worst(), tickerCommits.median(),
                tickerCommits.worst());
    std::printf("  median and worst of the runs: own time (wall - round trips) %.2f %% / %.2f %% of the round trips, "
                "%.3f / %.3f ms per pair; ticker refresh own %.2f / %.2f ms per call; open-order refresh own "
                "%.2f / %.2f ms per call\n",
                ownPercent.median(), ownPercent.worst(), ownPerPair.median(), ownPerPair.worst(), tickerOwn.median(),
                tickerOwn.worst(), openOrdersOwn.median(), openOrdersOwn.worst());
    std::printf("  of the run's own time, in the starts and ends of transactions (the mover's too; with forced writes "
                "each a synchronous write of the pages): %.1f %% / %.1f %%\n",
                transactionShare.median(), transactionShare.worst());
    std::printf(
        "  newest rows' moves on their own thread: %zu in the runs, %.2f / %.2f ms per move, %.2f ms per ticker "
        "refresh amortised\n",
        moveTimes.values.size(), moveTimes.median(), moveTimes.worst(), perCall(movesMs, tickerCalls));
    std::printf("  the calling thread's CPU time per call, median / worst of the runs: ticker refresh %.2f / %.2f ms; "
                "open-order refresh %.2f / %.2f ms (of its %zu calls apart: median %.2f ms)\n",
                tickerCpu.median(), tickerCpu.worst(), openOrdersCpu.median(), openOrdersCpu.worst(),
                openOrdersCallCpu.values.size(), openOrdersCallCpu.median());
    std::printf("  each run in turn: own time %% of the round trips / ticker refresh own ms per call / open-order "
                "refresh own ms per call / newest rows' moves ended in it:");
    for (std::size_t i = 0; i < ownPercent.values.size(); ++i)
        std::printf(" %.1f/%.2f/%.2f/%d", ownPercent.values[i], tickerOwn.values[i], openOrdersOwn.values[i],
                    movesPerRun[i]);
    std::printf("\n");
    if (delay.count() == 20)
        std::printf("  goals at 20 ms: own time at most 10 %% of the round trips: %s (worst %.2f %%)",
                    ownPercent.worst() <= 10 ? "met" : "NOT met", ownPercent.worst());
    if (count >= 500)
        std::printf("%s open-order refresh at most 2.5 ms: %s (worst %.2f ms); ticker refresh at most 5 ms: %s (worst "
                    "%.2f ms)",
                    delay.count() == 20 ? ";" : "  goals:", openOrdersOwn.worst() <= 2.5 ? "met" : "NOT met",
                    openOrdersOwn.worst(), tickerOwn.worst() <= 5 ? "met" : "NOT met", tickerOwn.worst());
    if (delay.count() == 20 || count >= 500)
        std::printf("\n");
    std::printf("  the last run:\n");
    printFigures("the run", run, stepped);
    printFigures("its ticker refreshes", ticker, stepped);
    printFigures("its open-order refreshes", openOrders, stepped);
    std::printf("  per call: ticker refresh %d x, own %.2f ms, %.1f statements, database %.2f ms (transactions' starts "
                "and ends %.2f ms); open-order refresh %d x, own %.2f ms, %.1f statements, database %.2f ms "
                "(transactions' starts and ends %.2f ms)\n",
                ticker.calls, ticker.ownMs() / std::max(ticker.calls, 1),
                double(ticker.statements) / std::max(ticker.calls, 1), ticker.databaseMs / std::max(ticker.calls, 1),
                ticker.transactionMs / std::max(ticker.calls, 1), openOrders.calls,
                openOrders.ownMs() / std::max(openOrders.calls, 1),
                double(openOrders.statements) / std::max(openOrders.calls, 1),
                openOrders.databaseMs / std::max(openOrders.calls, 1),
                openOrders.transactionMs / std::max(openOrders.calls, 1));
    const auto perRefresh = [](const Figures& f, std::uint64_t Pages::*field) {
        return double(f.pages.*field) / std::max(f.calls, 1);
    };
    std::printf("  pages of the run per pair: fetched %.1f, changed %.1f, read %.1f, written %.1f\n",
                double(run.pages.fetches) / stepped, double(run.pages.marks) / stepped,
                double(run.pages.reads) / stepped, double(run.pages.writes) / stepped);
    std::printf("  pages per call: ticker refresh fetched %.1f, changed %.1f, read %.1f, written %.1f; open-order "
                "refresh fetched %.1f, changed %.1f, read %.1f, written %.1f\n",
                perRefresh(ticker, &Pages::fetches), perRefresh(ticker, &Pages::marks),
                perRefresh(ticker, &Pages::reads), perRefresh(ticker, &Pages::writes),
                perRefresh(openOrders, &Pages::fetches), perRefresh(openOrders, &Pages::marks),
                perRefresh(openOrders, &Pages::reads), perRefresh(openOrders, &Pages::writes));
    std::printf(
        "  own time (wall - round trips): %.1f ms (%.3f /pair), of it the two growing refreshes %.1f ms "
        "(%.3f /pair) and the rest %.1f ms (%.3f /pair, database %.3f /pair, transactions' starts and ends %.3f /pair, "
        "%llu statements /run)\n",
        run.ownMs(), run.ownMs() / stepped, growingMs, growingMs / stepped, restMs, restMs / stepped,
        (run.databaseMs - ticker.databaseMs - openOrders.databaseMs) / stepped,
        (run.transactionMs - ticker.transactionMs - openOrders.transactionMs) / stepped,
        static_cast<unsigned long long>(run.statements - ticker.statements - openOrders.statements));
    std::printf("  a run over all %d pairs (%d x per pair): wall %.1f s, round trips %.1f s, the growing refreshes' "
                "own time %.1f s, the rest %.1f s\n",
                count, count, run.wallMs / stepped * count / 1000, run.roundTripMs / stepped * count / 1000,
                growingMs / stepped * count / 1000, restMs / stepped * count / 1000);
    if (count >= 500 && delay.count() == 20) {
        const std::string what = std::string(allTraded ? "all traded" : "plain") +
                                 (pricesMove ? ", prices moving" : "") + (onTmpfs ? ", tmpfs" : ", disk");
        summary.rows.push_back({what, ownPercent, tickerOwn, openOrdersOwn, commitsPerPair, tickerCommits,
                                syncAfter.medianMs, benchdisk::loadAverage()});
    }
    static std::map<long long, double> restPerPairAt50;
    if (count == 50 && !pricesMove && !allTraded)
        restPerPairAt50[delay.count()] = restMs / stepped;
    std::printf("  goal, judged at 20 ms (the rest under 5 %% of the round trips): %s (%.2f %%)",
                restPercent < 5 ? "met" : "NOT met", restPercent);
    if (count != 50 && !onTmpfs && restPerPairAt50.count(delay.count()) != 0)
        std::printf("; the rest per pair against 50 pairs: %.2f x", restMs / stepped / restPerPairAt50[delay.count()]);
    std::printf("\n  requests by endpoint:");
    for (const auto& [path, calls] : paths)
        std::printf(" %s %d (%.2f /pair);", path.c_str(), calls, double(calls) / stepped);
    std::printf("\n  waits recorded %.0f ms (%.1f /pair):", waitsMs, waitsMs / stepped);
    for (const auto& [kind, entry] : waits)
        std::printf(" %s %d x = %.0f ms (%.2f x /pair);", waitName(kind), entry.first, entry.second,
                    double(entry.first) / stepped);
    std::printf("\n");
    std::fflush(stdout);

    state.counters["wall_ms_per_pair"] = run.wallMs / stepped;
    state.counters["requests_per_pair"] = double(run.requests) / stepped;
    state.counters["round_trip_ms_per_pair"] = run.roundTripMs / stepped;
    state.counters["statements_per_pair"] = double(run.statements) / stepped;
    state.counters["database_ms_per_pair"] = run.databaseMs / stepped;
    state.counters["growing_ms_per_pair"] = growingMs / stepped;
    state.counters["rest_ms_per_pair"] = restMs / stepped;
    state.counters["rest_pct_of_round_trips"] = restPercent;
    state.counters["waits_ms_per_pair"] = waitsMs / stepped;

    BotRunning = false;
}
// The cases: pairs, delay ms, prices moving, all traded, tmpfs.
constexpr std::array<std::array<std::int64_t, 5>, 11> Cases{{{50, 0, 0, 0, 0},
                                                             {50, 20, 0, 0, 0},
                                                             {500, 0, 0, 0, 0},
                                                             {500, 20, 0, 0, 0},
                                                             {500, 20, 1, 0, 0},
                                                             {500, 20, 0, 1, 0},
                                                             {500, 20, 1, 1, 0},
                                                             {500, 20, 0, 0, 1},
                                                             {500, 20, 1, 0, 1},
                                                             {500, 20, 0, 1, 1},
                                                             {500, 20, 1, 1, 1}}};
constexpr std::array<const char*, 5> CaseArgNames{"pairs", "delay_ms", "prices_move", "all_traded", "tmpfs"};

BENCHMARK(BM_TradingRun)
    ->ArgNames({CaseArgNames.begin(), CaseArgNames.end()})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const auto& c : Cases)
            b->Args({c.begin(), c.end()});
    })
    ->Iterations(korvexbench::iterations(10))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The comparison with another build of this benchmark (--against=BINARY): each case of the summary runs in a child
// process of this binary and of the other in turn, the order swapped each round, so that both meet the same load; the
// children's own output follows as it comes, and a table puts their figures side by side at the end.
namespace compare {

// A case's name as the benchmark's filter finds it.
std::string caseName(const std::array<std::int64_t, 5>& c)
{
    std::string name = "BM_TradingRun";
    for (std::size_t i = 0; i < c.size(); ++i)
        name += '/' + std::string(CaseArgNames[i]) + ':' + std::to_string(c[i]);
    return name + '/';
}

// Runs `argv` with its standard output read into the returned text and copied to this one's as it comes; nothing
// when it cannot start or does not end within `limit` (it is then killed).
std::optional<std::string> runChild(const std::vector<std::string>& argv, bool echo,
                                    std::chrono::seconds limit = std::chrono::hours(2))
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    const auto deadline = SteadyClock::now() + limit;
    bool ended = false;
    char buffer[4096];
    while (SteadyClock::now() < deadline) {
        pollfd wait{out[0], POLLIN, 0};
        if (::poll(&wait, 1, 1000) <= 0)
            continue;
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) {
            ended = true;
            break;
        }
        text.append(buffer, std::size_t(got));
        if (echo) {
            std::fwrite(buffer, 1, std::size_t(got), stdout);
            std::fflush(stdout);
        }
    }
    ::close(out[0]);
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// The figures of one case as a child printed them: its summary line and its pages written per pair step.
struct CaseFigures
{
    std::string what;
    std::vector<double> summary; // own, ticker, open-order, commits, ticker commits: median, worst each; fsync, load
    double pagesMedian = -1;
    double pagesWorst = -1;
};

std::optional<CaseFigures> readFigures(const std::string& output)
{
    static const std::regex row(R"(\n  (\S.*?)\s+((?:[0-9.]+ +/ +[0-9.]+\s+){5})([0-9.]+)\s+([0-9.]+)\s*(?:\n|$))");
    static const std::regex number(R"([0-9.]+)");
    static const std::regex pages(R"(pages written ([0-9.]+) / ([0-9.]+))");
    const std::size_t summaryAt = output.find("\nsummary, 500 pairs");
    std::smatch found;
    if (summaryAt == std::string::npos ||
        !std::regex_search(output.begin() + std::ptrdiff_t(summaryAt), output.end(), found, row))
        return std::nullopt;
    CaseFigures figures;
    figures.what = found[1];
    const std::string pairs = found[2];
    for (auto it = std::sregex_iterator(pairs.begin(), pairs.end(), number); it != std::sregex_iterator(); ++it)
        figures.summary.push_back(std::stod(it->str()));
    figures.summary.push_back(std::stod(found[3]));
    figures.summary.push_back(std::stod(found[4]));
    if (std::regex_search(output, found, pages)) {
        figures.pagesMedian = std::stod(found[1]);
        figures.pagesWorst = std::stod(found[2]);
    }
    return figures;
}

// The commit a build of this benchmark measured: the one it printed, else its build tree's source's HEAD (a build
// from before the benchmark printed it).
std::string commitOf(const std::string& binary, const std::string& output)
{
    static const std::regex printed(R"(commit measured: (\S+))");
    std::smatch found;
    if (std::regex_search(output, found, printed))
        return found[1];
    for (std::filesystem::path folder = std::filesystem::path(binary).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        std::ifstream cache(folder / "CMakeCache.txt");
        for (std::string line; cache && std::getline(cache, line);) {
            const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
            if (line.rfind(key, 0) != 0)
                continue;
            const std::optional<std::string> head =
                runChild({"git", "-C", line.substr(key.size()), "rev-parse", "--short=9", "HEAD"}, false);
            if (head && !head->empty())
                return head->substr(0, head->find('\n')) + " (its source tree's HEAD)";
        }
        if (folder == folder.parent_path())
            break;
    }
    return "unknown";
}

int run(const std::string& against, int rounds, const std::string& rows)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::regex chosen(rows);
    std::vector<std::string> names;
    for (const auto& c : Cases)
        if (c[0] == 500 && c[1] == 20 && std::regex_search(caseName(c), chosen))
            names.push_back(caseName(c));
    struct Measured
    {
        std::string name;
        int round = 0;
        std::array<std::optional<CaseFigures>, 2> figures; // this binary's, the other's
    };
    std::vector<Measured> measured;
    std::array<std::string, 2> commits{KorvexBenchCommit, {}};
    const std::array<std::string, 2> binaries{self, against};
    std::printf("commit measured: %s; against %s, %d round(s) over %zu case(s), the binaries in turn\n",
                KorvexBenchCommit, against.c_str(), rounds, names.size());
    for (int round = 1; round <= rounds; ++round) {
        for (const std::string& name : names) {
            Measured& m = measured.emplace_back(Measured{name, round, {}});
            for (int turn = 0; turn < 2; ++turn) {
                const int which = (turn + round + 1) % 2; // this binary first in odd rounds
                std::printf("\n== round %d, %s, %s binary %s\n", round, name.c_str(), which == 0 ? "this" : "the other",
                            binaries[which].c_str());
                std::fflush(stdout);
                const std::optional<std::string> output =
                    runChild({binaries[which], "--benchmark_filter=^" + name}, true);
                if (!output) {
                    std::printf("== it failed\n");
                    continue;
                }
                m.figures[which] = readFigures(*output);
                if (commits[which].empty())
                    commits[which] = commitOf(binaries[which], *output);
            }
        }
    }
    std::printf("\ncomparison, 500 pairs, 20 ms round trips, median / worst of each child's runs, load at its end; "
                "this binary %s, the other %s (%s):\n",
                commits[0].c_str(), commits[1].c_str(), against.c_str());
    std::printf("  %-34s %5s %-6s %17s %17s %17s %17s %17s %9s %5s\n", "case", "round", "binary", "own % of trips",
                "ticker ms/call", "open-order ms", "commits/pair step", "pages wr/pair st", "fsync ms", "load");
    for (const Measured& m : measured) {
        for (int which = 0; which < 2; ++which) {
            const char* label = which == 0 ? "this" : "other";
            if (!m.figures[which] || m.figures[which]->summary.size() < 12) {
                std::printf("  %-34s %5d %-6s (no figures)\n", m.figures[0] ? m.figures[0]->what.c_str() : "", m.round,
                            label);
                continue;
            }
            const CaseFigures& f = *m.figures[which];
            const std::vector<double>& v = f.summary;
            std::printf("  %-34s %5d %-6s %7.2f / %7.2f %7.2f / %7.2f %7.2f / %7.2f %7.2f / %7.2f %7.1f / %7.1f "
                        "%9.2f %5.1f\n",
                        f.what.c_str(), m.round, label, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], f.pagesMedian,
                        f.pagesWorst, v[10], v[11]);
        }
    }
    std::fflush(stdout);
    return 0;
}

// The value of `--name=` among the arguments, taken out of them.
std::optional<std::string> takeArgument(int& argc, char** argv, std::string_view name)
{
    const std::string prefix = "--" + std::string(name) + '=';
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).rfind(prefix, 0) != 0)
            continue;
        std::string value = argv[i] + prefix.size();
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
        return value;
    }
    return std::nullopt;
}

} // namespace compare

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::string> against = compare::takeArgument(argc, argv, "against");
    const std::optional<std::string> rounds = compare::takeArgument(argc, argv, "rounds");
    const std::optional<std::string> rows = compare::takeArgument(argc, argv, "cases");
    if (against)
        return compare::run(*against, rounds ? std::max(1, std::atoi(rounds->c_str())) : 1,
                            rows.value_or("prices_move:0"));
    std::printf("commit measured: %s\n", KorvexBenchCommit);
    std::fflush(stdout);
    return korvexbench::runDatabaseBenchmarks(argc, argv);
}
