// The per-pair step of the trading run on EXMO's fake exchange and a real database, with the resend patterns and the
// short step watched: frozen and delisted pairs, the fee override, the deposit modes and their buys, the waits for a
// usable price, the parking of a manual action and the pause between pairs.

#include "OrderCreateFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "LogAssert.h"
#include "services/Globals.h"
#include "services/PriceBoard.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "trading/OrderCreateCall.h"
#include "trading/PairStepCalls.h"
#include "trading/Repurchase.h"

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
                if (m_onPriceRefresh)
                    m_onPriceRefresh();
            },
            .shortActivation = [this](trading::RunState&, const QString& pair) {
                m_shortSteps << S(u"activation ") + pair;
                return PairEnd::EndOfPair;
            },
            .shortLadderStep = [this](trading::RunState&, const QString& pair) {
                m_shortSteps << S(u"ladder ") + pair;
                return PairEnd::EndOfPair;
            },
        });
    }
    ~PairStep() override
    {
        trading::setPairStepCalls({});
        setOrderBuyPartsHook({});
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
        HomeForm.SG.setRows({});
        LogViewOn = false;
        LogViewLines.set(std::nullopt);
        CountOrderBuyOpen = 0;
        DepoValPair = 0;
        ValPairDepoReleased = 0;
        ValPairMaxOrderBuy = 0;
        BuyPriceLimitHit = false;
        priceBoard().setCaption(PriceBoard::ToggleName.toString(), {});
        http::clearRecordedWaits();
    }

    PairEnd step(const QString& pair = Pair) { return trading::PairStep(m_run, pair); }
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
    std::optional<int> m_openBuys; // stands in for the re-purchase's count of open buys
    std::function<void()> m_onPriceRefresh;
};

TEST_F(PairStep, BuysOnceAndHandsThePairToTheShortActivation)
{
    m_openBuys = 0;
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

TEST_F(PairStep, FrozenPairLinesReachTheViewOnlyWhileFrozenPairsAreShown)
{
    sql(S(u"update VALUTNAYAPARA set NOTBUY = 'да'"));
    const QStringList frozenLines{S(u"*** Выбранная валютная пара - LTC/BTC ***"),
                                  S(u"Валютная пара LTC/BTC в заморозке. Пропуск пары")};
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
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

TEST_F(PairStep, DelistedPairIsSkippedWithItsLine)
{
    sql(S(u"delete from EXMO_TYPEVALUTNAYAPARA"));
    ValPairMaxOrderBuy = 7;

    EXPECT_EQ(step(), PairEnd::NextPair);

    EXPECT_EQ(logCount(S(u"Валютная пара LTC/BTC отключена на бирже. Пропуск пары")), 1);
    EXPECT_EQ(ValPairMaxOrderBuy.load(), 7) << "the pair's values are not loaded";
    EXPECT_TRUE(m_orders.empty());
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

} // namespace
