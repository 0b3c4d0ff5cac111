// Real recorders: the generated scripts run by the system's interpreter through their links against a websocket
// stream of the test's own. They connect with the expected path, write a line per message that the readers read,
// are found and ended by their names without leaving a zombie, and end when the server closes.

#include <gtest/gtest.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "FakeMarketStream.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Core.h"
#include "core/DateTimeText.h"
#include "pump/PumpProcesses.h"
#include "pump/PumpScripts.h"
#include "pump/PumpStreams.h"
#include "services/Globals.h"
#include "services/OwnProcesses.h"
#include "services/SettingsFile.h"
#include "trading/pumpstate/PumpBands.h"

namespace {

using pump::RecorderKind;
using testsupport::FakeMarketStream;
using testsupport::S;

// Message times below are offsets in milliseconds from 10:00:00: Base + 59'999 falls in second
// 10:00:59.
const std::int64_t Base = core::toNaiveMsecs(core::DateTime{2026, 12, 16, 10, 0, 0, 0});

// Checks the condition every 20 ms until it holds or the time is up. The condition is checked
// before the clock, so one that already holds returns at once, and even a zero timeout checks it
// once.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Gone, or at most a zombie nobody reaped: the process state letter of /proc/PID/stat.
char processState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The program name stands in parentheses and may itself hold spaces or a ')', so the last ')'
    // is the one that ends it. The state letter follows after one space: in "12 (a) b) S 1" it is
    // the S. A process that is gone has no stat file, the text stays empty and the result is '-'.
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '-' : text[close + 2];
}

// Prepares what the recorders need before they start: the test stream's host and certificate, and
// the rows that put BTC/USDT into band 1. The environment variable is set in this process because
// the recorders inherit it.
class PumpRecorder : public DatabaseTest
{
protected:
    PumpRecorder()
    {
        ::setenv("WEBSOCKET_CLIENT_CA_BUNDLE", FakeMarketStream::caFile().c_str(), 1);
        PumpStrategyRunning = true;
        SetConfValue(u"core", u"PumpStreamHost", QString::fromStdString(m_stream.host()));
        // Band 1 takes the pair at position 100.
        for (int i = 0; i < 100; ++i)
            database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values "
                                 u"('P%1/USDT', '0.01', 'BINANCE')")
                                   .arg(i));
        // The hundred pairs before it, P0 to P99, take positions 0 to 99, so this one gets
        // position 100 and is the only pair of its band.
        database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values "
                             u"('BTC/USDT', '0.01', 'BINANCE')"));
        database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, DATETIMECHECK3, CHECKCLINECOUNT) values "
                             u"('BTC/USDT', 'BINANCE', '16.12.2026 10:00:00', 0)"));
    }
    ~PumpRecorder() override
    {
        // A failed ASSERT leaves the test early but still runs the destructor, so a recorder that
        // was started does not outlive the test.
        services::killOwnProcesses({pump::recorderName(band(), RecorderKind::Candle) + S(u".exe"),
                                    pump::recorderName(band(), RecorderKind::Trade) + S(u".exe")});
        PumpStrategyRunning = false;
        ::unsetenv("WEBSOCKET_CLIENT_CA_BUNDLE");
    }

    static const pump::Band& band() { return pump::bands()[1]; }

    static bool running(RecorderKind kind)
    {
        return services::ownProcessRunning(pump::recorderName(band(), kind) + S(u".exe"));
    }

    FakeMarketStream m_stream;
};

TEST_F(PumpRecorder, RecordsTheStreamUntilKilledOrClosed)
{
    // Checked first, so that a missing package is reported as such and not as a connection that
    // times out.
    ASSERT_EQ(pump::checkPython(), pump::PythonCheck::Ready)
        << "the recorders need /usr/bin/python3 with its websocket module: install the Debian packages python3 and "
           "python3-websocket (scripts/install-deps.sh)";

    // The scripts and links must be written before startRecorder can run them. An empty pair and
    // an empty band name ask for the candle and trade scripts.
    pump::PythonScriptPumpCreate(S(u"BINANCE"), S(u"@kline_1m"), {}, {});
    const std::optional<int> candle = pump::startRecorder(band(), RecorderKind::Candle);
    const std::optional<int> trades = pump::startRecorder(band(), RecorderKind::Trade);
    // Both process ids are dereferenced further down, so a start that failed has to end the test
    // here.
    ASSERT_TRUE(candle && trades);
    ASSERT_TRUE(m_stream.waitForConnections(2, std::chrono::seconds(20)));
    std::vector<std::string> paths = m_stream.paths();
    // The two processes connect in no fixed order. Sorted, the aggTrade path comes first.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/stream?streams=btcusdt@aggTrade", "/stream?streams=btcusdt@kline_1m"}));

    m_stream.send("btcusdt@kline_1m", FakeMarketStream::kline("BTCUSDT", Base + 59'999, "1.5", "10.0", true));
    m_stream.send("btcusdt@kline_1m", FakeMarketStream::kline("BTCUSDT", Base + 119'999, "1.6", "11.0", false));
    m_stream.send("btcusdt@aggTrade", FakeMarketStream::aggTrade("BTCUSDT", Base + 12'000, "1.25"));
    ASSERT_TRUE(m_stream.waitUntilSent(std::chrono::seconds(10)));
    const QString candleFile = pump::recorderStreamPath(band(), RecorderKind::Candle);
    // Each message ends in one newline, so two of them mean that both lines are complete. Reading
    // earlier could meet a half-written file.
    ASSERT_TRUE(waitFor([&] {
        QFile file(candleFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') == 2;
    }));
    // The values come from the message sent with true, although the one sent with false has the
    // later time and the higher price. The milliseconds of 10:00:59.999 are cut off, not rounded.
    EXPECT_EQ(pump::GetPumpClineStream(S(u"BTC/USDT"), S(u"BINANCE"), S(u"Pump100_200"), true, 0, true),
              (QStringList{S(u"1.5"), S(u"10.0"), S(u"16.12.2026 10:00:59")}));
    // Trades are written by another process to another file, so the finished candle file says
    // nothing about them and the price is polled for separately.
    ASSERT_TRUE(waitFor(
        [&] { return pump::GetPumpStreamPrice(S(u"BTC/USDT"), S(u"BINANCE"), S(u"Pump100_200")) == S(u"1.25"); }));

    // Found by the link's name in this folder and ended; the detached start reaps it.
    EXPECT_TRUE(running(RecorderKind::Trade));
    EXPECT_TRUE(services::killOwnProcesses({pump::recorderName(band(), RecorderKind::Trade) + S(u".exe")}));
    EXPECT_FALSE(running(RecorderKind::Trade));
    // A killed child that nobody has waited for would stay in /proc with state Z, and this wait
    // would time out. Only '-' shows that it was reaped.
    EXPECT_TRUE(waitFor([&] { return processState(*trades) == '-'; })) << processState(*trades);

    // The server's close ends the candle recorder by itself.
    EXPECT_TRUE(running(RecorderKind::Candle));
    // The kill above named the trade recorder alone, so the candle recorder still runs. Its script
    // ends with run_forever, so once that returns on the close, the process has nothing left to
    // do.
    m_stream.closeAll();
    EXPECT_TRUE(waitFor([&] { return !running(RecorderKind::Candle); }));
    EXPECT_TRUE(waitFor([&] { return processState(*candle) == '-'; }));
}

} // namespace
