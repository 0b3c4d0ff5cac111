/*
 * Runs the program's Start and Stop presses against a test database with fake worker threads and
 * checks what they leave behind: global flags, log lines, message boxes, the stop button and the
 * threads made. A fixture builds the controller on first use around a factory that records the
 * threads created and resumed, while hooks replace outside steps such as the balance refresh, the
 * Python check and the pump routines. A second fixture adds pump settings and counts how often the
 * pump table is cleared and filled. Flags, settings and hooks are global, so tests set them before
 * the press and the fixture restores them afterwards, once the threads are gone. Later tests use
 * real windows and bridges to cover presses from a worker thread, a full disk, and the log timers.
 */
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "LogAssert.h"
#include "SmallFileSystem.h"
#include "StandInProcess.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "pump/PumpProcesses.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/log/Log.h"
#include "services/log/LogViews.h"
#include "services/log/StorageFailure.h"
#include "services/views/MainStatus.h"
#include "trading/threads/FreezeAutoUpdateThreads.h"
#include "trading/threads/TradingThread.h"
#include "trading/threads/WorkerThread.h"
#include "trading/threads/WorkerThreads.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/main/WindowBridge.h"
// The program's pump settings routines behind Start.
#include "pump/PumpScripts.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "trading/booking/OrderBookingHooks.h"
#include "ui/ProgramSetup.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using testsupport::S;

// What the fake factory saw: creations per thread field and each resume with its priority.
struct FactoryRecord
{
    // Counts the thread objects made for each role. A role that was never created has no entry,
    // which lets a whole-map comparison catch an unexpected thread.
    std::map<ThreadRole, int> created;
    std::vector<std::pair<ThreadRole, bool>> resumed; // role, lowest
};

// A stand-in worker: idles in short pauses; the trading stand-in answers the park handshake when asked to.
class StandInWorker final : public WorkerThread
{
public:
    // The park answer is a constructor choice because the factory gives it only to the trading
    // role.
    StandInWorker(const QString& name, bool answersPark) : WorkerThread(name), m_answersPark(answersPark) {}
    // The running thread calls this class's pass(), so it has to be stopped here, before the
    // derived part of the object is gone.
    ~StandInWorker() override { stop(); }

protected:
    // One short round of work. A request seen in MarketSellEnabled is answered through
    // MarketSellEnabledNow, and the pause keeps the idle thread from spinning.
    void pass() override
    {
        if (m_answersPark && HomeForm.MarketSellEnabled.load())
            HomeForm.MarketSellEnabledNow = true;
        pause(http::Wait::TenMs);
    }

private:
    bool m_answersPark;
};

// Replaces the program's thread factory, so a Start can be checked by what it asked for without
// trading work being done.
class FakeFactory final : public WorkerThreadFactory
{
public:
    FakeFactory(std::shared_ptr<FactoryRecord> record, bool startThreads, bool tradingParks)
        : m_record(std::move(record)), m_start(startThreads), m_parks(tradingParks)
    {
    }

    std::unique_ptr<WorkerThread> create(ThreadRole role) override
    {
        ++m_record->created[role];
        if (role == ThreadRole::AutoUpdateBot)
            return std::make_unique<TheadAutoUpdateBot>();
        return std::make_unique<StandInWorker>(QStringLiteral("StandIn"), role == ThreadRole::BotStart && m_parks);
    }

    // The call is recorded whether or not the thread is really started, so resume order can be
    // checked with startThreads off. A thread that is running or has finished is not started
    // again.
    void resume(ThreadRole role, WorkerThread& thread, bool lowest) override
    {
        m_record->resumed.emplace_back(role, lowest);
        if (m_start && !thread.isRunning() && !thread.isFinished())
            thread.start();
    }

private:
    // Shared with the fixture, so the counts can still be read after the controller and this
    // factory are destroyed.
    std::shared_ptr<FactoryRecord> m_record;
    bool m_start;
    bool m_parks;
};

