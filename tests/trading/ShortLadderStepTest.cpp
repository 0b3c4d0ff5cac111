// The short's side of a pair in the trading run against the fake exchange: the activation after the long part, the
// ladder step with its five step codes, the ladder buy (one level, or all of them paced by the ladder pause), the
// take-profit sell and the refresh of the open-order view. The orders the step sends are recorded, not placed.

#include "../positions/ShortFixture.h"

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TextLiteral.h"

#include "positions/shorts/ShortLadder.h"
#include "positions/shorts/ShortRecords.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Waits.h"
#include "trading/booking/ShortLadderStep.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/threads/TradingRun.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using testsupport::S;
using trading::PairEnd;

// What the step sent, and what the run had done before it: ladder pauses taken and whether a heartbeat was written
// since the previous order.
struct SentOrder
{
    // A copy, since the sender receives a reference and the tests read the inputs after the step
    // has returned.
    ordercreate::Inputs in;
    // A running total since the last clearing of the recorded waits, not the pauses between two
    // orders: orders sent after the first and the third pause carry 1 and 3.
    std::size_t pausesBefore = 0;
    bool heartbeat = false;
};

// Swaps the global order sender and the grid reload hook for recorders, so a step works on the
// fixture's database and fake exchange while its orders collect in m_sent. A test arranges rows,
// prices and flags, calls step(), then compares the returned PairEnd with what was recorded.
class ShortLadderStep : public ShortFixture
{
protected:
    ShortLadderStep()
    {
        // The ladder step needs a short to work on; the activation fixture below deletes this row
        // again.
        shortRow();
        ValPairShortEnable.set(S(u"да"));
        ValPairShortDepo.set(S(u"300"));
        ValPairShortKoefficient.set(S(u"1"));
        // Percent of fall before a level is due: from the short's price 100 the first one comes at
        // 100 - 5 = 95.
        ValPairShortProcentDownKurs = 5;
        ValPairShortProfit.set(S(u"1"));
        // With coefficient 1 the deposit of 300 splits evenly, so each of the three levels spends
        // 100 and one at 95 buys 100 / 95, about 1.053 coins.
        ValPairShortOrdersCount.set(S(u"3"));
        ValPairShortOrdersSetka.set(S(u"нет"));
        // A global flag: left set, it would make the step skip the pair before it reaches the
        // ladder.
        TrashOrderRecancel = false;
        m_run.birza = m_birza;
        m_run.runStart = m_run.pairStart = QDateTime::currentDateTime();
        trading::setShortOrderSender([this](const ordercreate::Inputs& in) {
            // The heartbeat is read before the next line empties it, so the flag tells of a
            // heartbeat written since the previous order and not of an older one.
            SentOrder o{in, ladderPauses(), !GetConfValue(S(u"monitoring"), S(u"LastCheck"), QString()).isEmpty()};
            conf(u"monitoring", u"LastCheck", u"");
            m_sent.push_back(o);
        });
        // The hooks in force are kept for the destructor. The copy changes the grid reload alone,
        // so the other hooks go on working as they were.
        m_hooks = openOrdersHooks();
        OpenOrdersHooks hooks = m_hooks;
        hooks.loadOpenOrdersGrid = [this](const QString& exchange) {
            // Recorded before the possible throw, so a reload that fails still counts as an
            // attempt.
            m_gridReloads << exchange;
            if (m_gridFails)
                throw std::runtime_error("grid gone");
        };
        setOpenOrdersHooks(hooks);
        conf(u"monitoring", u"LastCheck", u"");
        // The recorded waits are shared by the whole process; emptied here, the pause counts of a
        // test start at 0.
        http::clearRecordedWaits();
    }
    ~ShortLadderStep() override
    {
        // The sender and the grid hook capture this, so both have to be replaced before the
        // fixture is gone.
        trading::setShortOrderSender({});
        setOpenOrdersHooks(m_hooks);
        TrashOrderRecancel = false;
    }

