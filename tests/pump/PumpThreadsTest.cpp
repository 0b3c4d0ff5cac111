// The pump start over a real database: how the monitored pairs fall into bands and threads, its log lines and the
// window call, the candle kind, and which thread objects a start keeps or makes anew. The band thread's loop turn by
// turn over stream files the test writes: the file caps, a failing size query, the stopped and WebSocket lines, and
// the restart bound of a recorder that ends at once. The stop: no recorder and no band file left.

#include <gtest/gtest.h>

#include <signal.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qpointer.h>

#include <chrono>
#include <memory>
#include <thread>

#include "LogAssert.h"
#include "StandInProcess.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "core/Core.h"
#include "pump/PumpProcesses.h"
#include "pump/PumpScripts.h"
#include "pump/PumpStart.h"
#include "pump/PumpThreads.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"
#include "trading/threads/WorkerThreads.h"

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;
using pump::RecorderKind;
using testsupport::DayLog;
using testsupport::dayLogTexts;
using testsupport::S;

const pump::Band& band(int index)
{
    return pump::bands()[static_cast<std::size_t>(index)];
}

template <typename Condition> bool waitFor(Condition condition, std::chrono::milliseconds timeout = 10s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

qsizetype countOf(const QStringList& lines, const QString& text)
{
    return std::count(lines.begin(), lines.end(), text);
}

// A program folder with the pump on for BINANCE and a running bot; every pause of the band loop at 0 ms.
class PumpFixture : public DatabaseTest
{
protected:
    PumpFixture()
    {
        QDir(folder()).mkpath(S(u"python"));
        ActiveBirzaName.set(S(u"BINANCE"));
        BotRunning = true;
        LogTimersOn = true;
        http::Waits waits;
        waits.pumpTurn = 0ms;
        waits.oneSecond = 0ms;
        http::setWaits(waits);
        // Recorders that end at once: nothing here connects anywhere.
        SetConfValue(u"core", u"PumpPython", u"/bin/true");
        database().execute(S(u"insert into PUMP_SETTINGS0 (BIRZA, PUMPENABLED, TEMPDISABLED) values ('BINANCE', 'да', "
                             u"'нет')"));
    }
    ~PumpFixture() override
    {
        pump::dropBandThreads();
        pump::setRecorderRestartGap(pump::RecorderRestartGap);
        http::setWaits({});
        core::clock::resetForTest();
        BotRunning = false;
        LogTimersOn = false;
        PumpStrategyRunning = false;
        PumpEmulationMode = false;
        PumpSettingsEdit = false;
        for (const pump::Band& b : pump::bands()) {
            pump::bandState(b).PumpActive = false;
            pump::bandState(b).PumpValPairList.set({});
        }
        ActiveBirzaName.set({});
    }

    // `count` monitored pairs P0/USDT .. of group "0.01".
    void monitor(int count)
    {
        for (int i = 0; i < count; ++i)
            database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values "
                                 u"('P%1/USDT', '0.01', 'BINANCE')")
                                   .arg(i));
    }
    void ignore(const QString& pair)
    {
        database().execute(S(u"insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ('%1', 'BINANCE')").arg(pair));
    }

    QString python(const QString& name) const { return folder() + S(u"python/") + name; }

    static int listSize(int index) { return int(pump::bandState(band(index)).PumpValPairList.get().size()); }
};

// ------------------------------------------------------------------ the start

TEST(PumpStart, NeededBandsByMonitoredPairs)
{
    const std::pair<int, int> cases[] = {{0, 0},   {1, 1},   {99, 1},   {100, 2},  {199, 2}, {200, 3},
                                         {399, 4}, {400, 5}, {1000, 5}, {1001, 0}, {-1, 0}};
    for (const auto& [pairs, bands] : cases) {
        SCOPED_TRACE(pairs);
        EXPECT_EQ(pump::pumpBandsNeeded(pairs), bands);
    }
}