// Sets up the state in which a Start succeeds: database marked as connected, one trading pair,
// auto-update off. A test then changes just the part it is about.
class StartStopTest : public DatabaseTest
{
protected:
    StartStopTest()
    {
        ActiveBirzaName.set(S(u"EXMO"));
        HomeForm.DBASEStatus = true;
        ValPairTradeCount = 1;
        SLValutnayaParaTrade.set({S(u"BTC/USDT")});
        MainStatus.set(MainStatusTexts{});
        SetConfValue(u"core", u"AutoUpdate", u"false");
        startstop::Hooks hooks;
        // Counts balance refreshes instead of making them; the Stop test expects exactly one.
        hooks.UpdateUserBalanceRepeat = [this](const QString&) { ++balanceRefreshes; };
        // Reports Python as present so that results do not depend on the machine running the
        // tests.
        hooks.pythonPresent = [] { return true; };
        startstop::setHooks(hooks);
    }
    ~StartStopTest() override
    {
        // The controller owns the worker threads, so it is destroyed before the hooks and flags
        // they may read are reset.
        m_startStop.reset();
        startstop::setHooks({});
        for (std::atomic<bool>* flag :
             {&BotRunning, &FreezThreadRunning, &BackupThreadRunning, &BalanceThreadRunning, &AutoUpdateThreadRunning,
              &PumpStrategyRunning, &HousekeepingThreadRunning, &RemoteStartBot, &EmulationMode, &LogTimersOn,
              &LogViewOn, &LogPumpViewOn, &FormSeveralPairVisible})
            flag->store(false);
        HomeForm.DBASEStatus = false;
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
        ValPairTradeCount = 0;
        SLValutnayaParaTrade.set({});
        ActiveBirzaName.set({});
        MainStatus.set(MainStatusTexts{});
    }

    // The controller is built on the first call, and the arguments count only then; later calls
    // return the same one. A test that needs running threads must ask for them in its first call,
    // or reset m_startStop before asking again.
    StartStop& startStop(bool startThreads = false, bool tradingParks = false)
    {
        if (!m_startStop) {
            auto threads = std::make_unique<WorkerThreads>();
            threads->setFactory(std::make_unique<FakeFactory>(record, startThreads, tradingParks));
            m_startStop = std::make_unique<StartStop>(std::move(threads));
        }
        return *m_startStop;
    }

    // Being stopped takes both parts: the running flag cleared and the stop button hidden. Either
    // one alone would leave the window and the bot in disagreement.
    static bool stoppedDisplay() { return !BotRunning.load() && !MainStatus.get().btnStopVisible; }

    // Writes the exchange's pump settings as enabled and not temporarily disabled, then puts each
    // pair in the group 0.001. An empty list leaves the strategy enabled without pairs.
    void enablePump(const QStringList& pairs)
    {
        database().execute(S(u"insert into PUMP_SETTINGS0 (BIRZA, PUMPENABLED, TEMPDISABLED) values ('EXMO', 'да', "
                             u"'нет')"));
        for (const QString& pair : pairs)
            database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('") +
                               pair + S(u"', '0.001', 'EXMO')"));
    }

    std::shared_ptr<FactoryRecord> record = std::make_shared<FactoryRecord>();
    int balanceRefreshes = 0;
    std::unique_ptr<StartStop> m_startStop;
};

