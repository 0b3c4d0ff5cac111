// The pump strategy on the whole program: Start writes the band's recorder scripts, the recorders connect to the
// test's market stream and record it, the band thread keeps candle snapshots in PUMP, finds a rise in the trade
// stream, buys at market with a limit sell above, sells at the stop loss on the now stream, brings a killed or
// disconnected recorder back within the restart gap, and Stop leaves no recorder and no band file behind; the same
// with emulation, where no order request reaches the exchange.

#include "ExchangeCases.h"

#include <gtest/gtest.h>

#include <QtCore/qfileinfo.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "FakeMarketStream.h"
#include "LogAssert.h"
#include "StandInProcess.h"
#include "TempDir.h"
#include "TextLiteral.h"
#include "core/Core.h"
#include "pump/PumpProcesses.h"
#include "pump/PumpScripts.h"
#include "pump/PumpThreads.h"
#include "services/HardStop.h"
#include "services/OwnProcesses.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

namespace {

using namespace std::chrono_literals;
using pump::RecorderKind;
using pump::StatusCell;
using testsupport::DayLog;
using testsupport::FakeMarketStream;
using testsupport::S;

constexpr auto Wait = 30s;
const QString Band0 = QStringLiteral("Pump0_100");

// A recorder of the program's own folder.
bool running(const QString& name)
{
    return services::ownProcessRunning(name + S(u".exe"));
}

// Another installation beside the program's: its bot, monitor and exchange-switch tool, and its recorders of band 0
// under the same names as the program's own. Nothing the program does may touch them.
class SecondFolder
{
public:
    SecondFolder()
    {
        for (const char* name : {"bot", "Halvert", "Ostrelle"})
            m_processes.push_back(std::make_unique<StandIn>(m_dir.path(), name, StandIn::Kind::Copy));
        for (const char* name : {"pump0_100", "pump0_100_price", "pump0_100_now"})
            m_processes.push_back(std::make_unique<StandIn>(m_dir.path() / "python", name));
    }

    // The ones that no longer run; empty when all do.
    QStringList ended() const
    {
        QStringList gone;
        for (const auto& process : m_processes)
            if (!process->running())
                gone << QString::fromStdString(process->path());
        return gone;
    }

private:
    using StandIn = testsupport::StandInProcess;
    testsupport::TempDir m_dir;
    std::vector<std::unique_ptr<StandIn>> m_processes;
};

std::string pumpLog()
{
    return testsupport::dayLogTexts(DayLog::Pump).join(u'\n').toStdString();
}

QStringList pumpLinesWith(const QString& part)
{
    return testsupport::dayLogTexts(DayLog::Pump).filter(part);
}

double number(const QString& text)
{
    return QString(text).replace(u',', u'.').trimmed().toDouble();
}

class PumpStrategy : public e2e::ProgramRoad
{
protected:
    PumpStrategy()
    {
        // The recorders trust the test's certificate through the environment they inherit.
        ::setenv("WEBSOCKET_CLIENT_CA_BUNDLE", FakeMarketStream::caFile().c_str(), 1);
    }
    ~PumpStrategy() override
    {
        KillPumpProcesses();
        ::unsetenv("WEBSOCKET_CLIENT_CA_BUNDLE");
    }

