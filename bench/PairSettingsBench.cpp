// Time to write the PRICECHANGEOVERTIME section of 10,000 rows, and to write it and save it as a file (the goal is
// under 1 s); time to import such a section into an empty table (the goal is under 2 s). Read the median.

#include "Brief.h"
#include "BenchDatabase.h"
#include "database/Accessor.h"
#include "database/upkeep/Schema.h"
#include "settings/pairs/PairSettingsFile.h"
#include "settings/pairs/PairSettingsImport.h"
#include "settings/pairs/PairSettingsWriter.h"

#include <QtCore/qfile.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Rows = 10000;

// TRADEBD.FDB holding a price history of 10,000 rows, with the table of the newest rows and the view over both that
// the section writer reads.
class Fixture : public BenchDatabase
{
public:
    Fixture()
        : BenchDatabase(
              {schema::PriceHistoryTable, schema::PriceHistoryRecentTable},
              {schema::priceHistoryViewLines().join(QStringLiteral("\r\n")),
               QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                              "INSERT INTO PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, AVERAGE, BIRZA, "
                              "NOT_DELETE) VALUES "
                              "('C' || MOD(:I, 50) || '/USDT', DATEADD(:I MINUTE TO TIMESTAMP '2026-01-01 00:00:00'), "
                              "'0.00012345', '0.00012399', '0.00012372', 'BINANCE', 'FALSE'); I = I + 1; END END")
                   .arg(Rows)})
    {
    }
};

QStringList section()
{
    return GetSaveSeveralPairSettings(QStringLiteral("PRICECHANGEOVERTIME"), {QStringLiteral("0")},
                                      QStringLiteral("BINANCE"), true, false);
}

void BM_PriceHistorySection(benchmark::State& state)
{
    Fixture fixture;
    const bool toFile = state.range(0) != 0;
    const QString path = fixture.folder() + QStringLiteral("restore.backup");
    qsizetype lines = 0;
    for (auto _ : state) {
        const QStringList written = section();
        lines = written.size();
        if (toFile && !pairsettings::saveLinesToFile(path, written))
            state.SkipWithError("file not written");
    }
    if (lines != Rows + 2)
        state.SkipWithError("the section is not whole");
}
BENCHMARK(BM_PriceHistorySection)
    ->ArgName("file")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(korvexbench::repetitions(5))
    ->ReportAggregatesOnly(true);

void BM_PriceHistoryImport(benchmark::State& state)
{
    Fixture fixture;
    const QStringList lines = section();
    for (auto _ : state) {
        state.PauseTiming();
        accessor::runStatement(TDM::Q::QueryDEL, {}, {QStringLiteral("delete from PRICECHANGEOVERTIME")});
        state.ResumeTiming();
        GetLoadSeveralPairSettings(QStringLiteral("PRICECHANGEOVERTIME"), lines, QStringLiteral("BINANCE"), true,
                                   false);
    }
    if (lines.size() != Rows + 2 || FormSaveLoadSeveralPair().Errors)
        state.SkipWithError("the section was not imported");
}
BENCHMARK(BM_PriceHistoryImport)->Unit(benchmark::kMillisecond)->Repetitions(korvexbench::repetitions(5))->ReportAggregatesOnly(true);

} // namespace