// The threads a start makes run freely here: they idle between turns instead of spinning.
class PumpStartTest : public PumpFixture
{
protected:
    PumpStartTest()
    {
        http::Waits waits;
        waits.pumpTurn = 50ms;
        waits.oneSecond = 0ms;
        http::setWaits(waits);
    }
};

TEST_F(PumpStartTest, ThreadsBandsAndWindowByMonitoredPairs)
{
    struct Case
    {
        int pairs;
        int threads;
        std::vector<int> lists; // pairs per band 0 .. 4
        QString line;
    };
    const Case cases[] = {
        {99, 1, {99, 0, 0, 0, 0}, S(u"Создан 1 поток (Pump0_100) для мониторинга. Валютных пар в мониторинге: 99")},
        {100,
         2,
         {100, 0, 0, 0, 0}, // position 99 is the last of band 0
         S(u"Создано 2 потока (Pump0_100, Pump100_200) для мониторинга. Валютных пар в мониторинге: 100")},
        {1000,
         5,
         {100, 100, 100, 100, 600},
         S(u"Создано 5 потоков (Pump0_100, Pump100_200, Pump200_300, Pump300_400, Pump400_500) для мониторинга. "
           u"Валютных пар в мониторинге: 1000")},
        {1001, 0, {0, 0, 0, 0, 0}, {}},
        {0, 0, {0, 0, 0, 0, 0}, {}},
    };
    int monitored = 0;
    // Ascending by pair count (1001 before 0: the table is emptied for the last case).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs);
        if (c.pairs == 0) {
            database().execute(S(u"delete from PUMP_SETTINGS_VALPAIR"));
        } else {
            monitor(c.pairs - monitored);
            monitored = c.pairs;
        }
        PumpStrategyRunning = false;
        m_ui.clear();
        const qsizetype before = dayLogTexts(DayLog::Pump).size();

        StartPumpPotok(true);

        EXPECT_TRUE(PumpStrategyRunning.load());
        EXPECT_EQ(QFileInfo::exists(python(S(u"pump0_100.py"))), c.pairs > 0);
        EXPECT_EQ(QFileInfo::exists(python(S(u"pump0_100_price.py"))), c.pairs > 0);
        for (int i = 0; i < pump::BandCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(listSize(i), c.lists[std::size_t(i)]);
        }
        const QStringList lines = dayLogTexts(DayLog::Pump).mid(before);
        if (c.threads > 0) {
            EXPECT_TRUE(lines.contains(c.line)) << lines.join(u'\n').toStdString();
            EXPECT_TRUE(m_ui.calls().contains(S(u"showPumpNowWindow|%1").arg(50 + 20 * c.threads)));
        } else {
            EXPECT_FALSE(m_ui.calls().join(u' ').contains(S(u"showPumpNowWindow")));
        }
        EXPECT_TRUE(lines.contains(
            S(u"Для информации! Поток начнет отображать ход работы в логе когда найдет подходящую пару")));
        // A thread per band in use that has pairs (and so a script); a case without threads leaves those of the
        // case before.
        if (c.threads > 0) {
            for (int i = 0; i < pump::BandCount; ++i)
                EXPECT_EQ(pump::bandThreadExists(i), c.lists[std::size_t(i)] > 0) << i;
        }
        // Two threads, but nothing at positions 100 and above: band 1 has no script.
        EXPECT_EQ(lines.contains(S(u"ОШИБКА! Не удается создать файл pump100_200.py. Поток Pump100_200 отключен")),
                  c.pairs == 100);
    }
}

