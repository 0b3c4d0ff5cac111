// The price history over a long history: four pairs of Binance with 20,000 rows each, three seconds apart (the last
// at the exchange clock, about 17 hours back), under the index the program makes (layout 1) and under the earlier
// one on pair and exchange only that databases had before the upgrade (layout 0):
// - BM_MaxProfit: the max-profit figure of one pair over its 60-minute window (six window reads);
// - BM_PriceExtremes: the highest and the lowest buy price of one pair over 30 minutes;
// - BM_HistoryRows: one history row for each pair in one commit, as a ticker refresh wrote them before;
// - BM_RefreshRows: the same for 40 pairs of 2,000 rows each, written straight into the history (0) and by the ticker
//   refresh itself, into the newest rows' table moved into the history every so many refreshes (1).
// Each prints the database pages fetched and written per call: they do not vary with the machine's load.

#include "Brief.h"
#include "PageProbe.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/fb/Query.h"
#include "database/upkeep/Schema.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "trading/booking/MaxProfit.h"
#include "trading/prices/PriceHistory.h"
#include "trading/prices/TickerStatistics.h"

#include <benchmark/benchmark.h>

#include <QtCore/qfile.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int Pairs = 4;
const int RowsPerPair = korvexbench::scaled(20'000, 500);
const QString Exchange = QStringLiteral("BINANCE");
const QString ClockNow = QStringLiteral("18.02.2021 15:51:58");

QString pairName(int i)
{
    return QStringLiteral("H%1/USDT").arg(i);
}

class History
{
public:
    explicit History(bool windowIndex, int pairs = Pairs, int rowsPerPair = RowsPerPair) : m_pairs(pairs)
    {
        m_folder = QFile::decodeName(QByteArray::fromStdString(m_dir.path().string())) + u'/';
        services::setProgramFolderOverride(m_folder);
        m_database = std::make_unique<testsupport::InstalledDatabase>(m_folder);
        testsupport::TempDatabase& db = m_database->database();
        if (!windowIndex) {
            db.execute(QStringLiteral("DROP INDEX ") + schema::PriceHistoryIndex.name.toString());
            db.execute(QStringLiteral("CREATE INDEX ") + schema::PriceHistoryPairIndex.toString() +
                       QStringLiteral(" ON PRICECHANGEOVERTIME (VALUTNAYAPARA, BIRZA)"));
        }
        for (int i = 0; i < pairs; ++i) {
            db.execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, MAXPOFITTIME, MAXPROFITBUY, "
                                      "MAXPROFITSELL) values ('%1', 'BINANCE', '60', '10', '10')")
                           .arg(pairName(i)));
            db.execute(QStringLiteral("insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('%1', '0.01')")
                           .arg(pairName(i)));
        }
        // Time by time, every pair's row, as the ticker refreshes write them.
        db.execute(QStringLiteral(
                       "EXECUTE BLOCK AS DECLARE T INTEGER = 0; DECLARE P INTEGER; BEGIN WHILE (T < %1) DO BEGIN "
                       "P = 0; WHILE (P < %2) DO BEGIN INSERT INTO PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, "
                       "SELL, AVERAGE, BIRZA) VALUES ('H' || :P || '/USDT', DATEADD(-3 * (%1 - 1 - :T) SECOND TO "
                       "TIMESTAMP '2021-02-18 15:51:58'), 100 + MOD(:T, 97) / 10.0, 110 + MOD(:T, 89) / 10.0, '105', "
                       "'BINANCE'); P = P + 1; END T = T + 1; END END")
                       .arg(rowsPerPair)
                       .arg(pairs));
        TimeBirza.set(ClockNow);
        KomissiyaBirza = 0.1;
        m_probe = std::make_unique<benchpages::PageProbe>(db);
        m_probe->calibrate();
    }

    ~History()
    {
        m_probe.reset();
        TimeBirza.set({});
        KomissiyaBirza = 0;
        m_database.reset();
        services::clearProgramFolderOverride();
    }

    // Runs `call` once per iteration, timed alone, and prints the pages per call.
    void measure(benchmark::State& state, const std::string& what, const std::function<void()>& call)
    {
        benchpages::Pages pages;
        int calls = 0;
        for (auto _ : state) {
            const benchpages::Pages before = m_probe->read();
            const auto start = std::chrono::steady_clock::now();
            call();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            benchpages::PageProbe::addPages(pages, {}, m_probe->between(before, m_probe->read()));
            ++calls;
        }
        const double n = calls > 0 ? calls : 1;
        std::printf("%s: pages per call fetched %.1f, written %.1f\n", what.c_str(), double(pages.fetches) / n,
                    double(pages.writes) / n);
        std::fflush(stdout);
        state.counters["pages_fetched"] = double(pages.fetches) / n;
        state.counters["pages_written"] = double(pages.writes) / n;
    }

    int pairs() const { return m_pairs; }

