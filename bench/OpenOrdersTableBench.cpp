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
// On the program's whole schema, 500 open orders over 50 pairs, each named by a row of one of the tables that make an
// order this folder's own (one in ten by none: another folder's), among a few thousand rows of history in them:
// - BM_OwnOpenOrdersDeposit: the refresh's realised deposits of every pair after a write, in one prefetch scope as
//   the refresh takes them, with the pages the database fetched for it;
// - BM_OwnOpenOrdersDepositOnePair: one pair's sum read key by key, as outside a refresh.

#include "Brief.h"
#include "BenchDatabase.h"
#include "PageProbe.h"
#include "database/AccessorPrefetch.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/upkeep/Schema.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "trading/openorders/OpenOrdersTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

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

constexpr int OwnPairs = 50;
constexpr int OwnOrders = 500;
constexpr int HistoryRows = 1000; // per table; ORDERBUY three times as many

QString ownPairName(int i)
{
    return QStringLiteral("D%1/USDT").arg(i);
}

// Open order K (ids from 100000) in pair K mod 50, named by: K mod 10 = 0, 1 a buy's ORDERID; 2, 3 a buy's
// ORDERIDSELL; 4 ORDERBUYSHORT; 5 ORDERSSHORTCURRENT; 6 a pump buy's ORDERID; 7 its ORDERIDSELL; 8 MINIMAL; 9 none.
// The history's rows name ids from 500000 on, in the same pairs.
QStringList ownOrdersSetup()
{
    const QString pair = QStringLiteral("'D' || MOD(:I, %1) || '/USDT'").arg(OwnPairs);
    const QString id = QStringLiteral("(100000 + :I)");
    const QString block = QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN %2 "
                                         "I = I + 1; END END");
    QStringList statements;
    statements << block.arg(OwnPairs).arg(QStringLiteral("INSERT INTO VALUTNAYAPARA (VALPAIR, BIRZA, DEPOREALISED) "
                                                         "VALUES ('D' || :I || '/USDT', 'EXMO', '0');"));
    statements << block.arg(OwnOrders).arg(
        QStringLiteral("INSERT INTO OPENORDERS (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, AMOUNT, "
                       "STOPLOSS, TRAILINGSTOP, BIRZA) VALUES (%1, '01.02.2026 10:00:00', %2, IIF(MOD(:I, 2) = 0, "
                       "'buy', 'sell'), '1.5', '2', '3', '---', '---', 'EXMO'); "
                       "IF (MOD(:I, 10) IN (0, 1)) THEN INSERT INTO ORDERBUY (ORDERID, VALUTNAYAPARA, SELL, BIRZA) "
                       "VALUES (%1, %2, 'Нет', 'EXMO'); "
                       "IF (MOD(:I, 10) IN (2, 3)) THEN INSERT INTO ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, "
                       "SELL, BIRZA) VALUES (900000 + :I, %1, %2, 'Да', 'EXMO'); "
                       "IF (MOD(:I, 10) = 4) THEN INSERT INTO ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, BIRZA) "
                       "VALUES (:I, %1, %2, 'EXMO'); "
                       "IF (MOD(:I, 10) = 5) THEN INSERT INTO ORDERSSHORTCURRENT (IDSHORT, ORDERID, VALUTNAYAPARA, "
                       "BIRZA) VALUES (:I, %1, %2, 'EXMO'); "
                       "IF (MOD(:I, 10) = 6) THEN INSERT INTO ORDERBUYPUMP (ORDERID, VALUTNAYAPARA, BIRZA) VALUES (%1, "
                       "%2, 'EXMO'); "
                       "IF (MOD(:I, 10) = 7) THEN INSERT INTO ORDERBUYPUMP (ORDERID, ORDERIDSELL, VALUTNAYAPARA, "
                       "BIRZA) VALUES (900000 + :I, %1, %2, 'EXMO'); "
                       "IF (MOD(:I, 10) = 8) THEN INSERT INTO MINIMAL (ORDERID, VALUTNAYAPARA, BIRZA) VALUES (%1, %2, "
                       "'EXMO');")
            .arg(id, pair));
    const QString old = QStringLiteral("(500000 + :I)");
    const QString oldSell = QStringLiteral("(700000 + :I)");
    const QString buys = QStringLiteral("INSERT INTO ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, SELL, BIRZA) "
                                        "VALUES (%1, %2, %3, 'Да', 'EXMO');")
                             .arg(old, oldSell, pair);
    const QString others =
        QStringLiteral(
            "INSERT INTO ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, BIRZA) VALUES (:I, %1, %2, 'EXMO'); "
            "INSERT INTO ORDERSSHORTCURRENT (IDSHORT, ORDERID, VALUTNAYAPARA, BIRZA) VALUES (:I, %1, %2, "
            "'EXMO'); "
            "INSERT INTO ORDERBUYPUMP (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA) VALUES (%1, %3, %2, "
            "'EXMO'); "
            "INSERT INTO MINIMAL (ORDERID, VALUTNAYAPARA, BIRZA) VALUES (%1, %2, 'EXMO');")
            .arg(old, pair, oldSell);
    statements << block.arg(HistoryRows * 3).arg(buys) << block.arg(HistoryRows).arg(others);
    return statements;
}