    void setUpPump(bool emulation = false)
    {
        // The Binance road with its fee paid in BNB (which the pump needs: its taker and maker rates) and one pair
        // of its own to trade.
        e2e::ExchangeSetup setup = e2e::Exchanges[0].setup;
        setup.account = {};
        std::erase_if(setup.settings, [](const e2e::Setting& s) { return s.key.startsWith(u"Fee_BINANCE"); });
        setup.settings.push_back({S(u"core"), S(u"Fee_BINANCE"), S(u"0")});
        setup.settings.push_back({S(u"core"), S(u"Fee_BINANCE_Taker"), S(u"0.075")});
        setup.settings.push_back({S(u"core"), S(u"Fee_BINANCE_Maker"), S(u"0.075")});
        setup.pairs = {{S(u"ETH/BTC"), S(u"умеренная"), true, false}};
        setup.settings.push_back({S(u"core"), S(u"PumpStreamHost"), QString::fromStdString(m_stream.host())});
        setup.settings.push_back({S(u"core"), S(u"TimeClinePump"), S(u"3мин")});
        if (emulation)
            setup.settings.push_back({S(u"core"), S(u"Emul"), S(u"true")});
        setUp(setup);
        // BTC/USDT at 100 USDT with a tick of 0.01 (the group "0.01"), at the exchange and in the stored limits and
        // prices.
        fake().edit([](testsupport::FakeState& s) {
            for (testsupport::FakePair& pair : s.pairs)
                if (pair.base == "BTC" && pair.quote == "USDT") {
                    pair.tickSize = "0.01000000";
                    pair.stepSize = "0.00001000";
                    pair.minPrice = "0.01000000";
                    pair.minQuantity = "0.00001000";
                    pair.minAmount = "10";
                }
            s.tickers["BTC/USDT"] = {"100.00", "100.00", "100.00"};
        });
        if (!database().admin().connected())
            database().admin().connect();
        database().execute(S(u"update or insert into BINANCE_LIMITS (VALUTNAYAPARA, BASEASSETPRECISION, "
                             u"QUOTEPRECISION, MINPRICE, MAXPRICE, TICKSIZE, MINQTY, MAXQTY, STEPSIZE, MINNOTIONAL) "
                             u"values ('BTC/USDT', 8, 8, '0.01000000', '100000', '0.01000000', '0.00001000', "
                             u"'100000', '0.00001000', '10') matching (VALUTNAYAPARA)"));
        database().execute(S(u"update or insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BUY, SELL, BIRZA) values "
                             u"('BTC/USDT', '100.00', '100.00', 'BINANCE') matching (VALUTNAYAPARA, BIRZA)"));
        // The pump settings as the pump settings window stores them: on, one group "0.01" and its three pairs.
        database().execute(S(u"insert into PUMP_SETTINGS0 (PUMPENABLED, BIRZA, PUMPTYPE, TEMPDISABLED) values "
                             u"('да', 'BINANCE', 'вручную', '')"));
        database().execute(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, DEPO, ROST, STOPLOSS, TRAILINGSTOP, BIRZA, "
                             u"MULTIDEPO, DELTA) values ('0.01', '20 USDT', '3.5', '1.5', '3.5', 'BINANCE', '1', "
                             u"'0.5')"));
        for (const QString& pair : {S(u"BTC/USDT"), S(u"ETH/USDT"), S(u"XRP/USDT")})
            database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('%1', "
                                 u"'0.01', 'BINANCE')")
                                   .arg(pair));
        database().admin().disconnect();
    }

    // Snapshot `slot` (0 .. 3) of the pair in PUMP as "time|close"; "" while it is empty.
    QString snapshot(const QString& pair, int slot)
    {
        static const QString Columns[] = {S(u"DATETIMECHECK0, CLOSEPRICE0"), S(u"DATETIMECHECK, CLOSEPRICE"),
                                          S(u"DATETIMECHECK2, CLOSEPRICE2"), S(u"DATETIMECHECK3, CLOSEPRICE3")};
        const QStringList found =
            rows(S(u"select %1 from PUMP where VALUTNAYAPARA='%2' and BIRZA='BINANCE'").arg(Columns[slot], pair));
        if (found.isEmpty() || found.first().startsWith(u'|'))
            return {};
        return found.first();
    }

    // The orders placed at the fake as "pair|side|type|price|quantity|status".
    QStringList placed() const
    {
        QStringList out;
        for (const testsupport::FakeOrder& o : placedOrders())
            out << QString::fromStdString(o.pair + '|' + o.side + '|' + o.type + '|' + o.price + '|' + o.quantity +
                                          '|' + o.status);
        return out;
    }

    // Order placements, cancels and status reads that reached the fake (Binance: all of them on one path).
    std::size_t orderRequests() { return fake().requestsTo("/api/v3/order").size(); }

    static QString caption(StatusCell cell) { return pump::statusLabel(Band0, cell).caption; }

    // Sends the message again every few seconds until `done` holds, as a live stream goes on trading; false at the
    // deadline.
    bool sendUntil(const std::string& stream, const std::string& data, const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + Wait;
        while (std::chrono::steady_clock::now() < deadline) {
            m_stream.send(stream, data);
            if (e2e::waitWithEvents(done, 3s))
                return true;
        }
        return false;
    }

    void road(bool emulation);

    FakeMarketStream m_stream;
};

// Steps 3 to 5 of the road: the rise, the buy with its limit sell, the now stream up to the stop-loss sale.
struct TradeFigures
{
    QString buyPrice;  // the price the buy is booked at
    QString sellPrice; // its limit sell, +0.85 % cut to the tick
    QString between;   // a trade above the stop loss and below the trailing stop's activation
    QString stopLoss;  // a trade at or below the stop loss
};

