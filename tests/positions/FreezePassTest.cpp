// The automatic freeze pass on LTC/BTC of EXMO (fake exchange): the pair's price history in PRICECHANGEOVERTIME,
// counted back from the exchange time, and the program clock decide; the rule's lines, the pair's row, the board's
// cells and the cancel of the pair's buys through the GUI thread are what it leaves.

#include "../trading/OrderCreateFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LogAssert.h"
#include "RecordingUiBridge.h"

#include "core/Clock.h"
#include "positions/FreezePass.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"

namespace {

using testsupport::S;
using namespace freezepass;

// The moment both clocks start from. Window and waiting-time cases are counted from here.
const core::DateTime Now{2026, 12, 14, 10, 0, 0, 0};

// The constructor sets up a pair that freezes on the first pass: 100 at 09:30, 95 now, and a limit
// of 5 % within 60 minutes. Tests then change one condition at a time, through the pair's
// settings, the history, the current price or the program clock, and look at what the pass leaves
// in the row, the log, the board and the fake exchange.
class FreezePass : public OrderCreateTest
{
protected:
    FreezePass()
    {
        http::setInstantWaits(true);
        core::clock::setLocalForTest(Now);
        // The exchange time is a separate value from the program clock and has to be set to the
        // same moment, or the 09:30 price could fall outside the 60 minutes.
        TimeBirza.set(S(u"14.12.2026 10:00:00"));
        SLValutnayaParaTrade.set({Pair});
        // Both flags must be up for a pass to do its work; one test below lowers them in turn.
        LogTimersOn = true;
        FreezThreadRunning = true;
        sql(S(u"update VALUTNAYAPARA set AUTOFREEZBUY='да', AUTOFREEZBUYPROCENTDOWN='5', AUTOFREEZBUYTIMEDOWN='60', "
              u"AUTOFREEZBUYPROCENTUP='2', AUTOFREEZBUYTIMEUP='60', AUTOFREEZBUYTIMEVALUE='0'"));
        history(S(u"09:30:00"), S(u"100"));
        current(S(u"95"));
        priceBoard().addRow(Pair);
    }
    ~FreezePass() override
    {
        // The board, the pair list, the flags and both times are program-wide, so they are put
        // back for the next test.
        priceBoard().clear();
        SLValutnayaParaTrade.set({});
        LogTimersOn = false;
        FreezThreadRunning = false;
        TimeBirza.set({});
        core::clock::resetForTest();
        http::setInstantWaits(false);
    }
    void history(const QString& time, const QString& buy)
    {
        // BUY and SELL get the same price, as %2 stands in the statement twice.
        sql(S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, BIRZA) values ('LTC/BTC', "
              u"'14.12.2026 %1', '%2', '%2', 'EXMO')")
                .arg(time, buy));
    }
    void current(const QString& buy) { sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='%1'").arg(buy)); }
    void pairSet(const QString& assignments) { sql(S(u"update VALUTNAYAPARA set %1").arg(assignments)); }
    QString pairValue(const QString& column)
    {
        return database().scalar(S(u"select coalesce(%1, 'NULL') from VALUTNAYAPARA").arg(column));
    }
    // FREEZPAIRTIME (and, when given, AUTOFREEZBUYTIME) `seconds` before the program clock.
    static QString before(qint64 seconds)
    {
        // Counts in milliseconds from Now: 3600 gives 09:00:00 on the same day, 3601 gives
        // 08:59:59.
        return QString::fromStdString(
            core::formatDateTime(core::fromNaiveMsecs(core::toNaiveMsecs(Now) - seconds * 1000)));
    }
    void frozen(qint64 frozenFor)
    {
        pairSet(S(u"NOTBUY='да', TYPERECORDS='ботом', FREEZPAIRTIME='%1'").arg(before(frozenFor)));
    }
    QString cell(const QString& suffix) const { return priceBoard().caption(PriceBoard::rowName(Pair) + suffix); }
    QString fakeStatus(const std::string& id) const
    {
        // An id the fake does not hold gives an empty string, which matches neither "open" nor
        // "cancelled".
        for (const testsupport::FakeOrder& order : m_fake->state().orders)
            if (order.id == id)
                return QString::fromStdString(order.status);
        return {};
    }
    // Places the order at the fake and in OPENORDERS under the same id. A buy also gets its
    // ORDERBUY row, so the withdrawal finds it in each of the places a real one would be.
    void openOrder(const std::string& id, const char* side)
    {
        m_fake->edit([&](testsupport::FakeState& state) {
            testsupport::FakeOrder order;
            order.id = id;
            order.pair = "LTC/BTC";
            order.side = side;
            order.price = "90";
            order.quantity = "1";
            order.created = state.serverTime - 60;
            state.orders.push_back(order);
        });
        const QString orderId = QString::fromStdString(id);
        sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) values ('%1', 'LTC/BTC', "
              u"'%2', '90', 'EXMO')")
                .arg(orderId, QString::fromLatin1(side)));
        // The string_view makes this a comparison of the text; comparing the bare pointers would
        // not.
        if (std::string_view(side) == "buy")
            sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, TYPEORDER, SELL, "
                  u"TYPERECORDS, TYPEPOSITION, BIRZA) values ('%1', 'LTC/BTC', '1', '90', '90', 'buy', 'Нет', "
                  u"'ботом', 'long', 'EXMO')")
                    .arg(orderId));
    }
    // The log grows through a test, so a case remembers its length beforehand and looks just at
    // the lines after it.
    QStringList newLines(qsizetype from) const { return logLines().mid(from); }
};

