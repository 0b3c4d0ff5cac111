// The per-pair step of the trading run on EXMO's fake exchange and a real database, with the resend patterns and the
// short step watched: frozen and delisted pairs, the fee override, the deposit modes and their buys, the waits for a
// usable price, the parking of a manual action and the pause between pairs.

#include "OrderCreateFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "FakeBuyOrders.h"
#include "LogAssert.h"
#include "RecordingUiBridge.h"
#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "exchanges/ApiResend.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/fb/Counters.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/FundsWait.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/OnceLines.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/Repurchase.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/threads/PairStepCalls.h"
#include "trading/threads/TradingRun.h"
#include "trading/threads/TradingThread.h"

namespace {

using testsupport::S;
using trading::PairEnd;

class PairStep : public OrderCreateTest
{
protected:
    PairStep()
    {
        m_run.birza = S(u"EXMO");
        m_run.count = 1;
        m_run.runStart = m_run.pairStart = QDateTime::currentDateTime();
        sql(S(u"insert into EXMO_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('LTC/BTC')"));
        sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = 'агрессивная', MAXORDERBUY = '1', TIMEPRICE = '0'"));
        priceBoard().addCell(PriceBoard::ToggleName.toString());
        priceBoard().setCaption(PriceBoard::ToggleName.toString(), PriceBoard::ToggleHide.toString());
        setOrderBuyPartsHook([this](const QString& pair, const QString&) { m_followUps << pair; });
        trading::setPairStepCalls({
            .orderResend = [this](const ordercreate::Inputs& in, bool frozenTest) {
                EXPECT_TRUE(frozenTest);
                m_orders.push_back(in);
                if (m_placeOrders)
                    trading::OrderResend(in, frozenTest);
            },
            .refreshResend = [this](const std::function<void()>& step, const QString& message) {
                m_resendMessages << message;
                if (m_openBuys)
                    CountOrderBuyOpen = *m_openBuys;
                else
                    step();
            },
            .priceRefresh = [this](const trading::RunState&, const QString& pair) {
                m_priceRefreshes << pair;
                if (m_refreshAction)
                    m_refreshAction();
                if (m_onPriceRefresh)
                    m_onPriceRefresh();
            },
            .shortActivation = [this](trading::RunState&, const QString& pair) {
                m_shortSteps << S(u"activation ") + pair;
                return PairEnd::EndOfPair;
            },
            .shortLadderStep = [this](trading::RunState& run, const QString& pair) {
                m_shortSteps << S(u"ladder ") + pair;
                return m_realLadder ? trading::ShortLadderStep(run, pair) : PairEnd::EndOfPair;
            },
            .refreshOpenOrders = {},
        });
    }
    ~PairStep() override
    {
        trading::setPairStepCalls({});
        setOrderBuyPartsHook({});
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
        HomeForm.SG.setRows({});
        OpenOrdersResync = false;
        ViewBalanceStore.clear();
        TrashOrderRecancel = false;
        LogViewOn = false;
        LogViewLines.set(std::nullopt);
        CountOrderBuyOpen = 0;
        DepoValPair = 0;
        ValPairDepoReleased = 0;
        ValPairMaxOrderBuy = 0;
        BuyPriceLimitHit = false;
        priceBoard().setCaption(PriceBoard::ToggleName.toString(), {});
        http::clearRecordedWaits();
        // Also after an assertion that ended the test early: no frozen clock or held pair reaches the next one.
        exchanges::beginWorkingPeriod();
        core::clock::resetForTest();
    }

    // The line of a pair held after the exchange refused its order.
    static QString heldLine()
    {
        return S(u"ОШИБКА API! Биржа отклонила ордер по валютной паре LTC/BTC, новые ордера по паре не выставляются до "
                 u"следующего запуска бота или изменения настроек пары.");
    }

    PairEnd step(const QString& pair = Pair) { return trading::PairStep(m_run, pair); }
    // Steps of the pair three seconds apart, each from a clear error state.
    void passes(int count)
    {
        for (int i = 0; i < count; ++i) {
            step();
            RequestError = false;
            core::clock::advanceForTest(3000);
        }
    }
    // The pair traded by the aggressive strategy, one buy at most, on this exchange's fake (EXMO's is the first).
    void tradeOn(testsupport::ExchangeDialect dialect)
    {
        const QString birza = exchangeName(dialect);
        m_run.birza = birza;
        if (dialect == testsupport::ExchangeDialect::Exmo)
            return;
        switchExchange(dialect);
        sql(S(u"delete from VALUTNAYAPARA"));
        pairRows(birza);
        sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = 'агрессивная', MAXORDERBUY = '1', TIMEPRICE = '0'"));
        sql(S(u"insert into %1_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('LTC/BTC')").arg(birza));
    }
    // A working period from a fixed instant in which the pair's orders go out to the fake, answered in this order.
    void placingWith(std::vector<testsupport::FakePlacement> placements)
    {
        core::clock::setUtcForTest(1'700'000'000'000);
        exchanges::beginWorkingPeriod();
        m_openBuys = 0;
        m_placeOrders = true;
        m_fake->edit([&](testsupport::FakeState& s) { s.placements = std::move(placements); });
    }
    // The waits the runs took since they were last cleared (never the machine's time) and the requests over them.
    struct Pace
    {
        std::chrono::milliseconds paused{0};
        std::vector<std::chrono::milliseconds> idleWaits;
        std::size_t requests = 0;
        double perSecond() const { return double(requests) * 1000.0 / double(std::max<qint64>(paused.count(), 1)); }
    };
    Pace pace() const
    {
        Pace pace;
        for (const http::RecordedWait& wait : http::recordedWaits()) {
            pace.paused += wait.time;
            if (wait.kind == http::Wait::IdleRun)
                pace.idleWaits.push_back(wait.time);
        }
        pace.requests = m_fake->requests().size();
        return pace;
    }
    std::size_t requestsOf(testsupport::RequestKind kind) const
    {
        std::size_t n = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requests())
            n += m_fake->kindOf(r) == kind;
        return n;
    }
    void currentBuyPrice(const QString& price) { sql(S(u"update PRICEALLVALUTNAYAPARA set BUY = '%1'").arg(price)); }
    QStringList orderPrices() const
    {
        QStringList prices;
        for (const ordercreate::Inputs& in : m_orders)
            prices << in.InPrice;
        return prices;
    }

    trading::RunState m_run;
    std::vector<ordercreate::Inputs> m_orders;
    QStringList m_resendMessages;
    QStringList m_priceRefreshes;
    QStringList m_shortSteps;
    QStringList m_followUps;
    bool m_placeOrders = false;    // the orders also go to the fake exchange through the order pattern
    std::optional<int> m_openBuys; // stands in for the re-purchase's count of open buys
    bool m_realLadder = false;     // the short's step runs for real after it is recorded
    std::function<void()> m_onPriceRefresh;

public:
    std::function<void()> m_refreshAction; // runs at each price refresh
};