void PumpStrategy::road(bool emulation)
{
    ASSERT_EQ(pump::checkPython(), pump::PythonCheck::Ready)
        << "the pump recorders need /usr/bin/python3 with its websocket module: install the Debian packages python3 "
           "and python3-websocket (scripts/install-deps.sh)";
    setUpPump(emulation);
    const SecondFolder beside;
    ASSERT_EQ(beside.ended().join(u'\n').toStdString(), "");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString prefix = emulation ? Band0 + S(u" (ЭМУЛЯЦИЯ). ") : Band0 + S(u". ");

    // 1. One candle and one trade connection of band 0, the pairs in monitored order.
    ASSERT_TRUE(e2e::waitWithEvents([&] { return m_stream.openConnections() >= 2; }, Wait))
        << "the recorders did not connect";
    std::vector<std::string> paths = m_stream.paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/stream?streams=btcusdt@aggTrade/ethusdt@aggTrade/xrpusdt@aggTrade",
                                               "/stream?streams=btcusdt@kline_3m/ethusdt@kline_3m/xrpusdt@kline_3m"}));
    EXPECT_TRUE(running(S(u"pump0_100")));
    EXPECT_TRUE(running(S(u"pump0_100_price")));
    EXPECT_TRUE(pump::bandThreadExists(0));
    EXPECT_FALSE(pump::bandThreadExists(1));

    // 2. Four closed BTCUSDT candles three minutes apart, each sent once the one before is in PUMP; the third's
    // volume above the second's. Without a trade after them nothing is bought.
    const std::int64_t first = (static_cast<std::int64_t>(std::time(nullptr)) - 3600) * 1000 + 59'999;
    const char* const closes[] = {"100.0", "101.0", "102.0", "103.0"};
    const char* const volumes[] = {"5.0", "10.0", "20.0", "25.0"};
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(
            sendUntil("btcusdt@kline_3m",
                      FakeMarketStream::kline("BTCUSDT", first + slot * 180'000, closes[slot], volumes[slot], true),
                      [&] { return !snapshot(S(u"BTC/USDT"), slot).isEmpty(); }))
            << "snapshot " << slot << " did not reach PUMP\n"
            << pumpLog();
        EXPECT_TRUE(snapshot(S(u"BTC/USDT"), slot).endsWith(S(u"|") + QString::fromLatin1(closes[slot])))
            << snapshot(S(u"BTC/USDT"), slot).toStdString();
    }
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(snapshot(S(u"ETH/USDT"), slot), QString()) << slot;
    pump::BandState& band = pump::bandState(pump::bands()[0]);
    EXPECT_FALSE(band.PumpActive.load());

    // 3. A trade 12 s after the fourth close at 104: a rise of 4 % over the first close, above the fourth's
    // close by more than the delta. The band logs it and rises its flag.
    const std::size_t ordersBefore = orderRequests();
    const QString rise = prefix + S(u"По валютной паре BTC/USDT обнаружен рост цены на 4.00% | Время входа по бирже=");
    const QString debugHead = Band0 + S(u" | DEBUG ");
    ASSERT_TRUE(sendUntil("btcusdt@aggTrade",
                          FakeMarketStream::aggTrade("BTCUSDT", first + 3 * 180'000 + 12'000, "104.0"),
                          [&] { return !pumpLinesWith(rise).isEmpty() && !pumpLinesWith(debugHead).isEmpty(); }))
        << "no rise and debug line:\n"
        << pumpLog();
    EXPECT_TRUE(pumpLinesWith(rise).first().endsWith(S(u" цена=104.0"))) << pumpLinesWith(rise).first().toStdString();
    const QStringList debug = pumpLinesWith(debugHead);
    ASSERT_EQ(debug.size(), 1);
    for (const QString& item : {S(u"Price0=100.0"), S(u"Price3=103.0"), S(u"Price4=104.0"), S(u"Volume3=25.0")})
        EXPECT_TRUE(debug.first().contains(item)) << item.toStdString() << " in " << debug.first().toStdString();
    EXPECT_TRUE(e2e::waitWithEvents([&] { return band.PumpActive.load(); }, Wait));

    // 4. The buy for 20 USDT at the stored price (100: 0.2 BTC) and its limit sell at +0.85 %. Emulated, the buy
    // takes the trade stream's price and nothing goes to the exchange.
    const TradeFigures figures = emulation ? TradeFigures{S(u"104.0"), S(u"104.88"), S(u"104.50"), S(u"102.00")}
                                           : TradeFigures{S(u"100.00"), S(u"100.85"), S(u"100.50"), S(u"98.00")};
    const QString boughtRow = S(u"select ORDERID, PRICE, PUMP, TYPEPUMP, STOPLOSS, ORDERIDSELL from ORDERBUY where "
                                u"VALUTNAYAPARA='BTC/USDT' and BIRZA='BINANCE'");
    ASSERT_TRUE(e2e::waitWithEvents(
        [&] {
            const QStringList row = rows(boughtRow);
            return !row.isEmpty() && !row.first().section(u'|', 5, 5).isEmpty() &&
                   !caption(StatusCell::StopLoss).isEmpty() && caption(StatusCell::StopLoss) != u"---";
        },
        Wait))
        << "no buy with its sell:\n"
        << rows(boughtRow).join(u'\n').toStdString() << "\n"
        << pumpLog();
    if (emulation) {
        EXPECT_EQ(orderRequests(), ordersBefore);
        EXPECT_TRUE(placed().isEmpty()) << placed().join(u'\n').toStdString();
    } else {
        EXPECT_EQ(placed().join(u'\n').toStdString(), "BTC/USDT|buy|market||0.20000|filled\n"
                                                      "BTC/USDT|sell|limit|100.85|0.20000|open");
    }
    const QStringList bought = rows(boughtRow).first().split(u'|');
    const QString buyId = bought[0];
    EXPECT_DOUBLE_EQ(number(bought[1]), number(figures.buyPrice));
    EXPECT_EQ(bought[2], S(u"Да"));
    EXPECT_EQ(bought[3], Band0);
    EXPECT_NEAR(number(bought[4]), number(figures.buyPrice) * 0.985, 0.011) << bought[4].toStdString();
    EXPECT_EQ(rows(S(u"select ORDERIDSELL, SELL from ORDERBUYPUMP where ORDERID='%1' and VALUTNAYAPARA='BTC/USDT' "
                     u"and BIRZA='BINANCE'")
                       .arg(buyId)),
              QStringList{bought[5] + S(u"|Нет")});
    EXPECT_EQ(scalar(S(u"select ORDERBUY from PUMP where VALUTNAYAPARA='BTC/USDT' and BIRZA='BINANCE'")), S(u"да"));
    EXPECT_EQ(pumpLinesWith(prefix + S(u"Куплен ордер по рынку ")).size(), 1) << pumpLog();
    EXPECT_EQ(pumpLinesWith(prefix + S(u"Создан ордер на продажу ранее купленного ордера ")).size(), 1);
    ASSERT_TRUE(e2e::waitWithEvents(
        [&] {
            const std::vector<std::string> all = m_stream.paths();
            return std::count(all.begin(), all.end(), "/stream?streams=btcusdt@aggTrade") == 1 &&
                   m_stream.openConnections() == 3;
        },
        Wait))
        << "the now recorder did not connect";
    EXPECT_TRUE(running(S(u"pump0_100_now")));
    // The band's row of the status window: the pair, and its stop loss with the result of a sale there.
    EXPECT_TRUE(e2e::waitWithEvents([] { return caption(StatusCell::ValPair) == u"BTC/USDT"; }, Wait))
        << caption(StatusCell::ValPair).toStdString();
    EXPECT_NEAR(number(caption(StatusCell::StopLoss).section(u'(', 0, 0)), number(bought[4]), 1e-9)
        << caption(StatusCell::StopLoss).toStdString();

    // 5. A now-stream trade above the stop loss and below the activation is shown and changes nothing.
    const auto nowMs = [] { return static_cast<std::int64_t>(std::time(nullptr)) * 1000; };
    const QStringList placedBefore = placed();
    ASSERT_TRUE(sendUntil("btcusdt@aggTrade",
                          FakeMarketStream::aggTrade("BTCUSDT", nowMs(), figures.between.toStdString()),
                          [&] { return caption(StatusCell::CurrentPrice) == figures.between; }))
        << caption(StatusCell::CurrentPrice).toStdString();
    e2e::waitWithEvents([] { return false; }, 500ms);
    EXPECT_TRUE(band.PumpActive.load());
    EXPECT_EQ(placed(), placedBefore);
    EXPECT_TRUE(pumpLinesWith(S(u"STOP LOSS!")).isEmpty());

    // One at the stop loss: the sell is cancelled and the coins sold at market; the pump of the band ends.
    ASSERT_TRUE(sendUntil("btcusdt@aggTrade",
                          FakeMarketStream::aggTrade("BTCUSDT", nowMs(), figures.stopLoss.toStdString()),
                          [&] { return !band.PumpActive.load(); }))
        << pumpLog();
    EXPECT_EQ(pumpLinesWith(prefix + S(u"STOP LOSS! Отмена ордера ") + bought[5]).size(), 1) << pumpLog();
    EXPECT_EQ(pumpLinesWith(Band0 + S(u". STOP LOSS! Продан ордер ")).size(), 1) << pumpLog();
    if (emulation) {
        EXPECT_EQ(orderRequests(), ordersBefore);
        EXPECT_TRUE(placed().isEmpty()) << placed().join(u'\n').toStdString();
    } else {
        EXPECT_EQ(placed().join(u'\n').toStdString(), "BTC/USDT|buy|market||0.20000|filled\n"
                                                      "BTC/USDT|sell|limit|100.85|0.20000|cancelled\n"
                                                      "BTC/USDT|sell|market||0.20000|filled");
    }
    const QStringList sold = rows(S(u"select SELL, LASTDATE from ORDERBUYPUMP where ORDERID='%1' and "
                                    u"VALUTNAYAPARA='BTC/USDT' and BIRZA='BINANCE'")
                                      .arg(buyId));
    ASSERT_EQ(sold.size(), 1);
    EXPECT_EQ(sold.first().section(u'|', 0, 0), S(u"Да")) << sold.first().toStdString();
    EXPECT_FALSE(sold.first().section(u'|', 1, 1).isEmpty()) << sold.first().toStdString();
    // The band's end kills the now recorder, then deletes its files.
    const auto nowLeft = [] {
        QStringList left;
        if (running(S(u"pump0_100_now")))
            left << S(u"pump0_100_now running");
        const pump::Band& b = pump::bands()[0];
        for (const QString& path :
             {pump::recorderScriptPath(b, RecorderKind::Now), pump::recorderStreamPath(b, RecorderKind::Now),
              pump::recorderLinkPath(b, RecorderKind::Now)})
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                left << path;
        return left;
    };
    EXPECT_TRUE(e2e::waitWithEvents([&] { return nowLeft().isEmpty(); }, Wait))
        << nowLeft().join(u'\n').toStdString() << "\n"
        << pumpLog();
    const QString updated = caption(StatusCell::LastUpdate);
    EXPECT_TRUE(e2e::waitWithEvents([&] { return caption(StatusCell::LastUpdate) != updated; }, Wait))
        << "the band's last update stands at " << updated.toStdString();

    // 6. The trade recorder killed, the candle connection closed: both recorders run and are connected again once
    // the restart gap has passed (the bound past it only tells a recorder that never comes back).
    const std::size_t before = m_stream.paths().size();
    ASSERT_TRUE(services::killOwnProcesses({S(u"pump0_100_price.exe")}));
    m_stream.closeAll();
    ASSERT_TRUE(
        e2e::waitWithEvents([&] { return m_stream.paths().size() >= before + 2 && m_stream.openConnections() == 2; },
                            pump::recorderRestartGap() + Wait))
        << "the recorders did not come back";
    EXPECT_TRUE(running(S(u"pump0_100")));
    EXPECT_TRUE(running(S(u"pump0_100_price")));

    // 7. Stop: no recorder and none of the band files.
    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    const auto leftOver = [] {
        QStringList left;
        for (const QString& name : pump::pumpProcessNames())
            if (services::ownProcessRunning(name))
                left << name;
        for (const pump::Band& b : pump::bands())
            for (const RecorderKind kind : {RecorderKind::Candle, RecorderKind::Now, RecorderKind::Trade})
                for (const QString& path : {pump::recorderScriptPath(b, kind), pump::recorderStreamPath(b, kind),
                                            pump::recorderLinkPath(b, kind)})
                    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                        left << path;
        return left;
    };
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(u'\n').toStdString();
    // The band thread, still there, starts nothing while the strategy is stopped.
    e2e::waitWithEvents([] { return false; }, 1500ms);
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(u'\n').toStdString();
    EXPECT_EQ(errorLines().join(u'\n').toStdString(), e2e::StartUpErrors.join(u'\n').toStdString());

    // 8. The installation beside it ran through the start, the trades, the recorder restarts and the Stop untouched.
    EXPECT_EQ(beside.ended().join(u'\n').toStdString(), "");
}

TEST_F(PumpStrategy, RecordsCandlesRestartsRecordersAndStopCleansUp)
{
    road(false);
}

TEST_F(PumpStrategy, EmulatedTradeSendsNoOrderRequest)
{
    road(true);
}

} // namespace
