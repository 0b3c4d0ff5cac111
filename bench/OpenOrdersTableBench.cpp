// One OpenOrdersAdd as the open-order parser calls it for every order of every answer, on a temp database of 200
// open orders over 100 pairs (a buy and a sell each), 100 set-aside orders and one short ladder per pair; pauses 0.
// Mean per call:
// - BM_OpenOrdersAddUpdate: a sell seen again with a new amount (its row and the deposit written), the whole call;
// - BM_OpenOrdersAddUnchanged: a sell seen again as stored (nothing written), the whole call;
// - BM_OpenOrdersAddInsert: a new sell (its row inserted; it is deleted again outside the timing), the whole call;
// - BM_OpenOrdersAddReads: the reads of the call as separate statements (set-aside test, row test, short-ladder
//   test);
// - BM_OpenOrdersAddRecompute: the realised deposit taken again from the pair's rows.
// The write is the whole call less the reads and the recompute.

#include "Brief.h"
#include "BenchDatabase.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/upkeep/Schema.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "trading/openorders/OpenOrdersTable.h"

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
    QStringList statements{schema::openOrdersGeneratorSql(), schema::openOrdersTriggerLines().join(u'\n')};
    statements << QStringLiteral(
                      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                      "INSERT INTO OPENORDERS (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, AMOUNT, "
                      "STOPLOSS, TRAILINGSTOP, BIRZA) VALUES (10000 + :I, '01.02.2026 10:00:00', 'C' || :I || '/USDT', "
                      "'buy', '1.5', '2', '3', '---', '---', 'EXMO'); "
                      "INSERT INTO OPENORDERS (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, AMOUNT, "
                      "STOPLOSS, TRAILINGSTOP, BIRZA) VALUES (20000 + :I, '01.02.2026 10:00:00', 'C' || :I || '/USDT', "
                      "'sell', '1.6', '2', '3.2', '---', '---', 'EXMO'); "
                      "INSERT INTO VALUTNAYAPARA (VALPAIR, BIRZA, DEPOREALISED) VALUES ('C' || :I || '/USDT', 'EXMO', "
                      "'6.2'); "
                      "INSERT INTO TRASH_ORDERS (VALUTNAYAPARA, BIRZA, ORDERID, ORDER_EXECUTED) VALUES ('C' || :I || "
                      "'/USDT', 'EXMO', 30000 + :I, 'FALSE'); "
                      "INSERT INTO ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, SELL, TYPEORDER, BIRZA) VALUES (:I, "
                      "40000 + :I, 'C' || :I || '/USDT', 'Нет', 'sell', 'EXMO'); "
                      "I = I + 1; END END")
                      .arg(Pairs);
    return statements;
}

struct Fixture
{
    Fixture()
        : database(korvexbench::benchDatabase({u"OPENORDERS", u"VALUTNAYAPARA", u"TRASH_ORDERS", u"ORDERBUYSHORT"},
                                              setup()))
    {
        QStringList pairs;
        for (int i = 0; i < Pairs; ++i)
            pairs << pairName(i);
        SLValutnayaParaTrade.set(pairs);
        ActiveBirzaName.set(Exchange);
        http::setInstantWaits(true);
    }
    ~Fixture()
    {
        http::setInstantWaits(false);
        SLValutnayaParaTrade.set({});
        ActiveBirzaName.set({});
    }
    std::shared_ptr<BenchDatabase> database;
};

void sell(const QString& id, int pair, const QString& amount = QStringLiteral("3.4"))
{
    OpenOrdersAdd(id, QStringLiteral("01.02.2026 10:00:00"), pairName(pair), QStringLiteral("sell"),
                  QStringLiteral("1.7"), QStringLiteral("2"), amount, QStringLiteral("---"), QStringLiteral("---"),
                  Exchange);
}

void BM_OpenOrdersAddUpdate(benchmark::State& state)
{
    Fixture fixture;
    int i = 0;
    for (auto _ : state) {
        // Each round over the pairs changes every sell's amount, so the row and the deposit are written.
        const int pair = i % Pairs;
        const QString amount = (i++ / Pairs) % 2 == 0 ? QStringLiteral("3.4") : QStringLiteral("3.5");
        sell(QString::number(20000 + pair), pair, amount);
    }
}
BENCHMARK(BM_OpenOrdersAddUpdate)->Unit(benchmark::kMillisecond)->MinTime(korvexbench::minTime(2.0));

void BM_OpenOrdersAddUnchanged(benchmark::State& state)
{
    Fixture fixture;
    for (int pair = 0; pair < Pairs; ++pair)
        sell(QString::number(20000 + pair), pair);
    int i = 0;
    for (auto _ : state) {
        const int pair = i++ % Pairs;
        sell(QString::number(20000 + pair), pair);
    }
}
BENCHMARK(BM_OpenOrdersAddUnchanged)->Unit(benchmark::kMillisecond)->MinTime(korvexbench::minTime(2.0));

void BM_OpenOrdersAddInsert(benchmark::State& state)
{
    Fixture fixture;
    int i = 0;
    for (auto _ : state) {
        const int pair = i++ % Pairs;
        sell(QStringLiteral("50000"), pair);
        // The table keeps its 200 rows: the new one goes again through the table's own delete, untimed.
        state.PauseTiming();
        ordertable::OpenOrdersDel(QStringLiteral("50000"), pairName(pair), Exchange);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenOrdersAddInsert)->Unit(benchmark::kMillisecond)->MinTime(korvexbench::minTime(2.0));

void BM_OpenOrdersAddReads(benchmark::State& state)
{
    Fixture fixture;
    int i = 0;
    for (auto _ : state) {
        const int pair = i++ % Pairs;
        const QString id = QString::number(20000 + pair);
        benchmark::DoNotOptimize(GetExistTrashOrder(pairName(pair), Exchange, id));
        benchmark::DoNotOptimize(GetOpenOrdersExist(id, pairName(pair), Exchange));
        benchmark::DoNotOptimize(GetCheckShortOrderSellID(pairName(pair), id, Exchange));
    }
}
BENCHMARK(BM_OpenOrdersAddReads)->Unit(benchmark::kMillisecond)->MinTime(korvexbench::minTime(2.0));

void BM_OpenOrdersAddRecompute(benchmark::State& state)
{
    Fixture fixture;
    int i = 0;
    for (auto _ : state)
        UpdateDepoReleasedFromOpenOrders(pairName(i++ % Pairs), Exchange);
}
BENCHMARK(BM_OpenOrdersAddRecompute)->Unit(benchmark::kMillisecond)->MinTime(korvexbench::minTime(2.0));

} // namespace
