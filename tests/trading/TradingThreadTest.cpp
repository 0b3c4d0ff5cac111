// The trading thread: its loop and working period, the run frame (no pair, start pair, Stop, a callee's failure),
// the two resend patterns with their counters judged by this thread's own outcome, and the missing exchange.

#include <gtest/gtest.h>

#include "../exchanges/ReferenceTestFixture.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "ThreadChecks.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/TradingCyclePairs.h"
#include "database/fb/Transaction.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/FreeSpace.h"
#include "services/log/StorageFailure.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "trading/commands/ManualPark.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/threads/TradingThread.h"

#include <QtCore/qfile.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::dayLogTexts;
using testsupport::S;
using testsupport::waitFor;
using trading::PairEnd;

const QString RefreshLine = S(u"ОШИБКА API! Отправка повторного запроса...(ParsingStatValPar)");

class TradingThread : public DatabaseTest
{
protected:
    TradingThread()
    {
        http::setInstantWaits(true);
        http::clearRecordedWaits();
        BotRunning = true;
        LogTimersOn = true;
        HomeForm.CheckBalance = true; // the first loading is the balance refresh's; runs here start after it
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
        ActiveBirzaName.set({});
        enable(S(u"BINANCE"));
        setParsingStatValParHook([this](const QString& pair, const QString& exchange, int list) {
            std::lock_guard lock(m_mutex);
            m_refreshes << pair + u'|' + exchange + u'|' + QString::number(list);
        });
        trading::setPairStepHook([this](trading::RunState& run, const QString& pair) { return step(run, pair); });
    }
    ~TradingThread() override
    {
        m_thread.stop();
        trading::setPairStepHook({});
        setParsingStatValParHook({});
        http::setInstantWaits(false);
        BotRunning = false;
        LogTimersOn = false;
        HomeForm.CheckBalance = false;
        SLValutnayaParaTrade.set({});
        ValPairTradeCount = 0;
        ActiveBirzaName.set({});
        CurrentValPair.set({});
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
        RequestError = false;
        for (const pump::Band& band : pump::bands())
            pump::bandState(band).PumpActive = false;
    }

    void enable(const QString& birza)
    {
        database().execute(S(u"update BIRZA set ENABLEDBIRZA='Нет'"));
        if (!birza.isEmpty())
            database().execute(S(u"update BIRZA set ENABLEDBIRZA='Да' where NAMEBIRZA='%1'").arg(birza));
    }
    void setPairs(const QStringList& pairs)
    {
        SLValutnayaParaTrade.set(pairs);
        ValPairTradeCount = int(pairs.size());
    }

    // The pair step as the per-pair step begins it: the start-pair skip and storage, then the pair's work.
    PairEnd step(trading::RunState& run, const QString& pair)
    {
        // The times the status line of the end of a pair reads.
        if (run.index == 0)
            run.runStart = QDateTime::currentDateTime();
        run.pairStart = QDateTime::currentDateTime();
        if (trading::StartPairSkip(run, pair) || trading::StartPairStore(run, pair))
            return PairEnd::NextPair;
        std::function<PairEnd(const QString&)> work;
        {
            std::lock_guard lock(m_mutex);
            m_worked << pair;
            m_storedAtWork << GetTradingCycleValutnayaPara(run.birza);
            work = m_work;
        }
        // The stand-in stands for a pair that traded; the idle run is the real pair step's (PairStepTest).
        run.traded = true;
        return work ? work(pair) : PairEnd::EndOfPair;
    }
    QStringList worked()
    {
        std::lock_guard lock(m_mutex);
        return m_worked;
    }
    QStringList refreshes()
    {
        std::lock_guard lock(m_mutex);
        return m_refreshes;
    }
    static int countOf(const QString& text)
    {
        return int(dayLogTexts().count(text));
    }
    static QList<std::chrono::milliseconds> waitsOf(http::Wait kind)
    {
        QList<std::chrono::milliseconds> found;
        for (const http::RecordedWait& wait : http::recordedWaits()) {
            if (wait.kind == kind)
                found << wait.time;
        }
        return found;
    }
    // One working period of one run on the calling thread.
    void oneRun()
    {
        m_thread.endPeriodAfterRun(true);
        m_thread.BotWork();
    }

    std::mutex m_mutex;
    QStringList m_worked;
    QStringList m_storedAtWork;
    QStringList m_refreshes;
    std::function<PairEnd(const QString&)> m_work;
    UpdateUserInfo m_thread;
};