// The program's whole schema (its indexes with it) in a program folder of its own, filled as above.
struct OwnOrdersFixture
{
    OwnOrdersFixture()
    {
        const QString folder = QFile::decodeName(QByteArray::fromStdString(dir.path().string())) + u'/';
        services::setProgramFolderOverride(folder);
        installed = std::make_unique<testsupport::InstalledDatabase>(folder);
        for (const QString& statement : ownOrdersSetup())
            installed->database().execute(statement);
        for (int i = 0; i < OwnPairs; ++i)
            pairs << ownPairName(i);
        SLValutnayaParaTrade.set(pairs);
        ActiveBirzaName.set(Exchange);
        probe = std::make_unique<benchpages::PageProbe>(installed->database());
        probe->calibrate();
    }
    ~OwnOrdersFixture()
    {
        probe.reset();
        SLValutnayaParaTrade.set({});
        ActiveBirzaName.set({});
        installed.reset();
        services::clearProgramFolderOverride();
    }

    // A write the sums' reads depend on, changing nothing: the next refresh reads them all again.
    static void touch()
    {
        accessor::runStatement(TDM::Q::QueryUpdate, {},
                               {QStringLiteral("update MINIMAL set ORDERID=ORDERID where ORDERID='-'")});
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::InstalledDatabase> installed;
    std::unique_ptr<benchpages::PageProbe> probe;
    QStringList pairs;
};

void BM_OwnOpenOrdersDeposit(benchmark::State& state)
{
    OwnOrdersFixture fixture;
    UpdateDepoReleasedFromOpenOrders(fixture.pairs, Exchange); // the stored deposits settle: no write after this
    benchpages::Pages pages;
    int calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OwnOrdersFixture::touch();
        const benchpages::Pages before = fixture.probe->read();
        state.ResumeTiming();
        {
            const accessor::PrefetchScope prefetch;
            UpdateDepoReleasedFromOpenOrders(fixture.pairs, Exchange);
        }
        state.PauseTiming();
        benchpages::PageProbe::addPages(pages, {}, fixture.probe->between(before, fixture.probe->read()));
        ++calls;
        state.ResumeTiming();
    }
    const double n = calls > 0 ? calls : 1;
    std::printf("BM_OwnOpenOrdersDeposit: %d open orders, pages fetched per refresh %.0f\n", OwnOrders,
                double(pages.fetches) / n);
    std::fflush(stdout);
    state.counters["pages_fetched"] = double(pages.fetches) / n;
}
BENCHMARK(BM_OwnOpenOrdersDeposit)->Unit(benchmark::kMillisecond)->MinTime(korvexbench::minTime(2.0));

void BM_OwnOpenOrdersDepositOnePair(benchmark::State& state)
{
    OwnOrdersFixture fixture;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetQuantityOpenOrders(ownPairName(i++ % OwnPairs), Exchange));
}
BENCHMARK(BM_OwnOpenOrdersDepositOnePair)->Unit(benchmark::kMillisecond)->MinTime(korvexbench::minTime(2.0));

} // namespace
