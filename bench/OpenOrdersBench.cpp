// The open-order parser over a Binance answer of N open orders (every second one a sell), pauses at 0, read as
// medians:
// - BM_OpenOrdersRead/N: the reading alone, database reads and hooks faked (each sell gets a stop price, so its
//   stop-loss and trailing texts are built); 500 and 2,000 show that it grows linearly; median and worst of ten
//   repetitions, goal at 500 orders: 1 ms;
// - BM_OpenOrdersAnswerOnly/500/K: of that, the answer's JSON fields alone (K 0), and the orders made of them (K 1);
// - BM_OpenOrdersDatabase/N: the same against a temp database whose ORDERBUY holds the bot's row of every sell: per
//   order the pump read, per sell the stop price, tick digits and buy amount; the hooks stay faked. The 1 ms pause
//   per order that the parse keeps adds pauses_ms on top.

#include "Brief.h"
#include "BenchDatabase.h"
#include "exchanges/AnswerJson.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "trading/openorders/OpenOrdersParsing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

QString openOrders(int count)
{
    QString body = QStringLiteral("[");
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            body += u',';
        body += QStringLiteral("{\"symbol\":\"C%1USDT\",\"orderId\":%2,\"orderListId\":-1,\"clientOrderId\":\"x%2\","
                               "\"price\":\"%3.12345678\",\"origQty\":\"2.50000000\",\"executedQty\":\"0.00000000\","
                               "\"cummulativeQuoteQty\":\"0.00000000\",\"status\":\"NEW\",\"timeInForce\":\"GTC\","
                               "\"type\":\"LIMIT\",\"side\":\"%4\",\"stopPrice\":\"0.00000000\",\"icebergQty\":"
                               "\"0.00000000\",\"time\":1600000000123,\"updateTime\":1600000000123,\"isWorking\":true,"
                               "\"origQuoteOrderQty\":\"0.00000000\"}")
                    .arg(i)
                    .arg(100000 + i)
                    .arg(i + 1)
                    .arg(i % 2 == 0 ? QStringLiteral("BUY") : QStringLiteral("SELL"));
    }
    return body + u']';
}

void prepare(int count)
{
    QStringList coins{QStringLiteral("USDT")};
    for (int i = 0; i < count; ++i)
        coins.append(QStringLiteral("C%1").arg(i));
    coins.sort();
    ArrayCriptovaluta.set(coins);
    http::Waits w = http::waits();
    w.oneMs = std::chrono::milliseconds(0);
    http::setWaits(w);
    // Only the parse is measured: the grid, the open-order table and the stop-loss figures are left out.
    OpenOrdersHooks hooks;
    hooks.openOrdersGridHeader = [] { return OpenOrdersWorkTable::Row{}; };
    hooks.openOrdersStore = [](const std::vector<OpenOrderValues>&, const QString&) {};
    hooks.updateDepoReleasedFromOpenOrders = [](const QString&, const QString&) {};
    hooks.loadOpenOrdersGrid = [](const QString&) {};
    hooks.getTrailingStopActivationPrice = [](const QString&, const QString&, const QString&, bool, const QString&) {
        return QStringLiteral("---");
    };
    hooks.getStopLossProfitProcentView = [](const QString&, const QString&, const QString&, const QString&) {
        return QStringLiteral("0");
    };
    hooks.pumpSellRecord = [](const QString&) { return PumpSellRecord{}; };
    hooks.setPumpSellRecord = [](const QString&, const PumpSellRecord&) {};
    hooks.stopLossStep = [](const StopLossStepOrder&) { return false; };
    setOpenOrdersHooks(std::move(hooks));
}

void finish()
{
    openorders::setReads({});
    ArrayCriptovaluta.set({});
    http::setWaits({});
    HomeForm.SG.setRows({});
    setOpenOrdersHooks({});
}

void BM_OpenOrdersRead(benchmark::State& state)
{
    const int count = int(state.range(0));
    BenchDatabase database({u"ORDERBUY"}, {});
    prepare(count);
    openorders::Reads reads;
    reads.orderSellIsPump = [](const QString&, const QString&, const QString&) { return false; };
    reads.pumpThreadOfSell = [](const QString&, const QString&, const QString&) { return QStringLiteral("null"); };
    reads.stopLossCurrentBuy = [](const QString&, const QString&, const QString&) { return 1.5; };
    reads.buyAmountOfSell = [](const QString&, const QString&, const QString&) { return 3.0; };
    reads.tickSize = [](const QString&, const QString&) { return 4; };
    openorders::setReads(reads);
    const QString answer = openOrders(count);
    for (auto _ : state)
        ParsingUserOpenOrders(answer, QStringLiteral("BINANCE"), true);
    state.counters["answer_kB"] = double(answer.toUtf8().size()) / 1024.0;
    finish();
}
BENCHMARK(BM_OpenOrdersRead)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(korvexbench::repetitions(10))
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

void BM_OpenOrdersAnswerOnly(benchmark::State& state)
{
    const int count = int(state.range(0));
    prepare(count);
    const QString answer = openOrders(count);
    const std::vector<QStringView> fields{u"orderId", u"time", u"side", u"symbol", u"origQty", u"price"};
    std::optional<std::vector<exchanges::json::Record>> backing;
    for (auto _ : state) {
        if (state.range(1) == 0)
            benchmark::DoNotOptimize(exchanges::json::recordViews(answer, fields, backing));
        else
            benchmark::DoNotOptimize(openorders::readOpenOrders(answer, QStringLiteral("BINANCE")));
    }
    finish();
}
BENCHMARK(BM_OpenOrdersAnswerOnly)->Args({500, 0})->Args({500, 1})->Unit(benchmark::kMillisecond);

void BM_OpenOrdersDatabase(benchmark::State& state)
{
    const int count = int(state.range(0));
    BenchDatabase database(
        {u"ORDERBUY", u"BINANCE_LIMITS"},
        {QStringLiteral("CREATE INDEX ORDERBUY_SELL_KEY ON ORDERBUY (ORDERIDSELL)"),
         QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I < %1) DO BEGIN "
                        "INSERT INTO ORDERBUY (VALUTNAYAPARA, BIRZA, ORDERIDSELL, TYPERECORDS, TYPEPOSITION, "
                        "STOPLOSS, SELLYES, PUMP, ORDERSELLS) VALUES ('C' || :I || '/USDT', 'BINANCE', "
                        "100000 + :I, 'ботом', 'long', '1.5', 'Нет', 'Нет', '3'); "
                        "INSERT INTO BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) VALUES ('C' || :I || '/USDT', "
                        "'0.00010000'); I = I + 2; END END")
             .arg(count)});
    prepare(count);
    const QString answer = openOrders(count);
    for (auto _ : state)
        ParsingUserOpenOrders(answer, QStringLiteral("BINANCE"), true);
    state.counters["pauses_ms"] = double(count);
    finish();
}
BENCHMARK(BM_OpenOrdersDatabase)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(korvexbench::iterations(3));

} // namespace
