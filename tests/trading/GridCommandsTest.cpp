// The open-orders grid's commands without their widgets: the items a row click prepares, the market sale with its
// hand-over from a stand-in trading thread, the short-to-long switch, the refresh while offline, and the scope
// that keeps a window's requests bounded.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LogAssert.h"
#include "SilentEcho.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "positions/shorts/ShortToLong.h"
#include "services/Globals.h"
#include "services/OnlineWait.h"
#include "services/SettingsFile.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"
#include "services/views/WindowCommand.h"
#include "trading/commands/GridCommands.h"
#include "trading/commands/ManualPark.h"
#include "trading/commands/ManualSell.h"

namespace {

using namespace std::chrono_literals;
using testsupport::S;
using testsupport::SilentEcho;
namespace gc = gridcommands;
namespace og = openordersgrid;
using trading::ParkResult;

// The trading thread at its pair boundaries: parks while asked, once per boundary the test opens, and never
// without one.
class StandInTrading
{
public:
    // The loop stands for passes of the trading cycle. A park needs both an opened boundary and a
    // raised request, so a boundary opened early simply waits for the next request.
    StandInTrading()
    {
        m_thread = std::thread([this] {
            while (!m_quit.load()) {
                if (m_boundaries.load() > 0 && HomeForm.MarketSellEnabled.load()) {
                    // The boundary is used up on entering the park, so one openBoundary() allows
                    // one park however long that park lasts.
                    --m_boundaries;
                    while (HomeForm.MarketSellEnabled.load() && !m_quit.load()) {
                        // The acknowledgement is written again every millisecond. If a new request
                        // clears it while the thread is still parked, it is soon set again and the
                        // asking side is not left waiting.
                        HomeForm.MarketSellEnabledNow = true;
                        std::this_thread::sleep_for(1ms);
                    }
                    // Counted only after the parking loop has ended. From then on this thread does
                    // not write the acknowledgement until another boundary is opened, which is
                    // what resumed() lets a test rely on.
                    ++m_resumed;
                }
                std::this_thread::yield();
            }
        });
    }
    // Both loops look at the quit flag, so the join returns even if a test leaves the request
    // raised.
    ~StandInTrading()
    {
        m_quit = true;
        m_thread.join();
    }
    void openBoundary() { ++m_boundaries; }
    // Waits until the thread has left its `count`-th park and trades on.
    bool resumed(int count)
    {
        // The time limit turns a thread that never leaves its park into a failed assertion instead
        // of a test run that hangs.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (m_resumed.load() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return m_resumed.load() >= count;
    }

private:
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_boundaries{0};
    std::atomic<int> m_resumed{0};
    std::thread m_thread;
};

class GridCommands : public DatabaseTest
{
protected:
    // Sets up one unfrozen EXMO pair with a board row and replaces the market sale by a hook, so
    // runMarketSale runs its real steps around a recorded call.
    GridCommands()
    {
        // Pauses between repeated requests and checks take no real time, which keeps the offline
        // tests short.
        http::setInstantWaits(true);
        ActiveBirzaName.set(S(u"EXMO"));
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY) values ('LTC/BTC', 'EXMO', 'нет')"));
        priceBoard().addRow(S(u"LTC/BTC"));
        // Runs at the moment of the sale, so the flags are sampled while the hand-over is in
        // force; after runMarketSale returns they have already been lowered. A hand-over counts
        // only if the request and its acknowledgement are both set.
        gc::setMarketSellHook([this](const QString& pair, const QString& birza, const QString& id, const QString& q) {
            sold.append(pair + u'|' + birza + u'|' + id + u'|' + q);
            handedOver = HomeForm.MarketSellEnabled.load() && HomeForm.MarketSellEnabledNow.load();
            // Asks, on the selling thread, whether a request made by the sale itself would be
            // stopped right now.
            requestsStopped = http::stopWhenBotStops(true)();
            // Throws only after recording, so a failed sale still leaves its trace in the fields.
            if (saleThrows)
                throw ManualSellError(http::FailureKind::Socket, S(u"Connection refused"));
            return saleAnswer;
        });
    }
    ~GridCommands() override
    {
        // The hook captures the fixture, so it must be gone before the fixture's members are.
        gc::setMarketSellHook({});
        // Puts back the wait that one test shortens, since the value is shared by the whole
        // process.
        trading::setMarketSaleParkWait(60s);
        // Factories set by the offline tests refer to a counter local to the test body, which no
        // longer exists at this point.
        http::setEchoFactory({});
        http::setInstantWaits(false);
        priceBoard().clear();
        BotRunning = false;
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
        RequestError = false;
        ActiveBirzaName.set({});
    }

