// The step code of an active short on every trading pass, for the usual case: its take-profit sell and three ladder
// buys open on the exchange (the loopback fake of EXMO, HTTPS on 127.0.0.1), nothing filled, the progress lines off.
// Each iteration times ShortOrderBuyOrSell less the round trips of the status requests it makes (the sell's and the
// first buy's, where the walk stops), as the transport timed them: the cycle's own work. The
// counters give the medians over the iterations, which the machine's other load disturbs less than the means, and
// the share of the one log line the cycle writes (timed apart too, as the day log's writer is not the cycle's), whose
// mean shows the writer's spikes.

#include "Brief.h"
#include "BenchDatabase.h"
#include "FakeExchange.h"
#include "TestCertificate.h"
#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "positions/shorts/ShortCycle.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Client.h"
#include "services/http/Counters.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <vector>

namespace {

const QString Pair = QStringLiteral("LTC/BTC");
const QString Exchange = QStringLiteral("EXMO");

QStringList setup()
{
    QStringList statements = {
        QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, TRAILINGACTIVESHORT) values ('LTC/BTC', 'EXMO', "
                       "'нет')"),
        QStringLiteral("insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) values ('LTC/BTC', "
                       "'EXMO', '100', '100')"),
        QStringLiteral("insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, "
                       "ORDERSELLS, ORDERID, BIRZA) values ('7', '01.03.2026 10:00:00', 'LTC/BTC', '1', '100', '100', "
                       "'L1', 'EXMO')"),
        QStringLiteral("insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, "
                       "ORDERSELLS, SELL, TYPEORDER, BIRZA) values ('7', '700', '01.03.2026 10:30:00', 'LTC/BTC', '1', "
                       "'110', '110', 'Нет', 'sell', 'EXMO')")};
    for (int i = 0; i < 3; ++i)
        statements << QStringLiteral("insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, "
                                     "PRICE, ORDERSELLS, SELL, TYPEORDER, BIRZA) values ('7', '%1', '01.03.2026 "
                                     "1%2:00:00', 'LTC/BTC', '1', '%3', '%3', 'Нет', 'buy', 'EXMO')")
                          .arg(701 + i)
                          .arg(1 + i)
                          .arg(90 - 10 * i);
    return statements;
}

struct Fixture
{
    Fixture()
        : database({u"VALUTNAYAPARA", u"PRICEALLVALUTNAYAPARA", u"ORDERSSHORTCURRENT", u"ORDERBUYSHORT", u"OPENORDERS",
                    u"ORDERBUY", u"TRASH_ORDERS"},
                   setup()),
          fake(testsupport::ExchangeDialect::Exmo)
    {
        http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
        http::setInstantWaits(true);
        core::clock::setLocalForTest({2026, 3, 5, 7, 8, 9, 0});
        BirzaAPIKey.set(QStringLiteral("key"));
        BirzaAPISecret.set(QStringLiteral("secret"));
        TimeBirzaClock.with([](TimeBirzaPoint& point) {
            point = {*core::parseDateTime("18.02.2021 15:51:58"), 0};
            TimeBirza.set(QStringLiteral("18.02.2021 15:51:58"));
        });
        fake.start();
        ActiveBirzaName.set(Exchange);
        SetConfValue(u"log", u"LogCurrentOpenOrders", u"false");
        fake.edit([](testsupport::FakeState& state) {
            for (int i = 0; i < 4; ++i) {
                testsupport::FakeOrder order;
                order.id = std::to_string(700 + i);
                order.pair = "LTC/BTC";
                order.side = i == 0 ? "sell" : "buy";
                order.price = i == 0 ? "110" : std::to_string(100 - 10 * i);
                order.quantity = "1";
                order.created = state.serverTime - 60;
                state.orders.push_back(order);
            }
        });
        BotRunning = true;
    }
    ~Fixture()
    {
        BotRunning = false;
        http::setInstantWaits(false);
        ActiveBirzaName.set({});
        BirzaAPIKey.set({});
        BirzaAPISecret.set({});
    }
    BenchDatabase database;
    testsupport::FakeExchange fake;
};

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void BM_ShortCycleNothingFilled(benchmark::State& state)
{
    Fixture fixture;
    const QString closingLine = QStringLiteral("Проверка открытых ордеров по позиции short | 100%");
    std::vector<double> own;
    std::vector<double> line;
    std::uint64_t requestCount = 0;
    for (auto _ : state) {
        // The round trips are those of the cycle's own requests, timed by the transport, so no separate request
        // (with its own, different round trip) stands in for them.
        const http::Counters before = http::counters();
        const auto start = Clock::now();
        const int code = positions::ShortOrderBuyOrSell(Pair, QStringLiteral("7"), Exchange);
        const auto cycle = Clock::now();
        const http::Counters after = http::counters();
        AddLog(closingLine);
        const auto logged = Clock::now();
        if (code != 0)
            state.SkipWithError("the step code of a short with nothing filled is 0");
        requestCount += after.requests - before.requests;
        own.push_back(milliseconds((cycle - start) - (after.roundTrips - before.roundTrips)));
        line.push_back(milliseconds(logged - cycle));
        state.SetIterationTime(own.back() / 1000);
    }
    state.counters["requests_per_cycle"] =
        state.iterations() == 0 ? 0 : double(requestCount) / double(state.iterations());
    std::vector<double> withoutLine(own.size());
    std::transform(own.begin(), own.end(), line.begin(), withoutLine.begin(), std::minus<>());
    state.counters["own_median_ms"] = median(own);
    state.counters["own_mean_ms"] = own.empty() ? 0 : std::reduce(own.begin(), own.end()) / double(own.size());
    state.counters["log_line_median_ms"] = median(line);
    state.counters["log_line_mean_ms"] = line.empty() ? 0 : std::reduce(line.begin(), line.end()) / double(line.size());
    state.counters["own_without_log_line_median_ms"] = median(withoutLine);
}
BENCHMARK(BM_ShortCycleNothingFilled)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(korvexbench::minTime(1.0))
    ->Repetitions(korvexbench::repetitions(5))
    ->ReportAggregatesOnly(true);

} // namespace