TEST_F(PumpStartTest, IgnoreListTakesPairsOutByExactNameAndTheLineCountsBoth)
{
    struct Case
    {
        QStringList ignored;
        int band0;
        int band1;
        QString tail;
    };
    const Case cases[] = {
        {{S(u"P10/USDT"), S(u"P120/USDT")}, 99, 49, S(u"148 | в игнор листе: 2")},
        {{}, 100, 50, S(u"150")},
        // Case-sensitive: a lower-case entry takes nothing out, yet the ignore-list part is there.
        {{S(u"p5/usdt")}, 100, 50, S(u"150 | в игнор листе: 0")},
    };
    monitor(150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail.toStdString());
        database().execute(S(u"delete from PUMP_BLACKLIST"));
        for (const QString& pair : c.ignored)
            ignore(pair);
        const qsizetype before = dayLogTexts(DayLog::Pump).size();

        StartPumpPotok(false);

        EXPECT_EQ(listSize(0), c.band0);
        EXPECT_EQ(listSize(1), c.band1);
        EXPECT_EQ(pump::bandState(band(0)).PumpValPairList.get().contains(S(u"P10/USDT")),
                  !c.ignored.contains(S(u"P10/USDT")));
        EXPECT_TRUE(dayLogTexts(DayLog::Pump)
                        .mid(before)
                        .contains(S(u"Создано 2 потока (Pump0_100, Pump100_200) для мониторинга. Валютных пар в "
                                    u"мониторинге: ") +
                                  c.tail));
    }
    EXPECT_FALSE(pump::bandThreadExists(0)); // create false made none
}

TEST_F(PumpStartTest, CandleKindEmulationAndTheFlagsAtTheEnd)
{
    monitor(2);
    struct Case
    {
        QString time; // empty: no TimeClinePump in conf.conf
        QString emul;
        QString stream;
    };
    const Case cases[] = {
        {{}, S(u"false"), S(u"p0usdt@kline_3m/p1usdt@kline_3m")},
        {S(u"1мин"), S(u"true"), S(u"p0usdt@kline_1m/p1usdt@kline_1m")},
        {S(u"3мин"), S(u"false"), S(u"p0usdt@kline_3m/p1usdt@kline_3m")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream.toStdString());
        if (!c.time.isEmpty())
            SetConfValue(u"core", u"TimeClinePump", c.time);
        SetConfValue(u"core", u"Emul", c.emul);
        PumpSettingsEdit = true;
        PumpStrategyRunning = false;
        const qsizetype before = dayLogTexts(DayLog::Pump).size();

        StartPumpPotok(false);

        QFile script(python(S(u"pump0_100.py")));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        EXPECT_TRUE(script.readAll().contains(c.stream.toLatin1()));
        EXPECT_EQ(PumpEmulationMode.load(), c.emul == u"true");
        EXPECT_EQ(dayLogTexts(DayLog::Pump)
                      .mid(before)
                      .contains(S(u"Включена эмуляция, покупка\\продажа ордеров виртуальная")),
                  c.emul == u"true");
        EXPECT_TRUE(PumpStrategyRunning.load());
        EXPECT_FALSE(PumpSettingsEdit.load());
    }
}

TEST_F(PumpStartTest, CreateFalseKeepsTheThreadsCreateTrueReplacesThem)
{
    monitor(120);
    StartPumpPotok(true);
    ASSERT_TRUE(pump::bandThreadExists(0) && pump::bandThreadExists(1));
    const QPointer<QThread> first = pump::bandThread(0);
    EXPECT_TRUE(first->isRunning());

    StartPumpPotok(false);
    EXPECT_EQ(pump::bandThread(0), first.data());
    EXPECT_TRUE(first->isRunning());

    StartPumpPotok(true);
    EXPECT_TRUE(first.isNull()); // stopped, joined and freed
    ASSERT_NE(pump::bandThread(0), nullptr);
    EXPECT_TRUE(pump::bandThread(0)->isRunning());

    // A thread the exit stopped does not count: the next start makes a new one.
    for (WorkerThread* thread : pump::bandThreads())
        thread->stop();
    EXPECT_FALSE(pump::bandThreadExists(0));
}