    // Sells order 7 with the question answered yes at once; the argument is the state of the
    // freeze box. The last callback counts refreshes started by the sale itself.
    gc::SaleEnd sell(bool freeze = false)
    {
        return gc::runMarketSale({S(u"7"), S(u"LTC/BTC"), S(u"1.5")}, S(u"EXMO"),
                                 [freeze](const gc::SaleQuestion&) { return gc::SaleAnswer{true, freeze}; },
                                 [this] { ++refreshed; });
    }

    QStringList sold;
    QString saleAnswer = S(u"OK");
    bool saleThrows = false;
    bool handedOver = false;
    // Starts as true, and handedOver starts as false, so the expected opposite values can only
    // come from a hook that really ran.
    bool requestsStopped = true;
    int refreshed = 0;
};

// ------------------------------------------------------------------ the row click

og::Row row(const char16_t* type, const char16_t* stopLoss = u"---", const char16_t* trailing = u"---")
{
    // A row as the grid would show it. The cells for stop loss and trailing stop hold "---" unless
    // a test gives a value, which is how the grid writes "none".
    og::Row r;
    r[og::OrderId] = S(u"7");
    r[og::DateTime] = S(u"01.02.26 10:00:00");
    r[og::Pair] = S(u"LTC/BTC");
    r[og::TypeOrder] = S(type);
    r[og::Price] = S(u"0.1");
    r[og::Quantity] = S(u"1.5");
    r[og::Amount] = S(u"0.15");
    r[og::StopLoss] = S(stopLoss);
    r[og::TrailingStop] = S(trailing);
    r[og::IdNumber] = S(u"12");
    return r;
}

