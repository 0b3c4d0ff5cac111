// The pump strategy on the whole program: Start writes the band's recorder scripts, the recorders connect to the
// test's market stream and record it, the band thread keeps candle snapshots in PUMP, brings a killed or
// disconnected recorder back within the restart gap, and Stop leaves no recorder and no band file behind.

#include "ExchangeCases.h"

#include <gtest/gtest.h>

#include <QtCore/qfileinfo.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "FakeMarketStream.h"
#include "TextLiteral.h"
#include "core/Core.h"
#include "pump/PumpBands.h"
#include "pump/PumpProcesses.h"
#include "pump/PumpScripts.h"
#include "pump/PumpThreads.h"

namespace {

using namespace std::chrono_literals;
using pump::RecorderKind;
using testsupport::FakeMarketStream;
using testsupport::S;

constexpr auto Wait = 30s;

bool running(const QString& name)
{
    return core::GetTask(name.toStdString() + ".exe");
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

    void setUpPump()
    {
        // The Binance road (its fee paid in BNB, which the pump needs) with one pair of its own to trade.
        e2e::ExchangeSetup setup = e2e::Exchanges[0].setup;
        setup.pairs = {{S(u"ETH/BTC"), S(u"умеренная"), true, false}};
        setup.settings.push_back({S(u"core"), S(u"PumpStreamHost"), QString::fromStdString(m_stream.host())});
        setup.settings.push_back({S(u"core"), S(u"TimeClinePump"), S(u"3мин")});
        setUp(setup);
        // The pump settings as the pump settings window stores them: on, one group "0.01" and its three pairs.
        if (!database().admin().connected())
            database().admin().connect();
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

    static QString file(RecorderKind kind, QString (*path)(const pump::Band&, RecorderKind))
    {
        return path(pump::bands()[0], kind);
    }

    FakeMarketStream m_stream;
};

TEST_F(PumpStrategy, RecordsCandlesRestartsRecordersAndStopCleansUp)
{
    ASSERT_EQ(pump::checkPython(), pump::PythonCheck::Ready)
        << "the pump recorders need /usr/bin/python3 with its websocket module: install the Debian packages python3 "
           "and python3-websocket (scripts/install-deps.sh)";
    setUpPump();
    ASSERT_NO_FATAL_FAILURE(startProgram());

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
        m_stream.send("btcusdt@kline_3m",
                      FakeMarketStream::kline("BTCUSDT", first + slot * 180'000, closes[slot], volumes[slot], true));
        ASSERT_TRUE(e2e::waitWithEvents([&] { return !snapshot(S(u"BTC/USDT"), slot).isEmpty(); }, Wait))
            << "snapshot " << slot << " did not reach PUMP";
        EXPECT_TRUE(snapshot(S(u"BTC/USDT"), slot).endsWith(S(u"|") + QString::fromLatin1(closes[slot])))
            << snapshot(S(u"BTC/USDT"), slot).toStdString();
    }
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(snapshot(S(u"ETH/USDT"), slot), QString()) << slot;
    EXPECT_FALSE(pump::bandState(pump::bands()[0]).PumpActive.load());

    // 6. The trade recorder killed, the candle connection closed: both recorders run and are connected again
    // within the restart gap.
    const auto cut = std::chrono::steady_clock::now();
    ASSERT_TRUE(killProcessesByName(S(u"pump0_100_price.exe")));
    m_stream.closeAll();
    ASSERT_TRUE(e2e::waitWithEvents([&] { return m_stream.paths().size() >= 4 && m_stream.openConnections() == 2; },
                                    pump::recorderRestartGap() + Wait))
        << "the recorders did not come back";
    EXPECT_LE(std::chrono::steady_clock::now() - cut, pump::recorderRestartGap() + 5s);
    EXPECT_TRUE(running(S(u"pump0_100")));
    EXPECT_TRUE(running(S(u"pump0_100_price")));

    // 7. Stop: no recorder and none of the band files.
    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    const auto leftOver = [] {
        QStringList left;
        for (const QString& name : pump::pumpProcessNames())
            if (core::GetTask(name.toStdString()))
                left << name;
        for (const pump::Band& band : pump::bands())
            for (const RecorderKind kind : {RecorderKind::Candle, RecorderKind::Now, RecorderKind::Trade})
                for (const QString& path : {pump::recorderScriptPath(band, kind), pump::recorderStreamPath(band, kind),
                                            pump::recorderLinkPath(band, kind)})
                    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                        left << path;
        return left;
    };
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(u'\n').toStdString();
    // The band thread, still there, starts nothing while the strategy is stopped.
    e2e::waitWithEvents([] { return false; }, 1500ms);
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(u'\n').toStdString();
    EXPECT_EQ(errorLines().join(u'\n').toStdString(), e2e::StartUpErrors.join(u'\n').toStdString());
}

} // namespace