TEST_F(PairStep, BuysOnceAndHandsThePairToTheShortActivation)
{
    m_openBuys = 0;
    m_placeOrders = true; // the buy says what it sends, under the pair's header
    EXPECT_EQ(step(), PairEnd::EndOfPair);

    ASSERT_EQ(m_orders.size(), 1u);
    const ordercreate::Inputs& in = m_orders.front();
    EXPECT_EQ(in.InNameBirza, S(u"EXMO"));
    EXPECT_EQ(in.InValutnayaPara, Pair);
    EXPECT_EQ(in.InType, S(u"buy"));
    EXPECT_EQ(in.InPosition, S(u"long"));
    EXPECT_TRUE(in.InMaxProfitPriceSell.isEmpty());
    EXPECT_EQ(in.InQuantity, ValPairTrade.get());
    EXPECT_EQ(m_shortSteps, QStringList{S(u"activation LTC/BTC")});
    EXPECT_EQ(m_followUps, QStringList{Pair}) << "no open buy: the fills are followed up";
    EXPECT_EQ(m_resendMessages,
              QStringList{S(u"ОШИБКА API! Отправка повторного запроса... (RePurchaseAndCencellOrders)")});
    EXPECT_EQ(CurrentValPair.get(), Pair);
    EXPECT_EQ(logCount(S(u"*** Выбранная валютная пара - LTC/BTC ***")), 1);
}

// A buy the books could not take was cancelled and set aside, and the next buy of the pass (and of every later run)
// went out again into the same failing books. Now the pair places no new order until the program starts again.
TEST_F(PairStep, PairWhoseBookingFailedPlacesNoNewOrderInThisRunOfTheProgram)
{
    forgetBookingFailures();
    sql(S(u"alter table ORDERBUY drop FIRSTSELL")); // every booking of a buy fails
    sql(S(u"update VALUTNAYAPARA set MAXORDERBUY = '2'"));
    m_openBuys = 0;
    m_placeOrders = true;

    step();
    EXPECT_EQ(m_orders.size(), 1u) << "the second buy of the pass is not sent";
    EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY")), S(u"0"));

    m_orders.clear();
    EXPECT_EQ(step(), PairEnd::NextPair);
    EXPECT_TRUE(m_orders.empty());
    EXPECT_TRUE(m_shortSteps.filter(S(u"ladder")).isEmpty());
    EXPECT_EQ(logCount(S(u"ОШИБКА! Ордер по валютной паре LTC/BTC не записан в БД: новые ордера по паре не "
                         u"выставляются до перезапуска бота")),
              1);
    forgetBookingFailures();
}

// An order the exchange's filters refuse was placed again every pass, without end. The pair is held with one line
// until the next Start or a change of its settings: one placement per run of the program while the stop loss, read
// with the open orders before the hold, goes on guarding. Each exchange refuses in its own documented words.
TEST_F(PairStep, AFilterRefusalHoldsThePairUntilTheNextStartOrAChangeOfItsSettings)
{
    const struct Exchange
    {
        testsupport::ExchangeDialect dialect;
        const char16_t* name;
    } exchanges[] = {
        {testsupport::ExchangeDialect::Exmo, u"EXMO"},
        // "Total transaction amount is less than minimal total: …" inside a 200 answer.
        {testsupport::ExchangeDialect::Yobit, u"YOBIT"},
        // 400 {"error":{"code":2002,"message":"Failed to create order. Reason: volume is less than minimum"}}: no
        // lack of funds, whatever the code shares with one.
        {testsupport::ExchangeDialect::Kuna, u"KUNA"},
    };
    const QString held = heldLine();
    for (const Exchange& e : exchanges) {
        SCOPED_TRACE(S(e.name).toStdString());
        tradeOn(e.dialect);
        placingWith(std::vector<testsupport::FakePlacement>(20, testsupport::FakePlacement::Refuse));
        const auto placements = [&] { return requestsOf(testsupport::RequestKind::Placement); };
        const qsizetype before = logLines().size();

        passes(20); // a minute
        EXPECT_EQ(placements(), 1u);
        EXPECT_EQ(logLines().mid(before).filter(held).size(), 1) << logLines().mid(before).join(u'\n').toStdString();
        EXPECT_GE(requestsOf(testsupport::RequestKind::OpenOrders), 20u) << "the open orders are still read each pass";

        sql(S(u"update VALUTNAYAPARA set PROCENTSELL = '3.5'"));
        passes(5);
        EXPECT_EQ(placements(), 2u) << "a change of the pair's settings places again, once";

        exchanges::beginWorkingPeriod();
        passes(5);
        EXPECT_EQ(placements(), 3u) << "a new Start places again, once";
        EXPECT_EQ(logLines().mid(before).filter(held).size(), 3);
        exchanges::beginWorkingPeriod();
        core::clock::resetForTest();
    }
}

// With every pair frozen (nothing to trade) the trading thread asked the exchange's clock as fast as it could: EXMO's
// trades 13 times a second, HitBTC's and Kuna's 10, Binance's time 13.8 at Speed 0. A frozen pair is skipped before
// the clock is asked, and a run that traded nothing waits the speed setting's delay, at least a second. Counted over
// runs of the real trading thread against each exchange's fake, by the waits the runs took (never the machine's
// time): the requests a second stay under half of the strictest pace an exchange is known for (Kuna's client
// libraries: one a second), at Speed 0 and at the default.
TEST_F(PairStep, AnIdleRunWithEveryPairFrozenAsksWithinTheExchangesLimits)
{
    using Dialect = testsupport::ExchangeDialect;
    constexpr int Runs = 5;
    constexpr double HalfStrictestPerSecond = 0.5;
    for (const Dialect dialect : {Dialect::Exmo, Dialect::Binance, Dialect::Yobit, Dialect::Hitbtc, Dialect::Kuna}) {
        const QString birza = exchangeName(dialect);
        if (dialect != Dialect::Exmo) {
            switchExchange(dialect);
            sql(S(u"delete from VALUTNAYAPARA"));
            pairRows(birza);
        }
        if (dialect != Dialect::Yobit)
            sql(S(u"update or insert into %1_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values ('ETH/BTC', "
                  u"'0.00000100', '0.00100000') matching (VALUTNAYAPARA)")
                    .arg(birza));
        sql(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPO, NOTBUY, TYPESTRATEGY, MAXORDERBUY) values "
              u"('ETH/BTC', '%1', '1000', 'да', 'агрессивная', '1')")
                .arg(birza));
        sql(S(u"update VALUTNAYAPARA set NOTBUY = 'да'"));
        sql(S(u"delete from %1_TYPEVALUTNAYAPARA").arg(birza));
        sql(S(u"insert into %1_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('LTC/BTC')").arg(birza));
        sql(S(u"insert into %1_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('ETH/BTC')").arg(birza));
        sql(S(u"update BIRZA set ENABLEDBIRZA = iif(NAMEBIRZA = '%1', 'Да', 'Нет')").arg(birza));
        SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"ETH/BTC")});
        HomeForm.CheckBalance = true;
        for (const int speed : {0, 100}) {
            SCOPED_TRACE(birza.toStdString() + ", Speed " + std::to_string(speed));
            SpeedDelay = speed;
            m_fake->clearRequests();
            http::clearRecordedWaits();
            UpdateUserInfo thread;
            for (int run = 0; run < Runs; ++run) {
                BotRunning = true;
                thread.endPeriodAfterRun(true);
                thread.BotWork();
            }
            BotRunning = false;
            const Pace runs = pace();
            EXPECT_EQ(runs.idleWaits, std::vector(Runs, std::chrono::milliseconds(std::max(speed, 1000))));
            EXPECT_LT(runs.perSecond(), HalfStrictestPerSecond)
                << runs.requests << " requests over " << runs.paused.count() << " ms";
        }
        HomeForm.CheckBalance = false;
        SLValutnayaParaTrade.set({});
    }
}