    // Counts the ladder pauses recorded so far and checks the length of each on the way, so every
    // order recorded by the default sender also verifies the 2 s.
    static std::size_t ladderPauses()
    {
        std::size_t n = 0;
        for (const http::RecordedWait& w : http::recordedWaits())
            if (w.kind == http::Wait::LadderLevel) {
                // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a
                // function returning a count cannot do.
                EXPECT_EQ(w.time.count(), 2000);
                ++n;
            }
        return n;
    }
    // The short's take-profit sell "700" waits on the exchange and no ladder buy is open: the cycle asks for the
    // next level.
    void sellWaiting()
    {
        // The local row and the fake's order share the id 700 and the price, so the step finds its
        // own sell still open on the exchange.
        ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"));
        fakeOrder("700", "sell", "open", "1", "110");
    }
    // An open-order row of the pair in the local copy (the view refresh clears it).
    void openOrderRow()
    {
        sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER) values ('900', 'LTC/BTC', '%1', "
              u"'buy')")
                .arg(m_birza));
    }
    int openOrderRows() { return database().scalar(S(u"select count(*) from OPENORDERS")).toInt(); }
    // The namespace has to be spelled out: inside the fixture the bare name means the class, not
    // the function under test.
    PairEnd step() { return trading::ShortLadderStep(m_run, Pair); }
    // Prices stay text in the order of sending, so a comparison covers order, count and formatting
    // together.
    QStringList sentPrices() const
    {
        QStringList prices;
        for (const SentOrder& o : m_sent)
            prices << o.in.InPrice;
        return prices;
    }

    trading::RunState m_run;
    std::vector<SentOrder> m_sent;
    QStringList m_gridReloads;
    // Makes the grid reload throw, to show how the step deals with a view that cannot be
    // refreshed.
    bool m_gridFails = false;
    OpenOrdersHooks m_hooks;
};

const QString FallLine = S(u"ОШИБКА short! не удается проверить текущую цену покупки по валютной паре LTC/BTC");

// ------------------------------------------------------------------ the ladder buy

TEST_F(ShortLadderStep, NextLevelWaitsForTheFallFromTheLastLadderPrice)
{
    // d = 5 % from the short's own price 100: the level is due at 95.
    const struct Case
    {
        const char16_t* buy;
        bool justActivated;
        bool bought;
    } cases[] = {
        {u"95.5", false, false},
        {u"95", false, true},
        {u"99", true, true}, // right after the activation the first level goes out without the fall
    };
    // Set up once for all cases: the sender merely records, so a bought level leaves no waiting
    // order behind and the third case expects the first level at 95 again.
    sellWaiting();
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.buy).toStdString() + (c.justActivated ? " just activated" : ""));
        m_sent.clear();
        m_gridReloads.clear();
        prices(QString::fromUtf16(c.buy), S(u"200"));
        ShortJustActivated = c.justActivated;
        EXPECT_EQ(step(), PairEnd::EndOfPair);
        // ASSERT, because front() below needs an element.
        ASSERT_EQ(m_sent.size(), c.bought ? 1u : 0u);
        EXPECT_EQ(m_gridReloads.size(), c.bought ? 1 : 0) << "the view follows a placed level only";
        // The flag serves a single pass: the third case sets it and the step has to take it back,
        // or the following level would skip the fall as well.
        EXPECT_FALSE(ShortJustActivated.load());
        if (!c.bought)
            continue;
        const ordercreate::Inputs& in = m_sent.front().in;
        EXPECT_EQ(in.InNameBirza, m_birza);
        EXPECT_EQ(in.InValutnayaPara, Pair);
        EXPECT_EQ(in.InType, S(u"buy"));
        EXPECT_EQ(in.InPosition, S(u"short"));
        EXPECT_TRUE(in.InOrderIDBuy.isEmpty() && in.InMaxProfitPriceSell.isEmpty() && in.InNumberIDBD.isEmpty());
        EXPECT_FALSE(in.InTypeMinimal || in.InPumpOrder || in.InFirstSell || in.InManualAddShort ||
                     in.InActiveShortTrailing);
        // Holds for the case with the price 99 too: a fresh activation waives the wait for the
        // fall, but the order is still priced at the level's 95.
        EXPECT_DOUBLE_EQ(in.InPrice.toDouble(), 95) << in.InPrice.toStdString();
        // The deposit 300 over three equal levels at 95.
        EXPECT_NEAR(in.InQuantity.toDouble(), 100.0 / 95, 0.001) << in.InQuantity.toStdString();
        EXPECT_EQ(ladderPauses(), 0u) << "one level needs no pause";
    }
}