// A refused Start must end before it has any effect: one box, no thread created and the log timers
// still off. The table also holds two Binance cases that pass, to mark where the refusal stops.
TEST_F(StartStopTest, RefusalsShowTheirBoxAndMakeNoThread)
{
    // With a Binance fee of "0" both Taker and Maker must be non-zero, so 0 with 0.1 is refused
    // either way round. With a fee of "0.1" neither is needed.
    const struct
    {
        const char16_t* exchange;
        bool pairWindow;
        const char16_t* fee;
        const char16_t* taker;
        const char16_t* maker;
        const char16_t* box; // nullptr: the start goes on
    } cases[] = {
        {u"EXMO", true, u"0", u"0", u"0", u"Открыто окно настройки валютных пар"},
        {u"BINANCE", false, u"0", u"0", u"0.1", u"В настройке биржи установлена комиссия в BNB, но не настрены Taker и Maker"},
        {u"BINANCE", false, u"0", u"0.1", u"0", u"В настройке биржи установлена комиссия в BNB, но не настрены Taker и Maker"},
        {u"BINANCE", false, u"0", u"0.1", u"0.1", nullptr},
        {u"BINANCE", false, u"0.1", u"0", u"0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.exchange).toStdString() + " " + S(c.taker).toStdString() + " " + S(c.maker).toStdString());
        m_ui.clear();
        record->created.clear();
        // A case that starts leaves these flags on, so they are cleared before the next press.
        BotRunning = false;
        LogTimersOn = false;
        ActiveBirzaName.set(S(c.exchange));
        FormSeveralPairVisible = c.pairWindow;
        SetConfValue(u"core", u"Fee_BINANCE", QStringView(c.fee));
        SetConfValue(u"core", u"Fee_BINANCE_Taker", QStringView(c.taker));
        SetConfValue(u"core", u"Fee_BINANCE_Maker", QStringView(c.maker));
        startStop().btnStartClick();
        if (c.box) {
            // Compares the whole list of calls, so the box must be the only thing the refused
            // press did through the window bridge.
            EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка запуска|") + S(c.box)});
            EXPECT_TRUE(record->created.empty());
            EXPECT_FALSE(LogTimersOn.load());
        } else {
            EXPECT_EQ(record->created[ThreadRole::BotStart], 1);
            EXPECT_TRUE(BotRunning.load());
        }
        // A later Start keeps an existing trading thread, so without a new controller the next
        // accepted case would count no creation.
        m_startStop.reset();
    }
}

// Start read Binance's fee with the default "0" (fees paid in BNB) while every other reader took "0.1", so a new user
// on Binance was refused for want of Taker and Maker fees never set.
TEST_F(StartStopTest, AFreshSettingsFileStartsOnBinance)
{
    // Of the settings, the fixture has written only AutoUpdate, so the fee values read by this
    // Start are the defaults.
    ActiveBirzaName.set(S(u"BINANCE"));
    startStop().btnStartClick();
    EXPECT_TRUE(m_ui.calls().filter(S(u"messageBox")).isEmpty()) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(record->created[ThreadRole::BotStart], 1);
    EXPECT_TRUE(BotRunning.load());
}

// Presses Start three times with running threads. The ordinary threads are made once and kept; the
// auto-update thread is replaced at each press, and the old one is held until it has finished,
// because destroying a running thread would not be possible.
TEST_F(StartStopTest, ASecondStartMakesOnlyANewAutoUpdateThreadAndKeepsTheOldOneUntilItEnds)
{
    // Backup and auto-update are optional; these settings bring in both, so the first Start makes
    // six threads.
    SetConfValue(u"backup", u"backup", u"true");
    SetConfValue(u"backup", u"backup_type2", u"60");
    SetConfValue(u"core", u"AutoUpdate", u"true");
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, AUTOFREEZBUY) values ('BTC/USDT', 'EXMO', 'да')"));
    // The threads have to run for real here, since the test waits for the first auto-update thread
    // to start and later to end.
    StartStop& control = startStop(true);
    control.btnStartClick();
    WorkerThread* firstAutoUpdate = control.threads().thread(ThreadRole::AutoUpdateBot);
    ASSERT_NE(firstAutoUpdate, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstAutoUpdate->isRunning(); }, 5000));
    EXPECT_TRUE(BotRunning && FreezThreadRunning && BalanceThreadRunning && HousekeepingThreadRunning &&
                BackupThreadRunning && AutoUpdateThreadRunning);
    EXPECT_TRUE(MainStatus.get().btnStopVisible);

    control.btnStartClick();
    EXPECT_EQ(record->created, (std::map<ThreadRole, int>{{ThreadRole::BotStart, 1},
                                                          {ThreadRole::FreezEnableDisableStart, 1},
                                                          {ThreadRole::UpdateBalance, 1},
                                                          {ThreadRole::HousekeepingBot, 1},
                                                          {ThreadRole::BotBackup, 1},
                                                          {ThreadRole::AutoUpdateBot, 2}}));
    EXPECT_NE(control.threads().thread(ThreadRole::AutoUpdateBot), firstAutoUpdate);
    EXPECT_EQ(control.threads().replacedAutoUpdateThreads(), 1) << "kept while it may still run";
    // Finishing does not release the thread yet; that happens at the next Start, so the pointer is
    // still valid in this wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstAutoUpdate->isFinished(); }, 5000));

    control.btnStartClick();
    // The third Start releases the first thread and sets the second aside, so the count is again
    // 1. From here on firstAutoUpdate points to a released object and must not be used.
    EXPECT_EQ(control.threads().replacedAutoUpdateThreads(), 1) << "the finished one is released";

    // Resumed in the table's order; only the backup and auto-update threads at the lowest priority.
    const std::vector<std::pair<ThreadRole, bool>> firstStart(record->resumed.begin(), record->resumed.begin() + 6);
    // The record also holds the resumes of the later presses, so only its first six entries are
    // compared.
    EXPECT_EQ(firstStart, (std::vector<std::pair<ThreadRole, bool>>{{ThreadRole::BotStart, false},
                                                                    {ThreadRole::FreezEnableDisableStart, false},
                                                                    {ThreadRole::UpdateBalance, false},
                                                                    {ThreadRole::HousekeepingBot, false},
                                                                    {ThreadRole::BotBackup, true},
                                                                    {ThreadRole::AutoUpdateBot, true}}));
}

