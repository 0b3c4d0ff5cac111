// The candle window and the entry decision over a real database and stream files the test writes: how a pass fills,
// slides and counts a pair's window, the thresholds at their boundaries, the rise and debug lines, the NextPump gate
// on the test clock, and the lines of values that cannot be used and of a failing statement.

#include "../exchanges/ReferenceTestFixture.h"

#include <gtest/gtest.h>

#include <QtCore/qdatetime.h>
#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include "LogAssert.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "database/DataModule.h"
#include "database/fb/Counters.h"
#include "database/fb/Transaction.h"
#include "pump/PumpDetection.h"
#include "pump/PumpScripts.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/log/Log.h"
#include "trading/pumpstate/PumpBands.h"

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::DayLog;
using testsupport::S;

// Drives the pump detection with real rows and hand-written stream files and checks the row that
// results. A test puts a pair's candle window into PUMP with row(), writes candle or trade lines
// with stream(), runs one monitoring pass over the first band with pass(), and reads the row back
// as a single text with stored(). Other tests call the entry decision GetPumpStart directly. The
// times hang on one base instant, with the window's slots a minute apart. The band's active flag
// and pair list, the settings and the clock are shared state, so the tests set them before a pass
// and the fixture resets them.
const QString Ex = S(u"BINANCE");
const QString Thread = S(u"Pump0_100");
// Milliseconds of 16.12.2026 10:00:00 and the time of slot 3. Slots 2, 1 and 0 lie 60, 120 and 180
// seconds before it.
const std::int64_t Base = core::toNaiveMsecs(core::DateTime{2026, 12, 16, 10, 0, 0, 0});

QString at(std::int64_t naiveMs)
{
    return QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(naiveMs)));
}

// One candle as a line of the recorder's stream file. closeMs becomes the candle's close time "T",
// which is what the window stores as the slot's time. The line break at the end lets calls be
// joined with + into a file of several pairs.
QByteArray kline(const QByteArray& symbol, std::int64_t closeMs, const QByteArray& close, const QByteArray& volume)
{
    return R"({"stream":")" + symbol.toLower() + R"(@kline_1m","data":{"e":"kline","E":1,"s":")" + symbol +
           R"(","k":{"t":0,"T":)" + QByteArray::number(closeMs) + R"(,"s":")" + symbol + R"(","c":")" + close +
           R"(","v":")" + volume + R"(","x":true}}})" + "\n";
}

// One trade as a stream line. The message has no symbol field of its own, so the pair can only be
// told from the stream name; callers therefore pass the symbol in lower case.
QByteArray trade(const QByteArray& symbol, std::int64_t timeMs, const QByteArray& price)
{
    return R"({"stream":")" + symbol + R"(@aggTrade","data":{"e":"aggTrade","p":")" + price + R"(","T":)" +
           QByteArray::number(timeMs) + R"(,"m":true}})" + "\n";
}

// A window: closes of slots 0 .. 3, volumes of 1 .. 3, times of 0 .. 3 (empty: NULL) and the check count.
struct Window
{
    // The index is the slot number. A list shorter than four leaves the remaining slots NULL.
    QStringList closes;
    // Shifted by one against the closes: index 0 is the volume of slot 1, since slot 0 has none.
    QStringList volumes;
    QStringList times;
    // How many times the full window was refused. The fifth refusal makes it slide.
    int count = 0;
};

