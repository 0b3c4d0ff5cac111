// One trading run through the trading thread's frame over N Binance pairs, waits at 0 and recorded, read as medians:
// BM_TradingRunFrame/N times the working period's start and one run whose per-pair step is only the start-pair
// handling (the skip test and the start pair written at every pair, [core] ResetTradingCycle "false") and the end of
// the pair (its status line; OrdersDelay "0"). Counters: seconds per pair (s_per_pair), and the run's waits summed in ms
// (waits_ms: the 100 ms pause after a run with pairs). The requests and the database work of the full pair step are
// not part of this figure.

#include "BenchDatabase.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "trading/TradingThread.h"

#include <benchmark/benchmark.h>

#include <QtCore/qdatetime.h>

namespace {

void BM_TradingRunFrame(benchmark::State& state)
{
    const int count = int(state.range(0));
    BenchDatabase db({u"BIRZA", u"VALUTNAYAPARA"},
                     {QStringLiteral("insert into BIRZA (NAMEBIRZA, ENABLEDBIRZA) values ('BINANCE', 'Да')")});
    SetConfValue(conf::section::core, conf::key::ResetTradingCycle, u"false");
    QStringList pairs;
    for (int i = 0; i < count; ++i)
        pairs << QStringLiteral("C%1/USDT").arg(i, 4, 10, QLatin1Char('0'));
    SLValutnayaParaTrade.set(pairs);
    ValPairTradeCount = count;
    HomeForm.CheckBalance = true;
    BotRunning = true;
    http::setInstantWaits(true);
    trading::setPairStepHook([](trading::RunState& run, const QString& pair) {
        if (run.index == 0)
            run.runStart = QDateTime::currentDateTime();
        run.pairStart = QDateTime::currentDateTime();
        if (trading::StartPairSkip(run, pair) || trading::StartPairStore(run, pair))
            return trading::PairEnd::NextPair;
        return trading::PairEnd::EndOfPair;
    });

    UpdateUserInfo thread;
    thread.endPeriodAfterRun(true);
    double waitsMs = 0;
    for (auto _ : state) {
        http::clearRecordedWaits();
        thread.BotWork();
        state.PauseTiming();
        waitsMs = 0;
        for (const http::RecordedWait& wait : http::recordedWaits())
            waitsMs += double(wait.time.count());
        state.ResumeTiming();
    }
    state.counters["s_per_pair"] =
        benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
    state.counters["waits_ms"] = waitsMs;

    trading::setPairStepHook({});
    http::setInstantWaits(false);
    BotRunning = false;
    HomeForm.CheckBalance = false;
    SLValutnayaParaTrade.set({});
    ValPairTradeCount = 0;
}
BENCHMARK(BM_TradingRunFrame)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