// The count of tradable pairs is 0 throughout, and the length of the configured list picks the
// reason: none configured, the single one frozen, or all frozen. A remote start gets a line of its
// own and no box.
TEST_F(StartStopTest, WithoutPairsOrPumpTheStartEndsStoppedWithItsReason)
{
    ValPairTradeCount = 0;
    const struct
    {
        bool remote;
        int pairs;
        const char16_t* line;
        const char16_t* box; // said where the user pressed ▶; null: started from afar, nobody at the window
    } cases[] = {
        {false, 0, u"ОШИБКА! Не настроено ни одной валютной пары", u"Не настроено ни одной валютной пары"},
        {false, 1, u"ОШИБКА! Единственная валютная пара заморожена", u"Единственная валютная пара заморожена"},
        {false, 3, u"ОШИБКА! Все валютные пары заморожены", u"Все валютные пары заморожены"},
        {true, 1, u"Отсутствуют данные по валютным парам. Настройте валютные пары", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.line).toStdString());
        m_ui.clear();
        SetConfValue(u"core", u"autorun", u"true");
        RemoteStartBot = c.remote;
        // Makes a list of that many equal entries; only its length matters here.
        SLValutnayaParaTrade.set(QStringList(c.pairs, S(u"X/Y")));
        // The day log grows over the cases, so only the lines added by this press are looked at.
        const qsizetype before = dayLogTexts().size();
        startStop().btnStartClick();
        const QStringList lines = dayLogTexts().mid(before);
        // Guards the slice of the last two lines below: with fewer lines its start could become
        // negative.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{S(c.line), S(u"Бот остановлен")}));
        // A Start pressed at the window turns autorun off when it fails, while one made remotely
        // leaves the setting as it was.
        EXPECT_EQ(GetConfValue(u"core", u"autorun", u""), c.remote ? S(u"true") : S(u"false"));
        EXPECT_EQ(m_ui.calls().filter(S(u"messageBox")),
                  c.box ? QStringList{S(u"messageBox|Ошибка запуска|") + S(c.box)} : QStringList{});
        EXPECT_TRUE(stoppedDisplay());
        EXPECT_FALSE(BalanceThreadRunning.load());
    }
    // Checked once for all cases: no thread was ever set going.
    EXPECT_TRUE(record->resumed.empty());
}

// The same failure takes two routes: a remote start writes it to the day log and shows no box,
// while a local one shows the box. Both have to end in the stopped state.
TEST_F(StartStopTest, WithoutTheDatabaseTheStartEndsInTheStoppedState)
{
    HomeForm.DBASEStatus = false;
    const QString path = folder() + S(u"TRADEBD.FDB");
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        m_ui.clear();
        RemoteStartBot = remote;
        startStop().btnStartClick();
        if (remote) {
            EXPECT_EQ(dayLogTexts().last(), S(u"Отсутствует подключение к БД ") + path + S(u" Закройте и откройте бота заново"));
            EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
        } else {
            EXPECT_TRUE(m_ui.calls().contains(S(u"messageBox|Ошибка запуска|Отсутствует подключение к БД \r\n") + path +
                                              S(u"\r\nЗакройте и откройте бота заново")));
        }
        EXPECT_TRUE(stoppedDisplay());
    }
    EXPECT_TRUE(record->resumed.empty());
}

// The fixture marks the database as connected, so the first press gets as far as connecting and
// fails there. That clears the mark, and the second press is then refused at the earlier check,
// with a box.
TEST_F(StartStopTest, AFailedConnectionStopsAndTheNextStartShowsTheBox)
{
    startstop::Hooks hooks;
    hooks.connectDatabase = [] { throw std::runtime_error("no database"); };
    // Replaces the fixture's whole set of hooks, including the balance counter and the Python
    // answer.
    startstop::setHooks(hooks);
    startStop().btnStartClick();
    const QStringList lines = dayLogTexts();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{S(u"ВНУТРЕННЯЯ ОШИБКА! Невозможно подключиться к БД ") +
                                                             folder() + S(u"TRADEBD.FDB"),
                                                         S(u"Бот остановлен")}));
    EXPECT_TRUE(stoppedDisplay());
    EXPECT_FALSE(HomeForm.DBASEStatus.load());
    EXPECT_TRUE(record->resumed.empty());

    m_ui.clear();
    startStop().btnStartClick();
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 1);
    EXPECT_TRUE(stoppedDisplay());
}

// Presses Start with the setting on and then off. The second round shows that the mode is read
// again at each press and does not stick.
TEST_F(StartStopTest, EmulationFollowsTheSetting)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        SetConfValue(u"core", u"Emul", on ? u"true" : u"false");
        const qsizetype before = dayLogTexts().size();
        startStop().btnStartClick();
        EXPECT_EQ(EmulationMode.load(), on);
        EXPECT_EQ(dayLogTexts().mid(before).contains(S(u"Включена эмуляция, покупка\\продажа ордеров виртуальная")), on);
    }
}

// Adds an exchange with the pump strategy enabled and two pairs, so that a Start goes on to
// prepare the pump table.
class PumpStartTest : public StartStopTest
{
protected:
    PumpStartTest()
    {
        // A fee other than "0" makes the pump strategy refuse to start, as the test of the
        // refusals shows.
        SetConfValue(u"core", u"Fee_EXMO", u"0");
        enablePump({S(u"A/BTC"), S(u"B/BTC")});
    }

