// The two routines that run for every pair of every trading run, against the loopback fake of Binance (HTTPS on
// 127.0.0.1, no waits) and a temp database:
// - the stop-loss step for the common case, a bot sell whose bid is above its stop (no request);
// - the follow-up of buy orders over a history of 1,000 orders (also 500 and 2,000, to show the pass linear in the
//   answer), 100 of them fills in the window that are booked already, with 20 open buy rows still open on the
//   exchange.
// Each iteration times the call and, apart, the same requests made alone; the figure is the difference, the
// routine's own work without the round trips. Counters: requests per call, and database transactions per call
// (each statement of the accessor frame commits its own), read from the database's next transaction number.

#include "Brief.h"
#include "BenchDatabase.h"
#include "FakeExchange.h"
#include "TestCertificate.h"
#include "core/Clock.h"
#include "core/Core.h"
#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/fb/Query.h"
#include "exchanges/orders/OrderStatus.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"
#include "services/views/OpenOrdersWorkTable.h"
#include "trading/booking/BuyFillBooking.h"
#include "trading/booking/StopLossCheck.h"
#include "trading/booking/TradeHistoryRecords.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OrderBuyParts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

const QString Pair = QStringLiteral("LTC/BTC");
const QString Exchange = QStringLiteral("BINANCE");
constexpr long long ServerTime = 1613663518; // 18.02.2021 15:51:58 UTC, the fake's clock
const int BookedInWindow = korvexbench::scaled(100, 5);
const int OpenRows = korvexbench::scaled(20, 2);

std::string openId(int i)
{
    return std::to_string(9000 + i);
}

QString utcText(long long seconds)
{
    return QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(seconds * 1000)));
}

QStringList setup()
{
    QStringList statements = {
        QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPO, DEPOPROCENT, DEPOREALISED, DEPOPROCENTFIKS, "
                       "NOTBUY, STOPLOSS, STOPLOSSPROCENT, STOPLOSSFIKS, TRAILINGSTOP, SHORTENABLE, TYPESTRATEGY, "
                       "PROCENTSELL) values ('LTC/BTC', 'BINANCE', '1000', '0', '0', '0', 'нет', 'да', '2', '0', "
                       "'нет', 'нет', 'агрессивная', '1.5')"),
        QStringLiteral("insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL, MIN_QUANTITY, "
                       "MAX_QUANTITY, MIN_PRICE, MAX_PRICE, MIN_AMOUNT, MAX_AMOUNT) values ('LTC/BTC', 'BINANCE', "
                       "'101', '101', '0.001', '100000', '0.00000001', '100000', '0.00000001', '10000000')"),
        QStringLiteral("insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values ('LTC/BTC', "
                       "'0.01000000', '0.00100000')"),
        // The sell of the stop-loss step: bought at 100, stop at 98, the bid at 101.
        QStringLiteral("insert into ORDERBUY (ORDERID, ORDERIDSELL, DATETIME, VALUTNAYAPARA, BIRZA, TYPERECORDS, "
                       "TYPEPOSITION, TYPEORDER, PRICE, QUANTITY, ORDERSELLS, STOPLOSS, TRAILINGPRICE, SUMMASELL, "
                       "SELL, SELLYES, PUMP) values ('B301', '301', '18.02.2021 10:00:00', 'LTC/BTC', 'BINANCE', "
                       "'ботом', 'long', 'buy', '100', '1', '100', '98', '0', '101.5', 'Да', 'Нет', 'Нет')"),
    };
    // The window's fills, booked and sold.
    for (int i = 0; i < BookedInWindow; ++i)
        statements << QStringLiteral("insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, BIRZA, TYPERECORDS, "
                                     "TYPEPOSITION, TYPEORDER, PRICE, QUANTITY, SELL, SELLYES) values ('%1', '%2', "
                                     "'LTC/BTC', 'BINANCE', 'ботом', 'long', 'buy', '100.00', '1', 'Да', 'Да')")
                          .arg(i + 1)
                          .arg(utcText(ServerTime - 20 - i));
    // The open buys: unsold rows waiting for their fill.
    const QString now = QString::fromStdString(core::GetDate());
    for (int i = 0; i < OpenRows; ++i)
        statements << QStringLiteral("insert into ORDERBUY (ORDERID, DATETIME, DATETIMELOCAL, VALUTNAYAPARA, BIRZA, "
                                     "TYPERECORDS, TYPEPOSITION, TYPEORDER, PRICE, QUANTITY, SUMMASELL, SELL, SELLYES) "
                                     "values ('%1', '18.02.2021 10:00:00', '%2', 'LTC/BTC', 'BINANCE', 'ботом', "
                                     "'long', 'buy', '90', '1', '91.35', 'Нет', '')")
                          .arg(QString::fromStdString(openId(i)), now);
    return statements;
}