// A pair held after a refused buy made HitBTC 14.9 requests a second and Kuna 9.8: the run counted it as trading and
// waited 100 ms between runs. It only follows up its orders, so its runs wait as an idle run does (the speed
// setting's delay, at least a second). Counted over runs of the real trading thread by the waits they took: the
// held runs ask under half of HitBTC's 20 private requests a second, the strictest trading limit of the five.
TEST_F(PairStep, AHeldPairAsksNoMoreThanAnIdleRunWaits)
{
    using Dialect = testsupport::ExchangeDialect;
    constexpr int HeldRuns = 5;
    constexpr double HalfOfLimitPerSecond = 10;
    m_placeOrders = true;
    for (const Dialect dialect : {Dialect::Exmo, Dialect::Binance, Dialect::Yobit, Dialect::Hitbtc, Dialect::Kuna}) {
        const QString birza = exchangeName(dialect);
        tradeOn(dialect);
        // HitBTC's refusal of the order itself, with its documented code.
        if (dialect == Dialect::Hitbtc)
            m_fake->failEvery(testsupport::RequestKind::Placement,
                              {testsupport::FakeFault::Kind::Status, 400,
                               "{\"error\":{\"code\":2011,\"message\":\"Quantity too low\",\"description\":"
                               "\"Minimal quantity 1\"}}"});
        sql(S(u"update BIRZA set ENABLEDBIRZA = iif(NAMEBIRZA = '%1', 'Да', 'Нет')").arg(birza));
        SLValutnayaParaTrade.set({Pair});
        HomeForm.CheckBalance = true;
        for (const int speed : {0, 1500}) {
            SCOPED_TRACE(birza.toStdString() + ", Speed " + std::to_string(speed));
            SpeedDelay = speed;
            exchanges::beginWorkingPeriod();
            m_fake->edit([](testsupport::FakeState& s) {
                s.placements = std::vector<testsupport::FakePlacement>(20, testsupport::FakePlacement::Refuse);
            });
            const qsizetype before = logLines().size();
            // One working period of runs, held before each until the test lets it go.
            UpdateUserInfo thread;
            thread.endPeriodAfterRun(false);
            thread.holdBeforeEachRun(true);
            BotRunning = true;
            std::thread period([&thread] { thread.BotWork(); });
            const auto oneRun = [&] {
                thread.releaseRun();
                return thread.waitUntilRunHeld(std::chrono::minutes(2));
            };
            // Its first run's buy is refused and holds the pair.
            bool heldRuns = thread.waitUntilRunHeld(std::chrono::minutes(2)) && oneRun();
            m_fake->clearRequests();
            http::clearRecordedWaits();
            for (int run = 0; run < HeldRuns && heldRuns; ++run)
                heldRuns = oneRun();
            BotRunning = false;
            period.join();
            ASSERT_TRUE(heldRuns) << "a run did not end";
            ASSERT_EQ(logLines().mid(before).filter(heldLine()).size(), 1)
                << logLines().mid(before).join(u'\n').toStdString();
            const Pace runs = pace();
            EXPECT_EQ(runs.idleWaits.size(), std::size_t(HeldRuns)) << "each run of the held pair waits as an idle run";
            EXPECT_GT(runs.requests, 0u) << "the held pair's orders are still followed up";
            EXPECT_LT(runs.perSecond(), HalfOfLimitPerSecond)
                << runs.requests << " requests over " << runs.paused.count() << " ms";
        }
        HomeForm.CheckBalance = false;
        SLValutnayaParaTrade.set({});
    }
    exchanges::beginWorkingPeriod();
}

// Kuna's "cannot lock funds" went out 169 times in five minutes, a placement every pass, with its lines each time. A
// buy refused for want of funds waits a minute, or until the free balance of the currency it pays with grows, and
// its lines come once.
TEST_F(PairStep, ABuyRefusedForFundsTriesAgainOnceAMinuteOrWhenTheBalanceGrows)
{
    using Dialect = testsupport::ExchangeDialect;
    const QString refused = S(u"ОШИБКА! не удалось создать ордер на покупку. Не хватает средств!");
    const QString waits = S(u"Не хватает средств для покупки по валютной паре LTC/BTC");
    const auto placements = [&] { return requestsOf(testsupport::RequestKind::Placement); };
    m_placeOrders = true;
    // The balance read sees the exchange's currencies, as the balance window shows them.
    const QStringList currencies = ArrayCriptovaluta.get();
    ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC"), S(u"USDT")});
    for (const QString& currency : ArrayCriptovaluta.get())
        ViewBalanceStore.set(currency, S(u"0"), S(u"0"));
    for (const Dialect dialect : {Dialect::Exmo, Dialect::Binance, Dialect::Yobit, Dialect::Hitbtc, Dialect::Kuna}) {
        const QString birza = exchangeName(dialect);
        SCOPED_TRACE(birza.toStdString());
        tradeOn(dialect);
        placingWith(std::vector<testsupport::FakePlacement>(50, testsupport::FakePlacement::InsufficientFunds));
        m_fake->edit([](testsupport::FakeState& s) { s.balances["BTC"] = {"0.5", "0"}; });
        const qsizetype before = logLines().size();

        passes(20); // a minute
        EXPECT_EQ(placements(), 1u);
        passes(1);
        EXPECT_EQ(placements(), 2u) << "a minute later it tries again";
        passes(5);
        EXPECT_EQ(placements(), 2u);

        m_fake->edit([](testsupport::FakeState& s) { s.balances["BTC"] = {"0.75", "0"}; });
        passes(1);
        EXPECT_EQ(placements(), 3u) << "money came in: it tries at once";
        passes(5);
        EXPECT_EQ(placements(), 3u);

        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(lines.filter(refused).size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.filter(waits).size(), 1) << lines.join(u'\n').toStdString();

        // A buy that goes out ends the wait: a later refusal is told again.
        m_fake->edit([](testsupport::FakeState& s) { s.placements = {testsupport::FakePlacement::Accept}; });
        core::clock::advanceForTest(60'000);
        step();
        EXPECT_EQ(placements(), 4u);
        EXPECT_FALSE(exchanges::fundsRefused(birza, Pair));
        core::clock::resetForTest();
    }
    ArrayCriptovaluta.set(currencies);
    exchanges::beginWorkingPeriod();
}

TEST_F(PairStep, FrozenPairLinesReachTheViewOnlyWhileFrozenPairsAreShown)
{
    sql(S(u"update VALUTNAYAPARA set NOTBUY = 'да'"));
    const QStringList frozenLines{S(u"*** Выбранная валютная пара - LTC/BTC ***"),
                                  S(u"Валютная пара LTC/BTC в заморозке. Пропуск пары")};
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        oncelines::beginPeriod();
        priceBoard().setCaption(PriceBoard::ToggleName.toString(),
                                (shown ? PriceBoard::ToggleHide : PriceBoard::ToggleShow).toString());
        LogViewOn = true;
        LogViewLines.set(QStringList{});
        const qsizetype before = logLines().size();

        EXPECT_EQ(step(), PairEnd::NextPair);

        EXPECT_EQ(logLines().mid(before), frozenLines);
        const QString view = LogViewLines.get().value_or(QStringList{}).join(u'\n');
        for (const QString& line : frozenLines)
            EXPECT_EQ(view.contains(line), shown) << line.toStdString();
        EXPECT_TRUE(LogViewOn.load());
    }
    EXPECT_TRUE(m_orders.empty());
    EXPECT_TRUE(m_priceRefreshes.isEmpty());
}

