// The stream readers on files the test writes: which line of a pair each reader takes, the cut of the close time,
// keys that must not match a longer symbol, the 10 s rule of the trade price, unfinished last lines, files longer
// than a read block, and the loader's retries and give-up.

#include <gtest/gtest.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <chrono>
#include <future>
#include <random>
#include <thread>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/DateTimeText.h"
#include "pump/PumpScripts.h"
#include "pump/PumpStreams.h"
#include "services/Globals.h"
#include "trading/pumpstate/PumpBands.h"

namespace {

using pump::RecorderKind;
using testsupport::S;

// 16.12.2026 10:00:00 as the program's naive milliseconds.
const std::int64_t Base = core::toNaiveMsecs(core::DateTime{2026, 12, 16, 10, 0, 0, 0});
// The same moment as Base, in the text form the DATETIMECHECK columns hold; the two must be
// changed together, or the 10 s cases are measured from the wrong start.
const QString BaseText = S(u"16.12.2026 10:00:00");
const QString Ex = S(u"BINANCE");
// Names band 0, the band write() fills by default, so a test that writes without a band number and
// reads with Thread meets its own file.
const QString Thread = S(u"Pump0_100");

// Builds one complete stream line, line break included. Symbol is given in upper case and lowered
// for the stream name. The close time goes in as a bare number, price and volume as quoted text,
// so a test can pass "15" to get a price without a point.
QByteArray kline(const QByteArray& symbol, std::int64_t closeMs, const QByteArray& close, const QByteArray& volume,
                 bool closed)
{
    return R"({"stream":")" + symbol.toLower() + R"(@kline_1m","data":{"e":"kline","E":1,"s":")" + symbol +
           R"(","k":{"t":0,"T":)" + QByteArray::number(closeMs) + R"(,"s":")" + symbol +
           R"(","i":"1m","o":"1.0","c":")" + close + R"(","h":"9.0","l":"0.1","v":")" + volume + R"(","n":5,"x":)" +
           (closed ? "true" : "false") + R"(,"q":"7.0","V":"1.0","Q":"1.0","B":"0"}}})" + "\n";
}

// Takes the symbol in lower case, the reverse of kline(), and raises it for the "s" member. The
// time is the trade's own "T"; the event time "E" stays at 1, so a reader that took "E" would fail
// the 10 s cases.
QByteArray trade(const QByteArray& symbol, std::int64_t timeMs, const QByteArray& price)
{
    return R"({"stream":")" + symbol + R"(@aggTrade","data":{"e":"aggTrade","E":1,"s":")" + symbol.toUpper() +
           R"(","a":1,"p":")" + price + R"(","q":"3.0","f":1,"l":1,"T":)" + QByteArray::number(timeMs) +
           R"(,"m":true,"M":true}})" + "\n";
}

// Goes through the program's own formatter, so expected times have the layout the readers return.
QString timeText(std::int64_t naiveMs)
{
    return QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(naiveMs)));
}

// Gives each test a BTC/USDT row whose fourth candle time, DATETIMECHECK3, is Base. DATETIMECHECK0
// is not set here; the test of the slot before fills it itself.
class PumpStreams : public DatabaseTest
{
protected:
    PumpStreams()
    {
        // Opening a QFile for writing does not create missing folders, so the folder has to be
        // there before write() runs.
        QDir(folder()).mkpath(QStringLiteral("python"));
        // The readers return nothing while this flag is false, so without it the tests that expect
        // a value would fail.
        PumpStrategyRunning = true;
        database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, DATETIMECHECK3, CHECKCLINECOUNT) values "
                             u"('BTC/USDT', 'BINANCE', '%1', 0)")
                               .arg(BaseText));
    }
    ~PumpStreams() override
    {
        // These are globals that outlive the fixture. The missing-file test leaves the error flag
        // set and the count at its limit, which would otherwise carry over into the next test.
        PumpStrategyRunning = false;
        RequestErrorPump = false;
        CountErrorAPIPump = 0;
    }

    // Replaces the whole file, so the cases of one test do not see each other's lines. The file is
    // flushed and closed when the QFile goes out of scope, before the reader opens it.
    void write(RecorderKind kind, const QByteArray& lines, int band = 0)
    {
        QFile file(pump::recorderStreamPath(pump::bands()[static_cast<std::size_t>(band)], kind));
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails on its
        // own expectations.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines);
    }
};