const QString FrozenLine = QStringLiteral("Валютная пара LTC/BTC переходит в состояние \"заморожена\"");
const QString UnfrozenLine = QStringLiteral("Валютная пара LTC/BTC переходит в состояние \"разморожена\"");

// A fall from 100 to 95 is exactly 5 %, so reaching the limit is enough to freeze. The buy 701 is
// cancelled and the sell 702 is left open, since a freeze stops buying, not selling.
TEST_F(FreezePass, AFallOfTheSetPercentFreezesAndWithdrawsTheBuysOnTheGuiThread)
{
    // Takes the place of the user interface and counts the calls, which shows below that the
    // withdrawal went through the GUI thread once.
    RecordingUiBridge ui;
    openOrder("701", "buy");
    openOrder("702", "sell");

    FreezEnableDisableValPair(Pair, S(u"EXMO"));

    EXPECT_EQ(pairValue(S(u"NOTBUY||'|'||TYPERECORDS||'|'||coalesce(AUTOFREEZBUYTIME, 'NULL')")),
              S(u"да|ботом|NULL"));
    EXPECT_EQ(pairValue(S(u"FREEZPAIRTIME")), S(u"2026-12-14 10:00:00.0000"));
    const QStringList lines = logLines();
    EXPECT_EQ(lines.filter(S(u"Автоматическая заморозка валютной пары LTC/BTC (падение цены покупки за 60 мин "
                             u"составило 5.00% c 100 BTC до 95 BTC)"))
                  .size(),
              1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(FrozenLine).size(), 1);
    EXPECT_EQ(ui.count(S(u"runOnGuiThread")), 1);
    EXPECT_EQ(fakeStatus("701"), S(u"cancelled"));
    EXPECT_EQ(fakeStatus("702"), S(u"open"));
    EXPECT_EQ(priceBoard().colour(PriceBoard::rowName(Pair)), 13669470);
}

