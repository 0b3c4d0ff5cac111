// The requests a second that the trading thread sends while it has nothing to trade: every configured pair frozen
// (NOTBUY 'да', as the stop loss leaves a pair after a loss), a working period of the real trading thread against the
// loopback fake of each of the five exchanges, at the [core] Speed setting 0 (SpeedDelay 0 ms) and at its default
// (100 ms). Each case runs ten runs back to back.
// Pace: a run lasts its pauses (the waits it records, at their configured times) plus its round trips on the
// loopback; the figure is the requests the fake received over that time. Printed per exchange and setting: the
// requests, the run time, the requests a second, and the requests by endpoint. The goal: under half of the strictest
// pace an exchange is known for (Kuna's client libraries send one request a second), at every setting.

#include "Brief.h"
#include "BinanceMarket.h"
#include "FakeExchange.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "exchanges/ExchangeClock.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/http/Client.h"
#include "services/http/Counters.h"
#include "services/http/Waits.h"
#include "trading/threads/EngineSetup.h"
#include "trading/threads/TradingThread.h"

#include <benchmark/benchmark.h>

#include <QtCore/qfile.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using testsupport::ExchangeDialect;

constexpr double GoalPerSecond = 0.5;
const char* const Names[] = {"EXMO", "BINANCE", "YOBIT", "HITBTC", "KUNA"};
const char* const Pairs[] = {"LTC/BTC", "ETH/BTC", "XRP/BTC"};

// A program folder, its database and the fake of one exchange: three pairs listed, configured and frozen.
class FrozenMarket
{
public:
    explicit FrozenMarket(ExchangeDialect dialect) : m_name(QString::fromLatin1(Names[int(dialect)]))
    {
        m_folder = QFile::decodeName(QByteArray::fromStdString(m_dir.path().string())) + u'/';
        services::setProgramFolderOverride(m_folder);
        m_database = std::make_unique<testsupport::InstalledDatabase>(m_folder);
        binancemarket::setLoopbackGlobals();
        m_fake = std::make_unique<testsupport::FakeExchange>(dialect);
        m_fake->setNonceChecks(false);
        m_fake->start();
        ActiveBirzaName.set(m_name);
        fillDatabase();
    }
    ~FrozenMarket()
    {
        m_fake.reset();
        binancemarket::resetLoopbackGlobals();
        m_database.reset();
        services::clearProgramFolderOverride();
    }

    testsupport::FakeExchange& fake() { return *m_fake; }

private:
    void sql(const QString& statement) { m_database->database().execute(statement); }

    void fillDatabase()
    {
        sql(QStringLiteral("update BIRZA set ENABLEDBIRZA = iif(NAMEBIRZA = '%1', 'Да', 'Нет')").arg(m_name));
        QStringList pairs;
        for (const char* name : Pairs) {
            const QString pair = QString::fromLatin1(name);
            pairs << pair;
            sql(QStringLiteral("update or insert into %1_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('%2') matching "
                               "(VALUTNAYAPARA)")
                    .arg(m_name, pair));
            sql(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPO, DEPOPROCENT, DEPOREALISED, "
                               "DEPOPROCENTFIKS, NOTBUY, HIGHTPROFIT, TYPESTRATEGY, MAXORDERBUY, PROCENTSELL, "
                               "SHORTENABLE, STOPLOSS, TRAILINGSTOP, TIMEPRICE) values ('%1', '%2', '1000', '0', "
                               "'0', '0', 'да', 'нет', 'агрессивная', '1', '1.5', 'нет', 'да', 'нет', '0')")
                    .arg(pair, m_name));
            if (m_name != u"YOBIT")
                sql(QStringLiteral("update or insert into %1_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values "
                                   "('%2', '0.00000100', '0.00100000') matching (VALUTNAYAPARA)")
                        .arg(m_name, pair));
        }
        SLValutnayaParaTrade.set(pairs);
        // The start's first loading (balances, open orders, pair list) is done: the runs measured are the later ones.
        HomeForm.CheckBalance = true;
    }

    testsupport::TempDir m_dir;
    QString m_folder;
    QString m_name;
    std::unique_ptr<testsupport::InstalledDatabase> m_database;
    std::unique_ptr<testsupport::FakeExchange> m_fake;
};

struct Figures
{
    std::size_t requests = 0;
    double runMs = 0;
    std::map<std::string, int> byEndpoint;

    double perSecond() const { return requests * 1000.0 / std::max(runMs, 1.0); }
};

Figures idleRuns(ExchangeDialect dialect, int speed, int runs)
{
    FrozenMarket market(dialect);
    installEngineHooks();
    SpeedDelay = speed;
    http::clearRecordedWaits();
    market.fake().clearRequests();
    const http::Counters before = http::counters();
    UpdateUserInfo thread;
    for (int run = 0; run < runs; ++run) {
        BotRunning = true;
        thread.endPeriodAfterRun(true);
        thread.BotWork();
    }
    BotRunning = false;
    SpeedDelay = 0;
    Figures figures;
    figures.runMs = std::chrono::duration<double, std::milli>(http::counters().roundTrips - before.roundTrips).count();
    for (const http::RecordedWait& wait : http::recordedWaits())
        figures.runMs += double(wait.time.count());
    for (const testsupport::RecordedRequest& request : market.fake().requests()) {
        ++figures.requests;
        ++figures.byEndpoint[request.method + ' ' + request.path +
                             (request.operation.empty() ? std::string() : '#' + request.operation)];
    }
    return figures;
}

void BM_IdleRequestsPerSecond(benchmark::State& state)
{
    const auto dialect = ExchangeDialect(state.range(0));
    const int speed = int(state.range(1));
    Figures figures;
    for (auto _ : state)
        figures = idleRuns(dialect, speed, korvexbench::brief() ? 1 : 10);
    std::printf("%s, Speed %d (SpeedDelay %d ms), every pair frozen: %zu requests over %.1f s of run time = %.2f a "
                "second, goal under %.1f: %s\n",
                Names[int(dialect)], speed, speed, figures.requests, figures.runMs / 1000, figures.perSecond(),
                GoalPerSecond, figures.perSecond() < GoalPerSecond ? "met" : "NOT MET");
    for (const auto& [endpoint, count] : figures.byEndpoint)
        std::printf("    %s %d x\n", endpoint.c_str(), count);
    std::fflush(stdout);
    state.counters["requests_per_second"] = figures.perSecond();
}

BENCHMARK(BM_IdleRequestsPerSecond)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 100}})
    ->ArgNames({"exchange", "speed"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