TEST_F(PumpStreams, TheCandleReaderTakesThePairsNewestFittingLine)
{
    const std::int64_t t1 = Base + 59'999; // cut to 10:00:59, never carried up
    const std::int64_t t2 = Base + 119'999;
    struct Case
    {
        const char* name;
        QByteArray lines;
        QString pair;
        bool closedOnly;
        QStringList expected;
    };
    // The expected list is close, volume, close time. A value without a point is dropped and not
    // replaced by a blank, so the close "15" gives two entries with the volume first. In the
    // unfinished-line case chopped(1) removes the final line break, and the reader falls back to
    // the complete line before it.
    const Case cases[] = {
        {"closed only skips the open candle",
         kline("BTCUSDT", t1, "1.5", "10.0", true) + kline("BTCUSDT", t2, "1.6", "11.0", false),
         S(u"BTC/USDT"),
         true,
         {S(u"1.5"), S(u"10.0"), S(u"16.12.2026 10:00:59")}},
        {"any candle takes the open one",
         kline("BTCUSDT", t1, "1.5", "10.0", true) + kline("BTCUSDT", t2, "1.6", "11.0", false),
         S(u"BTC/USDT"),
         false,
         {S(u"1.6"), S(u"11.0"), S(u"16.12.2026 10:01:59")}},
        {"a shorter symbol does not take the longer one's lines",
         kline("BTCUSD", t1, "2.5", "3.0", true) + kline("BTCUSDT", t2, "1.6", "11.0", true),
         S(u"BTC/USD"),
         true,
         {S(u"2.5"), S(u"3.0"), S(u"16.12.2026 10:00:59")}},
        {"values without a point are left out",
         kline("BTCUSDT", t1, "15", "10.0", true),
         S(u"BTC/USDT"),
         true,
         {S(u"10.0"), S(u"16.12.2026 10:00:59")}},
        {"a last line without its break is not read",
         kline("BTCUSDT", t1, "1.5", "10.0", true) + kline("BTCUSDT", t2, "1.6", "11.0", true).chopped(1),
         S(u"BTC/USDT"),
         true,
         {S(u"1.5"), S(u"10.0"), S(u"16.12.2026 10:00:59")}},
        {"no line of the pair", kline("ETHBTC", t1, "1.5", "10.0", true), S(u"BTC/USDT"), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(RecorderKind::Candle, c.lines);
        // The fourth argument is true here, which leaves out the comparison with the slot before,
        // so the result depends on the file's lines alone.
        EXPECT_EQ(pump::GetPumpClineStream(c.pair, Ex, Thread, true, 0, c.closedOnly), c.expected);
    }
}

// Each line is Binance's message read as JSON: a blank after ':' and ',', members in another order and numbers bare
// give the same values; a symbol or stream that only holds the pair's name is another pair's.
TEST_F(PumpStreams, StreamLinesAreReadByMemberInEveryLayout)
{
    const QStringList candle = {S(u"1.5"), S(u"10.0"), S(u"16.12.2026 10:00:59")};
    struct Case
    {
        const char* name;
        QByteArray candles;
        QByteArray trades;
    };
    // The values must come back as the text in the line: the bare 10.0 is expected as "10.0", so a
    // round trip through a double that gives "10" would fail.
    const Case cases[] = {
        {"compact", kline("BTCUSDT", Base + 59'999, "1.5", "10.0", true), trade("btcusdt", Base + 11'000, "1.11")},
        {"spaced",
         R"({"stream": "btcusdt@kline_1m", "data": {"e": "kline", "E": 1, "s": "BTCUSDT", "k": {"t": 0, )"
         R"("T": 1797415259999, "s": "BTCUSDT", "i": "1m", "c": "1.5", "v": "10.0", "x": true}}})"
         "\n",
         R"({"stream": "btcusdt@aggTrade", "data": {"e": "aggTrade", "s": "BTCUSDT", "p": "1.11", "q": "3.0", )"
         R"("T": 1797415211000, "m": true}})"
         "\n"},
        {"reordered",
         R"({"data":{"k":{"x":true,"v":"10.0","c":"1.5","T":1797415259999,"t":0},"s":"BTCUSDT","e":"kline"},)"
         R"("stream":"btcusdt@kline_1m"})"
         "\n",
         R"({"data":{"T":1797415211000,"p":"1.11","s":"BTCUSDT"},"stream":"btcusdt@aggTrade"})"
         "\n"},
        {"bare numbers and a close time in quotes",
         R"({"stream":"btcusdt@kline_1m","data":{"s":"BTCUSDT","k":{"T":"1797415259999","c":1.5,"v":10.0,"x":true}}})"
         "\n",
         R"({"stream":"btcusdt@aggTrade","data":{"s":"BTCUSDT","p":1.11,"T":1797415211000}})"
         "\n"},
    };
    // Two layouts and more carry their times as literals because raw strings cannot use Base. If
    // Base moves, this stops the test before it reports misleading reader failures.
    ASSERT_EQ(Base, 1797415200000) << "the literal times above are 10:00:59.999 and 10:00:11 of the base day";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A newer line of a longer symbol that holds the pair's name follows each.
        write(RecorderKind::Candle, c.candles + kline("TBTCUSDT", Base + 119'999, "9.5", "90.0", true));
        // Both trades are at least 10 s after the fourth candle, at 11 s and 12 s, so the time
        // rule cannot hide a wrong match: a reader that accepted the longer symbol would return
        // 9.99.
        write(RecorderKind::Trade, c.trades + trade("tbtcusdt", Base + 12'000, "9.99"));
        write(RecorderKind::Now, c.trades + trade("tbtcusdt", Base + 12'000, "9.99"));
        EXPECT_EQ(pump::GetPumpClineStream(S(u"BTC/USDT"), Ex, Thread, true, 0, true), candle);
        EXPECT_EQ(pump::GetPumpStreamPrice(S(u"BTC/USDT"), Ex, Thread), S(u"1.11"));
        EXPECT_EQ(pump::GetPumpNowStreamPrice(S(u"BTC/USDT"), Ex, Thread), S(u"1.11"));
    }
}

// The candle closes at 10:00:59, the time stored in DATETIMECHECK0. Slot 1 compares with that
// column and gets nothing. Slot 2 compares with the next column, which is unset, and gets all
// three values. With the fourth argument true, slot 1 gets them as well.
TEST_F(PumpStreams, ACandleTheSlotBeforeAlreadyHoldsIsNoNewCandle)
{
    database().execute(S(u"update PUMP set DATETIMECHECK0='16.12.2026 10:00:59'"));
    write(RecorderKind::Candle, kline("BTCUSDT", Base + 59'999, "1.5", "10.0", true));
    EXPECT_TRUE(pump::GetPumpClineStream(S(u"BTC/USDT"), Ex, Thread, false, 1, true).isEmpty());
    EXPECT_EQ(pump::GetPumpClineStream(S(u"BTC/USDT"), Ex, Thread, false, 2, true).size(), 3);
    EXPECT_EQ(pump::GetPumpClineStream(S(u"BTC/USDT"), Ex, Thread, true, 1, true).size(), 3);
}

// The age is counted in whole seconds from DATETIMECHECK3 and the bound is inclusive: 10,000 ms
// passes, while 9,999 ms counts as 9 s and fails.
TEST_F(PumpStreams, TheTradePriceIsTheNewestTradeTenSecondsAfterTheFourthCandle)
{
    struct Case
    {
        const char* name;
        QByteArray lines;
        QString pair;
        QString expected;
    };
    // The price "2" at 12 s ends the search although 1.11 at 11 s would fit, so there is no
    // fallback to an older trade. ETH/BTC has a trade but no PUMP row, hence no fourth candle time
    // to measure from.
    const Case cases[] = {
        {"exactly 10 s after", trade("btcusdt", Base + 10'000, "1.10"), S(u"BTC/USDT"), S(u"1.10")},
        {"9.999 s after is 9 s", trade("btcusdt", Base + 9'999, "1.09"), S(u"BTC/USDT"), {}},
        {"older lines are not better",
         trade("btcusdt", Base + 5'000, "1.05") + trade("btcusdt", Base + 9'000, "1.09"),
         S(u"BTC/USDT"),
         {}},
        {"the newest of the later ones",
         trade("btcusdt", Base + 11'000, "1.11") + trade("btcusdt", Base + 12'000, "1.12") +
             trade("ethbtc", Base + 13'000, "0.5"),
         S(u"BTC/USDT"), S(u"1.12")},
        {"a price without a point ends the walk empty",
         trade("btcusdt", Base + 11'000, "1.11") + trade("btcusdt", Base + 12'000, "2"),
         S(u"BTC/USDT"),
         {}},
        {"another symbol that begins with it",
         trade("btcusdt", Base + 11'000, "1.11") + trade("btcusdtx", Base + 12'000, "9.99"), S(u"BTC/USDT"),
         S(u"1.11")},
        {"no fourth candle", trade("ethbtc", Base + 11'000, "1.11"), S(u"ETH/BTC"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(RecorderKind::Trade, c.lines);
        EXPECT_EQ(pump::GetPumpStreamPrice(c.pair, Ex, Thread), c.expected);
    }
}

// Unlike the trade price, this reader steps over a price without a point: the newer "7" is skipped
// and the older 1.10 returned. No 10 s rule applies, as the trade at Base itself is accepted.
TEST_F(PumpStreams, TheNowPriceIsThePairsNewestTradeWithAPoint)
{
    write(RecorderKind::Now,
          trade("btcusdt", Base, "1.10") + trade("btcusdt", Base + 1, "7") + trade("ethbtc", Base + 2, "0.5"));
    EXPECT_EQ(pump::GetPumpNowStreamPrice(S(u"BTC/USDT"), Ex, Thread), S(u"1.10"));
    EXPECT_EQ(pump::GetPumpNowStreamPrice(S(u"XRP/BTC"), Ex, Thread), QString());
}

TEST_F(PumpStreams, ALineFarBeforeTheEndIsFoundAcrossReadBlocks)
{
    // The pair's one line is the first in the file, with more than a dozen read blocks of other
    // symbols after it, so a search that gave up after the last block or lost a line split between
    // two blocks would return nothing.
    QByteArray lines = kline("BTCUSDT", Base + 59'999, "1.5", "10.0", true);
    // A line of about 300 bytes: 4000 of them cross many 64 KiB blocks, and their breaks fall anywhere in a block.
    for (int i = 0; i < 4000; ++i)
        lines += kline("ETHBTC" + QByteArray::number(i % 7), Base + i, "0.5", "1.0", true);
    write(RecorderKind::Candle, lines);
    EXPECT_EQ(pump::GetPumpClineStream(S(u"BTC/USDT"), Ex, Thread, true, 0, true),
              (QStringList{S(u"1.5"), S(u"10.0"), S(u"16.12.2026 10:00:59")}));
    // The newest line of ETHBTC6 is i = 3996: 3.996 s after the base.
    EXPECT_EQ(pump::GetPumpClineStream(S(u"ETHBTC6"), Ex, Thread, true, 0, true).value(2), timeText(Base + 3000));
}

TEST_F(PumpStreams, EveryPairsNewestFittingLineIsFoundWhereverItsKeyFalls)
{
    // Lines of uneven length put each pair's key at every distance from a read block's or a search window's edge:
    // the readers must answer as a walk over all lines from the last one does.
    std::mt19937 random(84);
    // AAAUSD is the beginning of AAAUSDT, so the two must be kept apart throughout the file. Each
    // symbol has a three-letter first part, which pairOf() relies on to place the slash.
    const QList<QByteArray> symbols = {"AAAUSDT", "AAAUSD", "BBBBTC", "CCCETH", "DDDUSDT"};
    struct Line
    {
        QByteArray symbol;
        std::int64_t closeMs;
        QByteArray close;
        bool closed;
    };
    std::vector<Line> written;
    QByteArray candles;
    QByteArray trades;
    // Each line is 1 s newer than the one before, and its close "1." plus i differs from the
    // others, so taking a wrong line shows up as a wrong price.
    for (int i = 0; candles.size() < 300'000; ++i) {
        const QByteArray symbol = symbols[static_cast<qsizetype>(random() % symbols.size())];
        const Line line{symbol, Base + i * 1000, "1." + QByteArray::number(i), random() % 3 != 0};
        written.push_back(line);
        const QByteArray padding(static_cast<qsizetype>(random() % 700), 'z');
        const QByteArray candle = kline(symbol, line.closeMs, line.close, "1.0", line.closed);
        // The padding goes into a field of its own; CR LF ends some lines.
        candles += candle.left(1) + R"("pad":")" + padding + R"(",)" + candle.mid(1);
        // Inserts the CR before the final line break, so the line ends in CR LF.
        if (random() % 4 == 0)
            candles.insert(candles.size() - 1, '\r');
        trades += trade(symbol.toLower(), line.closeMs, line.close);
    }
    write(RecorderKind::Candle, candles);
    write(RecorderKind::Trade, trades);
    const auto pairOf = [](const QByteArray& symbol) {
        return QString::fromLatin1(symbol.left(3) + '/' + symbol.mid(3));
    };
    // The fourth time lies 100 s after Base, so trades qualify from i = 110 on. A candle line
    // stays below 1000 bytes, so at least 300 lines are written and the walk reaches well past
    // that point.
    for (const QByteArray& symbol : symbols)
        database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, DATETIMECHECK3) values ('%1', 'BINANCE', '%2')")
                               .arg(pairOf(symbol), timeText(Base + 100'000)));
    for (const QByteArray& symbol : symbols) {
        SCOPED_TRACE(symbol.toStdString());
        const QString pair = pairOf(symbol);
        std::optional<Line> newestClosed;
        std::optional<Line> newest;
        // The plain reference search: going backwards, the first hit for the symbol is its newest
        // line, and the first closed hit its newest closed one.
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            if (it->symbol != symbol)
                continue;
            if (!newest)
                newest = *it;
            if (it->closed && !newestClosed)
                newestClosed = *it;
        }
        // Both optionals are dereferenced below, so the test has to stop here if either is empty.
        ASSERT_TRUE(newestClosed && newest);
        EXPECT_EQ(pump::GetPumpClineStream(pair, Ex, Thread, true, 0, true),
                  (QStringList{QString::fromLatin1(newestClosed->close), S(u"1.0"), timeText(newestClosed->closeMs)}));
        EXPECT_EQ(pump::GetPumpClineStream(pair, Ex, Thread, true, 0, false).value(0),
                  QString::fromLatin1(newest->close));
        // Only the first trades are less than 10 s after the fourth candle: the newest one is taken.
        EXPECT_EQ(pump::GetPumpStreamPrice(pair, Ex, Thread), QString::fromLatin1(newest->close));
    }
}

// The trade stays at 15 s after Base while the row changes. Against 10:00:06 it is 9 s old and
// refused, against NULL there is nothing to measure from, and with Base restored it counts again.
// A fourth time remembered from an earlier read would break one of these steps.
TEST_F(PumpStreams, AFourthTimeChangedSinceTheLastReadIsReadAgain)
{
    write(RecorderKind::Trade, trade("btcusdt", Base + 15'000, "1.15"));
    EXPECT_EQ(pump::GetPumpStreamPrice(S(u"BTC/USDT"), Ex, Thread), S(u"1.15"));
    database().execute(S(u"update PUMP set DATETIMECHECK3='16.12.2026 10:00:06'"));
    EXPECT_EQ(pump::GetPumpStreamPrice(S(u"BTC/USDT"), Ex, Thread), QString());
    database().execute(S(u"update PUMP set DATETIMECHECK3=NULL"));
    EXPECT_EQ(pump::GetPumpStreamPrice(S(u"BTC/USDT"), Ex, Thread), QString());
    database().execute(S(u"update PUMP set DATETIMECHECK3='%1'").arg(BaseText));
    EXPECT_EQ(pump::GetPumpStreamPrice(S(u"BTC/USDT"), Ex, Thread), S(u"1.15"));
}

TEST_F(PumpStreams, EveryReaderIsEmptyForAnotherExchangeOrWhileThePumpIsStopped)
{
    write(RecorderKind::Candle, kline("BTCUSDT", Base + 59'999, "1.5", "10.0", true));
    write(RecorderKind::Trade, trade("btcusdt", Base + 11'000, "1.11"));
    write(RecorderKind::Now, trade("btcusdt", Base + 11'000, "1.11"));
    // Joins the answers of the three readers into one text, which is empty only if each of them
    // is. With data it reads as the candle's three values followed directly by 1.11 twice.
    const auto all = [&](const QString& exchange, const QString& thread) {
        return pump::GetPumpClineStream(S(u"BTC/USDT"), exchange, thread, true, 0, true).join(u'|') +
               pump::GetPumpStreamPrice(S(u"BTC/USDT"), exchange, thread) +
               pump::GetPumpNowStreamPrice(S(u"BTC/USDT"), exchange, thread);
    };
    EXPECT_EQ(all(Ex, Thread), S(u"1.5|10.0|16.12.2026 10:00:591.111.11"));
    EXPECT_EQ(all(S(u"EXMO"), Thread), QString());
    // Pump7 is the name of no band, so there is no file to read from.
    EXPECT_EQ(all(Ex, S(u"Pump7")), QString());
    // The files stay in place and were readable above, so the empty answer comes from the flag.
    PumpStrategyRunning = false;
    EXPECT_EQ(all(Ex, Thread), QString());
}

TEST_F(PumpStreams, AMissingFileIsTriedTenTimesAndASuccessResetsTheCount)
{
    CountErrorAPIPump = 0;
    // No Now file exists yet, so the call uses up its tries, returns empty, and leaves the count
    // at the limit with the error flag set.
    EXPECT_TRUE(pump::GetPumpNowStreamPrice(S(u"BTC/USDT"), Ex, Thread).isEmpty());
    EXPECT_EQ(CountErrorAPIPump.load(), CountRepeatAPI);
    EXPECT_TRUE(RequestErrorPump.load());

    write(RecorderKind::Now, trade("btcusdt", Base, "1.10"));
    EXPECT_EQ(pump::GetPumpNowStreamPrice(S(u"BTC/USDT"), Ex, Thread), S(u"1.10"));
    EXPECT_EQ(CountErrorAPIPump.load(), 0);
    EXPECT_FALSE(RequestErrorPump.load());
}

// CountErrorAPIPump is one global, and a success in any band sets it back to 0. A retry loop that
// ended on that count alone could be kept going by another band, so this reads a missing band 0
// file while band 1 succeeds without pause.
TEST_F(PumpStreams, AnotherBandsSuccessesDoNotKeepAMissingFileTrying)
{
    write(RecorderKind::Now, trade("btcusdt", Base, "1.10"), 1);
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop)
            pump::GetPumpNowStreamPrice(S(u"BTC/USDT"), Ex, S(u"Pump100_200"));
    });
    auto missing =
        std::async(std::launch::async, [] { return pump::GetPumpNowStreamPrice(S(u"BTC/USDT"), Ex, S(u"Pump0_100")); });
    // The time limit turns an endless retry into a failed expectation instead of a hanging test.
    const bool ended = missing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Stop and join come before the ASSERT: its early return would destroy a joinable std::thread,
    // which ends the whole process. Ending the other reader also lets a stuck call finish, as the
    // future from std::async waits for it in its destructor.
    stop = true;
    other.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(missing.get().isEmpty());
}

} // namespace