// A complete window with volumes that grow, so a pass goes on to the entry decision. Slots 0 and 3
// can be chosen because the decision rests on them: the rise is measured from the first close, the
// margin from the last.
Window full(const QString& c0 = S(u"1.0"), const QString& c3 = S(u"1.0"))
{
    return {{c0, S(u"1.01"), S(u"1.02"), c3},
            {S(u"10.0"), S(u"20.0"), S(u"30.0")},
            {at(Base - 180'000), at(Base - 120'000), at(Base - 60'000), at(Base)}};
}

// Gives the two pairs a price step of 0.0001, which leads to the settings group of that name. The
// exchange is a local fake.
class PumpDetection : public ReferenceTest
{
protected:
    PumpDetection()
    {
        startFake(testsupport::ExchangeDialect::Binance);
        QDir(folder()).mkpath(QStringLiteral("python"));
        // A process-wide flag like the emulation mode; the destructor lowers both.
        PumpStrategyRunning = true;
        for (const char16_t* pair : {u"BTC/USDT", u"ETH/USDT"})
            database().execute(
                S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('%1', '0.00010000')").arg(pair));
        database().execute(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, DEPO, ROST, DELTA, BIRZA) values "
                             u"('0.0001', '10 USDT', '3.5', '0.5', 'BINANCE')"));
    }
    ~PumpDetection() override
    {
        PumpStrategyRunning = false;
        PumpEmulationMode = false;
        for (const pump::Band& band : pump::bands()) {
            pump::bandState(band).PumpActive = false;
            pump::bandState(band).PumpValPairList.set({});
        }
        core::clock::resetForTest();
    }

    // Changes the thresholds of the stored group. ROST is the rise in percent that is needed,
    // DELTA the percent by which the price must exceed the last close.
    void settings(const QString& rost, const QString& delta)
    {
        database().execute(S(u"update PUMP_SETTINGS set ROST='%1', DELTA='%2'").arg(rost, delta));
    }

    // Replaces the pair's row, so a case starts from exactly this window whatever the previous one
    // left.
    void row(const QString& pair, const Window& w)
    {
        database().execute(S(u"delete from PUMP where VALUTNAYAPARA='%1'").arg(pair));
        // QStringList::value gives an empty text beyond the end of the list, so missing entries
        // and empty ones both become NULL.
        const auto value = [](const QStringList& list, int i) {
            const QString v = list.value(i);
            return v.isEmpty() ? S(u"NULL") : S(u"'") + v + S(u"'");
        };
        database().execute(
            S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, CLOSEPRICE0, CLOSEPRICE, CLOSEPRICE2, CLOSEPRICE3, VOLUME, "
              u"VOLUME2, VOLUME3, DATETIMECHECK0, DATETIMECHECK, DATETIMECHECK2, DATETIMECHECK3, CHECKCLINECOUNT, "
              u"PUMPENABLED) values ('%1', 'BINANCE', ")
                .arg(pair) +
            QStringList{value(w.closes, 0), value(w.closes, 1), value(w.closes, 2), value(w.closes, 3),
                        value(w.volumes, 0), value(w.volumes, 1), value(w.volumes, 2), value(w.times, 0),
                        value(w.times, 1), value(w.times, 2), value(w.times, 3)}
                .join(u',') +
            S(u", %1, 'нет')").arg(w.count));
    }

    // closes|volumes|times|count|PUMPENABLED of the pair's row, NULL as "-".
    QString stored(const QString& pair)
    {
        const QString columns = S(u"CLOSEPRICE0,CLOSEPRICE,CLOSEPRICE2,CLOSEPRICE3,VOLUME,VOLUME2,VOLUME3,"
                                  u"DATETIMECHECK0,DATETIMECHECK,DATETIMECHECK2,DATETIMECHECK3,CHECKCLINECOUNT,"
                                  u"PUMPENABLED");
        // Reads column by column, which needs no knowledge of the types: each value is cast to
        // text and NULL becomes "-".
        QStringList out;
        for (const QString& column : columns.split(u',')) {
            // A timestamp comes back with fractions of a second. Cutting it to 19 characters drops
            // them, so a stored time of 10:00:00.500 reads as 10:00:00 in the expected texts.
            // Prices and counts do not parse as a time and stay as they are.
            const QString v =
                database().scalar(S(u"select coalesce(cast(%1 as varchar(40)), '-') from PUMP where VALUTNAYAPARA='%2'")
                                      .arg(column, pair));
            // Timestamps read back as the program writes them.
            const QDateTime time = QDateTime::fromString(v.left(19), S(u"yyyy-MM-dd HH:mm:ss"));
            out << (time.isValid() ? time.toString(S(u"dd.MM.yyyy H:mm:ss")) : v);
        }
        return out.join(u' ');
    }

    // Truncates, so the lines of an earlier case cannot be read again; an empty argument leaves an
    // empty file. The file is closed on return, which puts the lines on disk before the pass.
    void stream(pump::RecorderKind kind, const QByteArray& lines)
    {
        QFile file(pump::recorderStreamPath(pump::bands()[0], kind));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines);
    }

    // Flushes first, because lines may still be waiting when the test looks for them.
    static QStringList pumpLog()
    {
        flushLogs();
        return testsupport::dayLogTexts(DayLog::Pump);
    }

    // Uses the first band, the one whose stream files stream() writes and whose name is Thread.
    void pass(const QStringList& pairs)
    {
        pump::bandState(pump::bands()[0]).PumpValPairList.set(pairs);
        pump::PumpPotokMonitoring(Thread, Ex);
    }
};