// One pair passed every second named itself on the log tab every second, burying every other line.
TEST_F(PairStep, APairSelectedAgainIsNamedInTheLogFileOnly)
{
    // Each pass says something: the deposit of 0 it cannot buy with.
    sql(S(u"update VALUTNAYAPARA set DEPO = '0'"));
    priceBoard().setCaption(PriceBoard::ToggleName.toString(), PriceBoard::ToggleHide.toString());
    LogViewOn = true;
    LogViewLines.set(QStringList{});
    const QString selected = S(u"*** Выбранная валютная пара - LTC/BTC ***");
    for (int pass = 0; pass < 3; ++pass)
        step();
    EXPECT_EQ(logCount(selected), 3) << "the file names every pass that says something";
    EXPECT_EQ(LogViewLines.get().value_or(QStringList{}).join(u'\n').count(selected), 1);
}

// A pair that only waits (held after a refused buy, a buy below the exchange's minimum, frozen) wrote its header
// at every pass with nothing under it: ten minutes of a day log held hundreds of lines about such pairs. Its first
// pass says why it waits; the passes after it say nothing while nothing changes.
TEST_F(PairStep, APairThatOnlyWaitsIsToldOnceNotAtEveryPass)
{
    const QString header = S(u"*** Выбранная валютная пара - LTC/BTC ***");
    const struct
    {
        const char* what;
        const char* setUp;
        const char* tearDown;
        bool refuse;
        const char16_t* told;
    } states[] = {
        {"held after a refused buy", nullptr, nullptr, true,
         u"ОШИБКА API! Биржа отклонила ордер по валютной паре LTC/BTC"},
        {"a buy below the exchange's minimum", "update PRICEALLVALUTNAYAPARA set MIN_AMOUNT = '100000'",
         "update PRICEALLVALUTNAYAPARA set MIN_AMOUNT = '0.00000001'", false,
         u"меньше допустимой суммы лимита в 100000.00000000 BTC для валютной пары LTC/BTC"},
        {"frozen", "update VALUTNAYAPARA set NOTBUY = 'да'", "update VALUTNAYAPARA set NOTBUY = 'нет'", false,
         u"Валютная пара LTC/BTC в заморозке. Пропуск пары"},
    };
    m_placeOrders = true;
    m_openBuys = 0;
    for (const auto& state : states) {
        SCOPED_TRACE(state.what);
        exchanges::beginWorkingPeriod();
        oncelines::beginPeriod();
        if (state.setUp)
            sql(QString::fromUtf8(state.setUp));
        m_fake->edit([&](testsupport::FakeState& s) {
            s.placements.assign(state.refuse ? 20 : 0, testsupport::FakePlacement::Refuse);
        });
        const qsizetype before = logLines().size();

        passes(1);
        const QStringList first = logLines().mid(before);
        EXPECT_EQ(first.filter(header).size(), 1) << first.join(u'\n').toStdString();
        EXPECT_EQ(first.filter(QString::fromUtf16(state.told)).size(), 1) << first.join(u'\n').toStdString();

        passes(10);
        EXPECT_EQ(logLines().mid(before).join(u'\n').toStdString(), first.join(u'\n').toStdString());
        if (state.tearDown)
            sql(QString::fromUtf8(state.tearDown));
    }
    m_fake->edit([](testsupport::FakeState& s) { s.placements.clear(); });
    exchanges::beginWorkingPeriod();
}

// Two frozen pairs wrote about 4 lines a second, their header and "в заморозке" at every pass: a frozen pair is told
// when it freezes, and again only once it traded and froze anew (or in a new working period).
TEST_F(PairStep, AFrozenPairIsToldOnceWhileItStaysFrozen)
{
    const QString selected = S(u"*** Выбранная валютная пара - LTC/BTC ***");
    const QString frozen = S(u"Валютная пара LTC/BTC в заморозке. Пропуск пары");
    m_placeOrders = true; // trading, the pair says what it sends
    m_openBuys = 0;
    const struct
    {
        const char* what;
        const char* notBuy;
        int passes;
        int selectedLines; // in the file, so far
        int frozenLines;
    } states[] = {
        {"frozen, three passes", "да", 3, 1, 1},
        {"trading again", "нет", 1, 2, 1},
        {"frozen anew", "да", 3, 3, 2},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.what);
        sql(S(u"update VALUTNAYAPARA set NOTBUY = '%1'").arg(QString::fromUtf8(state.notBuy)));
        for (int pass = 0; pass < state.passes; ++pass)
            step();
        EXPECT_EQ(logCount(selected), state.selectedLines) << logLines().join(u'\n').toStdString();
        EXPECT_EQ(logCount(frozen), state.frozenLines) << logLines().join(u'\n').toStdString();
    }
    oncelines::beginPeriod();
    step();
    EXPECT_EQ(logCount(frozen), 3) << "a new working period tells it anew";
}

// The line came every pass (17 a minute) for a symbol the exchange no longer trades: once a working period, and again
// once the symbol has traded between.
TEST_F(PairStep, DelistedPairIsSkippedWithItsLineOnceAWorkingPeriod)
{
    const QString line = S(u"Валютная пара LTC/BTC отключена на бирже. Пропуск пары");
    oncelines::beginPeriod();
    sql(S(u"delete from EXMO_TYPEVALUTNAYAPARA"));
    ValPairMaxOrderBuy = 7;

    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(step(), PairEnd::NextPair);

    EXPECT_EQ(logCount(line), 1);
    EXPECT_EQ(ValPairMaxOrderBuy.load(), 7) << "the pair's values are not loaded";
    EXPECT_TRUE(m_orders.empty());

    // Listed again, then off once more: the line comes again, once.
    m_openBuys = 0;
    sql(S(u"insert into EXMO_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('LTC/BTC')"));
    step();
    sql(S(u"delete from EXMO_TYPEVALUTNAYAPARA"));
    step();
    step();
    EXPECT_EQ(logCount(line), 2);

    // A new working period tells it anew.
    oncelines::beginPeriod();
    step();
    EXPECT_EQ(logCount(line), 3);
}