TEST_F(PumpStartTest, TheExitStopsAndJoinsTheBandThreadsWithTheOtherWorkers)
{
    monitor(150);
    StartPumpPotok(true);
    ASSERT_EQ(pump::bandThreads().size(), 2u);
    WorkerThreads workers;
    workers.setMoreThreads([] { return pump::bandThreads(); });

    workers.stopAll();

    for (WorkerThread* thread : pump::bandThreads())
        EXPECT_TRUE(thread->isFinished()) << thread->threadName().toStdString();
    EXPECT_FALSE(pump::bandThreadExists(0));
    EXPECT_FALSE(pump::bandThreadExists(1));
}

TEST_F(PumpStartTest, WithoutScriptsNoBandRunsAndEachMissingScriptIsLogged)
{
    // No scripts are written for another exchange.
    database().execute(S(u"insert into PUMP_SETTINGS0 (BIRZA, PUMPENABLED, TEMPDISABLED) values ('EXMO', 'да', "
                         u"'нет')"));
    database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values "
                         u"('BTC/USDT', '0.01', 'EXMO')"));
    ActiveBirzaName.set(S(u"EXMO"));
    const qsizetype before = dayLogTexts(DayLog::Pump).size();

    StartPumpPotok(true);

    const QStringList lines = dayLogTexts(DayLog::Pump).mid(before);
    EXPECT_TRUE(lines.contains(S(u"ОШИБКА! Не удается создать файл pump0_100.py. Поток Pump0_100 отключен")));
    // One band: its trade recorder is tried without the candle one.
    EXPECT_TRUE(lines.contains(
        S(u"ОШИБКА! Не удается создать файл pump0_100_price.py. Вход в памп будет с задережкой в 15 сек.")));
    EXPECT_FALSE(pump::bandThreadExists(0));
    EXPECT_TRUE(PumpStrategyRunning.load());
}

TEST_F(PumpStartTest, NothingWhileThePumpIsOffForTheExchange)
{
    monitor(5);
    database().execute(S(u"update PUMP_SETTINGS0 set PUMPENABLED='нет'"));
    StartPumpPotok(true);
    EXPECT_FALSE(PumpStrategyRunning.load());
    EXPECT_FALSE(QFileInfo::exists(python(S(u"pump0_100.py"))));
    EXPECT_FALSE(pump::bandThreadExists(0));
}

// ------------------------------------------------------------------ the loop, turn by turn

class PumpThreadLoop : public PumpFixture
{
protected:
    PumpThreadLoop()
    {
        monitor(3);
        pump::bandState(band(0)).PumpValPairList.set({S(u"P0/USDT"), S(u"P1/USDT"), S(u"P2/USDT")});
    }
    ~PumpThreadLoop() override { m_thread.reset(); }

    pump::PumpBandThread& thread()
    {
        if (!m_thread) {
            m_thread = std::make_unique<pump::PumpBandThread>(band(0));
            m_thread->holdBeforeEachPass(true);
            m_thread->start();
            EXPECT_TRUE(m_thread->waitUntilHeld(10s));
        }
        return *m_thread;
    }
    // Runs `count` turns and returns once the last has ended.
    void turns(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            thread().releasePass();
            ASSERT_TRUE(thread().waitUntilHeld(10s));
        }
    }

    QString stream(RecorderKind kind) const { return pump::recorderStreamPath(band(0), kind); }
    static void writeSize(const QString& path, qint64 size)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(file.resize(size));
    }

    std::unique_ptr<pump::PumpBandThread> m_thread;
};