TEST(GridCommandsRowClick, CaptionsByRowKind)
{
    // An unavailable item is recognised by this caption prefix, so the loop below can tie each
    // item's enabled flag to its caption without a second table.
    const QString no = S(u"Недоступно (");
    struct Case
    {
        const char* kind;
        og::Row row;
        gc::RowFacts facts;
        std::array<const char16_t*, gc::PreparedItemCount> captions;
    };
    // The variants below start from these facts and change only what their case needs, so a
    // different caption can be traced to that change.
    const gc::RowFacts exmo{.exchange = S(u"EXMO"), .fee = 0.3, .stepDigits = 2};
    gc::RowFacts ladder = exmo;
    ladder.shortOrder = true;
    gc::RowFacts yobit = exmo;
    yobit.exchange = S(u"YOBIT");
    // The switch to long needs both conditions: the pair is in the traded list and the board cell
    // holds a value. The next two variants keep the pair traded and spoil only the cell.
    gc::RowFacts switchable = exmo;
    switchable.pairTraded = true;
    switchable.shortToLongCell = S(u"0.0123");
    gc::RowFacts switchDashes = switchable;
    switchDashes.shortToLongCell = S(u"---");
    gc::RowFacts noCell = switchable;
    // An absent cell is a different input from one that shows "---", but both leave the switch
    // unavailable.
    noCell.shortToLongCell.reset();
    const Case cases[] = {
        {"empty type",
         row(u""),
         exmo,
         {u"Недоступно (StopLoss или Short)", u"Недоступно (Отмена ордера buy)", u"Недоступно (Поднятие цены)",
          u"Недоступно (Продажа по рынку)", u"Недоступно (Переключение short в long)",
          u"Недоступно (Редактирование StopLoss_TrailingStop)"}},
        {"sell without a stop loss",
         row(u"sell"),
         exmo,
         {u"Установить StopLoss или Short для 7", u"Недоступно (Отмена ордера buy)", u"Поднятие цены для 7",
          u"Продажа по рынку для 7", u"Недоступно (Переключение short в long)",
          u"Недоступно (Редактирование StopLoss_TrailingStop)"}},
        {"sell with a stop loss",
         row(u"sell", u"0.09 (-10%)"),
         exmo,
         {u"Недоступно (StopLoss)", u"Недоступно (Отмена ордера buy)", u"Поднятие цены для 7",
          u"Продажа по рынку для 7", u"Недоступно (Переключение short в long)",
          u"Редактирование StopLoss_TrailingStop для 7"}},
        {"buy outside a short",
         row(u"buy"),
         exmo,
         {u"Недоступно (StopLoss)", u"Отменить ордер 7", u"Недоступно (Поднятие цены)",
          u"Недоступно (Продажа по рынку)", u"Недоступно (Переключение short в long)",
          u"Недоступно (Редактирование StopLoss_TrailingStop)"}},
        {"buy of a short ladder",
         row(u"buy"),
         ladder,
         {u"Недоступно (StopLoss)", u"Недоступно (Отмена ордера buy)", u"Недоступно (Поднятие цены)",
          u"Недоступно (Продажа по рынку)", u"Недоступно (Переключение short в long)",
          u"Недоступно (Редактирование StopLoss_TrailingStop)"}},
        {"sell of a short ladder: price raise yes, market sale no",
         row(u"sell"),
         ladder,
         {u"Установить StopLoss или Short для 7", u"Недоступно (Отмена ордера buy)", u"Поднятие цены для 7",
          u"Недоступно (Продажа по рынку)", u"Недоступно (Переключение short в long)",
          u"Недоступно (Редактирование StopLoss_TrailingStop)"}},
        {"YOBIT's market sale",
         row(u"sell"),
         yobit,
         {u"Установить StopLoss или Short для 7", u"Недоступно (Отмена ордера buy)", u"Поднятие цены для 7",
          u"Недоступно (Продажа по рынку - биржа не поддерживается)", u"Недоступно (Переключение short в long)",
          u"Недоступно (Редактирование StopLoss_TrailingStop)"}},
        {"short to long with its cell",
         row(u"sell"),
         switchable,
         {u"Установить StopLoss или Short для 7", u"Недоступно (Отмена ордера buy)", u"Поднятие цены для 7",
          u"Продажа по рынку для 7", u"Переключение short в long",
          u"Недоступно (Редактирование StopLoss_TrailingStop)"}},
        {"short to long with the cell at ---",
         row(u"sell"),
         switchDashes,
         {u"Установить StopLoss или Short для 7", u"Недоступно (Отмена ордера buy)", u"Поднятие цены для 7",
          u"Продажа по рынку для 7", u"Недоступно (Переключение short в long)",
          u"Недоступно (Редактирование StopLoss_TrailingStop)"}},
        {"short to long without the cell",
         row(u"sell"),
         noCell,
         {u"Установить StopLoss или Short для 7", u"Недоступно (Отмена ордера buy)", u"Поднятие цены для 7",
          u"Продажа по рынку для 7", u"Недоступно (Переключение short в long)",
          u"Недоступно (Редактирование StopLoss_TrailingStop)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const gc::Prepared p = gc::prepareRow(c.row, c.facts);
        for (int i = 0; i < gc::PreparedItemCount; ++i) {
            SCOPED_TRACE(i);
            // The captions are listed in the order of the prepared items, so the index of the
            // failing item is traced along with the row kind.
            EXPECT_EQ(p.items[i].caption, S(c.captions[i]));
            EXPECT_EQ(p.items[i].enabled, !p.items[i].caption.startsWith(no));
        }
        // A field group comes only with the item that made it available.
        EXPECT_EQ(p.stopLossAdd.has_value(), p.items[gc::StopLossid1].enabled);
        EXPECT_EQ(p.cancel.has_value(), p.items[gc::ID1].enabled);
        EXPECT_EQ(p.editSell.has_value(), p.items[gc::ID2].enabled);
        EXPECT_EQ(p.sale.has_value(), p.items[gc::N9].enabled);
        EXPECT_EQ(p.shortToLongPair.has_value(), p.items[gc::G1].enabled);
        EXPECT_EQ(p.editStopLoss.has_value(), p.items[gc::B1].enabled);
    }
}

TEST(GridCommandsRowClick, TheStopLossDialogGetsTheMaximumQuantityByExchange)
{
    struct Case
    {
        const char16_t* exchange;
        double fee;
        int stepDigits;
        double expected;
        const char16_t* text;
    };
    // YOBIT adds its fee as a percentage: 1.5 plus 0.2% is 1.503, and its two step digits play no
    // part. The others add one unit of the last quantity decimal if they have a fee: two digits
    // give 1.5 + 0.01 = 1.51, eight digits give 1.50000001.
    const Case cases[] = {
        {u"YOBIT", 0.2, 2, 1.503, u"1.50300000"},  // the fee added back
        {u"EXMO", 0.3, 2, 1.51, u"1.51000000"},    // one step of the quantity decimals
        {u"BINANCE", 0.1, 8, 1.50000001, u"1.50000001"},
        {u"KUNA", 0, 2, 1.5, u"1.50000000"},       // no fee: no step
        {u"HITBTC", 0.1, 9, 1.5, u"1.50000000"},   // decimals outside 0..8 leave it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.exchange).toStdString());
        const gc::Prepared p =
            gc::prepareRow(row(u"sell"), {.exchange = S(c.exchange), .fee = c.fee, .stepDigits = c.stepDigits});
        ASSERT_TRUE(p.stopLossAdd);
        EXPECT_DOUBLE_EQ(p.stopLossAdd->maxQuantity, c.expected);
        EXPECT_EQ(p.stopLossAdd->maxQuantityText, S(c.text));
    }
    const gc::Prepared p = gc::prepareRow(row(u"sell"), {.exchange = S(u"EXMO"), .fee = 0.3, .stepDigits = 2});
    // The caption and hint drop trailing zeros, 1.51, while the text meant for the field keeps
    // eight decimals, 1.51000000.
    EXPECT_EQ(p.stopLossAdd->maxCaption, S(u"макс. кол-во: 1.51 LTC"));
    EXPECT_EQ(p.stopLossAdd->maxHint, S(u"установить макс. значение 1.51 LTC в поле \"Количество\""));
    // The amount cell "0.15" reaches the dialog with a decimal comma.
    EXPECT_EQ(p.stopLossAdd->amountSells, S(u"0,15"));
    EXPECT_EQ(p.stopLossAdd->base, S(u"LTC"));
    EXPECT_EQ(p.stopLossAdd->quote, S(u"BTC"));
}

TEST_F(GridCommands, TheRowFactsComeFromTheShortTablesTheListAndTheBoard)
{
    // The list of traded pairs is a global that the fixture does not reset, so the test empties it
    // again at its end.
    SLValutnayaParaTrade.set({S(u"LTC/BTC")});
    priceBoard().setCaption(S(u"lblLTC_BTCshorttolong"), S(u"0.0123"));
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values (1, 'LTC/BTC', 'EXMO')"));
    // This record ties order 7 to short 1, and that link is what marks the row as part of a short.
    database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, BIRZA, SELL, TYPEORDER) values "
                         u"(1, '7', 'LTC/BTC', 'EXMO', 'Нет', 'sell')"));
    const gc::RowFacts facts = gc::readRowFacts(row(u"sell"), S(u"EXMO"));
    EXPECT_TRUE(facts.shortOrder);
    EXPECT_TRUE(facts.pairTraded);
    EXPECT_EQ(facts.shortToLongCell, S(u"0.0123"));
    // Order 8 has the same pair and the same open short but no record of its own, so belonging to
    // a short is decided by the order id and not by the pair.
    og::Row other = row(u"sell");
    other[og::OrderId] = S(u"8");
    EXPECT_FALSE(gc::readRowFacts(other, S(u"EXMO")).shortOrder);
    SLValutnayaParaTrade.set({});
}