TEST_F(PairStep, PairValuesReadWithTheOtherPairsAnswerAsTheirOwnReadsAndSeeEachWrite)
{
    // The values as the pair's own statements give them, against what the step loads with the exchange's other
    // pairs: another pair and another exchange's row of the same pair must not leak in, Null takes each getter's
    // default, and a write between two steps is seen by the next one.
    const auto whole = [](const QString& text) { return QString::number(text.trimmed().toInt()); };
    const auto alone = [&](const QString& pair, const QString& birza) {
        return QStringList{GetProcentSell(pair, birza),
                           GetTrade(pair, birza),
                           whole(GetHoldOrderBuy(pair, birza)),
                           whole(GetHoldOrderSell(pair, birza)),
                           GetNotBuy(pair, birza),
                           GetFreezOFF(pair, birza),
                           GetProcentBuy(pair, birza),
                           GetDepoProcent(pair, birza),
                           GetDepoProcentFiks(pair, birza),
                           QString::number(GetDepoProcentFiksBalance(pair, birza)),
                           GetDepo(pair, birza),
                           whole(GetMaxOrderBuy(pair, birza)),
                           GetOrderSellBefore(pair, birza),
                           QString::number(GetDepoReleased(pair, birza)),
                           GetTypeStrategy(pair, birza),
                           GetShortEnable(pair, birza),
                           GetShortDepo(pair, birza),
                           GetShortKoefficient(pair, birza),
                           QString::number(GetShortProcentDownKurs(pair, birza, false)),
                           GetShortProfit(pair, birza),
                           GetShortOrdersCount(pair, birza),
                           GetShortOrdersSetka(pair, birza)};
    };
    const auto loaded = [] {
        return QStringList{ValPairProcentSell.get(),
                           ValPairTrade.get(),
                           QString::number(ValPairHoldOrderBuy.load()),
                           QString::number(ValPairHoldOrderSell.load()),
                           ValPairNotBuy.get(),
                           ValPairFreezOFF.get(),
                           ValPairProcentBuy.get(),
                           ValPairDepoProcent.get(),
                           ValPairDepoProcentFiks.get(),
                           QString::number(ValPairDepoProcentFiksBalance.load()),
                           ValPairDepo.get(),
                           QString::number(ValPairMaxOrderBuy.load()),
                           ValPairOrderSellBefore.get(),
                           QString::number(ValPairDepoReleased.load()),
                           ValPairTypeStrategy.get(),
                           ValPairShortEnable.get(),
                           ValPairShortDepo.get(),
                           ValPairShortKoefficient.get(),
                           QString::number(ValPairShortProcentDownKurs.load()),
                           ValPairShortProfit.get(),
                           ValPairShortOrdersCount.get(),
                           ValPairShortOrdersSetka.get()};
    };
    const QStringList columns{S(u"PROCENTSELL"),
                              S(u"TRADE"),
                              S(u"HOLDORDERBUY"),
                              S(u"HOLDORDERSELL"),
                              S(u"NOTBUY"),
                              S(u"FREEZVALPAIROFF"),
                              S(u"PROCENTBUY"),
                              S(u"DEPOPROCENT"),
                              S(u"DEPOPROCENTFIKS"),
                              S(u"DEPOPROCENTFIRSTBALANCE"),
                              S(u"DEPO"),
                              S(u"MAXORDERBUY"),
                              S(u"ORDERSELLBEFORE"),
                              S(u"DEPOREALISED"),
                              S(u"TYPESTRATEGY"),
                              S(u"SHORTENABLE"),
                              S(u"SHORTDEPO"),
                              S(u"SHORTKOEFFICIENT"),
                              S(u"SHORTPROCENTDOWNKURS"),
                              S(u"SHORTPROFIT"),
                              S(u"SHORTCOUNTORDERS"),
                              S(u"SHORTALLORDERS")};
    // One SQL literal per column.
    const auto setAll = [&](const QString& where, const QStringList& values) {
        ASSERT_EQ(values.size(), columns.size());
        QStringList assignments;
        for (qsizetype i = 0; i < columns.size(); ++i)
            assignments << columns[i] + S(u" = ") + values[i];
        sql(S(u"update VALUTNAYAPARA set %1 %2").arg(assignments.join(u", "), where));
    };
    sql(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA) values ('ETH/BTC', 'EXMO')"));
    sql(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA) values ('LTC/BTC', 'BINANCE')"));
    setAll(S(u"where not (VALPAIR = 'LTC/BTC' and BIRZA = 'EXMO')"),
           {S(u"'9'"), S(u"'9'"), S(u"'9'"), S(u"'9'"), S(u"'да'"), S(u"'да'"), S(u"'9'"),    S(u"'9'"),
            S(u"'9'"), S(u"'9'"), S(u"'9'"), S(u"'9'"), S(u"'да'"), S(u"'9'"),  S(u"'памп'"), S(u"'да'"),
            S(u"'9'"), S(u"'9'"), S(u"'9'"), S(u"'9'"), S(u"'9'"),  S(u"'да'")});
    const QStringList states[] = {
        {S(u"'1.5'"), S(u"'0,25'"), S(u"'2'"),           S(u"'3'"),   S(u"'нет'"),  S(u"'нет'"),
         S(u"'0.4'"), S(u"'10'"),   S(u"'0'"),           S(u"'1,5'"), S(u"'1000'"), S(u"'4'"),
         S(u"'нет'"), S(u"'12.5'"), S(u"'агрессивная'"), S(u"'нет'"), S(u"'50'"),   S(u"'2'"),
         S(u"'3.5'"), S(u"'1'"),    S(u"'5'"),           S(u"'нет'")},
        {S(u"null"), S(u"null"), S(u"'0'"),  S(u"'0'"),  S(u"null"), S(u"null"), S(u"null"), S(u"null"),
         S(u"null"), S(u"null"), S(u"null"), S(u"'1'"),  S(u"null"), S(u"null"), S(u"null"), S(u"null"),
         S(u"null"), S(u"null"), S(u"null"), S(u"null"), S(u"null"), S(u"null")},
        {S(u"' 2.5'"), S(u"'7'"),    S(u"' 1'"),  S(u"'0'"),  S(u"'нет'"), S(u"'да'"), S(u"'0,35'"),      S(u"'0'"),
         S(u"'20'"),   S(u"'0.75'"), S(u"'300'"), S(u"'2 '"), S(u"'да'"),  S(u"'0'"),  S(u"'умеренная'"), S(u"'да'"),
         S(u"'0'"),    S(u"'1'"),    S(u"'0,5'"), S(u"'0'"),  S(u"'0'"),   S(u"'да'")},
    };
    for (const QStringList& state : states) {
        SCOPED_TRACE(state.join(u' ').toStdString());
        setAll(S(u"where VALPAIR = 'LTC/BTC' and BIRZA = 'EXMO'"), state);
        const QStringList expected = alone(Pair, S(u"EXMO"));
        trading::LoadPairRunValues(Pair, S(u"EXMO"));
        EXPECT_EQ(loaded(), expected);
        const std::uint64_t before = fb::counters().statements;
        trading::LoadPairRunValues(Pair, S(u"EXMO"));
        EXPECT_EQ(fb::counters().statements - before, 0u) << "nothing written since: nothing read again";
        EXPECT_EQ(loaded(), expected);
    }
    EXPECT_NE(alone(S(u"ETH/BTC"), S(u"EXMO")), alone(Pair, S(u"EXMO")));
}

