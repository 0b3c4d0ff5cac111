// The fill check of the virtual order book after a price-board refresh, read as medians:
// - BM_VirtualFillCheck/0: a board of 2,000 pairs against 500 open virtual orders on 500 of them, none reached:
//   the whole cost the check adds to a refresh (one pass over the board in memory, no statement);
// - BM_VirtualFillCheck/10: the same with 10 orders reached on each refresh, their update transaction included.
// check_ms is the mean time of one check.

#include "Brief.h"
#include "BenchDatabase.h"
#include "database/Accessor.h"
#include "exchanges/virtual/VirtualOrderBook.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int Pairs = 2000;
constexpr int Orders = 500;

QStringList openOrders()
{
    // Every fourth pair holds one order: buys below the board's ask, sells above its bid.
    return {QStringLiteral("CREATE UNIQUE INDEX VIRTUALORDERS_ORDERID ON VIRTUALORDERS (ORDERID)"),
            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                           "INSERT INTO VIRTUALORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, KIND, PRICE, "
                           "QUANTITY, STATE, PUMP, PLACED) VALUES (IIF(MOD(:I, 2) = 0, 'b', 's') || :I, "
                           "'C' || (:I * 4) || '/USDT', 'BINANCE', IIF(MOD(:I, 2) = 0, 'buy', 'sell'), 'limit', "
                           "IIF(MOD(:I, 2) = 0, '0.5', '100000'), '1', 'open', 'False', "
                           "'2026-12-13 12:00:00'); I = I + 1; END END")
                .arg(Orders)};
}

std::vector<virtualorders::BoardPrice> board(int reached)
{
    std::vector<virtualorders::BoardPrice> prices;
    prices.reserve(Pairs);
    for (int i = 0; i < Pairs; ++i) {
        // The first `reached` buy orders (on pairs 0, 8, 16, ...) see their ask fall to their price.
        const bool reach = i % 8 == 0 && i / 8 < reached;
        prices.push_back({QStringLiteral("C%1/USDT").arg(i), QStringLiteral("%1.12345678").arg(i + 1),
                          reach ? QStringLiteral("0.5") : QStringLiteral("%1.22345678").arg(i + 1)});
    }
    return prices;
}

void BM_VirtualFillCheck(benchmark::State& state)
{
    const int reached = int(state.range(0));
    BenchDatabase database({u"VIRTUALORDERS"}, openOrders());
    const QString exchange = QStringLiteral("BINANCE");
    const std::vector<virtualorders::BoardPrice> prices = board(reached);
    virtualorders::forgetKeptOrders();
    virtualorders::checkFills(exchange, {}); // the book is read once per process, before the first board

    double checkMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(virtualorders::checkFills(exchange, prices));
        checkMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (reached > 0) {
            // The filled orders open again for the next refresh, outside the timing.
            state.PauseTiming();
            accessor::runStatement(TDM::Q::QueryUpdate, {},
                                   {QStringLiteral("update VIRTUALORDERS set STATE='open', FILLED=null where STATE='filled'")});
            virtualorders::forgetKeptOrders();
            virtualorders::checkFills(exchange, {});
            state.ResumeTiming();
        }
    }
    state.counters["check_ms"] = checkMs / double(state.iterations());
    state.counters["open_orders"] = Orders;
    state.counters["board_pairs"] = Pairs;
    virtualorders::forgetKeptOrders();
}
BENCHMARK(BM_VirtualFillCheck)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(korvexbench::repetitions(5))->ReportAggregatesOnly(true);
// Each iteration reopens the filled orders outside the timing: a fixed count keeps that work bounded.
BENCHMARK(BM_VirtualFillCheck)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(korvexbench::iterations(50))
    ->Repetitions(korvexbench::repetitions(5))
    ->ReportAggregatesOnly(true);

} // namespace