TEST_F(PumpThreadLoop, StreamFilesAreCappedAtOneMebibyteUnlessAPairHoldsItsFourthCandle)
{
    struct Case
    {
        const char* name;
        qint64 size;
        bool fourthCandle;
        bool emptyList;
        bool kept;
    };
    const Case cases[] = {
        {"one byte below", 1'048'575, false, false, true},
        {"at the cap", 1'048'576, false, false, false},
        {"at the cap, a fourth candle", 1'048'576, true, false, true},
        {"at the cap, no pairs", 1'048'576, false, true, true},
    };
    PumpStrategyRunning = false; // paused: only the caps run
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database().execute(S(u"delete from PUMP"));
        database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, DATETIMECHECK3) values ('P2/USDT', 'BINANCE', "
                             u"%1)")
                               .arg(c.fourthCandle ? S(u"'16.12.2026 10:00:00'") : S(u"NULL")));
        pump::bandState(band(0)).PumpValPairList.set(
            c.emptyList ? QStringList{} : QStringList{S(u"P0/USDT"), S(u"P1/USDT"), S(u"P2/USDT")});
        writeSize(stream(RecorderKind::Candle), c.size);
        writeSize(stream(RecorderKind::Trade), c.size);

        turns();

        EXPECT_EQ(QFileInfo::exists(stream(RecorderKind::Candle)), c.kept);
        EXPECT_EQ(QFileInfo::exists(stream(RecorderKind::Trade)), c.kept);
    }
    EXPECT_FALSE(dayLogTexts(DayLog::Pump).join(u'\n').contains(S(u"ОШИБКА")));
}

TEST_F(PumpThreadLoop, AFailedSizeQueryIsOneFailedTurnInBothLogs)
{
    PumpStrategyRunning = false;
    writeSize(stream(RecorderKind::Candle), 10);
    // A folder where the trade stream file was: it exists, but its size cannot be read, as with a file the stop
    // deletes between the test and the size query.
    ASSERT_TRUE(QDir().mkpath(stream(RecorderKind::Trade)));

    turns(2);

    const QString head = S(u"Pump0_100. ВНУТРЕННЯЯ ОШИБКА! core::FileSizeError ");
    const QString tail = S(u". Pump0_100 остановлен, попытка восстановить поток");
    for (const DayLog log : {DayLog::Main, DayLog::Pump}) {
        const QStringList lines = dayLogTexts(log);
        const auto failures = std::count_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(head) && line.endsWith(tail);
        });
        EXPECT_EQ(failures, 2) << lines.join(u'\n').toStdString();
    }
    EXPECT_TRUE(thread().isRunning());
    EXPECT_EQ(thread().passesDone(), 2);
}

TEST_F(PumpThreadLoop, StoppedLineOncePerStopAndTheLastUpdateWhileRunning)
{
    writeSize(stream(RecorderKind::Candle), 10);
    const QString stopped = S(u"Pump0_100. Поток остановлен");
    LogTimersOn = false;
    turns(3);
    EXPECT_EQ(countOf(dayLogTexts(DayLog::Pump), stopped), 1);
    EXPECT_FALSE(LogPumpViewOn.load());

    pump::setStatusCaption(u"Pump0_100", pump::StatusCell::LastUpdate, S(u"---"));
    LogTimersOn = true;
    PumpStrategyRunning = true;
    turns();
    EXPECT_NE(pump::statusLabel(u"Pump0_100", pump::StatusCell::LastUpdate).caption, S(u"---"));
    EXPECT_EQ(countOf(dayLogTexts(DayLog::Pump), stopped), 1);

    LogTimersOn = false;
    turns(2);
    EXPECT_EQ(countOf(dayLogTexts(DayLog::Pump), stopped), 2);
}