TEST_F(TradingThread, WorkingPeriodStartsWithItsLinesAndSettings)
{
    SetConfValue(conf::section::core, conf::key::autorun, u"true");
    RemoteStartBot = true;
    oneRun();
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::autorun, u""), S(u"false"));
    EXPECT_FALSE(RemoteStartBot);
    EXPECT_EQ(ActiveBirzaName.get(), S(u"BINANCE"));
    EXPECT_EQ(countOf(S(u"Активная биржа - BINANCE")), 1);
    EXPECT_FALSE(GetConfValue(conf::section::monitoring, conf::key::LastCheck, u"").isEmpty()) << "heartbeat";
}

TEST_F(TradingThread, RunWithoutPairsRefreshesVirtualPricesAndWaitsByPumpState)
{
    struct Case
    {
        const char* name;
        int activeBand; // -1: none
        std::chrono::milliseconds wait;
    };
    for (const Case& c : {Case{"no pump", -1, 5000ms}, Case{"pump on the first band", 0, 100ms},
                          Case{"pump on the last band", 4, 100ms}}) {
        SCOPED_TRACE(c.name);
        http::clearRecordedWaits();
        {
            std::lock_guard lock(m_mutex);
            m_refreshes.clear();
        }
        for (const pump::Band& band : pump::bands())
            pump::bandState(band).PumpActive = band.index == c.activeBand;
        oneRun();
        EXPECT_EQ(refreshes(), QStringList{S(u"|BINANCE|1")});
        const auto runWaits = c.wait == 100ms ? waitsOf(http::Wait::RunEnd) : waitsOf(http::Wait::FiveSeconds);
        EXPECT_EQ(runWaits, QList<std::chrono::milliseconds>{c.wait});
        EXPECT_TRUE(worked().isEmpty());
    }
}

TEST_F(TradingThread, RunWithPairsWaits100msAfterThem)
{
    setPairs({S(u"BTC/USDT"), S(u"ETH/BTC")});
    oneRun();
    EXPECT_EQ(worked(), (QStringList{S(u"BTC/USDT"), S(u"ETH/BTC")}));
    EXPECT_TRUE(refreshes().isEmpty()) << "the virtual prices are the run's only when no pair is configured";
    EXPECT_EQ(waitsOf(http::Wait::RunEnd), QList<std::chrono::milliseconds>{100ms});
    EXPECT_TRUE(waitsOf(http::Wait::FiveSeconds).isEmpty());
}

// A disk at the free-space threshold would soon refuse the bookings of orders already placed: the run does not
// start, the bot stops and the user is told. With the check switched off the run trades as before.
TEST_F(TradingThread, DiskAtTheFreeSpaceThresholdStopsTheBotBeforeTheRun)
{
    services::resetStorageFailureForTest();
    services::setFreeSpaceSource([](const QString&) { return std::int64_t(300) * 1024 * 1024; });
    SetConfValue(conf::section::FreeSpaceDrive, conf::key::FreeSpaceCheckValue, u"500");
    setPairs({S(u"BTC/USDT")});

    oneRun();
    EXPECT_TRUE(worked().isEmpty());
    EXPECT_FALSE(BotRunning);
    EXPECT_EQ(m_ui.calls().filter(S(u"stopOnWriteFailure")),
              QStringList{S(u"stopOnWriteFailure|1|Ошибка записи|Недостаточно свободного места на диске, работа бота "
                            u"остановлена\r\rПричина: осталось 300 Mb, порог проверки 500 Mb\rПапка: ") +
                          BotPath.get()});

    SetConfValue(conf::section::FreeSpaceDrive, conf::key::Enabled, u"false");
    BotRunning = true;
    oneRun();
    EXPECT_EQ(worked(), QStringList{S(u"BTC/USDT")});
    EXPECT_TRUE(BotRunning);
    services::setFreeSpaceSource({});
    services::resetStorageFailureForTest();
}

TEST_F(TradingThread, RunWalksTheListItTookAtItsStart)
{
    setPairs({S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"LTC/BTC")});
    // A refresh of the shared list during the run shortens it; the run keeps walking its own copy.
    m_work = [](const QString&) {
        SLValutnayaParaTrade.set({S(u"BTC/USDT")});
        ValPairTradeCount = 1;
        return PairEnd::NextPair;
    };
    oneRun();
    EXPECT_EQ(worked(), (QStringList{S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"LTC/BTC")}));
}