// ------------------------------------------------------------------ the hand-over

TEST_F(GridCommands, EachParkWaitsForAFreshAcknowledgement)
{
    // Parking is tried only while the bot runs; otherwise the call returns NotRunning and the
    // thread is not asked at all.
    BotRunning = true;
    StandInTrading trading;
    trading.openBoundary();
    EXPECT_EQ(trading::parkTradingThread(10s), ParkResult::Parked);
    // The side that asked ends the park by lowering the request; the thread leaves its loop only
    // then.
    HomeForm.MarketSellEnabled = false;
    ASSERT_TRUE(trading.resumed(1));
    // The answer of the first hand-over is still set, but the thread has not reached a new boundary.
    EXPECT_EQ(trading::parkTradingThread(100ms), ParkResult::TimedOut);
    // The acknowledgement of the first park has been cleared by the new request, so an old answer
    // cannot pass for a new one.
    EXPECT_FALSE(HomeForm.MarketSellEnabledNow.load());
    EXPECT_TRUE(HomeForm.MarketSellEnabled.load()) << "the caller decides";
    // The request that timed out is still raised, so the thread may park before the next call
    // begins. Its repeated acknowledgement answers that call all the same.
    trading.openBoundary();
    EXPECT_EQ(trading::parkTradingThread(10s), ParkResult::Parked);
}