private:
    int m_pairs;
    testsupport::TempDir m_dir;
    QString m_folder;
    std::unique_ptr<testsupport::InstalledDatabase> m_database;
    std::unique_ptr<benchpages::PageProbe> m_probe;
};

std::string layoutName(const benchmark::State& state, const char* what)
{
    return std::string(what) + (state.range(0) != 0 ? ", window index" : ", earlier pair index");
}

void writeHistoryRows(int pairs, const QString& at)
{
    accessor::runRoutine(
        TDM::Q::QueryUpdate, {.tag = procedureTag(u"ParsingStatValPar")}, [&](fb::Query& q, fb::Transaction& t) {
            for (int p = 0; p < pairs; ++p) {
                accessor::execLines(q,
                                    {QStringLiteral("insert into PRICECHANGEOVERTIME (VALUTNAYAPARA,DATETIME,BUY,"
                                                    "SELL,AVERAGE,BIRZA)"),
                                     QStringLiteral("values (:VALUTNAYAPARA,:DATETIME,'100','110','105',:BIRZA)")},
                                    [&](fb::Query& query) {
                                        query.setParam(u"VALUTNAYAPARA", pairName(p));
                                        query.setParam(u"DATETIME", at);
                                        query.setParam(u"BIRZA", Exchange);
                                    });
            }
            if (t.active())
                t.commit();
            q.close();
        });
}

void BM_MaxProfit(benchmark::State& state)
{
    History history(state.range(0) != 0);
    int i = 0;
    history.measure(state, layoutName(state, "max profit over 60 minutes"),
                    [&] { benchmark::DoNotOptimize(GetMaxProfit(pairName(i++ % Pairs), Exchange)); });
}

void BM_PriceExtremes(benchmark::State& state)
{
    History history(state.range(0) != 0);
    int i = 0;
    history.measure(state, layoutName(state, "highest and lowest buy over 30 minutes"), [&] {
        const QString pair = pairName(i++ % Pairs);
        benchmark::DoNotOptimize(GetTimePriceMAX(QStringLiteral("buy"), QStringLiteral("30"), pair, Exchange));
        benchmark::DoNotOptimize(GetTimePriceMIN(QStringLiteral("buy"), QStringLiteral("30"), pair, Exchange));
    });
}

void BM_HistoryRows(benchmark::State& state)
{
    History history(state.range(0) != 0);
    int second = 0;
    history.measure(state, layoutName(state, "a history row for each pair in one commit"), [&] {
        writeHistoryRows(history.pairs(), QStringLiteral("18.02.2021 15:52:%1").arg(++second % 60, 2, 10, QLatin1Char('0')));
    });
}

// A Binance book-ticker answer for the history's pairs, the same prices every time: the refresh then writes only
// the history rows.
QString bookTicker(int pairs)
{
    QString body = QStringLiteral("[");
    for (int i = 0; i < pairs; ++i) {
        if (i > 0)
            body += u',';
        body += QStringLiteral("{\"symbol\":\"H%1USDT\",\"bidPrice\":\"100.00\",\"bidQty\":\"1.0\",\"askPrice\":"
                               "\"110.00\",\"askQty\":\"1.0\"}")
                    .arg(i);
    }
    return body + u']';
}

void BM_RefreshRows(benchmark::State& state)
{
    constexpr int RefreshPairs = 40;
    History history(true, RefreshPairs, korvexbench::scaled(2'000, 100));
    const bool refresh = state.range(0) != 0;
    QStringList pairs;
    for (int i = 0; i < RefreshPairs; ++i)
        pairs << pairName(i);
    const QStringList answers{bookTicker(RefreshPairs)};
    BotRunning = true;
    ticker::storeAnswers({}, Exchange, pairs, answers, false); // the price rows exist from here on
    int second = 0;
    history.measure(state,
                    refresh ? "40 pairs' rows by the refresh (newest rows' table)"
                            : "40 pairs' rows straight into the history",
                    [&] {
                        if (refresh)
                            ticker::storeAnswers({}, Exchange, pairs, answers, false);
                        else
                            writeHistoryRows(RefreshPairs, QStringLiteral("18.02.2021 15:52:%1")
                                                               .arg(++second % 60, 2, 10, QLatin1Char('0')));
                    });
    BotRunning = false;
}

// Both layouts, each call timed alone.
void layouts(benchmark::internal::Benchmark* b)
{
    b->ArgName("window_index")->Arg(0)->Arg(1)->Iterations(korvexbench::iterations(200))->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_MaxProfit)->Apply(layouts);
BENCHMARK(BM_PriceExtremes)->Apply(layouts);
BENCHMARK(BM_HistoryRows)->Apply(layouts);
BENCHMARK(BM_RefreshRows)
    ->ArgName("refresh")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(korvexbench::iterations(300))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
