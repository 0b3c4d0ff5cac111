// The pump's stream readers and its monitoring pass on a temp database and stream files of 1 MiB:
// - one candle read and one trade-price read of a pair of 100 whose newest line is near the file's end (typical) and
//   of a pair whose only line is at its start (the worst case: the whole file is scanned);
// - the candle and trade reads of 500 pairs in five bands, once each: the work of one second of the five pump
//   threads, shown as a share of one core (counter core_share);
// - one monitoring pass over 100 full windows whose trades came 10 s after their fourth candle, without the pass's
//   pause (the check counts are reset between passes, outside the timing), with its statements, transactions and
//   the database pages it writes (these three do not vary with the machine's load);
// - the 100 check-count writes such a pass must make, alone: each in a transaction of its own, and all in one
//   shared transaction as the pass makes them (a commit waits for the disk).

#include "Brief.h"
#include "BenchDatabase.h"
#include "PageProbe.h"
#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/accessors/PumpTableAccessors.h"
#include "database/fb/Counters.h"
#include "database/upkeep/Schema.h"
#include "pump/PumpDetection.h"
#include "pump/PumpScripts.h"
#include "pump/PumpStreams.h"
#include "services/Globals.h"
#include "trading/pumpstate/PumpBands.h"

#include <benchmark/benchmark.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <memory>
#include <optional>

namespace {

const std::int64_t Base = core::toNaiveMsecs(core::DateTime{2026, 12, 16, 10, 0, 0, 0});
const QString BaseText = QStringLiteral("16.12.2026 10:00:00");
const QString Exchange = QStringLiteral("BINANCE");
constexpr int Pairs = 500;
constexpr int PairsPerBand = 100;
const qint64 FileSize = korvexbench::scaled(1024 * 1024, 16 * 1024);

QString pairName(int i)
{
    return QStringLiteral("P%1/USDT").arg(i, 3, 10, QLatin1Char('0'));
}

QByteArray symbol(int i)
{
    return QStringLiteral("P%1USDT").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
}

QByteArray kline(int i, std::int64_t closeMs)
{
    const QByteArray s = symbol(i);
    return R"({"stream":")" + s.toLower() + R"(@kline_1m","data":{"e":"kline","E":)" + QByteArray::number(closeMs) +
           R"(,"s":")" + s + R"(","k":{"t":0,"T":)" + QByteArray::number(closeMs) + R"(,"s":")" + s +
           R"(","i":"1m","f":1,"L":2,"o":"1.0","c":"1.2345","h":"1.3","l":"1.1","v":"1234.5","n":20,"x":true,)"
           R"("q":"1.0","V":"0.5","Q":"0.5","B":"0"}}})" +
           "\n";
}

QByteArray trade(int i, std::int64_t timeMs)
{
    const QByteArray s = symbol(i);
    return R"({"stream":")" + s.toLower() + R"(@aggTrade","data":{"e":"aggTrade","E":)" + QByteArray::number(timeMs) +
           R"(,"s":")" + s + R"(","a":12345,"p":"1.2345","q":"10.5","f":1,"l":2,"T":)" + QByteArray::number(timeMs) +
           R"(,"m":true,"M":true}})" + "\n";
}