TEST_F(GridCommands, StopDuringTheParkEndsTheWait)
{
    BotRunning = true;
    // Stopping only once the request is up places the stop inside the wait. An earlier stop would
    // give NotRunning and test a different path.
    std::thread stop([] {
        while (!HomeForm.MarketSellEnabled.load())
            std::this_thread::yield();
        BotRunning = false;
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(trading::parkTradingThread(30s), ParkResult::BotStopped);
    // Well under the 30 seconds allowed, so the wait was ended by the stop and not by running out.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
    stop.join();
    EXPECT_EQ(trading::parkTradingThread(30s), ParkResult::NotRunning);
}

TEST_F(GridCommands, TwoSalesInOneRunEachWaitForTheTradingThread)
{
    BotRunning = true;
    StandInTrading trading;
    // The second sale is meant to run into this limit, so it is cut from a minute to a fraction of
    // a second.
    trading::setMarketSaleParkWait(200ms);
    trading.openBoundary();
    EXPECT_EQ(sell(), gc::SaleEnd::Sold);
    EXPECT_TRUE(handedOver);
    EXPECT_FALSE(HomeForm.MarketSellEnabled.load());
    // Without this wait the thread might still be in its first park when the second sale raises
    // the request, and would acknowledge it without a new boundary.
    ASSERT_TRUE(trading.resumed(1));
    m_ui.clear();
    EXPECT_EQ(sell(), gc::SaleEnd::NotParked) << "no new boundary, no new answer";
    EXPECT_EQ(sold.size(), 1) << "nothing is sold without the hand-over";
    // A sale that could not park still lowers its request; left raised, it would park the trading
    // thread at its next boundary with nobody to release it.
    EXPECT_FALSE(HomeForm.MarketSellEnabled.load());
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 1);
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка|Ордер 7 не продан: торговля не приостановилась для продажи по "
                                     u"рынку"));
    EXPECT_EQ(refreshed, 0) << "a running bot refreshes by its next pass";
}