TEST_F(FreezePass, ATradingPairStaysUntilTheRuleSaysFreeze)
{
    // The cell is preset to "x" before the pass, so "x" afterwards means it was not written. The
    // fourth case has a fall of 50 % but no limit set: the pair keeps trading and the cell changes
    // to "---".
    const struct Case
    {
        const char* what;
        const char16_t* current;
        const char16_t* percent;
        const char16_t* minutes;
        bool history;
        bool cancelSetting; // AutoDisableOrdersBuyFreez "true"
        bool frozen;
        const char16_t* freezoff; // the cell afterwards; empty: not looked at (the unfreeze price)
    } cases[] = {
        {"a fall of 4.5 %", u"95.5", u"5", u"60", true, true, false, u"x"},
        {"no stored buy price", u"0", u"5", u"60", true, true, false, u"x"},
        {"no price history", u"95", u"5", u"60", false, true, false, u"x"},
        {"no fall setting: only the unfreeze cell", u"50", u"0", u"0", true, true, false, u"---"},
        {"freezing without the cancel", u"95", u"5", u"60", true, false, true, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingUiBridge ui;
        // The last case may have frozen the pair, so NOTBUY is put back along with the case's own
        // limits.
        pairSet(S(u"NOTBUY='нет', AUTOFREEZBUYPROCENTDOWN='%1', AUTOFREEZBUYTIMEDOWN='%2'")
                    .arg(QString::fromUtf16(c.percent), QString::fromUtf16(c.minutes)));
        sql(S(u"delete from PRICECHANGEOVERTIME"));
        if (c.history)
            history(S(u"09:30:00"), S(u"100"));
        current(QString::fromUtf16(c.current));
        SetConfValue(conf::section::core, conf::key::AutoDisableOrdersBuyFreez, c.cancelSetting ? u"true" : u"false");
        priceBoard().setCaption(PriceBoard::rowName(Pair) + S(u"freezoff"), S(u"x"));
        const qsizetype from = logLines().size();

        FreezEnableDisableValPair(Pair, S(u"EXMO"));

        EXPECT_EQ(pairValue(S(u"NOTBUY")), c.frozen ? S(u"да") : S(u"нет"));
        EXPECT_EQ(newLines(from).filter(FrozenLine).size(), c.frozen ? 1 : 0);
        EXPECT_EQ(newLines(from).filter(S(u"Автоматическая заморозка")).size(), c.frozen ? 1 : 0);
        // No withdrawal in any case: four do not freeze, and the fifth freezes with the cancel
        // setting off.
        EXPECT_EQ(ui.count(S(u"runOnGuiThread")), 0);
        if (*c.freezoff) {
            EXPECT_EQ(cell(S(u"freezoff")), QString::fromUtf16(c.freezoff));
        }
    }
}

TEST_F(FreezePass, TimeOnlyUnfreezeAfterMoreThanTheSetMinutes)
{
    // Switches the rise rule off, so an unfreeze can come from elapsed time alone.
    pairSet(S(u"AUTOFREEZBUYPROCENTUP='0', AUTOFREEZBUYTIMEUP='0', FREEZVALPAIROFF='да', "
              u"FREEZVALPAIROFFPROCENT='0', FREEZVALPAIROFFTIME='60'"));
    // The limit is strict: 60 minutes are 3600 s, at which the pair stays frozen, and 3601 s
    // release it. Elapsed time is not enough without a price in the window.
    const struct Case
    {
        const char* what;
        qint64 frozenFor;
        bool lowest; // a BUY price in the last 60 minutes
        bool unfrozen;
    } cases[] = {
        {"3600 s", 3600, true, false},
        {"3601 s", 3601, true, true},
        {"3601 s without a lowest price", 3601, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frozen(c.frozenFor);
        sql(S(u"delete from PRICECHANGEOVERTIME"));
        if (c.lowest)
            history(S(u"09:30:00"), S(u"100"));
        const qsizetype from = logLines().size();

        FreezEnableDisableValPair(Pair, S(u"EXMO"));

        EXPECT_EQ(pairValue(S(u"NOTBUY")), c.unfrozen ? S(u"нет") : S(u"да"));
        const QStringList lines = newLines(from);
        EXPECT_EQ(lines.filter(S(u"Автоматическая разморозка валютной пары LTC/BTC (Прошло более 60 мин)")).size(),
                  c.unfrozen ? 1 : 0);
        EXPECT_EQ(lines.filter(UnfrozenLine).size(), c.unfrozen ? 1 : 0);
        if (c.unfrozen) {
            EXPECT_EQ(pairValue(S(u"FREEZPAIRTIME")), S(u"NULL"));
        }
    }
}

// Goes through the delayed unfreeze in three passes. The price is 3 % above 100, over the limit of
// 2 %, so the first pass notes the time in AUTOFREEZBUYTIME and announces the wait of 10 minutes
// instead of releasing the pair.
TEST_F(FreezePass, ARiseHeldForTheWaitingTimeUnfreezes)
{
    pairSet(S(u"AUTOFREEZBUYTIMEVALUE='10'"));
    frozen(100);
    current(S(u"103"));

    FreezEnableDisableValPair(Pair, S(u"EXMO"));
    EXPECT_EQ(pairValue(S(u"NOTBUY||'|'||AUTOFREEZBUYTIME")), S(u"да|2026-12-14 10:00:00.0000"));
    EXPECT_EQ(logCount(S(u"Автоматическая разморозка валютной пары LTC/BTC (отсроченная). Если рост цены покупки "
                         u"продолжится еще в течении 10 мин валютная пара LTC/BTC будет разморожена")),
              1);

    // Exactly 10 minutes after the noted time: the wait has to be exceeded, so one more second is
    // needed below.
    core::clock::advanceForTest(600'000);
    FreezEnableDisableValPair(Pair, S(u"EXMO"));
    EXPECT_EQ(pairValue(S(u"NOTBUY")), S(u"да"));

    core::clock::advanceForTest(1000);
    FreezEnableDisableValPair(Pair, S(u"EXMO"));
    // A release clears both times, so a later freeze starts without an old waiting time. The inner
    // coalesces keep a NULL from swallowing the whole text.
    EXPECT_EQ(pairValue(S(u"NOTBUY||'|'||coalesce(AUTOFREEZBUYTIME, 'NULL')||'|'||coalesce(FREEZPAIRTIME, 'NULL')")),
              S(u"нет|NULL|NULL"));
    EXPECT_EQ(logCount(S(u"Автоматическая разморозка валютной пары LTC/BTC (рост цены покупки за 60 мин составил "
                         u"3.00% c 100 BTC до 103 BTC)")),
              1);
    EXPECT_EQ(logCount(UnfrozenLine), 1);
    EXPECT_EQ(priceBoard().colour(PriceBoard::rowName(Pair)), 0);
}

TEST_F(FreezePass, AFailingSetterIsLoggedAndThePairKeepsItsState)
{
    // Makes the database refuse each update of the pair table from here on, which is why the
    // fixture's own updates have to come first. The freeze must then write its error line and not
    // claim the new state in the log.
    sql(S(u"create exception E_FREEZ_TEST 'refused'"));
    sql(S(u"create trigger VALUTNAYAPARA_FREEZ_TEST for VALUTNAYAPARA before update as begin exception "
          u"E_FREEZ_TEST; end"));

    FreezEnableDisableValPair(Pair, S(u"EXMO"));

    EXPECT_EQ(pairValue(S(u"NOTBUY")), S(u"нет"));
    EXPECT_EQ(logCount(S(u"ОШИБКА! Не удалось обновить запись о валютной паре LTC/BTC")), 1);
    EXPECT_EQ(logCount(FrozenLine), 0);
    // The trigger goes first because it uses the exception, and the database does not drop an
    // object another one depends on.
    sql(S(u"drop trigger VALUTNAYAPARA_FREEZ_TEST"));
    sql(S(u"drop exception E_FREEZ_TEST"));
}

TEST_F(FreezePass, APassRunsOnlyWhileStartedAndSurvivesAnException)
{
    const struct Case
    {
        const char* what;
        bool logTimers;
        bool running;
        bool frozen;
    } cases[] = {{"stop pressed", true, false, false}, {"stopped thread logs", false, true, false}, {"started", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pairSet(S(u"NOTBUY='нет'"));
        LogTimersOn = c.logTimers;
        FreezThreadRunning = c.running;
        FreezEnableDisablePass();
        EXPECT_EQ(pairValue(S(u"NOTBUY")), c.frozen ? S(u"да") : S(u"нет"));
    }

    // A limit that is not a number makes the pass throw. The pass has to catch this itself and
    // write one restart line, so that the worker's loop goes on; the next pass with a valid limit
    // freezes the pair as usual.
    pairSet(S(u"NOTBUY='нет', AUTOFREEZBUYPROCENTDOWN='abc'"));
    FreezEnableDisablePass();
    const QStringList restart = logLines().filter(S(u"Поток FreezEnableDisable остановлен, попытка восстановить поток"));
    ASSERT_EQ(restart.size(), 1);
    EXPECT_TRUE(restart.first().startsWith(S(u"ВНУТРЕННЯЯ ОШИБКА! numbers::NumberFormatError "))) << restart.first().toStdString();
    EXPECT_FALSE(LogErrorWriting.load());

    pairSet(S(u"AUTOFREEZBUYPROCENTDOWN='5'"));
    FreezEnableDisablePass();
    EXPECT_EQ(pairValue(S(u"NOTBUY")), S(u"да"));
}

// The pair list and the settings both count. The constructor has AUTOFREEZBUY on, yet an empty
// list gives false; with the pair listed, FREEZVALPAIROFF alone is enough for true.
TEST_F(FreezePass, AnyPairTakingPartStartsTheWorker)
{
    SLValutnayaParaTrade.set({});
    EXPECT_FALSE(GetAutoFreezBuyAnyValPair(S(u"EXMO")));
    SLValutnayaParaTrade.set({Pair});
    pairSet(S(u"AUTOFREEZBUY='нет', FREEZVALPAIROFF=NULL"));
    EXPECT_FALSE(GetAutoFreezBuyAnyValPair(S(u"EXMO")));
    pairSet(S(u"FREEZVALPAIROFF='да'"));
    EXPECT_TRUE(GetAutoFreezBuyAnyValPair(S(u"EXMO")));
}

TEST_F(FreezePass, PassIntervalFromTheSettings)
{
    // The order of the cases matters, as the line counts add up. An unusable value gives 30
    // seconds and one line; the same value again adds none. After other values in between, 2.5 is
    // reported anew, so not every value ever reported is remembered.
    const struct Case
    {
        const char16_t* stored;
        int seconds;
        int lines; // lines naming the value so far
    } cases[] = {
        {u"5", 5, 0}, {u"2.5", 30, 1}, {u"2.5", 30, 1}, {u"x", 30, 2}, {u"0", 30, 3}, {u"5", 5, 3}, {u"2.5", 30, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.stored).toStdString());
        SetConfValue(conf::section::core, conf::key::FreezEnableDIsableValue, QString::fromUtf16(c.stored));
        EXPECT_EQ(freezPassInterval(), std::chrono::seconds(c.seconds));
        EXPECT_EQ(logLines().filter(S(u"FreezEnableDIsableValue")).size(), c.lines);
    }
    EXPECT_EQ(freezFirstPause(), std::chrono::seconds(30));
}

TEST_F(FreezePass, PassesFollowTheProgramClockAndEndAtOnceOnStop)
{
    SetConfValue(conf::section::core, conf::key::FreezEnableDIsableValue, u"5");
    // Every pass throws on this value and writes one restart line: the lines count the passes.
    pairSet(S(u"AUTOFREEZBUYPROCENTDOWN='abc'"));
    const auto passes = [this] {
        return logLines().filter(S(u"Поток FreezEnableDisable остановлен")).size();
    };
    // Moves the clock on a second at a time until the n-th pass has run; the clock time it took.
    const auto advanceUntil = [&](qsizetype n) {
        qint64 advanced = 0;
        // Gives up after 200 steps, that is 200 s of program time, so a worker that never runs a
        // pass fails the test instead of hanging it.
        for (int i = 0; i < 200 && passes() < n; ++i) {
            core::clock::advanceForTest(1000);
            advanced += 1000;
            // Up to 50 ms of real time for the worker to notice the moved clock before it moves on
            // again.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (passes() < n && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
        }
        return advanced;
    };
    std::atomic<bool> stop{false};
    // The worker asks for the stop through the lambda and looks at the clock every millisecond of
    // real time. The checks up to the join are EXPECTs on purpose: leaving the test early would
    // destroy a thread that can still be joined, which ends the program.
    std::thread worker([&] {
        TheadFreezEnableDisableExecute([&] { return stop.load(); }, std::chrono::milliseconds(1));
    });
    // Just lower bounds, because a slow worker may see the clock later than it was moved: 30 s
    // before the first pass, then the 5 s from the settings.
    EXPECT_GE(advanceUntil(1), 30'000);
    EXPECT_EQ(passes(), 1);
    EXPECT_GE(advanceUntil(2), 5'000);
    stop = true;
    worker.join();
    // Still two passes after the join: the stop ended the wait without running another one.
    EXPECT_EQ(passes(), 2);
}

} // namespace
