// The pump band thread's turn, with its pauses at 0, on a machine with at least 300 processes:
// - waiting for data (no candle stream file), the band's idle turn, while both recorders run: the lookup tests the
//   process ids this program started (Arg 0), or, for recorders an earlier run left (Arg 1), scans /proc once for
//   this folder's and tests the ids it found from then on;
// - monitoring 100 pairs whose candle windows are still empty, with a small candle stream file.
// Each reports the CPU time of one turn (cpu_us) and the share of one core that five bands take at the loop's pace
// (core_share, %): ten turns a second while waiting, one turn per 1.1 s while monitoring. Goal: under 5 %.

#include "Brief.h"
#include "BenchDatabase.h"
#include "platform/RunProgram.h"
#include "pump/PumpScripts.h"
#include "pump/PumpThreads.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "trading/pumpstate/PumpBands.h"

#include <benchmark/benchmark.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using pump::RecorderKind;

constexpr int BandPairs = 100;
constexpr int Processes = 300;

int processCount()
{
    int count = 0;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc))
            count += entry->d_name[0] >= '0' && entry->d_name[0] <= '9' ? 1 : 0;
        ::closedir(proc);
    }
    return count;
}

double processCpuSeconds()
{
    timespec time{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// Sleeping children until the machine has `Processes` processes; killed and reaped at the end.
class ProcessCrowd
{
public:
    ProcessCrowd()
    {
        char sleep[] = "sleep";
        char hour[] = "3600";
        char* argv[] = {sleep, hour, nullptr};
        while (processCount() < Processes) {
            pid_t pid = 0;
            if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0)
                break;
            m_pids.push_back(pid);
        }
    }
    ~ProcessCrowd()
    {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ProcessCrowd(const ProcessCrowd&) = delete;
    ProcessCrowd& operator=(const ProcessCrowd&) = delete;

private:
    std::vector<pid_t> m_pids;
};

QStringList monitoringStatements()
{
    QStringList statements;
    for (int i = 0; i < BandPairs; ++i)
        statements << QStringLiteral("insert into PUMP (VALUTNAYAPARA, BIRZA, CHECKCLINECOUNT, PUMPENABLED) values "
                                     "('M%1/USDT', 'BINANCE', 0, 'нет')")
                          .arg(i);
    return statements;
}

struct Fixture
{
    Fixture() : database(korvexbench::benchDatabase({u"PUMP", u"BINANCE_LIMITS", u"PUMP_SETTINGS"}, monitoringStatements()))
    {
        BotPath.set(database->folder());
        ActiveBirzaName.set(QStringLiteral("BINANCE"));
        QDir(database->folder()).mkpath(QStringLiteral("python"));
        http::Waits waits;
        waits.pumpTurn = 0ms;
        waits.oneSecond = 0ms;
        http::setWaits(waits);
        pump::setRecorderRestartGap(0ms); // every turn looks: the worst case
        LogTimersOn = true;
        PumpStrategyRunning = true;
        QStringList pairs;
        for (int i = 0; i < BandPairs; ++i)
            pairs << QStringLiteral("M%1/USDT").arg(i);
        pump::bandState(band()).PumpValPairList.set(pairs);
        // The recorders: the interpreter under each recorder's name, sleeping instead of connecting.
        for (const RecorderKind kind : {RecorderKind::Candle, RecorderKind::Trade}) {
            QFile::link(QStringLiteral("/usr/bin/python3"), pump::recorderLinkPath(band(), kind));
            QFile script(pump::recorderScriptPath(band(), kind));
            script.open(QIODevice::WriteOnly);
            script.write("import time\ntime.sleep(3600)\n");
        }
    }
    ~Fixture()
    {
        for (const int pid : recorders)
            ::kill(pid, SIGKILL);
        pump::bandState(band()).PumpValPairList.set({});
        PumpStrategyRunning = false;
        LogTimersOn = false;
        pump::setRecorderRestartGap(pump::RecorderRestartGap);
        http::setWaits({});
        BotPath.set({});
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    static const pump::Band& band() { return pump::bands()[0]; }

    std::shared_ptr<BenchDatabase> database;
    ProcessCrowd crowd;
    std::vector<int> recorders;
};

// Runs the band thread's turns as the benchmark's iterations and reports the CPU time of one and the five bands'
// share of a core at `turnsPerSecond`.
void runTurns(benchmark::State& state, double turnsPerSecond)
{
    pump::PumpBandThread thread(Fixture::band());
    thread.holdBeforeEachPass(true);
    thread.start();
    thread.waitUntilHeld(10s);
    const double cpuBefore = processCpuSeconds();
    std::int64_t turns = 0;
    for (auto _ : state) {
        thread.releasePass();
        thread.waitUntilHeld(10s);
        ++turns;
    }
    const double cpuPerTurn = (processCpuSeconds() - cpuBefore) / double(std::max<std::int64_t>(turns, 1));
    state.counters["cpu_us"] = cpuPerTurn * 1e6;
    state.counters["core_share"] = cpuPerTurn * turnsPerSecond * pump::BandCount * 100.0;
    state.counters["processes"] = processCount();
    thread.stop();
}

void BM_PumpTurnWaitingForData(benchmark::State& state)
{
    const bool scan = state.range(0) == 1;
    Fixture fixture;
    for (const RecorderKind kind : {RecorderKind::Candle, RecorderKind::Trade}) {
        if (scan) {
            // Started outside the program: their ids are not the ones it knows.
            const std::optional<int> pid = platform::startDetached(
                {QFile::encodeName(pump::recorderLinkPath(Fixture::band(), kind)).toStdString(),
                 QFile::encodeName(pump::recorderScriptPath(Fixture::band(), kind)).toStdString()});
            fixture.recorders.push_back(pid.value_or(0));
        } else {
            fixture.recorders.push_back(pump::startBandRecorder(Fixture::band(), kind));
        }
    }
    runTurns(state, 10.0);
    state.SetLabel(scan ? "recorders of an earlier run, found by one /proc scan"
                        : "recorders found by their process ids");
}
BENCHMARK(BM_PumpTurnWaitingForData)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(korvexbench::iterations(200));

void BM_PumpTurnMonitoring(benchmark::State& state)
{
    Fixture fixture;
    for (const RecorderKind kind : {RecorderKind::Candle, RecorderKind::Trade})
        fixture.recorders.push_back(pump::startBandRecorder(Fixture::band(), kind));
    QFile stream(pump::recorderStreamPath(Fixture::band(), RecorderKind::Candle));
    stream.open(QIODevice::WriteOnly);
    stream.write(R"({"stream":"btcusdt@kline_3m","data":{"e":"kline","s":"BTCUSDT","k":{"T":1,"c":"1.0","v":"1.0",)"
                 R"("x":true}}})"
                 "\n");
    stream.close();
    runTurns(state, 1.0 / 1.1);
    state.SetLabel("100 pairs with empty windows");
}
BENCHMARK(BM_PumpTurnMonitoring)->Unit(benchmark::kMicrosecond)->Iterations(korvexbench::iterations(50));

} // namespace