TEST_F(TradingThread, StartPairOfAWorkingPeriod)
{
    const QStringList pairs{S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"LTC/BTC")};
    const QString continuation =
        S(u"В настройке бота отключен параметр \"Начинать торговлю с нового цикла\" торговля продолжится с "
          u"валютной пары ");
    struct Case
    {
        const char* name;
        const char16_t* reset;
        const char16_t* stored; // empty: none stored
        QStringList firstRun;
        QStringList storedAtWork; // the start pair stored when each pair's work began in the first run
        int continuationLines;
    };
    const Case cases[] = {
        {"continues at the stored pair", u"false", u"ETH/BTC", {S(u"ETH/BTC"), S(u"LTC/BTC")},
         {S(u"ETH/BTC"), S(u"LTC/BTC")}, 1},
        {"stored pair no longer configured", u"false", u"XRP/BTC", pairs, pairs, 0},
        {"nothing stored", u"false", u"", pairs, pairs, 0},
        // Mended: the stored first pair is worked at once rather than after a run of skipped pairs.
        {"stored pair is the first", u"false", u"BTC/USDT", pairs, pairs, 1},
        {"every run starts anew", u"true", u"ETH/BTC", pairs, {S(u"null"), S(u"null"), S(u"null")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(testsupport::dayLogPath());
        {
            std::lock_guard lock(m_mutex);
            m_worked.clear();
            m_storedAtWork.clear();
        }
        setPairs(pairs);
        SetConfValue(conf::section::core, conf::key::ResetTradingCycle, QString::fromUtf16(c.reset));
        UpdateValutnayaParaTradeCycle(QString::fromUtf16(c.stored), S(u"BINANCE"));

        UpdateUserInfo thread;
        thread.holdBeforeEachRun(true);
        thread.start();
        ASSERT_TRUE(thread.waitUntilRunHeld(10s));
        thread.releaseRun();
        ASSERT_TRUE(waitFor([&] { return thread.runsDone() == 1; }, 10s));
        ASSERT_TRUE(thread.waitUntilRunHeld(10s));
        EXPECT_EQ(worked(), c.firstRun);
        {
            std::lock_guard lock(m_mutex);
            EXPECT_EQ(m_storedAtWork, c.storedAtWork);
            m_worked.clear();
        }
        thread.releaseRun();
        ASSERT_TRUE(waitFor([&] { return thread.runsDone() == 2; }, 10s));
        EXPECT_EQ(worked(), pairs) << "the next run starts at the first pair";
        thread.stop();
        EXPECT_EQ(countOf(continuation + QString::fromUtf16(c.stored)), c.continuationLines);
        EXPECT_EQ(countOf(S(u"Активная биржа - BINANCE")), 1) << "one working period";
    }
}

TEST_F(TradingThread, StopDuringAPairLeavesTheRunAndStopsOnce)
{
    setPairs({S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"LTC/BTC")});
    MainStatus.write([](MainStatusTexts& status) { status.btnStopVisible = true; });
    m_work = [](const QString& pair) {
        if (pair == u"ETH/BTC") {
            BotRunning = false; // Stop pressed during the pair
            return PairEnd::LeaveRun;
        }
        return PairEnd::EndOfPair;
    };
    m_thread.endAfterPasses(4);
    m_thread.start();
    ASSERT_TRUE(m_thread.wait(QDeadlineTimer(10s)));

    EXPECT_EQ(worked(), (QStringList{S(u"BTC/USDT"), S(u"ETH/BTC")}));
    EXPECT_EQ(waitsOf(http::Wait::RunEnd), QList<std::chrono::milliseconds>{100ms});
    EXPECT_FALSE(GetConfValue(conf::section::monitoring, conf::key::LastCheck, u"").isEmpty()) << "heartbeat";
    EXPECT_EQ(countOf(S(u"Бот остановлен")), 1);
    EXPECT_FALSE(LogTimersOn);
    EXPECT_FALSE(LogViewOn);
    EXPECT_FALSE(LogPumpViewOn);
    EXPECT_FALSE(HomeForm.CheckBalance) << "the next start loads balances and pairs again";
    EXPECT_FALSE(MainStatus.read([](const MainStatusTexts& status) { return status.btnStopVisible; }));
    EXPECT_EQ(m_ui.count(S(u"setLogViewTimers")), 2) << "the parked passes keep the log timers off";
    EXPECT_EQ(waitsOf(http::Wait::BotWorkPass).size(), 4);
}