TEST_F(ShortLadderStep, AllLevelsGoOutPacedAndAnExistingPriceIsSkipped)
{
    ValPairShortOrdersSetka.set(S(u"да"));
    sql(S(u"update VALUTNAYAPARA set SHORTALLORDERS='да'"));
    ShortJustActivated = true;
    prices(S(u"99"), S(u"200"));
    // Takes a level's price from the ladder's own calculation, with j counted from 0, so the test
    // checks which levels go out and in what order without repeating the formula. The price comes
    // back through the last argument.
    auto levelPrice = [&](int j) {
        QString price;
        GetShortSetkaOrderValue(j, 3, S(u"1"), S(u"300"), S(u"100"), S(u"100"), S(u"5.000"), S(u"1"), Pair, IdShort,
                                S(u"цена покупки"), m_birza, false, price);
        return price;
    };
    // A ladder buy already waits at the second level's price; the three levels the ladder computes then.
    const QString second = levelPrice(1);
    ASSERT_FALSE(second.isEmpty());
    ladder(S(u"701"), S(u"buy"), second, S(u"01.03.2026 11:00:00"));
    // Calculated again after the waiting buy has been stored, because the step will see the ladder
    // with that row in it.
    QStringList computed;
    for (int j = 0; j < 3; ++j)
        computed << levelPrice(j);
    ASSERT_EQ(computed.size(), 3);
    // The position is looked up and not taken as 1, as the stored row may shift the levels; the
    // pause checks below cover all three positions.
    const qsizetype existing = computed.indexOf(second);
    ASSERT_GE(existing, 0) << computed.join(u' ').toStdString();
    // Placed after the calculations above, so that lines they might log do not count as the
    // step's.
    mark();

    EXPECT_EQ(step(), PairEnd::EndOfPair);
    QStringList expected = computed;
    expected.removeAt(existing);
    EXPECT_EQ(sentPrices(), expected);
    EXPECT_EQ(ladderPauses(), 3u) << "every level pauses 2 s, the skipped one too";
    ASSERT_EQ(m_sent.size(), 2u);
    for (const SentOrder& o : m_sent)
        EXPECT_TRUE(o.heartbeat) << "a heartbeat before each level";
    // Each buy follows its own level's pause.
    EXPECT_EQ(m_sent[0].pausesBefore, existing == 0 ? 2u : 1u);
    // With the middle level skipped the two orders go out after pauses 1 and 3; with the first
    // skipped after 2 and 3; with the last skipped after 1 and 2.
    EXPECT_EQ(m_sent[1].pausesBefore, existing == 2 ? 2u : 3u);
    EXPECT_EQ(newLines().filter(S(u"short(ShortID=7) равна")),
              QStringList{S(u"ВНУТРЕННЯЯ ОШИБКА! Рассчитаная цена покупки ордера short(ShortID=7) равна предыдущей "
                            u"цене ранее выставленного ордера, будет сделан пересчет рассчитаной цены ордера short")});
    EXPECT_FALSE(ShortJustActivated.load());
}

TEST_F(ShortLadderStep, StopEndsTheLadder)
{
    ValPairShortOrdersSetka.set(S(u"да"));
    sql(S(u"update VALUTNAYAPARA set SHORTALLORDERS='да'"));
    prices(S(u"99"), S(u"200"));

    // Stop pressed while the first level was sent: no further level, not even its pause.
    ShortJustActivated = true;
    // Replaces the fixture's recorder: clearing BotRunning inside the send puts the stop exactly
    // between the first level and the second.
    trading::setShortOrderSender([this](const ordercreate::Inputs& in) {
        m_sent.push_back({in, ladderPauses(), false});
        BotRunning = false;
    });
    EXPECT_EQ(step(), PairEnd::LeaveRun);
    EXPECT_EQ(m_sent.size(), 1u);
    // The one pause belongs to the level that was sent.
    EXPECT_EQ(ladderPauses(), 1u);

    // Stop pressed during a real ladder pause of 2 s: the pause ends and its level stays unsent.
    BotRunning = true;
    // At a price of 99 the fall to 95 has not happened, so without the flag no level would be due
    // and there would be no pause to interrupt.
    ShortJustActivated = true;
    m_sent.clear();
    // Waits are otherwise only recorded and return at once, which leaves no time for a stop to
    // arrive within one.
    http::setInstantWaits(false);
    // Releases the stopper's loop once the step is back, even if no heartbeat was seen; otherwise
    // the join could wait forever.
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        // The heartbeat comes right before the pause.
        while (!done.load() && GetConfValue(S(u"monitoring"), S(u"LastCheck"), QString()).isEmpty())
            std::this_thread::yield();
        BotRunning = false;
    });
    const PairEnd end = step();
    done = true;
    // Joined before the checks: the thread refers to the local flag, and it may still be about to
    // clear BotRunning.
    stopper.join();
    http::setInstantWaits(true);
    EXPECT_EQ(end, PairEnd::LeaveRun);
    EXPECT_TRUE(m_sent.empty());
    BotRunning = true;
}