TEST_F(PumpThreadLoop, WebSocketLineOnceAfterSixtyTurnsWithoutTheCandleFileAlsoAfterAStop)
{
    PumpStrategyRunning = false;
    const QString line =
        S(u"Pump0_100 ВНУТРЕННЯЯ ОШИБКА! Не удается подключиться по WebSocket, попытка нового подключения");
    turns(30);
    // Data comes for a while; turns with the file do not count.
    writeSize(stream(RecorderKind::Candle), 10);
    turns(10);
    // The stop deletes the stream files.
    QFile::remove(stream(RecorderKind::Candle));
    turns(29);
    EXPECT_EQ(countOf(dayLogTexts(DayLog::Pump), line), 0);
    turns();
    EXPECT_EQ(countOf(dayLogTexts(DayLog::Pump), line), 1);
    EXPECT_EQ(thread().turnsWithoutStream(), 60);

    // The file comes and goes again: never a second line from this object.
    writeSize(stream(RecorderKind::Candle), 10);
    turns(5);
    QFile::remove(stream(RecorderKind::Candle));
    turns(70);
    EXPECT_EQ(countOf(dayLogTexts(DayLog::Pump), line), 1);
}

// A recorder whose interpreter ends at once, as an offline one does: each start appends a line to a file.
TEST_F(PumpThreadLoop, ARecorderThatEndsAtOnceIsStartedAgainNoSoonerThanTheGap)
{
    const QString starts = folder() + S(u"starts.txt");
    const QString interpreter = folder() + S(u"ends-at-once.sh");
    {
        QFile script(interpreter);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(starts) + "'\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    SetConfValue(u"core", u"PumpPython", interpreter);
    pump::PythonScriptPumpCreate(S(u"BINANCE"), S(u"@kline_3m"), {}, {});
    core::clock::setUtcForTest(1'800'000'000'000);
    const auto startCount = [&] {
        QFile file(starts);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };

    // The start routine's own starts are never held back.
    pump::startBandRecorder(band(0), RecorderKind::Candle);
    pump::startBandRecorder(band(0), RecorderKind::Candle);
    pump::startBandRecorder(band(0), RecorderKind::Trade);
    ASSERT_TRUE(waitFor([&] { return startCount() == 3; }));

    PumpStrategyRunning = true;
    turns(20);
    core::clock::advanceForTest(pump::RecorderRestartGap.count() - 1);
    turns(20);
    std::this_thread::sleep_for(200ms); // a start would have written by now
    EXPECT_EQ(startCount(), 3);

    // Once the gap has passed, each recorder once.
    core::clock::advanceForTest(1);
    turns(20);
    EXPECT_TRUE(waitFor([&] { return startCount() == 5; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(startCount(), 5);

    // Tests set the gap.
    pump::setRecorderRestartGap(0ms);
    turns(3);
    EXPECT_TRUE(waitFor([&] { return startCount() >= 10; }));
}

// ------------------------------------------------------------------ the stop

class PumpStop : public PumpFixture
{
};

TEST_F(PumpStop, KillsTheFifteenRecordersAndDeletesTheFortyFiveFiles)
{
    std::vector<std::unique_ptr<testsupport::StandInProcess>> recorders;
    QStringList files;
    for (const pump::Band& b : pump::bands()) {
        for (const RecorderKind kind : {RecorderKind::Candle, RecorderKind::Now, RecorderKind::Trade}) {
            // The stand-in's symlink is the recorder's link itself.
            recorders.push_back(std::make_unique<testsupport::StandInProcess>(
                QFile::encodeName(folder() + S(u"python")).toStdString(),
                QFile::encodeName(pump::recorderName(b, kind)).toStdString()));
            ASSERT_GT(recorders.back()->pid(), 0);
            for (const QString& path : {pump::recorderScriptPath(b, kind), pump::recorderStreamPath(b, kind)}) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
            files << pump::recorderScriptPath(b, kind) << pump::recorderStreamPath(b, kind)
                  << pump::recorderLinkPath(b, kind);
        }
    }
    ASSERT_EQ(files.size(), 45);
    QFile other(python(S(u"keep.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    KillPumpProcesses();

    for (const auto& recorder : recorders)
        EXPECT_EQ(recorder->endSignal(), SIGKILL) << recorder->path();
    for (const QString& path : files)
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(python(S(u"keep.txt"))));

    // Nothing left: a second stop has nothing to do.
    KillPumpProcesses();
}

} // namespace