TEST_F(TradingThread, CalleeFailureRestartsTheWorkingPeriod)
{
    setPairs({S(u"BTC/USDT")});
    int calls = 0;
    m_work = [&](const QString&) {
        if (++calls == 1)
            throw std::runtime_error("boom");
        BotRunning = false;
        return PairEnd::LeaveRun;
    };
    m_thread.endAfterPasses(2);
    m_thread.start();
    ASSERT_TRUE(m_thread.wait(QDeadlineTimer(10s)));
    EXPECT_EQ(countOf(S(u"ВНУТРЕННЯЯ ОШИБКА! std::runtime_error boom. Поток BotWork остановлен, попытка "
                        u"восстановить поток")),
              1);
    EXPECT_EQ(countOf(S(u"Активная биржа - BINANCE")), 2) << "a new working period";
    EXPECT_FALSE(LogErrorWriting);
}

TEST_F(TradingThread, ExchangeLookupWithoutAnExchangeKeepsTheLastOne)
{
    enable({}); // the lookup gives "Нет"
    ActiveBirzaName.set(S(u"EXMO"));
    oneRun();
    EXPECT_EQ(ActiveBirzaName.get(), S(u"EXMO"));
    EXPECT_EQ(countOf(S(u"Активная биржа - EXMO")), 1);
    EXPECT_EQ(countOf(S(u"Активная биржа - Нет")), 0);
}

// Shows on stderr each box with the transaction locks the calling thread holds.
class LockReportingBridge final : public UiBridge
{
public:
    void messageBox(const QString& text, const QString& caption, Icon) override
    {
        std::fprintf(stderr, "box %s: %s locks=%d\n", caption.toUtf8().constData(), text.toUtf8().constData(),
                     fb::detail::heldTransactionLocks());
    }
    bool askYesNo(const QString&, const QString&, Icon) override { return false; }
    bool startupWindowVisible() override { return false; }
    QString startupStepLabel() override { return {}; }
    void setStartStepStatus(const QString&, const QString&, int) override {}
    void hideStartStepStatus() override {}
    void showCriticalError() override {}
};

using TradingThreadDeathTest = TradingThread;

TEST_F(TradingThreadDeathTest, NoExchangeAtAllEndsTheProgramAfterTheBox)
{
    enable({});
    ActiveBirzaName.set({});
    LockReportingBridge bridge;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setUiBridge(&bridge);
            oneRun();
        },
        ::testing::ExitedWithCode(1),
        "box Ошибка данных: Не удается определить активную биржу. Бот будет закрыт locks=0");
}