TEST_F(PairStep, MaxOrderBuyBoundsTheBuyPasses)
{
    struct Case
    {
        int openBuys;
        int maxOrderBuy;
        size_t orders;
    };
    for (const Case c : {Case{1, 2, 2}, Case{2, 2, 0}, Case{0, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << c.openBuys << " open, max " << c.maxOrderBuy);
        m_orders.clear();
        m_openBuys = c.openBuys;
        sql(S(u"update VALUTNAYAPARA set MAXORDERBUY = '%1'").arg(c.maxOrderBuy));

        EXPECT_EQ(step(), PairEnd::EndOfPair);

        EXPECT_EQ(m_orders.size(), c.orders);
    }
}

TEST_F(PairStep, StrategiesWithoutAnOrder)
{
    // "макс.профит" without a price history answers "0"; "памп" never buys.
    for (const QString& strategy : {S(u"макс.профит"), S(u"памп")}) {
        SCOPED_TRACE(strategy.toStdString());
        m_followUps.clear();
        m_openBuys = 0;
        sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = '%1'").arg(strategy));

        EXPECT_EQ(step(), PairEnd::EndOfPair);

        EXPECT_TRUE(m_orders.empty());
        EXPECT_EQ(m_followUps, QStringList{Pair}) << "the open orders are still followed up";
    }
}

TEST_F(PairStep, MaxProfitBuysAtTheHistoryPricesAndBooksItsSellPrice)
{
    // The step reads the exchange's clock first: the price history lies in the 30-minute window before it, lows
    // 0.0035 and highs 0.0036 (2.86 % above the fee limit of 0.1 %).
    UpdateTimeBirza(S(u"EXMO"));
    const std::optional<core::DateTime> now = core::parseDateTime(TimeBirza.get().toStdString());
    ASSERT_TRUE(now);
    for (const int minutesBack : {2, 12}) {
        const QString at = QString::fromStdString(
            core::formatDateTime(core::fromNaiveMsecs(core::toNaiveMsecs(*now) - minutesBack * 60'000)));
        sql(S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, BIRZA) values ('LTC/BTC', '%1', "
              u"'0.0035', '0.0036', 'EXMO')")
                .arg(at));
    }
    sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = 'макс.профит', MAXPOFITTIME = '30', MAXPROFITBUY = '0', "
          u"MAXPROFITSELL = '0', DEPO = '0.36'"));
    m_openBuys = 0;
    m_placeOrders = true;

    EXPECT_EQ(step(), PairEnd::EndOfPair);

    ASSERT_EQ(m_orders.size(), 1u);
    EXPECT_EQ(m_orders.front().InPrice, S(u"0.003500"));
    EXPECT_EQ(m_orders.front().InMaxProfitPriceSell, S(u"0.003600"));
    EXPECT_EQ(m_orders.front().InType, S(u"buy"));
    // 0.36 / 0.0035 cut to the pair's three quantity decimals.
    EXPECT_EQ(sent().join(u';').toStdString(), "EXMO|LTC_BTC|buy|102.857|0.003500");
    EXPECT_EQ(column(S(u"select PRICE || '|' || QUANTITY || '|' || SUMMASELL || '|' || PROCENTSELL || '|' || SELL "
                       u"from ORDERBUY where VALUTNAYAPARA = 'LTC/BTC' and TYPEORDER = 'buy'"))
                  .join(u';')
                  .toStdString(),
              "0.003500|102.857|0,00360000|2.86|Нет");
    EXPECT_EQ(m_shortSteps, QStringList{S(u"activation LTC/BTC")});
}

TEST_F(PairStep, FirstSellPairOnlyChecksItsSellBalance)
{
    sql(S(u"update VALUTNAYAPARA set FIRSTSELL = 'да'"));
    PairProcessingTimeText.set(S(u"untouched"));

    EXPECT_EQ(step(), PairEnd::NextPair);

    EXPECT_TRUE(m_orders.empty());
    EXPECT_TRUE(m_resendMessages.isEmpty());
    EXPECT_TRUE(m_shortSteps.isEmpty());
    EXPECT_EQ(PairProcessingTimeText.get(), S(u"untouched")) << "no status line";
}

TEST_F(PairStep, FixedDepositHeldInOrdersWritesTheLimitLineAndBuysNothing)
{
    sql(S(u"update VALUTNAYAPARA set DEPO = '0.5', DEPOREALISED = '0.5'"));

    EXPECT_EQ(step(), PairEnd::EndOfPair);

    EXPECT_EQ(logCount(S(u"По валютной паре LTC/BTC сумма в ордерах 0.50000000 BTC ограничение по фикс депо 0.5 BTC. "
                         u"Пропуск пары")),
              1)
        << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(m_orders.empty());
    EXPECT_EQ(m_shortSteps, QStringList{S(u"activation LTC/BTC")}) << "the step goes on after the buy";
}

TEST_F(PairStep, WaitForAUsableBuyPriceEndsAfterTheResendLimit)
{
    for (const QString& price : {S(u"0"), S(u"")}) {
        SCOPED_TRACE(price.toStdString());
        m_priceRefreshes.clear();
        currentBuyPrice(price);
        const int before = logCount(S(u"ОШИБКА! Нет текущей цены покупки по валютной паре LTC/BTC"));

        EXPECT_EQ(step(), PairEnd::EndOfPair);

        // One refresh of the pair step itself (step 11 and 30), then the wait's own.
        EXPECT_EQ(m_priceRefreshes.size(), 2 + CountRepeatAPI);
        EXPECT_EQ(logCount(S(u"ОШИБКА! Нет текущей цены покупки по валютной паре LTC/BTC")), before + 1);
        EXPECT_TRUE(m_orders.empty());
        EXPECT_TRUE(m_shortSteps.isEmpty());
    }
}

TEST_F(PairStep, WaitForAUsableBuyPriceEndsWhenTheBotStops)
{
    currentBuyPrice(S(u"0"));
    m_onPriceRefresh = [this] {
        if (m_priceRefreshes.size() == 4)
            BotRunning = false;
    };

    EXPECT_EQ(step(), PairEnd::LeaveRun);

    EXPECT_EQ(m_priceRefreshes.size(), 4);
    EXPECT_TRUE(m_orders.empty());
}

TEST_F(PairStep, StopWhileParkedLeavesTheRun)
{
    HomeForm.MarketSellEnabled = true;
    std::thread stopper([] {
        while (!HomeForm.MarketSellEnabledNow)
            std::this_thread::yield();
        BotRunning = false;
    });

    EXPECT_EQ(step(), PairEnd::LeaveRun);
    stopper.join();

    EXPECT_TRUE(m_priceRefreshes.isEmpty());
}

TEST_F(PairStep, PauseBetweenPairs)
{
    struct Case
    {
        QString delay;
        QString line;
        std::optional<std::chrono::milliseconds> wait;
    };
    const QString waitLine = S(u"Включен параметр задержки между просматриваемыми валютными парами, ждем ");
    const QString badLine = S(u"ОШИБКА! Значение [core] OrdersDelay = ");
    for (const Case& c : {Case{S(u"0"), {}, std::nullopt}, Case{S(u"3"), waitLine + S(u"3 сек"), std::chrono::seconds(3)},
                          Case{S(u"1.5"), badLine, std::nullopt}, Case{S(u"-2"), badLine, std::nullopt},
                          Case{S(u"abc"), badLine, std::nullopt}}) {
        SCOPED_TRACE(c.delay.toStdString());
        conf(conf::section::core, u"OrdersDelay", c.delay);
        http::clearRecordedWaits();
        const qsizetype before = logLines().size();

        trading::EndOfPair(m_run, Pair);

        const QStringList lines = logLines().mid(before);
        if (c.line.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines.front().startsWith(c.line)) << lines.front().toStdString();
        }
        const std::vector<http::RecordedWait> waits = http::recordedWaits();
        if (c.wait) {
            ASSERT_EQ(waits.size(), 1u);
            EXPECT_EQ(waits.front().kind, http::Wait::OneSecond);
            EXPECT_EQ(waits.front().time, *c.wait);
        } else {
            EXPECT_TRUE(waits.empty());
        }
    }
}

// Stop may come just before the pause begins: the pause must not then run its whole time.
TEST_F(PairStep, PauseBetweenPairsBegunAfterStopEndsAtOnce)
{
    conf(conf::section::core, u"OrdersDelay", u"60");
    BotRunning = false;
    http::setInstantWaits(false);
    auto pause = std::async(std::launch::async, [this] { trading::EndOfPair(m_run, Pair); });
    const bool ended = pause.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    http::setInstantWaits(true);
    if (!ended)
        BotRunning = true, BotRunning = false; // the stop test of a lost pause cannot fire; let it run out
    EXPECT_TRUE(ended);
    pause.wait();
}

TEST_F(PairStep, ExmoZeroFeeOverrideSetsTheFeeOfThePair)
{
    struct Case
    {
        const char16_t* zeroFee;
        const char16_t* pair;
        double fee;
    };
    // Frozen pairs: the step ends right after the fee.
    for (const char16_t* pair : {u"BTC/USDT", u"USDC/ETH", u"USDC/BTC", u"ETH/BTC"})
        sql(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY) values ('%1', 'EXMO', 'да')").arg(S(pair)));
    conf(conf::section::core, conf::key::Fee_.toString() + S(u"EXMO"), u"0.25");
    for (const Case& c : {Case{u"true", u"BTC/USDT", 0.1}, Case{u"true", u"USDC/ETH", 0.1},
                          Case{u"true", u"USDC/BTC", 0.1}, Case{u"true", u"ETH/BTC", 0.25},
                          Case{u"false", u"ETH/BTC", 0.7}, Case{u"false", u"BTC/USDT", 0.7}}) {
        SCOPED_TRACE(S(c.zeroFee).toStdString() + " " + S(c.pair).toStdString());
        KomissiyaBirza = 0.7;
        conf(conf::section::core, u"EXMOZeroFeeUSDT", c.zeroFee);

        EXPECT_EQ(step(S(c.pair)), PairEnd::NextPair);

        EXPECT_DOUBLE_EQ(KomissiyaBirza.load(), c.fee);
    }
}