    // With fillsTable false the filling leaves the table empty, which makes the Start try again.
    // threadsExist is the answer given for all pump threads and decides whether they are created
    // or kept.
    void installPumpHooks(bool fillsTable, bool threadsExist)
    {
        startstop::Hooks hooks;
        hooks.UpdateUserBalanceRepeat = [](const QString&) {};
        // Reads the member when it is called, so a test can change python after the hooks are
        // installed.
        hooks.pythonPresent = [this] { return python; };
        hooks.PumpClearInfoValue = [this] {
            ++clears;
            database().execute(S(u"delete from PUMP"));
        };
        hooks.PumpAddValParTablePUMP = [this, fillsTable](const QStringList& pairs) {
            ++fills;
            if (fillsTable) {
                for (const QString& pair : pairs)
                    database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA) values ('") + pair + S(u"', 'EXMO')"));
            }
        };
        hooks.pumpThreadExists = [threadsExist](int) { return threadsExist; };
        // Keeps the create argument of each call; an empty list therefore means that the pump
        // threads were never reached.
        hooks.StartPumpPotok = [this](bool create) { potok.push_back(create); };
        startstop::setHooks(hooks);
    }

    bool python = true;
    int clears = 0;
    int fills = 0;
    std::vector<bool> potok;
};

// The table stays empty after each filling, so clear and fill repeat five times. Then the Start
// gives up, writes the reason to both logs and does not start the pump threads.
TEST_F(PumpStartTest, RefillOfThePumpTableGivesUpAtTheFifthTry)
{
    installPumpHooks(false, false);
    startStop().btnStartClick();
    EXPECT_EQ(fills, 5);
    EXPECT_EQ(clears, 5);
    EXPECT_TRUE(potok.empty());
    const QString line = S(u"ВНУТРЕННЯЯ ОШИБКА! Не удается инициализировать валютные пары для мониторинга пампа");
    EXPECT_EQ(dayLogTexts().last(), line);
    EXPECT_EQ(dayLogTexts(DayLog::Pump).last(), line);
    EXPECT_EQ(HomeForm.ValPairPumpCount.get().size(), 2);
}

TEST_F(PumpStartTest, StartsThePumpThreadsNewOrKept)
{
    for (bool threadsExist : {false, true}) {
        SCOPED_TRACE(threadsExist);
        potok.clear();
        // The flag is global, so it is cleared to keep one round's result out of the next.
        PumpStrategyRunning = false;
        installPumpHooks(true, threadsExist);
        startStop().btnStartClick();
        // New threads are asked for only when none exist: true in the first round, false in the
        // second.
        EXPECT_EQ(potok, std::vector<bool>{!threadsExist});
        // When the threads have to be created, the hook standing in for that step does not set the
        // flag, so it stays off. With existing threads the Start sets it itself.
        EXPECT_EQ(PumpStrategyRunning.load(), threadsExist);
    }
}

// First the real routines must replace an old row with fresh ones, then a trigger makes the
// inserts fail to check that the retry limit also holds with them.
TEST_F(PumpStartTest, TheProgramsRoutinesRefillThePumpTableAndGiveUpWhenItRefusesTheRows)
{
    installPumpHooks(true, false);
    // Must come after the test's hooks, since it replaces just the clear and fill routines. The
    // Python answer and the thread hooks stay those of the test, which is why potok still fills.
    ui::installPumpSettingsHooks();
    // A leftover row with values other than the defaults. It has to be gone after the Start, and
    // its values must not show up in the new rows.
    database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, PUMPENABLED, CHECKCLINECOUNT) values ('OLD/BTC', "
                         u"'EXMO', 'да', 3)"));
    startStop().btnStartClick();
    EXPECT_EQ(fills + clears, 0) << "the program's routines took the place of the test's";
    EXPECT_EQ(testsupport::queryRows(database().admin(), S(u"select VALUTNAYAPARA, PUMPENABLED, ORDERBUY, "
                                                           u"CHECKCLINECOUNT from PUMP order by VALUTNAYAPARA")),
              (QStringList{S(u"A/BTC|нет|нет|0"), S(u"B/BTC|нет|нет|0")}));
    EXPECT_EQ(potok, std::vector<bool>{true});
    const QString givingUp = S(u"ВНУТРЕННЯЯ ОШИБКА! Не удается инициализировать валютные пары для мониторинга пампа");
    EXPECT_FALSE(dayLogTexts().contains(givingUp));

    // A table that refuses the rows: five fillings, each with its detail line in both logs, then the start gives up.
    database().execute(S(u"create exception NO_PUMP_ROW 'no row'"));
    database().execute(S(u"create trigger PUMP_NO_ROW for PUMP before insert as begin exception NO_PUMP_ROW; end"));
    dm().DBASELOCAL_BD.releaseStatements();
    // Emptied so that the first Start's entry is not mistaken for one from the failing Start.
    potok.clear();
    startStop().btnStartClick();
    for (DayLog log : {DayLog::Main, DayLog::Pump}) {
        const QStringList lines = dayLogTexts(log);
        EXPECT_EQ(lines.filter(S(u"поцедура: PumpAddValParTablePUMP")).size(), 5);
        EXPECT_EQ(lines.last(), givingUp);
    }
    EXPECT_TRUE(potok.empty());
    // The fixture resets only the Start and Stop hooks, so the pair settings hooks have to be
    // removed here or they would stay for later tests.
    setSeveralPairRoutineHooks({});
}