TEST_F(ShortLadderStep, FullLadderLogsTheLimitAndPlacesNothing)
{
    for (const char16_t* setka : {u"нет", u"да"}) {
        SCOPED_TRACE(QString::fromUtf16(setka).toStdString());
        // The ids 701 to 703 are used again in the second mode, so the first mode's rows have to
        // go.
        sql(S(u"delete from ORDERBUYSHORT"));
        ValPairShortOrdersSetka.set(QString::fromUtf16(setka));
        // Three levels filled (one-level mode counts those) and all placed (all-levels mode counts every one).
        ladder(S(u"701"), S(u"buy"), S(u"95"), S(u"01.03.2026 11:00:00"), true);
        ladder(S(u"702"), S(u"buy"), S(u"90"), S(u"01.03.2026 12:00:00"), true);
        ladder(S(u"703"), S(u"buy"), S(u"85"), S(u"01.03.2026 13:00:00"), true);
        // A price of 50 lies far under all levels and the activation flag is set as well, so the
        // limit of three is the one thing left to hold an order back.
        prices(S(u"50"), S(u"200"));
        ShortJustActivated = true;
        m_sent.clear();
        mark();
        EXPECT_EQ(step(), PairEnd::EndOfPair);
        EXPECT_TRUE(m_sent.empty());
        // The day log's reader drops the line's closing tags: the "</i>" at its end.
        EXPECT_EQ(newLines(), QStringList{S(u"По валютной паре LTC/BTC достигнут лимит уровней (ордеров) по позиции "
                                            u"short. Добавьте депо <i>(Настройка валютных пар\\Short\\Добавить "
                                            u"депо)")});
        // The flag is used up although nothing was placed.
        EXPECT_FALSE(ShortJustActivated.load());
        EXPECT_TRUE(m_gridReloads.isEmpty());
    }
}

TEST_F(ShortLadderStep, NoUsableBuyPriceLeavesThePairAlone)
{
    // Zero, empty text and a zero with decimals must all count as no price.
    for (const char16_t* buy : {u"0", u"", u"0.0"}) {
        SCOPED_TRACE(QString::fromUtf16(buy).toStdString());
        prices(QString::fromUtf16(buy), S(u"200"));
        // Shows that a fresh activation waives the fall but not the need for a price.
        ShortJustActivated = true;
        mark();
        EXPECT_EQ(step(), PairEnd::EndOfPair);
        EXPECT_TRUE(m_sent.empty());
        // Filtered to the short's error lines, so other lines of the step do not matter; the fall
        // line must appear exactly once.
        EXPECT_EQ(newLines().filter(S(u"ОШИБКА short!")), QStringList{FallLine});
    }
}

TEST_F(ShortLadderStep, AFoundCancelledOrderAfterTheBuySkipsThePair)
{
    // The open-order refresh after the buy re-cancels an order: the pair is skipped, the ladder waits for the fall.
    ShortJustActivated = true;
    prices(S(u"99"), S(u"200"));
    trading::setShortOrderSender([this](const ordercreate::Inputs& in) {
        m_sent.push_back({in, 0, false});
        // Set from within the send, so the flag is still clear at the step's opening guard and is
        // met after the buy.
        TrashOrderRecancel = true;
    });
    mark();
    // Emptied first, so that text found afterwards was written by this step.
    PairProcessingTimeText.set({});
    EXPECT_EQ(step(), PairEnd::NextPair);
    EXPECT_FALSE(PairProcessingTimeText.get().isEmpty()) << "the status line";
    EXPECT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(newLines().filter(S(u"пропуск валютной пары")),
              QStringList{S(u"Был обнаружен ранее отмененный ордер, пропуск валютной пары LTC/BTC")});
    EXPECT_FALSE(ShortJustActivated.load());
}

// ------------------------------------------------------------------ the step's guards and codes

