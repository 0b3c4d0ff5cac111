// The history window's refresh, which its timer runs on the window thread every 30 s by default, on a temp database
// of 20,000 ORDERBUY rows over 100 pairs (every other row sold, one in ten a pump row): the window's own
// UpdateOrdersList (offscreen, with its grid, model and status bar); its engine part alone, one read of the whole
// history of the active exchange into the grid's table (cells and row outcomes) and its statistics; and the
// statistics as the web page and the filtered views read them. Median and worst of the repetitions per call.

#include "Brief.h"
#include "BenchDatabase.h"
#include "database/upkeep/Schema.h"
#include "services/Globals.h"
#include "trading/history/HistoryStatistics.h"
#include "trading/history/OrderHistory.h"
#include "ui/history/FormBuyOrder.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int Pairs = 100;
const int Rows = korvexbench::scaled(20'000, 500);
const QString Exchange = QStringLiteral("EXMO");

QStringList setup()
{
    return {
        schema::orderBuyGeneratorSql(), schema::orderBuyTriggerLines().join(u'\n'),
        schema::pairIndexLines(schema::OrderBuyPairIndex).join(u'\n'),
        schema::pairIndexLines(schema::OrderBuyHistoryIndex).join(u'\n'), // as the program's upgrade makes it
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                       "INSERT INTO ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, "
                       "TYPEORDER, PRICE, QUANTITY, ORDERSELLS, PROCENTSELL, SUMM, SELL, SELLYES, PUMP, DATETIME, "
                       "DATETIMELOCAL) VALUES ('B' || :I, 'S' || :I, 'C' || MOD(:I, %2) || '/USDT', 'EXMO', 'ботом', "
                       "'long', 'buy', '100', '1', '100', '1.5', IIF(MOD(:I, 2) = 0, '101.5', NULL), 'Да', "
                       "IIF(MOD(:I, 2) = 0, 'Да', 'Нет'), IIF(MOD(:I, 10) = 0, 'Да', 'Нет'), "
                       "DATEADD(:I SECOND TO TIMESTAMP '2026-01-01 00:00:00'), "
                       "DATEADD(:I SECOND TO TIMESTAMP '2026-01-01 00:00:00')); "
                       "I = I + 1; END END")
            .arg(Rows)
            .arg(Pairs)};
}

struct Fixture
{
    // VIRTUALORDERS too: the history reads it to keep an emulated run's orders apart.
    Fixture() : database(korvexbench::benchDatabase({u"ORDERBUY", u"VIRTUALORDERS"}, setup()))
    {
        ActiveBirzaName.set(Exchange);
        SLPumpBalance.set({QStringLiteral("BTC"), QStringLiteral("USDT")});
    }
    ~Fixture()
    {
        SLPumpBalance.set({});
        ActiveBirzaName.set({});
    }
    std::shared_ptr<BenchDatabase> database;
};

void BM_HistoryWindowRefresh(benchmark::State& state)
{
    Fixture fixture;
    TFormBuyOrder window;
    window.show(); // the first load
    for (auto _ : state)
        window.UpdateOrdersList();
    window.close();
}

void BM_HistoryRefresh(benchmark::State& state)
{
    Fixture fixture;
    const QStringList trailing = {QStringLiteral("S1"), QStringLiteral("S3")};
    for (auto _ : state) {
        std::optional<orderhistory::Rows> rows = orderhistory::readOrderBuy(orderhistory::View::All, Exchange);
        if (!rows) {
            state.SkipWithError("the history could not be read");
            break;
        }
        const orderhistory::Table table = orderhistory::makeTable(std::move(*rows), trailing, true);
        // As the window takes them: from the rows it has just loaded.
        benchmark::DoNotOptimize(historyStatistic(table.size(), orderhistory::soldRows(table)));
    }
}

void BM_HistoryStatisticRead(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(OrderBuyHistoryCountStatistic(Rows, Exchange));
}

void medianAndWorst(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)
        ->Iterations(korvexbench::iterations(3))
        ->Repetitions(korvexbench::repetitions(9))
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_HistoryWindowRefresh)->Apply(medianAndWorst);
BENCHMARK(BM_HistoryRefresh)->Apply(medianAndWorst);
BENCHMARK(BM_HistoryStatisticRead)->Apply(medianAndWorst);

} // namespace