struct Fixture
{
    explicit Fixture(int historyOrders = 1000)
        : database(korvexbench::benchDatabase({u"VALUTNAYAPARA", u"PRICEALLVALUTNAYAPARA", u"BINANCE_LIMITS",
                                                u"ORDERBUY", u"OPENORDERS", u"ORDERBUYSHORT", u"ORDERSSHORTCURRENT",
                                                u"TRASH_ORDERS", u"MINIMAL", u"VIRTUALORDERS"},
                                               setup())),
          fake(testsupport::ExchangeDialect::Binance)
    {
        http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
        http::setInstantWaits(true);
        BirzaAPIKey.set(QStringLiteral("key"));
        BirzaAPISecret.set(QStringLiteral("secret"));
        TimeBirzaClock.with([](TimeBirzaPoint& point) {
            point = {*core::parseDateTime(utcText(ServerTime).toStdString()), 0};
            TimeBirza.set(utcText(ServerTime));
        });
        // The exchange clock stands still here while the runs take minutes: no recvWindow refusals.
        fake.setNonceChecks(false);
        fake.start();
        ActiveBirzaName.set(Exchange);
        SetConfValue(conf::section::core, conf::key::AutoSellOldOrdersHistory, u"true");
        SetConfValue(conf::section::log, conf::key::LogCheckHistoryOrders, u"false");
        fake.edit([&](testsupport::FakeState& state) {
            state.tickers["LTC/BTC"] = {"101", "101", "101"};
            for (int i = 0; i < historyOrders; ++i) {
                testsupport::FakeOrder order;
                order.pair = "LTC/BTC";
                order.side = "buy";
                order.price = i < OpenRows ? "90" : "100";
                order.quantity = "1";
                if (i < OpenRows) {
                    order.id = openId(i);
                    order.created = ServerTime - 3600;
                } else {
                    // The first 100 of the filled ones are the window's booked fills; the rest are older.
                    const int filled = i - OpenRows;
                    order.id = std::to_string(filled + 1);
                    order.executed = "1";
                    order.status = "filled";
                    order.created = filled < BookedInWindow ? ServerTime - 20 - filled : ServerTime - 86400 - filled;
                }
                order.clientId = "c" + order.id;
                state.orders.push_back(order);
            }
        });
        // The open buys stay listed in the grid.
        QVector<OpenOrdersWorkTable::Row> rows{OpenOrdersWorkTable::Row{}};
        for (int i = 0; i < OpenRows; ++i) {
            OpenOrdersWorkTable::Row row{};
            row[OpenOrdersWorkTable::OrderId] = QString::fromStdString(openId(i));
            row[OpenOrdersWorkTable::Pair] = QStringLiteral("LTC_BTC");
            row[OpenOrdersWorkTable::Operation] = QStringLiteral("buy");
            rows << row;
        }
        HomeForm.SG.setRows(rows);
        BotRunning = true;
    }
    ~Fixture()
    {
        BotRunning = false;
        HomeForm.SG.setRows({});
        http::setInstantWaits(false);
        ActiveBirzaName.set({});
        TimeBirza.set({});
        BirzaAPIKey.set({});
        BirzaAPISecret.set({});
    }

    // The database's next transaction number; reading it takes one transaction of its own.
    static qint64 nextTransaction()
    {
        qint64 next = 0;
        accessor::runQuery(TDM::Q::QuerySelect, {.tag = QStringLiteral("bench")},
                           {QStringLiteral("select MON$NEXT_TRANSACTION from MON$DATABASE")}, {},
                           [&](fb::Query& q) { next = q.asInt64(0); });
        return next;
    }

    std::shared_ptr<BenchDatabase> database;
    testsupport::FakeExchange fake;
};

using Clock = std::chrono::steady_clock;