TEST_F(ShortLadderStep, GuardsBeforeTheCycle)
{
    // The conditions are stacked to show their order: the first case has all three and the stop
    // wins, the second has two and the cancelled order wins, the third is left with the row
    // without id.
    const struct Case
    {
        const char* name;
        bool running;
        bool cancelledFound;
        bool rowWithoutId;
        PairEnd end;
        // The one line the guard logs; nullptr means that the log must stay silent.
        const char16_t* line;
    } cases[] = {
        {"stopped", false, true, true, PairEnd::LeaveRun, nullptr},
        {"cancelled order", true, true, true, PairEnd::NextPair,
         u"Был обнаружен ранее отмененный ордер, пропуск валютной пары LTC/BTC"},
        {"row without id", true, false, true, PairEnd::NextPair,
         u"ОШИБКА! По валютной паре LTC/BTC в активном short (ShortID=7) имеется строка без OrderID, удалите данную "
         u"строку. Пропуск пары"},
    };
    // With the flag set and a usable price a level could go out, so an empty m_sent is the work of
    // the guards.
    ShortJustActivated = true;
    prices(S(u"99"), S(u"200"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql(S(u"delete from ORDERBUYSHORT"));
        if (c.rowWithoutId)
            ladder(S(u""), S(u"buy"), S(u"95"), S(u"01.03.2026 11:00:00"));
        BotRunning = c.running;
        TrashOrderRecancel = c.cancelledFound;
        PairProcessingTimeText.set({});
        mark();
        EXPECT_EQ(step(), c.end);
        EXPECT_EQ(newLines(), c.line ? QStringList{QString::fromUtf16(c.line)} : QStringList{});
        // A stop leaves before the status line is written, while both skips write it.
        EXPECT_EQ(PairProcessingTimeText.get().isEmpty(), c.end == PairEnd::LeaveRun) << "the status line";
        EXPECT_TRUE(m_sent.empty());
    }
    BotRunning = true;
}

TEST_F(ShortLadderStep, CodeZeroEndsThePairWithoutAnything)
{
    // A manual sale holds the trading thread: the cycle answers 0.
    HomeForm.MarketSellEnabled = true;
    ShortJustActivated = false;
    // Serves as a marker: a refresh of the view would delete it, so its survival proves that none
    // took place.
    openOrderRow();
    // At 50 the fall to 95 is long past, so it is not the price that keeps the step idle.
    prices(S(u"50"), S(u"200"));
    mark();
    EXPECT_EQ(step(), PairEnd::EndOfPair);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(newLines().isEmpty()) << newLines().join(u'\n').toStdString();
    EXPECT_EQ(openOrderRows(), 1) << "no view refresh";
    EXPECT_TRUE(m_gridReloads.isEmpty());
}

TEST_F(ShortLadderStep, CodeTwoPlacesTheTakeProfitSell)
{
    const struct Case
    {
        const char* what;
        bool sellOpen;
    } cases[] = {
        {"a filled level and no sell yet", false},
        {"a level filled under the open sell: the sell is cancelled and placed anew", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUYSHORT"));
        // The fake keeps its orders between cases, and the second case adds its own under fixed
        // ids.
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        m_sent.clear();
        m_gridReloads.clear();
        if (c.sellOpen) {
            sellWaiting();
            ladder(S(u"701"), S(u"buy"), S(u"95"), S(u"01.03.2026 11:00:00"));
            // Filled on the exchange while the local row still says open, so the step has to learn
            // of the fill itself; in the other case the row is already booked as filled.
            fakeOrder("701", "buy", "filled", "1", "95");
        } else {
            ladder(S(u"701"), S(u"buy"), S(u"95"), S(u"01.03.2026 11:00:00"), true);
        }
        openOrderRow();
        // Drops the requests made so far, so the cancels counted below come from the step.
        m_fake->clearRequests();
        EXPECT_EQ(step(), PairEnd::EndOfPair);
        EXPECT_EQ(cancelRequests(), c.sellOpen ? 1u : 0u);
        EXPECT_EQ(ladderRows(S(u"TYPEORDER='sell'")), 0) << "the cancelled sell's row went";
        // The expected quantity and price are worked out after the step, from the rows it left
        // behind, with the short's own functions.
        QString q;
        GetShortQuantitySell(Pair, IdShort, m_birza, q, false);
        QString p;
        GetShortPriceSell(Pair, IdShort, S(u"1"), q, m_birza, {}, p);
        ASSERT_EQ(m_sent.size(), 1u);
        EXPECT_EQ(m_sent.front().in.InType, S(u"sell"));
        EXPECT_EQ(m_sent.front().in.InPosition, S(u"short"));
        EXPECT_EQ(m_sent.front().in.InQuantity, q);
        EXPECT_EQ(m_sent.front().in.InPrice, p);
        EXPECT_DOUBLE_EQ(q.toDouble(), 2) << "the long coin and the filled level";
        EXPECT_EQ(openOrderRows(), 0) << "the pair's local open orders are taken again";
        EXPECT_EQ(m_gridReloads, QStringList{m_birza});
    }
}

TEST_F(ShortLadderStep, CodeFourSwitchesTheShortIntoALong)
{
    // The take-profit sell at 110 and a first trailing step of 10 %: the sell price 98.5 is within the spread and
    // above nothing that holds the switch back.
    sql(S(u"update VALUTNAYAPARA set TRAILINGACTIVESHORT='да', TRAILINGSTOPFIRSTPROCENT='10'"));
    sellWaiting();
    sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER) values ('700', 'LTC/BTC', 'EXMO', "
          u"'sell')"));
    prices(S(u"98.5"), S(u"100"));
    ShortJustActivated = false;
    EXPECT_EQ(step(), PairEnd::EndOfPair);
    EXPECT_FALSE(GetExistOrderShort(Pair, m_birza, false)) << "the short became a long";
    EXPECT_FALSE(ShortJustActivated.load());
    // ASSERT, because last() needs a non-empty list. The last reload is compared and not the whole
    // list, so more than one reload is accepted.
    ASSERT_FALSE(m_gridReloads.isEmpty());
    EXPECT_EQ(m_gridReloads.last(), m_birza);
    EXPECT_EQ(openOrderRows(), 0);
}