TEST_F(GridCommands, StoppedSaleHandsNothingOverAndRefreshesByItself)
{
    // The bot is not running, so there is no thread to park: the sale goes straight to the hook
    // with neither flag set.
    EXPECT_EQ(sell(), gc::SaleEnd::Sold);
    EXPECT_EQ(sold, QStringList{S(u"LTC/BTC|EXMO|7|1.5")});
    EXPECT_FALSE(handedOver);
    // With no trading pass to follow, the sale has to refresh the grid itself, and does so once.
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Успех|Ордер 7 продан"));
    // The sold order's trailing stop and profit no longer apply, so both board cells fall back to
    // "---".
    EXPECT_EQ(priceBoard().caption(S(u"lblLTC_BTCtrailingstop")), S(u"---"));
    EXPECT_EQ(priceBoard().caption(S(u"lblLTC_BTCprofit")), S(u"---"));
    EXPECT_EQ(priceBoard().colour(S(u"lblLTC_BTCprofit")), 255);
}

TEST_F(GridCommands, TheTickedFreezeBoxFreezesThePair)
{
    for (bool freeze : {false, true}) {
        SCOPED_TRACE(freeze);
        // The column is reset before each sale, so the value read afterwards comes from this
        // round.
        database().execute(S(u"update VALUTNAYAPARA set NOTBUY='нет'"));
        EXPECT_EQ(sell(freeze), gc::SaleEnd::Sold);
        EXPECT_EQ(database().scalar(S(u"select NOTBUY from VALUTNAYAPARA")), freeze ? S(u"да") : S(u"нет"));
    }
}

TEST_F(GridCommands, AFailedSaleShowsItsAnswerAndNeverLeavesTheRequestRaised)
{
    struct Case
    {
        const char* kind;
        bool throws;
        const char16_t* box;
    };
    const Case cases[] = {
        {"error answer", false, u"messageBox|Ошибка|ОШИБКА! не удается отменить ордер 7"},
        {"ManualSellError", true, u"messageBox|Ошибка|ОШИБКА! ManualSellError Connection refused"},
    };
    BotRunning = true;
    StandInTrading trading;
    // Only the first case uses this answer; in the second the hook throws before returning it.
    saleAnswer = S(u"ОШИБКА! не удается отменить ордер 7");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        m_ui.clear();
        saleThrows = c.throws;
        // A sale uses up one boundary. There is no need to wait for the thread to resume: if it is
        // still in the old park it acknowledges the new request from there, and if it has left,
        // this boundary lets it in.
        trading.openBoundary();
        EXPECT_EQ(sell(), gc::SaleEnd::Failed);
        // Checked after both an error answer and an exception, because either way out must release
        // the trading thread.
        EXPECT_FALSE(HomeForm.MarketSellEnabled.load());
        EXPECT_EQ(m_ui.calls().last(), S(c.box));
    }
}

TEST_F(GridCommands, InsideAWindowCommandTheSalesOwnRequestsAreNotStopped)
{
    BotRunning = true;
    StandInTrading trading;
    trading.openBoundary();
    {
        // The raised sale request normally stops requests. The scope exempts the thread that
        // opened it, so the sale is not stopped by its own hand-over.
        const services::WindowCommandScope scope(CountRepeatAPI);
        EXPECT_EQ(sell(), gc::SaleEnd::Sold);
    }
    EXPECT_TRUE(handedOver);
    EXPECT_FALSE(requestsStopped);

    // Raised by hand with no sale under way. The bot is still running, so the request alone is
    // what makes the stop test answer true.
    HomeForm.MarketSellEnabled = true;
    EXPECT_TRUE(http::stopWhenBotStops(true)()) << "outside the scope the manual action stops requests";
    bool otherThread = false;
    {
        const services::WindowCommandScope scope(CountRepeatAPI);
        // The scope belongs to the thread that opened it: another thread sees no exemption even
        // while the scope is open.
        std::thread([&] { otherThread = http::stopWhenBotStops(true)(); }).join();
    }
    EXPECT_TRUE(otherThread) << "the trading thread's requests still stop";
}