void BM_StopLossCheckAboveTheStop(benchmark::State& state)
{
    Fixture fixture;
    const StopLossStepOrder sell{QStringLiteral("301"), Pair, Exchange, QStringLiteral("sell"), QStringLiteral("1"),
                                 false};
    fixture.fake.clearRequests();
    qint64 transactions = 0;
    for (auto _ : state) {
        const qint64 before = Fixture::nextTransaction();
        const auto start = Clock::now();
        const bool ended = stoploss::StopLossCheckOpenOrder(sell);
        const auto done = Clock::now();
        transactions += Fixture::nextTransaction() - before - 1;
        if (ended)
            state.SkipWithError("the step ended the parse");
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
    state.counters["requests"] =
        benchmark::Counter(double(fixture.fake.requests().size()), benchmark::Counter::kAvgIterations);
    state.counters["transactions"] = benchmark::Counter(double(transactions), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StopLossCheckAboveTheStop)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(korvexbench::minTime(0.5))
    ->Repetitions(korvexbench::repetitions(5))
    ->ReportAggregatesOnly(true);

// The argument is the number of orders in the history answer (20 open, 100 booked fills in the window, the rest
// older fills).
void BM_OrderBuyPartsBinanceHistory(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)));
    std::size_t requests = 0;
    std::size_t roundTripRequests = 0;
    qint64 transactions = 0;
    for (auto _ : state) {
        fixture.fake.clearRequests();
        const qint64 before = Fixture::nextTransaction();
        const auto start = Clock::now();
        runOrderBuyParts(Pair, Exchange);
        const auto call = Clock::now();
        transactions += Fixture::nextTransaction() - before - 1;
        requests += fixture.fake.requests().size();
        // The same requests alone: the history, the fill count of each booked order, the state of each open row.
        fixture.fake.clearRequests();
        const auto tripsStart = Clock::now();
        benchmark::DoNotOptimize(GetUserTrade(Pair, Exchange));
        for (int i = 0; i < BookedInWindow; ++i)
            benchmark::DoNotOptimize(GetCountOrderTrades(QString::number(i + 1), Pair, Exchange));
        for (int i = 0; i < OpenRows; ++i)
            benchmark::DoNotOptimize(GetOrderTrade(QString::fromStdString(openId(i)), Pair, Exchange, false));
        const auto trips = Clock::now();
        roundTripRequests += fixture.fake.requests().size();
        const std::chrono::duration<double> own = (call - start) - (trips - tripsStart);
        state.SetIterationTime(std::max(0.0, own.count()));
    }
    state.counters["requests"] = benchmark::Counter(double(requests), benchmark::Counter::kAvgIterations);
    state.counters["apart"] = benchmark::Counter(double(roundTripRequests), benchmark::Counter::kAvgIterations);
    state.counters["transactions"] = benchmark::Counter(double(transactions), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OrderBuyPartsBinanceHistory)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    // The round trips are left out of the time, so a minimum time would run many times longer: a fixed count.
    ->Iterations(korvexbench::iterations(10))
    ->Repetitions(korvexbench::repetitions(3))
    ->ReportAggregatesOnly(true);

// The reading of a Binance history answer alone, record by record, at three sizes: the history pass's own part that
// grows with the answer.
void BM_HistoryRecordsBinance(benchmark::State& state)
{
    QStringList orders;
    for (int i = 0; i < state.range(0); ++i)
        orders << QStringLiteral("{\"symbol\":\"LTCBTC\",\"orderId\":%1,\"orderListId\":-1,\"clientOrderId\":\"c%1\","
                                 "\"price\":\"100\",\"origQty\":\"1\",\"executedQty\":\"1\",\"cummulativeQuoteQty\":"
                                 "\"100\",\"status\":\"FILLED\",\"timeInForce\":\"GTC\",\"type\":\"LIMIT\",\"side\":"
                                 "\"BUY\",\"stopPrice\":\"0.00000000\",\"icebergQty\":\"0.00000000\",\"time\":"
                                 "1613663518000,\"updateTime\":1613663518000,\"isWorking\":true,"
                                 "\"origQuoteOrderQty\":\"0.00000000\"}")
                      .arg(i + 1);
    const QString answer = u'[' + orders.join(u',') + u']';
    for (auto _ : state) {
        tradehistory::Reader reader(answer, Exchange, {3, 2});
        int read = 0;
        while (reader.hasMore())
            read += reader.next().has_value() ? 1 : 0;
        if (read != state.range(0))
            state.SkipWithError("a record was not read");
    }
    state.counters["answer_kB"] = double(answer.toUtf8().size()) / 1024.0;
}
BENCHMARK(BM_HistoryRecordsBinance)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

} // namespace