TEST_F(PairStep, YobitKunaAndBinanceRefreshTheOpenOrdersOfThePairTheOthersAll)
{
    using testsupport::ExchangeDialect;
    struct Case
    {
        ExchangeDialect dialect;
        const char* openOrdersPath;
        const char* pairInRequest; // how the request names LTC/BTC, where it names the pair
        bool perPair;
    };
    for (const Case& c : {Case{ExchangeDialect::Exmo, "/v1/user_open_orders", "ltc_btc", false},
                          Case{ExchangeDialect::Binance, "/api/v3/openOrders", "symbol=LTCBTC", true},
                          Case{ExchangeDialect::Yobit, "/tapi", "ltc_btc", true},
                          Case{ExchangeDialect::Hitbtc, "/api/3/spot/order", "ltcbtc", false},
                          Case{ExchangeDialect::Kuna, "/api/v2/orders", "ltcbtc", true}}) {
        const QString name = exchangeName(c.dialect);
        SCOPED_TRACE(name.toStdString());
        switchExchange(c.dialect);

        trading::RefreshOpenOrders(Pair, name);

        bool askedForThePair = false;
        int asked = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requestsTo(c.openOrdersPath)) {
            if (c.dialect == ExchangeDialect::Yobit && r.body.find("ActiveOrders") == std::string::npos)
                continue;
            ++asked;
            askedForThePair = askedForThePair || (r.query + r.body).find(c.pairInRequest) != std::string::npos;
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(askedForThePair, c.perPair);
        if (c.dialect == ExchangeDialect::Binance) {
            EXPECT_TRUE(m_fake->requestsTo("/api/v3/ticker/bookTicker").empty()) << "the step reads the prices itself";
        }
    }
}

// Binance weighs every request: its clock is read once a minute, while the clock thread moves the time between reads;
// the other exchanges' steps read their clock each time, as before. Two steps within a minute, then one a minute on.
TEST_F(PairStep, BinanceStepsReadTheExchangeClockOnceAMinute)
{
    using testsupport::ExchangeDialect;
    struct Case
    {
        ExchangeDialect dialect;
        const char* clockPath;
        std::size_t readsInAMinute; // of two steps three seconds apart
    };
    for (const Case& c :
         {Case{ExchangeDialect::Binance, "/api/v3/time", 1}, Case{ExchangeDialect::Kuna, "/v3/timestamp", 2}}) {
        const QString name = exchangeName(c.dialect);
        SCOPED_TRACE(name.toStdString());
        tradeOn(c.dialect);
        m_openBuys = 0;
        // Far from any read an earlier test made.
        core::clock::setUtcForTest(1'800'000'000'000);
        const auto clockReads = [&] { return m_fake->requestsTo(c.clockPath).size(); };
        const std::size_t before = clockReads();

        step();
        core::clock::advanceForTest(3000);
        step();
        EXPECT_EQ(clockReads() - before, c.readsInAMinute);
        EXPECT_FALSE(TimeBirza.get().isEmpty());

        core::clock::advanceForTest(60'000);
        step();
        EXPECT_EQ(clockReads() - before, c.readsInAMinute + 1);
        core::clock::resetForTest();
    }
}

// A sell of the step that the exchange's filters refused held the pair's buys as well: only a refused buy holds.
TEST_F(PairStep, ARefusedSellOfTheStepHoldsNoBuy)
{
    const QString held = heldLine();
    placingWith({testsupport::FakePlacement::Refuse, testsupport::FakePlacement::Accept});
    const qsizetype before = logLines().size();

    // The pair's open buy fills its one place: the step places no buy, its sell is refused.
    m_openBuys = 1;
    bool sold = false;
    m_onPriceRefresh = [&] {
        if (std::exchange(sold, true))
            return;
        ordercreate::Inputs sell;
        sell.InNameBirza = S(u"EXMO");
        sell.InValutnayaPara = Pair;
        sell.InQuantity = S(u"1");
        sell.InPrice = S(u"120");
        sell.InType = S(u"sell");
        sell.InPosition = S(u"long");
        trading::OrderResend(sell, false);
        RequestError = false;
    };
    step();
    m_onPriceRefresh = {};
    RequestError = false;
    ASSERT_EQ(m_fake->requestsTo("/v1/order_create").size(), 1u) << logLines().mid(before).join(u'\n').toStdString();

    m_openBuys = 0;
    step();
    EXPECT_EQ(m_fake->requestsTo("/v1/order_create").size(), 2u) << logLines().mid(before).join(u'\n').toStdString();
    EXPECT_TRUE(logLines().mid(before).filter(held).isEmpty()) << logLines().mid(before).join(u'\n').toStdString();
}

// A pair held after its buy was refused returned from its step before its short and the follow-up of its buys: the
// short's take-profit sell was never booked when it filled. The hold stops the pair's new buys alone.
TEST_F(PairStep, AHeldPairStopsOnlyItsNewBuys)
{
    const QString held = heldLine();
    placingWith({testsupport::FakePlacement::Refuse});
    const qsizetype before = logLines().size();

    step();
    RequestError = false;
    ASSERT_EQ(logLines().mid(before).filter(held).size(), 1) << logLines().mid(before).join(u'\n').toStdString();

    // No buy, but the fills of its buys are still followed up (booked and sold).
    m_orders.clear();
    m_followUps.clear();
    m_openBuys.reset();
    EXPECT_EQ(step(), PairEnd::NextPair);
    EXPECT_TRUE(m_orders.empty());
    EXPECT_FALSE(m_followUps.isEmpty());

    // Its short goes on: the take-profit sell that filled is booked and the short closed.
    sql(S(u"update VALUTNAYAPARA set SHORTPROFIT='2', SHORTENABLE='да', NOTBUYNOWAFTERSELL='нет'"));
    sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
          u"BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '3', '100', '300', 'L1', 'EXMO')"));
    sql(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, SELL, "
          u"TYPEORDER, BIRZA) values ('7', 'SS', '14.12.2026 10:00:00', 'LTC/BTC', '3', '103.5', '310.5', 'Нет', "
          u"'sell', 'EXMO')"));
    m_fake->edit([](testsupport::FakeState& s) {
        testsupport::FakeOrder order;
        order.id = "SS";
        order.pair = "LTC/BTC";
        order.side = "sell";
        order.price = "103.5";
        order.quantity = "3";
        order.created = s.serverTime - 60;
        s.orders.push_back(order);
    });
    ASSERT_TRUE(m_fake->fill("SS"));
    m_realLadder = true;
    m_orders.clear();
    step();
    EXPECT_EQ(m_shortSteps.filter(S(u"ladder")).size(), 1);
    EXPECT_TRUE(m_orders.empty());
    EXPECT_EQ(logLines().mid(before).filter(S(u"По валютной паре LTC/BTC отключен short")).size(), 1)
        << logLines().mid(before).join(u'\n').toStdString();
    EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERSSHORTCURRENT")), S(u"0"));
}