// ------------------------------------------------------------------ short to long

TEST_F(GridCommands, ShortToLongAsksOnceOrTwiceByTheProfit)
{
    struct Case
    {
        const char16_t* cell;
        const char16_t* shown;
        int questions;
    };
    // A loss needs a second confirmation, while a gain or an empty cell needs one. The cell's
    // "---" appears in the question as "null".
    const Case cases[] = {{u"---", u"null", 1}, {u"-0.00010000 | -1.2%", u"-0.00010000 | -1.2%", 2},
                          {u"0.00010000 | 1.2%", u"0.00010000 | 1.2%", 1}};
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA, MANUALSHORTTOLONG) values "
                         u"(1, 'LTC/BTC', 'EXMO', 'FALSE')"));
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.cell).toStdString());
        m_ui.clear();
        priceBoard().setCaption(S(u"lblLTC_BTCprofit"), S(c.cell));
        // One yes is queued for each expected question, so an additional question would find no
        // answer waiting.
        for (int i = 0; i < c.questions; ++i)
            m_ui.queueAnswer(true);
        gc::runShortToLong(S(u"LTC/BTC"), S(u"EXMO"));
        EXPECT_EQ(m_ui.count(S(u"askYesNo")), c.questions);
        EXPECT_EQ(m_ui.calls().first(), S(u"askYesNo|Уточнение|Точно переключить short в long?\r\n\r\nТекущий профит "
                                          u"составляет\r\n") + S(c.shown));
        EXPECT_EQ(m_ui.calls().last(),
                  S(u"messageBox|Успех|Ордер будет переключен из short в long при следующем проходе цикла"));
    }
    EXPECT_EQ(database().scalar(S(u"select MANUALSHORTTOLONG from ORDERSSHORTCURRENT")), S(u"TRUE"));

    m_ui.clear();
    priceBoard().setCaption(S(u"lblLTC_BTCprofit"), S(u"-1 | -1%"));
    // Only the first question gets a yes; the second finds the queue empty, which counts as No,
    // and neither a success nor an error box may follow.
    m_ui.queueAnswer(true);
    gc::runShortToLong(S(u"LTC/BTC"), S(u"EXMO"));
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 2) << "No to the second question ends";
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

TEST_F(GridCommands, AFailingShortToLongUpdateShowsItsFailure)
{
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA, MANUALSHORTTOLONG) values "
                         u"(1, 'LTC/BTC', 'EXMO', 'FALSE')"));
    // refuseRows' trigger name would pass the engine's 31 characters for this table.
    database().execute(S(u"create exception E_REFUSED 'refused'"));
    // The trigger refuses every update of the table, so the switch fails in the database after the
    // user has already agreed.
    database().execute(S(u"create trigger REFUSE_SHORT_UPDATE for ORDERSSHORTCURRENT before update as begin "
                         u"exception E_REFUSED; end"));
    priceBoard().setCaption(S(u"lblLTC_BTCprofit"), S(u"---"));
    m_ui.queueAnswer(true);
    gc::runShortToLong(S(u"LTC/BTC"), S(u"EXMO"));
    EXPECT_EQ(m_ui.calls().last(),
              S(u"messageBox|Ошибка|Не удалось переключить short в long. Подробности смотрите в логе"));
    EXPECT_TRUE(testsupport::dayLogTexts().join(u'\n').contains(S(u"функция: GetManualShortToLongCurrentValPair")));
}

// ------------------------------------------------------------------ refresh and the window-command scope