TEST_F(TradingThread, NewVersionLineLinksTheGuideOnlyWhenSet)
{
    NewVersionAvailable = true;
    NewVersionNumber.set(S(u"2.1.0"));
    oneRun();
    SetConfValue(conf::section::core, conf::key::UpdateGuideAddress, u"https://example.org/guide?a=1&b=2");
    oneRun();
    NewVersionAvailable = false;
    NewVersionNumber.set({});
    const QString prefix = S(u"Доступна новая версия: 2.1.0. Руководство по обновлению: ");
    const QStringList lines = dayLogTexts().filter(prefix);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], prefix) << "no address: no link";
    EXPECT_TRUE(lines[1].startsWith(prefix + S(u"<a href=\""))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(S(u"\" target=\"_blank\">"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(S(u"example.org/guide"))) << lines[1].toStdString();
}

// A step that fails `failures` times (on this thread), then succeeds; counts its calls.
struct FailingStep
{
    int failures;
    int calls = 0;
    void operator()()
    {
        ++calls;
        RequestErrorText.set(S(u"401"));
        RequestError = calls <= failures;
    }
};

// A pattern that gives up takes back its count, so the next one has its eleven tries again; a count already past the
// limit (other loops' failures) still allows one try.
TEST_F(TradingThread, RefreshPatternSendsElevenTimesAndTakesItsCountBack)
{
    struct Case
    {
        const char* name;
        int counterBefore; // -1: as the case before left it
        int failures;
        int expectedCalls;
        int counterAfter;
    };
    for (const Case& c : {Case{"from 0: the first try and ten resends", 0, 100, 11, 0},
                          Case{"after the give-up: the first try and ten resends again", -1, 100, 11, 0},
                          // What other loops left takes no try from this one: each request has its own budget.
                          Case{"a count past the limit: the first try and ten resends", 11, 100, 11, 11},
                          Case{"a count past the limit, success after two failures", 11, 2, 3, 0},
                          Case{"from 0, success after two failures", 0, 2, 3, 0}}) {
        SCOPED_TRACE(c.name);
        http::clearRecordedWaits();
        QFile::remove(testsupport::dayLogPath());
        if (c.counterBefore >= 0) // else as the case before left it
            CountErrorAPI = c.counterBefore;
        FailingStep step{c.failures};
        trading::RefreshResend(std::ref(step), RefreshLine);
        EXPECT_EQ(step.calls, c.expectedCalls);
        EXPECT_EQ(CountErrorAPI.load(), c.counterAfter);
        const int failed = std::min(c.expectedCalls, c.failures);
        EXPECT_EQ(countOf(RefreshLine), failed);
        EXPECT_EQ(waitsOf(http::Wait::SpeedDelay).size(), failed);
    }
}

TEST_F(TradingThread, RefreshPatternEndsWhenTheBotStops)
{
    int calls = 0;
    trading::RefreshResend(
        [&] {
            ++calls;
            RequestError = true;
            BotRunning = false;
        },
        RefreshLine);
    EXPECT_EQ(calls, 1);
}

TEST_F(TradingThread, RefreshPatternLogsAFailureBeforeTheExceptionLeaves)
{
    EXPECT_THROW(trading::RefreshResend(
                     [] {
                         RequestError = true;
                         throw std::runtime_error("parse");
                     },
                     RefreshLine),
                 std::runtime_error);
    EXPECT_EQ(countOf(RefreshLine), 1);
    EXPECT_EQ(waitsOf(http::Wait::SpeedDelay).size(), 1);
}

TEST_F(TradingThread, AnotherThreadsRequestErrorCausesNoResend)
{
    int calls = 0;
    trading::RefreshResend(
        [&] {
            ++calls;
            RequestError = false;
            std::thread([] { RequestError = true; }).join(); // the balance thread fails meanwhile
        },
        RefreshLine);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(RequestError) << "the shared state is left as the other thread wrote it";
    EXPECT_EQ(CountErrorAPI.load(), 0);
    EXPECT_EQ(countOf(RefreshLine), 0);
}

TEST_F(TradingThread, PriceRefreshAsksTheVirtualListAtTheEnds)
{
    for (int index : {0, 1, 2}) {
        trading::RunState run;
        run.birza = S(u"EXMO");
        run.count = 3;
        run.index = index;
        trading::PriceRefresh(run, S(u"ETH/BTC"));
    }
    EXPECT_EQ(refreshes(), (QStringList{S(u"ETH/BTC|EXMO|1"), S(u"ETH/BTC|EXMO|0"), S(u"ETH/BTC|EXMO|1")}));
}

TEST_F(TradingThread, OrderPatternOnAFrozenPairPlacesNothingAndResetsItsCounter)
{
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY) values ('ETH/BTC', 'EXMO', 'да')"));
    CountErrorAPIOrder = 7;
    QFile::remove(testsupport::dayLogPath());
    ordercreate::Inputs inputs;
    inputs.InNameBirza = S(u"EXMO");
    inputs.InValutnayaPara = S(u"ETH/BTC");
    inputs.InType = S(u"buy");
    inputs.InPosition = S(u"long");
    trading::OrderResend(inputs, true);
    EXPECT_EQ(CountErrorAPIOrder.load(), 0) << "an order pattern starts again from 0";
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// The limits the activation left out while the start-up window showed, on a working period against the fake exchange.
class TradingThreadLimits : public ReferenceTest
{
protected:
    TradingThreadLimits()
    {
        http::setInstantWaits(true);
        startFake(testsupport::ExchangeDialect::Binance);
        ArrayValutnayaPara.set({S(u"BTC/USDT"), S(u"LTC/BTC")});
        for (const QString& pair : ArrayValutnayaPara.get())
            database().execute(
                S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA) values ('%1', 'BINANCE')").arg(pair));
        database().execute(S(u"update BIRZA set ENABLEDBIRZA = 'Да' where NAMEBIRZA = 'BINANCE'"));
        trading::setPairStepHook([](trading::RunState&, const QString&) { return PairEnd::EndOfPair; });
        BotRunning = true;
    }
    ~TradingThreadLimits() override
    {
        m_thread.stop();
        trading::setPairStepHook({});
        http::setInstantWaits(false);
        SLValutnayaParaTrade.set({});
        ValPairTradeCount = 0;
    }
    void oneRun()
    {
        m_thread.endPeriodAfterRun(true);
        m_thread.BotWork();
    }

    UpdateUserInfo m_thread;
};

TEST_F(TradingThreadLimits, WorkingPeriodLoadsTheLimitsOnceAndOnlyWhenChecked)
{
    SetConfValue(conf::section::core, conf::key::CheckLimitsOrders, u"false");
    oneRun();
    EXPECT_EQ(column(S(u"select count(*) from BINANCE_LIMITS")), QStringList{S(u"0")}) << "not checked: not loaded";

    SetConfValue(conf::section::core, conf::key::CheckLimitsOrders, u"true");
    oneRun();
    EXPECT_EQ(column(S(u"select TICKSIZE from BINANCE_LIMITS order by VALUTNAYAPARA")),
              (QStringList{S(u"0.01000000"), S(u"0.00000100")}));
    EXPECT_EQ(column(S(u"select MIN_QUANTITY from PRICEALLVALUTNAYAPARA where VALUTNAYAPARA = 'LTC/BTC'")),
              QStringList{S(u"0.001")});
    const std::size_t reads = m_fake->requestsTo("/api/v3/exchangeInfo").size();
    oneRun();
    EXPECT_EQ(m_fake->requestsTo("/api/v3/exchangeInfo").size(), reads) << "complete limits are not read again";
}

// The end's park (and a window's manual action) is answered at a run's start, whether the thread is held there
// between runs or the end has begun (no run begins then): it waited out its bound, leaving the other threads no time
// to end.
TEST_F(TradingThread, ARunBoundaryAnswersThePark)
{
    setPairs({S(u"BTC/USDT")});
    struct EndOver
    {
        ~EndOver() { ExitRequested = false; }
    } endOver;
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held between runs" : "running with the end begun");
        UpdateUserInfo thread;
        thread.holdBeforeEachRun(held);
        thread.start();
        if (held) {
            ASSERT_TRUE(thread.waitUntilRunHeld(10s));
        } else {
            ExitRequested = true;
            ASSERT_TRUE(waitFor([&] { return thread.turnsTaken() >= 1; }, 10s));
        }

        EXPECT_EQ(trading::parkTradingThread(20s), trading::ParkResult::Parked);
        HomeForm.MarketSellEnabled = false;
        ExitRequested = false;
        thread.stop();
    }
}

