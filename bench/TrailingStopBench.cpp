// The two stop-loss routines that run for every open order and pair of every trading pass, on a temp database of
// 500 ORDERBUY rows over 100 pairs (five each; the rows of pairs 0 to 49 are unsold with an active trailing stop,
// those of pairs 50 to 99 are sold), with each pair's settings, prices and one open order, and the current-price
// board's trailing cell of every pair. Median of the repetitions per call:
// - BM_TrailingStepUnmoved: one trailing step of an active order whose price has not moved (no raise, the sell order
//   far above the price, so it stays; the board's trailing cell is refreshed);
// - BM_SoldOrderCheckNoneUnsold: one sold-order check of a pair without unsold sell orders.

#include "Brief.h"
#include "BenchDatabase.h"
#include "database/upkeep/Schema.h"
#include "positions/SoldOrders.h"
#include "positions/StopLoss.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Pairs = 100;
constexpr int Rows = 500;
const QString Exchange = QStringLiteral("EXMO");

QString pairName(int i)
{
    return QStringLiteral("C%1/USDT").arg(i);
}

QStringList setup()
{
    return {schema::orderBuyGeneratorSql(),
            schema::orderBuyTriggerLines().join(u'\n'),
            schema::pairIndexLines(schema::OrderBuyPairIndex).join(u'\n'), // as the program's upgrade makes it
            schema::openOrdersGeneratorSql(),
            schema::openOrdersTriggerLines().join(u'\n'),
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                "INSERT INTO ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, "
                "TYPEORDER, PRICE, QUANTITY, ORDERSELLS, KOMISSIYA, STOPLOSS, TRAILINGPRICE, SUMMASELL, SUMM, SELL, "
                "SELLYES) VALUES ('B' || :I, 'S' || :I, 'C' || MOD(:I, %2) || '/USDT', 'EXMO', 'ботом', 'long', "
                "'buy', '100', '1', '100', '0.1', '100.4', '101.2', '1000', '1000', 'Да', "
                "IIF(MOD(:I, %2) < %2 / 2, 'Нет', 'Да')); "
                "I = I + 1; END END")
                .arg(Rows)
                .arg(Pairs),
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                "INSERT INTO VALUTNAYAPARA (VALPAIR, BIRZA, STOPLOSS, STOPLOSSPROCENT, TRAILINGSTOP, "
                "TRAILINGSTOPPOROG, TRAILINGSTOPFIRSTPROCENT, SHORTENABLE) VALUES ('C' || :I || '/USDT', 'EXMO', "
                "'да', '2', 'да', '1', '0.2', 'нет'); "
                "INSERT INTO PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) VALUES ('C' || :I || '/USDT', "
                "'EXMO', '101', '100'); "
                "INSERT INTO OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, STOPLOSS, TRAILINGSTOP, BIRZA) VALUES "
                "('S' || :I, 'C' || :I || '/USDT', 'sell', '100.4(+0.3)', '---', 'EXMO'); "
                "I = I + 1; END END")
                .arg(Pairs)};
}

struct Fixture
{
    Fixture() : database({u"ORDERBUY", u"VALUTNAYAPARA", u"PRICEALLVALUTNAYAPARA", u"OPENORDERS"}, setup())
    {
        ActiveBirzaName.set(Exchange);
        KomissiyaBirza = 0.1;
        BotRunning = true;
        http::setInstantWaits(true);
        for (int i = 0; i < Pairs; ++i) {
            priceBoard().addRow(pairName(i));
            priceBoard().addCell(PriceBoard::rowName(pairName(i)) + QStringLiteral("trailingstop"));
        }
    }
    ~Fixture()
    {
        priceBoard().clear();
        http::setInstantWaits(false);
        BotRunning = false;
        KomissiyaBirza = 0;
        ActiveBirzaName.set({});
    }
    BenchDatabase database;
};

void BM_TrailingStepUnmoved(benchmark::State& state)
{
    Fixture fixture;
    int i = 0;
    for (auto _ : state) {
        // Rows 0 .. 49 of each round of 100 are the unsold ones.
        const int row = (i % (Pairs / 2)) + Pairs * ((i / (Pairs / 2)) % (Rows / Pairs));
        ++i;
        positions::TrailingStopCheckOrder(QStringLiteral("S%1").arg(row), pairName(row % Pairs), Exchange, false, {},
                                          {});
    }
}
BENCHMARK(BM_TrailingStepUnmoved)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(korvexbench::minTime(1.0))
    ->Repetitions(korvexbench::repetitions(9))
    ->ReportAggregatesOnly(true);

void BM_SoldOrderCheckNoneUnsold(benchmark::State& state)
{
    Fixture fixture;
    int i = 0;
    for (auto _ : state)
        positions::OrderSellsInSell(pairName(Pairs / 2 + i++ % (Pairs / 2)), Exchange, {});
}
BENCHMARK(BM_SoldOrderCheckNoneUnsold)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(korvexbench::minTime(1.0))
    ->Repetitions(korvexbench::repetitions(9))
    ->ReportAggregatesOnly(true);

} // namespace
