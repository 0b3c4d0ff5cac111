// The two current-price routines of every run, on a temp database of 100 pairs with one open sell order each (a
// long bought row behind it, its current prices, its settings) and the board's rows of every pair:
// - BM_CurrentPriceValPairProfit: the profit cells of all 100 pairs (about ten reads a pair);
// - BM_UpdateCurrentPriceText: the price panel of one pair.

#include "Brief.h"
#include "BenchDatabase.h"
#include "database/upkeep/Schema.h"
#include "services/Globals.h"
#include "services/views/PriceBoard.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "trading/prices/TickerStatistics.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Pairs = 100;
const QString Exchange = QStringLiteral("EXMO");

QString pairName(int i)
{
    return QStringLiteral("C%1/USDT").arg(i);
}

QStringList setup()
{
    return {schema::orderBuyGeneratorSql(), schema::orderBuyTriggerLines().join(u'\n'),
            schema::openOrdersGeneratorSql(), schema::openOrdersTriggerLines().join(u'\n'),
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                "INSERT INTO VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY, DEPO, DEPOREALISED, SHORTDEPO) VALUES "
                "('C' || :I || '/USDT', 'EXMO', 'нет', '100', '50', '0'); "
                "INSERT INTO PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) VALUES ('C' || :I || '/USDT', "
                "'EXMO', '101', '102'); "
                "INSERT INTO OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, BIRZA) VALUES "
                "('S' || :I, 'C' || :I || '/USDT', 'sell', 'EXMO'); "
                "INSERT INTO ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, "
                "TYPEORDER, PRICE, QUANTITY, ORDERSELLS, SELL, SELLYES) VALUES ('B' || :I, 'S' || :I, "
                "'C' || :I || '/USDT', 'EXMO', 'ботом', 'long', 'buy', '100', '1', '100', 'Да', 'Нет'); "
                "I = I + 1; END END")
                .arg(Pairs)};
}

struct Fixture
{
    Fixture()
        : database({u"ORDERBUY", u"VALUTNAYAPARA", u"PRICEALLVALUTNAYAPARA", u"OPENORDERS", u"ORDERSSHORTCURRENT"},
                   setup())
    {
        ActiveBirzaName.set(Exchange);
        KomissiyaBirza = 0.1;
        QStringList pairs;
        QList<PriceBoard::Row> rows;
        for (int i = 0; i < Pairs; ++i) {
            pairs << pairName(i);
            rows.append({pairName(i), {}, {}});
        }
        SLValutnayaParaTrade.set(pairs);
        priceBoard().setRows(rows);
    }
    ~Fixture()
    {
        priceBoard().clear();
        SLValutnayaParaTrade.set({});
        KomissiyaBirza = 0;
        ActiveBirzaName.set({});
    }
    BenchDatabase database;
};

void BM_CurrentPriceValPairProfit(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        currentPriceProfitCells(Exchange);
}
BENCHMARK(BM_CurrentPriceValPairProfit)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(korvexbench::minTime(1.0))
    ->Repetitions(korvexbench::repetitions(5))
    ->ReportAggregatesOnly(true);

void BM_UpdateCurrentPriceText(benchmark::State& state)
{
    Fixture fixture;
    int i = 0;
    for (auto _ : state)
        updateCurrentPriceTextBody(pairName(i++ % Pairs), Exchange);
}
BENCHMARK(BM_UpdateCurrentPriceText)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(korvexbench::minTime(1.0))
    ->Repetitions(korvexbench::repetitions(5))
    ->ReportAggregatesOnly(true);

} // namespace