// A band's file of about 1 MiB: the band's pairs in turn; with `firstOnly` the band's first pair has a single line
// at the very start and no other.
void writeBandFile(const QString& path, int band, bool candles, bool firstOnly)
{
    QByteArray data;
    const int first = band * PairsPerBand;
    if (firstOnly)
        data += candles ? kline(first, Base + 60'000) : trade(first, Base + 20'000);
    for (int line = 0; data.size() < FileSize; ++line) {
        const int i = first + line % PairsPerBand;
        if (firstOnly && i == first)
            continue;
        data += candles ? kline(i, Base + 60'000) : trade(i, Base + 20'000);
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(data);
}

QStringList setupStatements()
{
    // The pair index as the program's upgrade makes it.
    QStringList statements{schema::pairIndexLines(schema::PumpPairIndex).join(u'\n')};
    for (int i = 0; i < Pairs; ++i) {
        statements << QStringLiteral("insert into PUMP (VALUTNAYAPARA, BIRZA, CLOSEPRICE0, CLOSEPRICE, CLOSEPRICE2, "
                                     "CLOSEPRICE3, VOLUME, VOLUME2, VOLUME3, DATETIMECHECK0, DATETIMECHECK, "
                                     "DATETIMECHECK2, DATETIMECHECK3, CHECKCLINECOUNT, PUMPENABLED) values ('%1', "
                                     "'BINANCE', '1.0', '1.01', '1.02', '1.03', '10.0', '20.0', '30.0', "
                                     "'16.12.2026 9:57:00', '16.12.2026 9:58:00', '16.12.2026 9:59:00', '%2', 0, "
                                     "'нет')")
                          .arg(pairName(i), BaseText);
        statements << QStringLiteral("insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('%1', "
                                     "'0.00010000')")
                          .arg(pairName(i));
    }
    statements << QStringLiteral("insert into PUMP_SETTINGS (GROUPSETTINGS, DEPO, ROST, DELTA, BIRZA) values "
                                 "('0.0001', '10 USDT', '50', '0.5', 'BINANCE')");
    return statements;
}

struct Fixture
{
    explicit Fixture(bool firstOnly)
        : database(korvexbench::benchDatabase({u"PUMP", u"BINANCE_LIMITS", u"PUMP_SETTINGS"}, setupStatements()))
    {
        BotPath.set(database->folder());
        QDir(database->folder()).mkpath(QStringLiteral("python"));
        for (const pump::Band& band : pump::bands()) {
            writeBandFile(pump::recorderStreamPath(band, pump::RecorderKind::Candle), band.index, true, firstOnly);
            writeBandFile(pump::recorderStreamPath(band, pump::RecorderKind::Trade), band.index, false, firstOnly);
        }
        PumpStrategyRunning = true;
    }
    ~Fixture()
    {
        PumpStrategyRunning = false;
        BotPath.set({});
    }
    std::shared_ptr<BenchDatabase> database;
};

void BM_CandleRead(benchmark::State& state)
{
    const bool worst = state.range(0) == 1;
    Fixture fixture(worst);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            pump::GetPumpClineStream(pairName(0), Exchange, QStringLiteral("Pump0_100"), true, 0, true));
    state.SetLabel(worst ? "only line at the start" : "newest line near the end");
}
BENCHMARK(BM_CandleRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(korvexbench::repetitions(5))->ReportAggregatesOnly(true);

void BM_TradePriceRead(benchmark::State& state)
{
    const bool worst = state.range(0) == 1;
    Fixture fixture(worst);
    for (auto _ : state)
        benchmark::DoNotOptimize(pump::GetPumpStreamPrice(pairName(0), Exchange, QStringLiteral("Pump0_100")));
    state.SetLabel(worst ? "only line at the start" : "newest line near the end");
}
BENCHMARK(BM_TradePriceRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(korvexbench::repetitions(5))->ReportAggregatesOnly(true);

void BM_OneSecondOf500Pairs(benchmark::State& state)
{
    Fixture fixture(false);
    const int pairs = korvexbench::scaled(Pairs, 10);
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            const QString thread = pump::bands()[static_cast<std::size_t>(i / PairsPerBand)].threadName.toString();
            benchmark::DoNotOptimize(pump::GetPumpClineStream(pairName(i), Exchange, thread, true, 0, true));
            benchmark::DoNotOptimize(pump::GetPumpStreamPrice(pairName(i), Exchange, thread));
        }
    }
    state.counters["core_share"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OneSecondOf500Pairs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(korvexbench::iterations(5));

void BM_MonitoringPass100(benchmark::State& state)
{
    Fixture fixture(false);
    QStringList pairs;
    for (int i = 0; i < korvexbench::scaled(PairsPerBand, 10); ++i)
        pairs << pairName(i);
    pump::bandState(pump::bands()[0]).PumpValPairList.set(pairs);
    benchpages::PageProbe probe(fixture.database->temp());
    probe.calibrate();
    std::uint64_t statements = 0;
    std::uint64_t transactions = 0;
    benchpages::Pages pages;
    for (auto _ : state) {
        state.PauseTiming();
        const benchpages::Pages pagesBefore = probe.read();
        state.ResumeTiming();
        const fb::Counters before = fb::counters();
        pump::PumpPotokMonitoring(QStringLiteral("Pump0_100"), Exchange);
        const fb::Counters after = fb::counters();
        statements += after.statements - before.statements;
        transactions += after.transactions - before.transactions;
        state.PauseTiming();
        benchpages::PageProbe::addPages(pages, {}, probe.between(pagesBefore, probe.read()));
        // The counts go back to 0 so that every pass evaluates the same windows.
        accessor::runStatement(TDM::Q::QueryUpdate, DbFailureSite{},
                               {QStringLiteral("update PUMP set CHECKCLINECOUNT=0")});
        state.ResumeTiming();
    }
    pump::bandState(pump::bands()[0]).PumpValPairList.set({});
    // The database work of one pass: every statement and every transaction started costs a round trip to the engine.
    const auto perPass = [&](std::uint64_t total) {
        return benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
    };
    state.counters["statements"] = perPass(statements);
    state.counters["transactions"] = perPass(transactions);
    state.counters["pages_written"] = perPass(pages.writes);
}
BENCHMARK(BM_MonitoringPass100)->Unit(benchmark::kMillisecond)->Iterations(korvexbench::iterations(5));

void BM_CountWrites100(benchmark::State& state)
{
    const bool shared = state.range(0) == 1;
    Fixture fixture(false);
    for (auto _ : state) {
        std::optional<accessor::SharedTransaction> one;
        if (shared)
            one.emplace(TDM::Q::QueryPumpPotok0_100);
        for (int i = 0; i < korvexbench::scaled(PairsPerBand, 10); ++i)
            GetCline4CountPump(pairName(i), Exchange, QStringLiteral("Pump0_100"), QStringLiteral("update"), 0);
    }
    state.SetLabel(shared ? "in one shared transaction" : "a transaction each");
}
BENCHMARK(BM_CountWrites100)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(korvexbench::iterations(5));

} // namespace