// Parked for the end, the thread waits to be asked to end without turning its loop: each turn's park was cut at once
// by the end and the loop began again, a whole core taken for as long as the end waited for the other threads.
// Whether the end parks first (the Exit) or is asked first (a signal).
TEST_F(TradingThread, TheEndsParkTurnsNoLoop)
{
    setPairs({S(u"BTC/USDT")});
    struct EndOver
    {
        ~EndOver()
        {
            ExitRequested = false;
            HomeForm.MarketSellEnabled = false;
        }
    } endOver;
    for (const bool parkedFirst : {true, false}) {
        SCOPED_TRACE(parkedFirst ? "parked, then the end" : "the end, then parked");
        ExitRequested = false;
        HomeForm.MarketSellEnabled = false;
        UpdateUserInfo thread;
        thread.start();
        ASSERT_TRUE(waitFor([&] { return thread.runsDone() >= 1; }, 10s));
        if (parkedFirst) {
            ASSERT_EQ(trading::parkTradingThread(20s), trading::ParkResult::Parked);
            ExitRequested = true;
        } else {
            ExitRequested = true;
            ASSERT_EQ(trading::parkTradingThread(20s), trading::ParkResult::Parked);
        }
        const int turns = thread.turnsTaken();
        // Not a time: a loop that turns again and again passes any count within the wait.
        EXPECT_FALSE(waitFor([&] { return thread.turnsTaken() > turns + 5; }, 500ms))
            << thread.turnsTaken() - turns << " turns while parked";
        EXPECT_TRUE(HomeForm.MarketSellEnabledNow.load());
        thread.stop();
        EXPECT_TRUE(thread.isFinished());
    }
}

} // namespace
