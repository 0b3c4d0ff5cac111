// The ticker refresh, read as medians:
// - BM_TickerRead/N: the reading of an N-symbol Binance book-ticker answer for a list of N pairs (the index and one
//   look-up per pair), no database and no pauses; 500 and 2,000 show that it grows linearly; median and worst of ten
//   repetitions, goal at 2,000: 2 ms;
// - BM_TickerReadTwenty/N: the same for the 20 pairs of a trading step's refresh;
// - BM_TickerStore/N: the refresh after its request for N pairs against a temp database: the per-pair reads
//   (existence, freeze, jump protection, tick digits) and the one transaction of every pair's update and history
//   row, pauses off; write_ms is that transaction alone. The pauses the refresh keeps add 11 ms per pair on top
//   (pauses_ms).

#include "Brief.h"
#include "BenchDatabase.h"
#include "exchanges/TickerIndex.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "trading/prices/TickerStatistics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

QStringList pairList(int count)
{
    QStringList pairs;
    for (int i = 0; i < count; ++i)
        pairs.append(QStringLiteral("C%1/USDT").arg(i));
    return pairs;
}

QString bookTicker(int count)
{
    QString body = QStringLiteral("[");
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            body += u',';
        body += QStringLiteral("{\"symbol\":\"C%1USDT\",\"bidPrice\":\"%2.12345678\",\"bidQty\":\"12.00000000\","
                               "\"askPrice\":\"%2.22345678\",\"askQty\":\"3.00000000\"}")
                    .arg(i)
                    .arg(i + 1);
    }
    return body + u']';
}

// Reads `pairs` from `answer` once per iteration.
void readPairs(benchmark::State& state, const QStringList& pairs, const QString& answer)
{
    for (auto _ : state) {
        ticker::Index index(ticker::Dialect::Binance, {answer}, pairs);
        int found = 0;
        for (const QString& pair : pairs)
            found += index.take(pair) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}

void BM_TickerRead(benchmark::State& state)
{
    const QString answer = bookTicker(int(state.range(0)));
    readPairs(state, pairList(int(state.range(0))), answer);
    state.counters["answer_kB"] = double(answer.toUtf8().size()) / 1024.0;
}
BENCHMARK(BM_TickerRead)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(korvexbench::repetitions(10))
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

// A trading step's refresh: the first 20 pairs of an N-symbol answer.
void BM_TickerReadTwenty(benchmark::State& state)
{
    readPairs(state, pairList(20), bookTicker(int(state.range(0))));
}
BENCHMARK(BM_TickerReadTwenty)->Arg(500)->Unit(benchmark::kMicrosecond)->Repetitions(korvexbench::repetitions(5))->ReportAggregatesOnly(true);

QStringList storeRows(int count)
{
    return {QStringLiteral("CREATE INDEX VALUTNAYAPARA_KEY ON VALUTNAYAPARA (VALPAIR, BIRZA)"),
            QStringLiteral("CREATE INDEX PRICEALL_KEY ON PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA)"),
            QStringLiteral("CREATE INDEX BINANCE_LIMITS_KEY ON BINANCE_LIMITS (VALUTNAYAPARA)"),
            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                           "INSERT INTO VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY, SHORTENABLE, ZASHITACENIPROCENT) "
                           "VALUES ('C' || :I || '/USDT', 'BINANCE', 'нет', 'нет', '0'); "
                           "INSERT INTO BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) VALUES ('C' || :I || '/USDT', "
                           "'0.00001000'); I = I + 1; END END")
                .arg(count)};
}

void BM_TickerStore(benchmark::State& state)
{
    const int count = int(state.range(0));
    BenchDatabase database({u"VALUTNAYAPARA", u"PRICEALLVALUTNAYAPARA", u"PRICECHANGEOVERTIME",
                            u"PRICECHANGEOVERTIME_RECENT", u"BINANCE_LIMITS",
                            u"ORDERSSHORTCURRENT", u"ORDERBUY", u"VIRTUALORDERS"},
                           storeRows(count));
    BotRunning = true;
    TimeBirza.set(QStringLiteral("13.12.2026 12:00:00"));
    const QStringList pairs = pairList(count);
    const QStringList answers{bookTicker(count)};
    ticker::storeAnswers({}, QStringLiteral("BINANCE"), pairs, answers, false); // the rows exist from here on
    double writeMs = 0;
    for (auto _ : state) {
        std::chrono::nanoseconds write{0};
        ticker::storeAnswers({}, QStringLiteral("BINANCE"), pairs, answers, false, &write);
        writeMs += std::chrono::duration<double, std::milli>(write).count();
    }
    state.counters["write_ms"] = writeMs / double(state.iterations());
    state.counters["pauses_ms"] = 11.0 * count;
    BotRunning = false;
    TimeBirza.set({});
}
BENCHMARK(BM_TickerStore)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(korvexbench::iterations(10));

} // namespace