TEST_F(PairStep, PercentModeFollowsUpTheOpenBuysAfterEachPass)
{
    // 10 % of 0.5 BTC.
    conf(conf::section::core, conf::key::ProcentDepoType, u"All");
    ViewBalanceStore.set(S(u"BTC"), S(u"0.5"), S(u"0"));
    sql(S(u"update VALUTNAYAPARA set DEPOPROCENT = '10', DEPOPROCENTFIKS = '0', MAXORDERBUY = '2'"));
    m_openBuys = 0;

    EXPECT_EQ(step(), PairEnd::EndOfPair);

    EXPECT_EQ(m_orders.size(), 2u);
    const QString afterPass = S(u"ОШИБКА API! Отправка повторного запроса...(RePurchaseAndCencellOrders)");
    EXPECT_EQ(m_resendMessages,
              (QStringList{S(u"ОШИБКА API! Отправка повторного запроса... (RePurchaseAndCencellOrders)"), afterPass,
                           afterPass}));
    EXPECT_TRUE(m_followUps.isEmpty()) << "the fills are followed up in fixed mode only";
    EXPECT_EQ(m_shortSteps, QStringList{S(u"activation LTC/BTC")});
}

TEST_F(PairStep, PairWithAnActiveShortGoesToTheLadderStepWithoutABuy)
{
    sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values ('1', 'LTC/BTC', 'EXMO')"));

    EXPECT_EQ(step(), PairEnd::EndOfPair);

    EXPECT_EQ(m_shortSteps, QStringList{S(u"ladder LTC/BTC")});
    EXPECT_TRUE(m_orders.empty());
    EXPECT_TRUE(m_resendMessages.isEmpty());
}

TEST_F(PairStep, PairSkipsWithTheirLines)
{
    struct Case
    {
        const char* name;
        std::function<void(PairStep&)> arrange;
        QString line;
        bool statusLine;
    };
    const Case cases[] = {
        {"a cancelled order met again",
         [](PairStep& t) { t.m_refreshAction = [] { TrashOrderRecancel = true; }; },
         S(u"Был обнаружен ранее отмененный ордер, пропуск валютной пары LTC/BTC"), true},
        {"no deposit", [](PairStep& t) { t.sql(S(u"update VALUTNAYAPARA set DEPO = '0'")); },
         S(u"ОШИБКА! Текущее депо для валютной пары LTC/BTC с параметром настройки \"зафиксированного % от депо\" "
           u"равно 0. Пополните депо и отредактируйте валютную пару"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairProcessingTimeText.set(S(u"untouched"));
        c.arrange(*this);

        EXPECT_EQ(step(), PairEnd::NextPair);

        EXPECT_EQ(logCount(c.line), 1) << logLines().join(u'\n').toStdString();
        EXPECT_TRUE(m_orders.empty());
        EXPECT_EQ(PairProcessingTimeText.get() != S(u"untouched"), c.statusLine);
        m_refreshAction = {};
    }
}

TEST_F(PairStep, ResyncClearsTheOpenOrderCopyAndAsksForTheEmptyGridToBeRefilled)
{
    RecordingUiBridge bridge;
    OpenOrdersResync = true;

    step();

    EXPECT_FALSE(OpenOrdersResync.load());
    EXPECT_EQ(logCount(S(u"Синхронизация текущих открытых ордеров")), 1);
    EXPECT_EQ(bridge.calls().filter(S(u"loadOpenOrdersGrid")), QStringList{S(u"loadOpenOrdersGridWhenEmpty|EXMO")});
}

// EXMO answers the trades of a sell standing on the book without any with its "Error 50304", pass after pass. A sell
// the pass's own open-order list holds is not asked about; the pass that reads it gone asks, books the sale (and the
// freeze that follows it) before it compares its open orders with the list, and buys nothing on the frozen pair. Two
// sells of the pair stand: 901 fills, 902 stays.
class PairStepExmoSell : public PairStep
{
protected:
    PairStepExmoSell()
    {
        m_openBuys = 0;
        sql(S(u"update VALUTNAYAPARA set NOTBUYNOWAFTERSELL = 'да'"));
        for (const char* id : {"901", "902"}) {
            sql(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, "
                  u"TYPEORDER, PRICE, QUANTITY, ORDERSELLS, KOMISSIYA, SUMMASELL, SUMM, SELL, SELLYES) values ('B%1', "
                  u"'%1', 'LTC/BTC', 'EXMO', 'ботом', 'long', 'buy', '100', '1', '100', '0', '110', '110', 'Да', "
                  u"'Нет')")
                    .arg(QLatin1StringView(id)));
            testsupport::addFakeOrder(*m_fake, "sell", id, "110", "1");
        }
    }
    // EXMO's order_trades requests about the order.
    std::size_t tradeRequests(const std::string& id) const
    {
        std::size_t n = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requestsTo("/v1/order_trades"))
            n += r.body.find("order_id=" + id) != std::string::npos ? 1 : 0;
        return n;
    }
    QString sellYes(const QString& id)
    {
        return database().scalar(S(u"select SELLYES from ORDERBUY where ORDERIDSELL = '%1'").arg(id));
    }
    QStringList openOrderIds() { return column(S(u"select ORDERID from OPENORDERS order by ORDERID")); }
    std::string log() const { return logLines().join(u'\n').toStdString(); }
};

TEST_F(PairStepExmoSell, AStandingSellIsAskedAboutOnlyInThePassThatReadsItGoneAndIsBookedThere)
{
    constexpr int Passes = 3;
    for (int pass = 0; pass < Passes; ++pass)
        step();
    EXPECT_EQ(tradeRequests("901") + tradeRequests("902"), 0u) << "a sell the pass's list holds is not asked about";
    EXPECT_EQ(openOrderIds(), (QStringList{S(u"901"), S(u"902")}));

    ASSERT_TRUE(m_fake->fill("901"));
    m_orders.clear();
    m_fake->clearRequests();
    step();

    EXPECT_GE(tradeRequests("901"), 1u);
    EXPECT_EQ(tradeRequests("902"), 0u);
    EXPECT_EQ(sellYes(S(u"901")), S(u"Да")) << "booked in the pass that read the sell gone\n" << log();
    EXPECT_EQ(sellYes(S(u"902")), S(u"Нет"));
    EXPECT_EQ(logCount(S(u"Ордер на продажу 901")), 1) << log();
    EXPECT_EQ(logCount(S(u"расхождение в открытых ордерх")), 0) << log();
    EXPECT_EQ(logCount(S(u"Синхронизация текущих открытых ордеров")), 0);
    EXPECT_FALSE(OpenOrdersResync.load());
    // The stored open orders are the pass's own list, read once: the one still standing.
    EXPECT_EQ(openOrderIds(), QStringList{S(u"902")});
    EXPECT_EQ(m_fake->requestsTo("/v1/user_open_orders").size(), 1u);
    EXPECT_EQ(GetNotBuy(Pair, S(u"EXMO")), S(u"да"));
    EXPECT_TRUE(m_orders.empty()) << "the pair was frozen by the sale";
}

// Without a list of its own (every read failed) the pass does not know what stands on the book: it asks.
TEST_F(PairStepExmoSell, ASellIsAskedAboutWhenThePassCouldNotReadTheOpenOrders)
{
    step();
    ASSERT_EQ(tradeRequests("901"), 0u);
    ASSERT_TRUE(m_fake->fill("901"));
    m_fake->failNext("/v1/user_open_orders", 1000, {});

    step();

    EXPECT_GE(tradeRequests("901"), 1u);
    EXPECT_EQ(sellYes(S(u"901")), S(u"Да")) << log();
}

} // namespace