TEST_F(ShortLadderStep, CodeThreeClosesTheShortAndAFailedGridReloadIsLogged)
{
    // The take-profit sell is already booked as filled, which is what leads the step to close the
    // short.
    ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"), true);
    ShortJustActivated = false;
    m_gridFails = true;
    mark();
    // The failed reload does not change the result: the short is closed and the pair ends as
    // usual.
    EXPECT_EQ(step(), PairEnd::EndOfPair);
    EXPECT_FALSE(GetExistOrderShort(Pair, m_birza, false)) << "the short is closed";
    EXPECT_TRUE(m_sent.empty());
    EXPECT_EQ(m_gridReloads, QStringList{m_birza});
    // The text of the thrown exception is appended to the logged line.
    EXPECT_EQ(newLines().filter(S(u"Не удается обновить")),
              QStringList{S(u"ОШИБКА! Не удается обновить открытые ордера. grid gone")});
}

// GetIdShort reads "0" for a short it cannot name: such a short is neither stepped nor ended, whatever its rows say.
TEST_F(ShortLadderStep, AShortWhoseIdReadsZeroIsNotStepped)
{
    const struct Case
    {
        const char* what;
        bool justActivated;
        bool sellBooked;
    } cases[] = {
        {"just activated: no level bought", true, false},
        {"its sell booked filled: not closed", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUYSHORT"));
        sql(S(u"delete from ORDERSSHORTCURRENT"));
        shortRow();
        if (c.sellBooked)
            ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"), true);
        // The rows are first written with the fixture's own id and then renamed to '0', in both
        // tables, so that they still belong together.
        sql(S(u"update ORDERSSHORTCURRENT set IDSHORT='0'"));
        sql(S(u"update ORDERBUYSHORT set IDSHORT='0'"));
        // Low enough that a level would be due for a short with a proper id.
        prices(S(u"50"), S(u"200"));
        ShortJustActivated = c.justActivated;
        m_sent.clear();

        EXPECT_EQ(step(), PairEnd::EndOfPair);

        EXPECT_TRUE(m_sent.empty());
        EXPECT_TRUE(GetExistOrderShort(Pair, m_birza, false)) << "the short stays";
        // Ending the short would leave a long row in ORDERBUY, as the switch and the close do not
        // keep the short; none may appear.
        EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY")).toInt(), 0);
    }
    ShortJustActivated = false;
}

// ------------------------------------------------------------------ the activation

class ShortActivationStep : public ShortLadderStep
{
protected:
    ShortActivationStep()
    {
        // The base fixture has just created a short, and an activation needs a pair without one.
        sql(S(u"delete from ORDERSSHORTCURRENT"));
        // Off by default, so that an activation does not depend on the balances; the deposit case
        // below turns it on.
        conf(u"core", u"CheckDepoShortActive", u"false");
        // The pair's long row bought at 100 whose take-profit sell "311" waits on the exchange.
        sql(S(u"insert into ORDERBUY (IDNUMBER, DATETIME, ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, "
              u"TYPEPOSITION, TYPEORDER, PRICE, QUANTITY, ORDERSELLS, SELL, SELLYES, FIRSTSELL) values (11, "
              u"'01.03.2026 09:00:00', 'B11', '311', 'LTC/BTC', '%1', 'ботом', 'long', 'buy', '100', '1', '100', "
              u"'Да', 'Нет', 'нет')")
                .arg(m_birza));
        // The same id as ORDERIDSELL of the row above, so the long's sell is found open on the
        // exchange.
        fakeOrder("311", "sell", "open", "1", "120");
    }
    PairEnd activation() { return trading::ShortActivation(m_run, Pair); }
};

TEST_F(ShortActivationStep, ActivatesAtTheFallAndBuysTheFirstLevelInTheSamePass)
{
    prices(S(u"95.5"), S(u"200"));
    EXPECT_EQ(activation(), PairEnd::EndOfPair);
    EXPECT_FALSE(GetExistOrderShort(Pair, m_birza, false)) << "95.5 is above the fall of 5 %";
    EXPECT_TRUE(m_sent.empty());

    // Exactly 5 % under the long's price of 100: the boundary itself activates.
    prices(S(u"95"), S(u"200"));
    mark();
    EXPECT_EQ(activation(), PairEnd::EndOfPair);
    EXPECT_TRUE(GetExistOrderShort(Pair, m_birza, false));
    EXPECT_EQ(newLines().filter(S(u"активирован short")).size(), 1);
    ASSERT_EQ(m_sent.size(), 1u) << "the first level goes out without a further fall";
    EXPECT_EQ(m_sent.front().in.InType, S(u"buy"));
    EXPECT_EQ(m_sent.front().in.InPosition, S(u"short"));
    // The flag raised by the activation is used up by the buy of the same pass, so the second
    // level waits for its fall.
    EXPECT_FALSE(ShortJustActivated.load());
}

TEST_F(ShortActivationStep, ConditionsThatEndThePairBeforeAnActivation)
{
    const struct Case
    {
        const char* name;
        const char16_t* enable;
        const char16_t* trailing;
        const char16_t* checkDepo;
        const char16_t* buy;
        const char16_t* line;
    } cases[] = {
        {"short off", u"нет", u"0", u"false", u"90", nullptr},
        {"trailing stop armed", u"да", u"99", u"false", u"90", nullptr},
        {"deposit short", u"да", u"0", u"true", u"90",
         u"ОШИБКА! По валютной паре LTC/BTC short не будет активирован, не хватает 300 BTC"},
        {"no buy price", u"да", u"0", u"false", u"0",
         u"ОШИБКА short! не удается проверить текущую цену покупки по валютной паре LTC/BTC"},
    };
    // A deposit of 300 against a balance of 0 gives the shortfall of 300 BTC in the expected line.
    // It matters only in the case that turns the deposit check on.
    sql(S(u"update VALUTNAYAPARA set SHORTDEPO='300'"));
    ViewBalanceStore.set(S(u"BTC"), S(u"0"), S(u"0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValPairShortEnable.set(QString::fromUtf16(c.enable));
        // A trailing price other than 0 on the long row means that its trailing stop is armed; 99
        // stands for that here.
        sql(S(u"update ORDERBUY set TRAILINGPRICE='%1'").arg(QString::fromUtf16(c.trailing)));
        conf(u"core", u"CheckDepoShortActive", c.checkDepo);
        // The price 90 is already past the activation level of 95, so in the first three cases the
        // condition under test is what prevents the short.
        prices(QString::fromUtf16(c.buy), S(u"200"));
        mark();
        EXPECT_EQ(activation(), PairEnd::EndOfPair);
        // The whole list is compared, so an unexpected extra line fails the case too.
        EXPECT_EQ(newLines(), c.line ? QStringList{QString::fromUtf16(c.line)} : QStringList{});
        EXPECT_FALSE(GetExistOrderShort(Pair, m_birza, false));
        EXPECT_TRUE(m_sent.empty());
    }
}

} // namespace