// The two limits differ at equality. A rise equal to ROST enters: 1.0 to 1.035 is 3.5 percent,
// while 1.0349 is not enough. A price equal to the margin does not: 1.0 plus 0.5 percent is 1.005,
// and 1.0051 is the first price tried that passes.
TEST_F(PumpDetection, TheEntryThresholdsHoldAtTheirBoundaries)
{
    struct Case
    {
        const char* name;
        QString c0, c3, price, rost, delta;
        bool enters;
        int lines; // pump-log lines written
    };
    // The rise is tried at 1.0 and again at 0.1, where binary fractions could easily put an exact
    // 3.5 percent just below the limit. A zero or unreadable close is reported in one line; a
    // missing first close is just an unfinished window and stays quiet.
    const Case cases[] = {
        {"rise equal to ROST", S(u"1.0"), S(u"1.0"), S(u"1.035"), S(u"3.5"), S(u"0.5"), true, 2},
        {"rise equal to ROST in small numbers", S(u"0.1"), S(u"0.1"), S(u"0.1035"), S(u"3.5"), S(u"0.5"), true, 2},
        {"rise below ROST", S(u"1.0"), S(u"1.0"), S(u"1.0349"), S(u"3.5"), S(u"0.5"), false, 0},
        {"price exactly at the margin", S(u"0.9"), S(u"1.0"), S(u"1.005"), S(u"0"), S(u"0.5"), false, 0},
        {"price above the margin", S(u"0.9"), S(u"1.0"), S(u"1.0051"), S(u"0"), S(u"0.5"), true, 2},
        {"ROST and DELTA 0, any price above", S(u"1.0"), S(u"1.0"), S(u"1.0001"), S(u"0"), S(u"0"), true, 2},
        {"ROST and DELTA 0, price equal", S(u"1.0"), S(u"1.0"), S(u"1.0"), S(u"0"), S(u"0"), false, 0},
        {"CLOSEPRICE0 zero", S(u"0"), S(u"1.0"), S(u"2.0"), S(u"0"), S(u"0"), false, 1},
        {"a snapshot that is no number", S(u"1.0"), S(u"1,0x"), S(u"2.0"), S(u"0"), S(u"0"), false, 1},
        {"no first snapshot", {}, S(u"1.0"), S(u"2.0"), S(u"0"), S(u"0"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings(c.rost, c.delta);
        row(S(u"BTC/USDT"), full(c.c0, c.c3));
        // The log grows over the cases, so each is judged by the lines it adds: two for an entry,
        // one for unusable values.
        const int before = static_cast<int>(pumpLog().size());
        EXPECT_EQ(pump::GetPumpStart(S(u"BTC/USDT"), c.price, Ex, Thread), c.enters);
        EXPECT_EQ(pumpLog().size() - before, c.lines) << pumpLog().join(u'\n').toStdString();
    }
    // This line belongs to the last case but one, since the case after it writes nothing.
    EXPECT_EQ(pumpLog().last(), S(u"Pump0_100. ОШИБКА! По валютной паре BTC/USDT свечи не годятся для расчета роста "
                                  u"(CLOSEPRICE0=1.0, CLOSEPRICE3=1,0x, цена=2.0)"));
}

// From 1.0 to 1.2 is a rise of 20.00 percent. The entry is logged in two lines, the rise first and
// the window behind it second; emulation marks the first line and leaves the debug line as it is.
TEST_F(PumpDetection, AnEntryWritesTheRiseLineAndTheWindowInTheDebugLine)
{
    settings(S(u"3.5"), S(u"0.5"));
    for (const bool emulation : {false, true}) {
        SCOPED_TRACE(emulation);
        PumpEmulationMode = emulation;
        row(S(u"BTC/USDT"), full());
        ASSERT_TRUE(pump::GetPumpStart(S(u"BTC/USDT"), S(u"1.2"), Ex, Thread));
        // Read after the call, as both lines must carry the exchange time that the entry used.
        const QString time = TimeBirza.get();
        ASSERT_FALSE(time.isEmpty());
        const QStringList lines = pumpLog();
        // Stops the test before the index below could go under zero.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[lines.size() - 2],
                  (emulation ? S(u"Pump0_100 (ЭМУЛЯЦИЯ). ") : S(u"Pump0_100. ")) +
                      S(u"По валютной паре BTC/USDT обнаружен рост цены на 20.00% | Время входа по бирже=") + time +
                      S(u" цена=1.2"));
        EXPECT_EQ(lines.last(), S(u"Pump0_100 | DEBUG <br>Price0=1.0<br>Price1=1.01<br>Price2=1.02<br>Price3=1.0<br>"
                                  u"Price4=1.2<br>Volume1=10.0<br>Volume2=20.0<br>Volume3=30.0<br>Date0=%1<br>Date1=%2"
                                  u"<br>Date2=%3<br>Date3=%4<br>Date4=%5")
                                    .arg(at(Base - 180'000), at(Base - 120'000), at(Base - 60'000), at(Base), time));
    }
}

// The wait is 30 minutes here and its end is still refused: with the clock at 12:00:00, a sale at
// 11:30:00 blocks the pair and one at 11:29:59 does not. A pair with no sale is free to enter.
TEST_F(PumpDetection, NextPumpRefusesAPairSoldWithinItsMinutes)
{
    SetConfValue(u"core", u"NextPump", u"true");
    settings(S(u"0"), S(u"0"));
    // Stopped so that the distance to the sale is exact to the second.
    core::clock::setLocalForTest(core::DateTime{2026, 12, 16, 12, 0, 0, 0});
    struct Case
    {
        const char* name;
        QString lastSale; // empty: never sold
        bool enters;
        QString refusal;
    };
    const Case cases[] = {
        {"sold 1800 s ago", S(u"2026-12-16 11:30:00"), false,
         S(u"Pump0_100. В настройке включен параметр \"Не входить повторно в ранее найденную пару\". Последний раз "
           u"вход по валютной паре BTC/USDT был 16.12.2026 11:30:00 новый вход возможен не раньше 16.12.2026 "
           u"12:00:00. Пропуск пары")},
        {"sold 1801 s ago", S(u"2026-12-16 11:29:59"), true, {}},
        {"never sold", {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database().execute(S(u"delete from ORDERBUYPUMP"));
        if (!c.lastSale.isEmpty())
            database().execute(S(u"insert into ORDERBUYPUMP (ORDERID, VALUTNAYAPARA, SELL, BIRZA, LASTDATE) values "
                                 u"('1', 'BTC/USDT', 'Да', 'BINANCE', '%1')")
                                   .arg(c.lastSale));
        // A refusal moves the window, so it is written anew for the next case.
        row(S(u"BTC/USDT"), full());
        EXPECT_EQ(pump::GetPumpStart(S(u"BTC/USDT"), S(u"1.2"), Ex, Thread), c.enters);
        // A refusal here slides the window at once instead of counting up to five. Slot 2 keeps
        // its old close 1.02, but its volume and time are emptied.
        if (!c.enters) {
            EXPECT_EQ(pumpLog().last(), c.refusal);
            // Slid by two: slots 2 and 3 became 0 and 1.
            EXPECT_EQ(stored(S(u"BTC/USDT")),
                      S(u"1.02 1.0 1.02 - 30.0 - - %1 %2 - - 0 нет").arg(at(Base - 60'000), at(Base)));
        }
    }
    // Above the accepted range, so the default of 30 is taken and reported. With no sale stored
    // the pair enters anyway.
    SetConfValue(u"core", u"NextPumpValue", u"70000");
    database().execute(S(u"delete from ORDERBUYPUMP"));
    row(S(u"BTC/USDT"), full());
    EXPECT_TRUE(pump::GetPumpStart(S(u"BTC/USDT"), S(u"1.2"), Ex, Thread));
    // Looked for anywhere in the log, because the entry writes its rise and debug lines as well.
    EXPECT_TRUE(pumpLog().contains(S(u"Pump0_100. ОШИБКА! Значение NextPumpValue 70000 не является числом минут от 0 "
                                     u"до 65535, взято 30")));
}

// Follows a window from empty to full and on to its slide, one pass per case. A pass fills at most
// one slot here: slot 0 without a volume, the later ones with theirs, and only from a candle newer
// than the slot before.
TEST_F(PumpDetection, APassFillsSlidesAndCountsTheWindow)
{
    // With ROST 50 a window starting at 1.0 needs a price of 1.5, so trades at 1.0 are refusals
    // and the one at 1.6 is an entry.
    settings(S(u"50"), S(u"0"));
    const QString t0 = at(Base - 180'000), t1 = at(Base - 120'000), t2 = at(Base - 60'000), t3 = at(Base);
    const QString tNew = at(Base + 60'000);
    struct Case
    {
        const char* name;
        Window before;
        QByteArray candles;
        QByteArray trades;
        QString after;
    };
    // Candles close at Base + 999 ms, while the slot gets the whole second, Base. Slot 3 is filled
    // only if the volume grew from slot 1 to slot 2: 10 and 20 let it in, 10 and 10 shift the
    // window by one. Its own volume of 5.0 is not compared in that pass. A price counts from 10
    // seconds after slot 3: at 9,999 ms nothing changes, at 10,000 ms it is judged.
    const Case cases[] = {
        {"an empty window takes the newest closed candle",
         {},
         kline("BTCUSDT", Base + 999, "1.0", "5.0"),
         {},
         S(u"1.0 - - - - - - %1 - - - 0 нет").arg(t3)},
        {"slot 1 waits for a newer candle",
         {{S(u"1.0")}, {}, {t3}},
         kline("BTCUSDT", Base + 999, "1.0", "5.0"),
         {},
         S(u"1.0 - - - - - - %1 - - - 0 нет").arg(t3)},
        {"a stored time with milliseconds is not the candle's second",
         {{S(u"1.0")}, {}, {t3 + S(u".500")}},
         kline("BTCUSDT", Base + 999, "1.1", "5.0"),
         {},
         S(u"1.0 1.1 - - 5.0 - - %1 %1 - - 0 нет").arg(t3)},
        {"slot 1 takes a newer one with its volume",
         {{S(u"1.0")}, {}, {t2}},
         kline("BTCUSDT", Base + 999, "1.1", "5.0"),
         {},
         S(u"1.0 1.1 - - 5.0 - - %1 %2 - - 0 нет").arg(t2, t3)},
        {"equal volumes slide by one",
         {{S(u"1.0"), S(u"1.01"), S(u"1.02")}, {S(u"10.0"), S(u"10.0")}, {t0, t1, t2}},
         kline("BTCUSDT", Base + 999, "1.03", "5.0"),
         {},
         S(u"1.01 1.02 - - 10.0 - - %1 %2 - - 0 нет").arg(t1, t2)},
        {"a growing volume fills the last slot",
         {{S(u"1.0"), S(u"1.01"), S(u"1.02")}, {S(u"10.0"), S(u"20.0")}, {t0, t1, t2}},
         kline("BTCUSDT", Base + 999, "1.03", "5.0"),
         {},
         S(u"1.0 1.01 1.02 1.03 10.0 20.0 5.0 %1 %2 %3 %4 0 нет").arg(t0, t1, t2, t3)},
        {"no trade 10 s after the fourth candle is not counted", full(), kline("BTCUSDT", Base, "1.0", "1.0"),
         trade("btcusdt", Base + 9'999, "1.0"),
         S(u"1.0 1.01 1.02 1.0 10.0 20.0 30.0 %1 %2 %3 %4 0 нет").arg(t0, t1, t2, t3)},
        {"a refusal counts 3 to 4",
         [&] {
             // Begins at three refusals, to show that the fourth still leaves the window in place.
             Window w = full();
             w.count = 3;
             return w;
         }(),
         {},
         trade("btcusdt", Base + 10'000, "1.0"),
         S(u"1.0 1.01 1.02 1.0 10.0 20.0 30.0 %1 %2 %3 %4 4 нет").arg(t0, t1, t2, t3)},
        {"the fifth refusal slides by two",
         [&] {
             // Begins at four. The next refusal drops the two oldest slots, so the times t2 and t3
             // move to slots 0 and 1 and the count returns to 0.
             Window w = full();
             w.count = 4;
             return w;
         }(),
         {},
         trade("btcusdt", Base + 10'000, "1.0"),
         S(u"1.02 1.0 1.02 - 30.0 - - %1 %2 - - 0 нет").arg(t2, t3)},
        {"a newer open candle's close 10 s later is a price",
         full(),
         kline("BTCUSDT", Base + 10'000, "1.0", "1.0"),
         {},
         S(u"1.0 1.01 1.02 1.0 10.0 20.0 30.0 %1 %2 %3 %4 1 нет").arg(t0, t1, t2, t3)},
        {"a rise marks the pair",
         full(),
         {},
         trade("btcusdt", Base + 10'000, "1.6"),
         S(u"1.0 1.01 1.02 1.0 10.0 20.0 30.0 %1 %2 %3 %4 0 да").arg(t0, t1, t2, t3)},
    };
    (void)tNew;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to start with no pump running in the band, since a pair that enters raises
        // this flag.
        pump::bandState(pump::bands()[0]).PumpActive = false;
        row(S(u"BTC/USDT"), c.before);
        stream(pump::RecorderKind::Candle, c.candles);
        stream(pump::RecorderKind::Trade, c.trades);
        pass({S(u"BTC/USDT")});
        EXPECT_EQ(stored(S(u"BTC/USDT")), c.after);
    }
    // Raised by the last case alone, as the flag was lowered before it.
    EXPECT_TRUE(pump::bandState(pump::bands()[0]).PumpActive.load());
}

// Both pairs rise by 60 percent in the same pass, but a band follows one pump at a time. The
// second pair is neither marked nor counted as refused: its count stays 0.
TEST_F(PumpDetection, OnlyTheFirstOfTwoRisingPairsIsMarked)
{
    settings(S(u"50"), S(u"0"));
    row(S(u"BTC/USDT"), full());
    row(S(u"ETH/USDT"), full());
    stream(pump::RecorderKind::Trade, trade("btcusdt", Base + 10'000, "1.6") + trade("ethusdt", Base + 10'000, "1.6"));
    pass({S(u"BTC/USDT"), S(u"ETH/USDT")});
    EXPECT_TRUE(stored(S(u"BTC/USDT")).endsWith(S(u" да")));
    EXPECT_TRUE(stored(S(u"ETH/USDT")).endsWith(S(u" 0 нет")));
    EXPECT_TRUE(pump::bandState(pump::bands()[0]).PumpActive.load());
    EXPECT_FALSE(DM().use(TDM::Q::QueryPumpPotok0_100).transaction().active()) << "the mark is committed";
}

// The writes of a pass share one transaction. A statement that fails is reported and undone by
// itself, and the pairs before and after it in the list keep their new candles.
TEST_F(PumpDetection, APassCommitsOnceAndAFailedWriteLeavesTheOthersWritten)
{
    const QString t3 = at(Base);
    const QStringList pairs = {S(u"BTC/USDT"), S(u"ETH/USDT"), S(u"XRP/USDT")};
    struct Case
    {
        const char* name;
        QByteArray ethClose;
        QString ethAfter;
        // Transactions the pass may start: one normally, and a second for the pairs after the
        // failure.
        std::uint64_t transactions;
        QStringList lines;
    };
    const Case cases[] = {
        {"every write succeeds", "1.5", S(u"1.5 - - - - - - %1 - - - 0 нет").arg(t3), 1, {}},
        // Too long for its column: the engine undoes that statement alone; the writes before it are committed then.
        {"one write fails",
         "1." + QByteArray(38, '1'),
         S(u"- - - - - - - - - - - 0 нет"),
         2,
         {S(u"Pump0_100. ВНУТРЕННЯЯ ОШИБКА: |процедура: UpdatePricePumpMin")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& pair : pairs)
            row(pair, {});
        stream(pump::RecorderKind::Candle, kline("BTCUSDT", Base + 999, "1.0", "5.0") +
                                               kline("ETHUSDT", Base + 999, c.ethClose, "5.0") +
                                               kline("XRPUSDT", Base + 999, "2.0", "5.0"));
        const qsizetype before = pumpLog().size();
        // Taken right before the pass, so the rows written for its preparation are not in the
        // difference.
        const std::uint64_t started = fb::counters().transactions;
        pass(pairs);
        EXPECT_EQ(fb::counters().transactions - started, c.transactions);
        EXPECT_FALSE(DM().use(TDM::Q::QueryPumpPotok0_100).transaction().active()) << "nothing left open";
        EXPECT_EQ(stored(S(u"BTC/USDT")), S(u"1.0 - - - - - - %1 - - - 0 нет").arg(t3));
        EXPECT_EQ(stored(S(u"ETH/USDT")), c.ethAfter);
        // The third pair comes after the failing one, so it shows that the pass went on.
        EXPECT_EQ(stored(S(u"XRP/USDT")), S(u"2.0 - - - - - - %1 - - - 0 нет").arg(t3));
        testsupport::expectFailureLines(pumpLog().mid(before), c.lines);
    }
}

// The statements succeed here and the commit fails. The pass must then report the loss once, leave
// no transaction open and keep neither count.
TEST_F(PumpDetection, ACommitRefusedAtThePassEndReportsItsWritesAndKeepsNothing)
{
    settings(S(u"50"), S(u"0"));
    stream(pump::RecorderKind::Trade, trade("btcusdt", Base + 10'000, "1.0") + trade("ethusdt", Base + 10'000, "1.0"));
    database().execute(S(u"create exception COMMIT_REFUSED 'commit refused'"));
    // Fires at the commit of a transaction that leaves ETH/USDT with a count of 1, which is what
    // the pass produces. The rows written below have a count of 0 and pass.
    database().execute(S(u"create trigger REFUSE_COMMIT on transaction commit as begin if (exists(select 1 from PUMP "
                         u"where VALUTNAYAPARA = 'ETH/USDT' and CHECKCLINECOUNT = 1)) then exception COMMIT_REFUSED; "
                         u"end"));
    // An attachment loads the database's commit triggers when it connects.
    DM().DBASELOCAL_BD.disconnect();
    DM().DBASELOCAL_BD.connect();
    // Both windows are full and the trades at 1.0 are no rise, so the pass has one refusal to
    // count for each pair.
    row(S(u"BTC/USDT"), full());
    row(S(u"ETH/USDT"), full());
    pass({S(u"BTC/USDT"), S(u"ETH/USDT")});
    // Both counts went from 0 to 1 in the pass's transaction, which the engine refused to commit: one line.
    testsupport::expectFailureLines(pumpLog(), {S(u"Pump0_100. ВНУТРЕННЯЯ ОШИБКА: |функция: GetCline4CountPump")});
    EXPECT_TRUE(pumpLog().last().contains(u"COMMIT_REFUSED")) << pumpLog().last().toStdString();
    EXPECT_FALSE(DM().use(TDM::Q::QueryPumpPotok0_100).transaction().active());
    // BTC/USDT met no condition of the trigger, but its count was in the same transaction and is
    // lost with it.
    EXPECT_TRUE(stored(S(u"BTC/USDT")).endsWith(S(u" 0 нет")));
    EXPECT_TRUE(stored(S(u"ETH/USDT")).endsWith(S(u" 0 нет")));

    // With the trigger gone and the attachment renewed, the same pass over the same rows counts
    // both from 0 to 1. The refused commit has left nothing behind that stops later work.
    database().execute(S(u"drop trigger REFUSE_COMMIT"));
    DM().DBASELOCAL_BD.disconnect();
    DM().DBASELOCAL_BD.connect();
    pass({S(u"BTC/USDT"), S(u"ETH/USDT")});
    EXPECT_TRUE(stored(S(u"BTC/USDT")).endsWith(S(u" 1 нет")));
    EXPECT_TRUE(stored(S(u"ETH/USDT")).endsWith(S(u" 1 нет")));
}

// A pass may hold windows it read earlier, and a write in between makes them stale. The first part
// changes the row by the pass itself, the second by a trigger that acts as another writer.
TEST_F(PumpDetection, AWindowChangedAfterThePassReadItIsReadAgain)
{
    // The trades at 1.1 are a rise of 10 percent, so both pairs are refused and counted instead of
    // entering.
    settings(S(u"50"), S(u"0"));
    // Made before the pass prepares its statements: a prepared statement keeps the triggers of its time.
    database().execute(S(u"CREATE TRIGGER SHRINK_ETH FOR PUMP AFTER UPDATE AS BEGIN IF (NEW.VALUTNAYAPARA = "
                         u"'BTC/USDT' AND NEW.CHECKCLINECOUNT = 1) THEN UPDATE PUMP SET VOLUME2 = '5.0' WHERE "
                         u"VALUTNAYAPARA = 'ETH/USDT'; END"));
    const QString t0 = at(Base - 180'000), t1 = at(Base - 120'000), t2 = at(Base - 60'000), t3 = at(Base);
    stream(pump::RecorderKind::Trade, trade("btcusdt", Base + 10'000, "1.1") + trade("ethusdt", Base + 10'000, "1.1"));
    // The pass's own write: the second turn of the same pair counts on from 4 and slides by two.
    Window counted = full();
    // The first turn counts 3 to 4 and the second must see that 4 to slide. Starting from the 3
    // read at the beginning, it would stop at 4 again. The count never becomes 1 here, so the
    // trigger stays idle.
    counted.count = 3;
    row(S(u"BTC/USDT"), counted);
    pass({S(u"BTC/USDT"), S(u"BTC/USDT")});
    EXPECT_EQ(stored(S(u"BTC/USDT")), S(u"1.02 1.0 1.02 - 30.0 - - %1 %2 - - 0 нет").arg(t2, t3));

    // Another writer's: the first pair's count update shrinks the second pair's volume, which then slides by one.
    // Pairs without a row ahead of them, which write nothing, let the pass read the set again rather than one row.
    for (const int quiet : {0, 9}) {
        // Run with the two pairs alone and with nine others ahead of them, to reach both ways of
        // reading again.
        SCOPED_TRACE(quiet);
        QStringList pairs;
        for (int i = 0; i < quiet; ++i)
            pairs << S(u"Q%1/USDT").arg(i);
        row(S(u"BTC/USDT"), full());
        row(S(u"ETH/USDT"), full());
        pass(pairs + QStringList{S(u"BTC/USDT"), S(u"ETH/USDT")});
        EXPECT_EQ(stored(S(u"BTC/USDT")), S(u"1.0 1.01 1.02 1.0 10.0 20.0 30.0 %1 %2 %3 %4 1 нет").arg(t0, t1, t2, t3));
        // The trigger set VOLUME2 to 5.0, below the 10.0 of slot 1, so the full window slides by
        // one instead of being judged. Slots 1 and 2 move to 0 and 1 and slot 2 is emptied, while
        // slot 3 keeps its close, volume and time. With the old volume of 20.0 the pair would have
        // been counted like the first.
        EXPECT_EQ(stored(S(u"ETH/USDT")), S(u"1.01 1.02 - 1.0 5.0 - 30.0 %1 %2 - %3 0 нет").arg(t1, t2, t3));
    }
}

// Settings and price step are changed between passes on one connection, and the next pass must use
// the new values. The trade stays at 1.1, a rise of 10 percent: ROST 10 enters, 50 and 10.01 do
// not.
TEST_F(PumpDetection, ThresholdsChangedBetweenPassesAreReadAgain)
{
    stream(pump::RecorderKind::Trade, trade("btcusdt", Base + 10'000, "1.1"));
    // Runs one full pass under the given thresholds and tells whether the pair was marked, which
    // is the last column of the stored text.
    const auto enters = [&](const QString& rost, const QString& tickSize) {
        settings(rost, S(u"0"));
        database().execute(S(u"update BINANCE_LIMITS set TICKSIZE='%1'").arg(tickSize));
        // An entry from the previous call would leave the band busy and hide the result of this
        // one.
        pump::bandState(pump::bands()[0]).PumpActive = false;
        row(S(u"BTC/USDT"), full());
        pass({S(u"BTC/USDT")});
        return stored(S(u"BTC/USDT")).endsWith(S(u" да"));
    };
    EXPECT_FALSE(enters(S(u"50"), S(u"0.00010000")));
    EXPECT_TRUE(enters(S(u"10"), S(u"0.00010000")));
    EXPECT_FALSE(enters(S(u"10.01"), S(u"0.00010000")));
    // A price step of another group, which has no settings: its ROST and DELTA count as 0.
    EXPECT_TRUE(enters(S(u"50"), S(u"0.01000000")));
}

// Calls the window update on its own, outside a pass. The error must not leave the function as an
// exception: it becomes a log line with the thread's name in front, and the row stays empty.
TEST_F(PumpDetection, AFailingStatementWritesItsDetailLineBehindTheThreadName)
{
    row(S(u"BTC/USDT"), {});
    // Forty digits are too long for the close column, so the database refuses the statement.
    pump::UpdatePricePumpMin(QString(40, u'1'), {}, {}, S(u"BTC/USDT"), Thread, Ex, 0);
    testsupport::expectFailureLines(pumpLog(), {S(u"Pump0_100. ВНУТРЕННЯЯ ОШИБКА: |процедура: UpdatePricePumpMin")});
    EXPECT_EQ(stored(S(u"BTC/USDT")), S(u"- - - - - - - - - - - 0 нет"));
}

} // namespace