TEST_F(GridCommands, OfflineTheRefreshEndsAfterTheBoundedChecksAndNoLeavesTheGridEmpty)
{
    // The connection check has to be switched on for the refresh to look for a connection; the
    // test switches it off again at its end.
    SetConfValue(S(u"core"), S(u"checkinternet"), S(u"true"));
    std::atomic<int> sends{0};
    // The echoes stay unanswered, so the connection looks down throughout, and each attempt is
    // counted in sends.
    http::setEchoFactory([&sends](const QString&) { return std::make_unique<SilentEcho>(sends); });
    // An order from an earlier refresh, there to show that the table is emptied before the request
    // and is not restored when that request fails.
    database().execute(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, BIRZA) values "
                         u"('5', 'LTC/BTC', 'sell', 'EXMO')"));
    int reloads = 0;
    QStringList labels;
    {
        // The scope bounds the number of rechecks, so a refresh started from a window gives up and
        // asks the user instead of waiting for the connection to return.
        const services::WindowCommandScope scope(CountRepeatAPI);
        gc::refreshOpenOrders(S(u"EXMO"), {.label = [&](const QString& text) { labels.append(text); },
                                           .reloadGrid = [&] { ++reloads; }});
    }
    EXPECT_EQ(database().scalar(S(u"select count(*) from OPENORDERS")), S(u"0"));
    EXPECT_EQ(reloads, 1) << "No stops before the second reload";
    EXPECT_EQ(labels, QStringList{S(u"Обновление открытых ордеров ...")});
    // No answer was queued, so the question about repeating the request is answered No and asked
    // only once.
    ASSERT_EQ(m_ui.count(S(u"askYesNo")), 1);
    EXPECT_TRUE(m_ui.calls().last().startsWith(
        S(u"askYesNo|Уточнение|ОШИБКА API! Ответ сервера: ОШИБКА! Отсутствует интернет подключение... Запрос: ")))
        << m_ui.calls().last().toStdString();
    EXPECT_TRUE(m_ui.calls().last().endsWith(S(u"\r\nОтправить повторный запрос?")));
    EXPECT_EQ(sends.load(), CountRepeatAPI * 10) << "ten series of ten echoes, then the request fails";
    SetConfValue(S(u"core"), S(u"checkinternet"), S(u"false"));
}

TEST_F(GridCommands, OutsideAWindowCommandTheOfflineWaitIsUnchanged)
{
    SetConfValue(S(u"core"), S(u"checkinternet"), S(u"true"));
    std::atomic<int> sends{0};
    http::setEchoFactory([&sends](const QString&) { return std::make_unique<SilentEcho>(sends); });
    // Without a scope only the stop test ends it.
    const services::OnlineResult result =
        services::waitOnline({.stop = [&] { return sends.load() >= 30; }, .maxRechecks = -1});
    // A limit of -1 sets no bound on the rechecks, so the stop test is what ended this wait.
    EXPECT_EQ(result, services::OnlineResult::Stopped);
    EXPECT_GE(sends.load(), 30);
    {
        // The same unlimited call inside a scope of 2 ends by the scope's bound: two checks of ten
        // echoes make the 20 sends expected below.
        const services::WindowCommandScope scope(2);
        // The factory still counts into the same variable, so it is set back to count only the
        // second wait.
        sends = 0;
        EXPECT_EQ(services::waitOnline({.maxRechecks = -1}), services::OnlineResult::Stopped);
        EXPECT_EQ(sends.load(), 20);
        // Giving up also raises the shared request error and its text, which is how the code
        // waiting for the answer learns why it failed.
        EXPECT_TRUE(RequestError.load());
        EXPECT_EQ(RequestErrorText.get(), S(u"ОШИБКА! Отсутствует интернет подключение..."));
    }
    // Leaving the block detaches the scope, so later requests on this thread are unbounded again.
    EXPECT_EQ(services::currentWindowCommand(), nullptr);
    SetConfValue(S(u"core"), S(u"checkinternet"), S(u"false"));
}

} // namespace