TEST_F(PumpStartTest, RefusalsGoToBothLogs)
{
    const QString q = S(u"\"Памп\"");
    // Each row breaks a single condition and leaves the other two in order, so the line logged can
    // have just one cause.
    const struct
    {
        const char16_t* fee;
        bool tempDisabled;
        bool python;
        QString line;
    } cases[] = {
        {u"0.1", false, true, S(u"ОШИБКА! Запуск стратегии ") + q + S(u" невозможен, т.к. не включена комиссия в BNB")},
        {u"0", true, true, S(u"ОШИБКА! Запуск стратегии ") + q + S(u" отключен в настройке")},
        {u"0", false, false, S(u"ОШИБКА! Отсутствует Python, запуск стратегии ") + q + S(u" невозможен")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        SetConfValue(u"core", u"Fee_EXMO", QStringView(c.fee));
        // Written in both directions, so that the disabled state of one case is undone for the
        // next.
        database().execute(c.tempDisabled ? S(u"update PUMP_SETTINGS0 set TEMPDISABLED='да'")
                                          : S(u"update PUMP_SETTINGS0 set TEMPDISABLED='нет'"));
        python = c.python;
        installPumpHooks(true, false);
        fills = 0;
        startStop().btnStartClick();
        EXPECT_EQ(dayLogTexts().last(), c.line);
        EXPECT_EQ(dayLogTexts(DayLog::Pump).last(), c.line);
        // The refusal comes before the pump table is touched.
        EXPECT_EQ(fills, 0);
    }
}

// Sets the running state by hand, without a Start, and uses real child processes that carry the
// pump names, so the test sees whether Stop actually ends them.
TEST_F(StartStopTest, StopKillsThePumpProcessesAndKeepsHousekeeping)
{
    enablePump({});
    const QStringList names = pump::pumpProcessNames();
    // The names come in three groups of five: plain, then "_now" from index 5, then "_price" at
    // the end.
    ASSERT_EQ(names.size(), 15);
    EXPECT_EQ(names.first(), S(u"pump0_100.exe"));
    EXPECT_EQ(names[5], S(u"pump0_100_now.exe"));
    EXPECT_EQ(names.last(), S(u"pump400_500_price.exe"));
    std::vector<std::unique_ptr<testsupport::StandInProcess>> children;
    // Taken by value because remove() cuts the ".exe" from the string itself.
    for (QString name : names)
        children.push_back(std::make_unique<testsupport::StandInProcess>(
            m_dir.path(), name.remove(S(u".exe")).toStdString()));

    BotRunning = true;
    PumpStrategyRunning = true;
    HousekeepingThreadRunning = true;
    BalanceThreadRunning = true;
    MainStatus.write([](MainStatusTexts& status) { status.btnStopVisible = true; });
    startStop().btnStopClick();

    for (const auto& child : children)
        EXPECT_FALSE(child->running()) << child->path();
    // Stop ends trading but not housekeeping, so this flag has to survive while the other three
    // are cleared.
    EXPECT_TRUE(HousekeepingThreadRunning.load());
    EXPECT_FALSE(BalanceThreadRunning || PumpStrategyRunning || BotRunning);
    EXPECT_EQ(balanceRefreshes, 1);
    EXPECT_TRUE(stoppedDisplay());
    EXPECT_TRUE(m_ui.calls().contains(S(u"setTimerCheckMonitoring|true")));
    EXPECT_TRUE(dayLogTexts().contains(S(u"Остановка бота, подождите...")));
}

// A worker presses Stop in the middle of a Start. The press must wait in the queue, run on the
// window thread after the Start has finished, and only then let the worker go on.
TEST_F(StartStopTest, APressFromAWorkerRunsOnTheWindowThreadAndASecondOneWaitsForTheFirst)
{
    THomeForm home;
    WindowBridge bridge(home);
    StartStop& control = home.startStop();
    // The factory is set on the window's own controller, because the bridge passes presses to that
    // one and not to the fixture's.
    control.threads().setFactory(std::make_unique<FakeFactory>(record, false, false));

    std::atomic<bool> workerReturned{false};
    std::thread worker;
    bool stopRanInsideStart = false;
    int eventTurns = 0;
    QThread* handlerThread = nullptr;
    startstop::Hooks hooks;
    // Stop refreshes the balance, so this hook tells both that the Stop ran and on which thread.
    hooks.UpdateUserBalanceRepeat = [&](const QString&) { handlerThread = QThread::currentThread(); };
    hooks.processEvents = [&] {
        // Only the first turn launches the worker. Assigning to a std::thread that is still
        // joinable would end the process.
        if (++eventTurns != 1)
            return;
        // Inside the Start: a worker presses again, and its press reaches the window thread meanwhile.
        worker = std::thread([&] {
            bridge.pressStartStop(false);
            workerReturned = true;
        });
        // Waits with events being handled, so the worker's press really reaches the window thread
        // while the Start is still on the stack.
        EXPECT_TRUE(QTest::qWaitFor([&] { return control.pendingPresses() == 1; }, 5000));
        // A recorded thread at this moment would mean that the Stop ran nested inside the Start.
        stopRanInsideStart = handlerThread != nullptr;
    };
    startstop::setHooks(hooks);

    control.press(StartStop::Press::Start);
    EXPECT_TRUE(QTest::qWaitFor([&] { return workerReturned.load(); }, 5000));
    // The worker has to be joined before its std::thread and the variables it refers to go out of
    // scope.
    worker.join();
    EXPECT_FALSE(stopRanInsideStart);
    EXPECT_EQ(handlerThread, QThread::currentThread()) << "the Stop ran on the window thread";
    EXPECT_FALSE(BotRunning.load());
    const QStringList lines = dayLogTexts();
    EXPECT_LT(lines.indexOf(S(u"Запуск бота, подождите...")), lines.indexOf(S(u"Остановка бота, подождите...")));
}

// A settings write on a full disk used to leave the press as an exception and end the program from inside the slot.
TEST_F(StartStopTest, AStartOnAFullDiskShowsTheWriteFailureAndEndsStoppedWithTheProgramKept)
{
    // The settings file on a disk with no byte left; the day log stays where it is, so the lines can be read.
    const std::filesystem::path full = m_dir.path() / "full";
    testsupport::SmallFileSystem disk(full, 64 * 1024);
    // Mounting needs rights that a test machine may not give, so the test is skipped there and
    // does not fail.
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a small file system here";
    const QString fullFolder = QString::fromStdString(full.string()) + u'/';
    {
        // Written before the disk is filled, with autorun on so that the failing Start has a value
        // to change. AutoUpdate is repeated here because the fixture's setting went to another
        // file. The inner block closes the file before fill().
        std::ofstream conf(full / "conf.conf", std::ios::binary);
        conf << "[core]\r\nautorun=true\r\nAutoUpdate=false\r\n";
    }
    disk.fill();
    // From here on the settings are read and written on the full disk.
    services::setProgramFolderOverride(fullFolder);
    services::resetStorageFailureForTest();
    // Restores the folder and the failure state however the test ends. Declared after disk, it is
    // destroyed first, so the program folder no longer points there when the disk goes away.
    struct Back
    {
        ~Back()
        {
            services::clearProgramFolderOverride();
            services::resetStorageFailureForTest();
        }
    } back;

    // The Start has marked the bot running when it turns autorun off, which the disk refuses: the failure has Stop
    // pressed.
    ValPairTradeCount = 0;
    // Goes through press() and not btnStartClick(), because press() is the place where the write
    // failure has to be caught.
    EXPECT_NO_THROW(startStop().press(StartStop::Press::Start));

    EXPECT_TRUE(stoppedDisplay());
    // Exactly one report, although stopping follows the failed write. The box separates its parts
    // with \r, while the log line below has the same text on one line.
    EXPECT_EQ(m_ui.calls().filter(S(u"stopOnWriteFailure")),
              QStringList{S(u"stopOnWriteFailure|1|Ошибка записи|Не удается записать настройки, работа бота "
                            u"остановлена\r\rПричина: на диске нет свободного места\rПапка: ") +
                          fullFolder});
    EXPECT_TRUE(dayLogTexts().contains(S(u"ОШИБКА! Не удается записать настройки, работа бота остановлена. Причина: на "
                                         u"диске нет свободного места. Папка: ") +
                                       fullFolder));
    EXPECT_TRUE(record->resumed.empty());

    // The program goes on: once there is room again, the next Start writes and runs.
    disk.makeRoom();
    ValPairTradeCount = 1;
    m_ui.clear();
    // Uses the same controller, which shows that the failure left nothing behind that blocks a
    // later Start.
    EXPECT_NO_THROW(startStop().press(StartStop::Press::Start));
    EXPECT_TRUE(BotRunning.load());
    EXPECT_TRUE(m_ui.calls().filter(S(u"stopOnWriteFailure")).isEmpty());
}

// Needs neither database nor controller: it calls the bridge directly and looks at the window's
// timers.
TEST(StartStopWindowSide, TimersFollowTheBridge)
{
    THomeForm home;
    WindowBridge bridge(home);
    bridge.setTimerCheckMonitoring(true);
    bridge.setTimerCheckMonitoring(true);
    EXPECT_TRUE(home.TimerCheckMonitoring->isActive()) << "switching on a running heartbeat keeps it on";
    bridge.setTimerCheckMonitoring(false);
    EXPECT_FALSE(home.TimerCheckMonitoring->isActive());

    bridge.setLogViewTimers(true);
    EXPECT_TRUE(home.TimerWBLog->isActive());
    // Both log tabs share one switch, but the pump tab's timer also needs a pump strategy, so it
    // stays off here.
    EXPECT_FALSE(home.TimerWBLogPump->isActive()) << "no pump strategy for the exchange";
    bridge.setLogViewTimers(false);
    EXPECT_FALSE(home.TimerWBLog->isActive());
}

// After ■ the trading thread's stopped pass writes "Бот остановлен" and its next pass stops the log tabs' timers: the
// tab shows that line, whenever the timer last ticked.
TEST_F(StartStopTest, TheLogTabShowsTheEndOfTrading)
{
    THomeForm home;
    WindowBridge bridge(home);
    // Puts the real bridge in place of the recording one, so that the trading thread's request
    // reaches the window's timers.
    setUiBridge(&bridge);
    struct Back
    {
        RecordingUiBridge& recording;
        // Runs before the bridge is destroyed, because back is declared after it; the global never
        // points to a dead bridge.
        ~Back() { setUiBridge(&recording); }
    } back{m_ui};
    // No tick of the tab's own timer comes while the test runs: only the stop shows the end.
    home.TimerWBLog->setInterval(3600 * 1000);
    CreateLogViewLists();
    WBLog().setDocumentLoaded(true);
    WBLog().rewrite({});
    // Both flags are set by hand because no Start is pressed here.
    LogViewOn = true;
    LogTimersOn = true;
    bridge.setLogViewTimers(true);
    AddLog(S(u"Остановка бота, подождите..."));
    // A tick made by hand. The check after it proves that lines do reach the tab, so that the last
    // check is about the stop alone.
    home.TimerWBLogTimer();
    ASSERT_TRUE(WBLog().html().contains(S(u"Остановка бота, подождите...")));

    // Cleared before the thread starts, so it goes straight to its stopped pass.
    BotRunning = false;
    UpdateUserInfo trading;
    trading.start();
    // The wait also handles this thread's events, which lets the worker's request to stop the
    // timer be carried out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !home.TimerWBLog->isActive(); }, 20000));
    // Ends the thread before the window and the bridge it works with leave scope.
    trading.stop();
    EXPECT_TRUE(dayLogTexts().contains(S(u"Бот остановлен")));
    EXPECT_TRUE(WBLog().html().contains(S(u"Бот остановлен"))) << WBLog().html().toStdString();
}

TEST_F(PumpStartTest, ThePythonTestOfTheProgramRunsTheConfiguredInterpreterWithItsWebsocketModule)
{
    installPumpHooks(true, false);
    // Replaces the test's fixed Python answer with the program's own check.
    ui::installPumpStreamHooks();
    // The first path may or may not be usable on the machine, so the hook is compared with
    // checkPython() and not with a fixed answer. The second does not exist.
    for (const QString& python : {S(u"/usr/bin/python3"), folder() + S(u"no-python")}) {
        SCOPED_TRACE(python.toStdString());
        SetConfValue(u"core", u"PumpPython", python);
        EXPECT_EQ(startstop::installedHooks().pythonPresent(), pump::checkPython() == pump::PythonCheck::Ready);
    }
    // The loop leaves the missing interpreter configured, so here the answer is certain.
    EXPECT_FALSE(startstop::installedHooks().pythonPresent());
    setSeveralPairRoutineHooks({});
    // The booking hooks are global too. Only the pump price hook is cleared in the copy, so the
    // others go back unchanged.
    OrderBookingHooks booking = orderBookingHooks();
    booking.getPumpStreamPrice = {};
    setOrderBookingHooks(std::move(booking));
}

} // namespace
