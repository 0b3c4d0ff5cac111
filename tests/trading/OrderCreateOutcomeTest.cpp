// The end of order placement: the buy-price stop announcement, the refusal lines, the resend of a sell with a smaller
// quantity, the result flag and the closing steps.

#include <gtest/gtest.h>

#include "FakeExchange.h"
#include "LogAssert.h"
#include "OrderCreateFixture.h"
#include "positions/Announcement.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/prices/TickerStatistics.h"

#include <algorithm>
#include <stdexcept>

namespace {

using testsupport::FakeFault;
using testsupport::FakePlacement;
using testsupport::S;
using Inputs = ordercreate::Inputs;

// Fixture that swaps the panel, deposit check, grid load and announcement hooks for recorders, so
// a test can place an order through place() and then read which closing steps ran, and how often,
// from the string lists. Requests to the exchange end at m_fake, which can be told to refuse them.
// The hooks and result flags are global state shared with the code under test, so the constructor
// installs the recorders and the destructor puts everything back to neutral values.
class OrderCreateOutcome : public OrderCreateTest
{
protected:
    OrderCreateOutcome()
    {
        setTickerWindowHooks({[this](const QString& pair, const QString&) { m_panel << pair; }, {}});
        setCheckDepoOrdersBuyHook([this](const QString& pair, const QString&) { m_depoChecks << pair; });
        // Starts from the hooks already in place and replaces the grid load alone, so the others
        // keep working as before.
        OpenOrdersHooks hooks = openOrdersHooks();
        hooks.loadOpenOrdersGrid = [this](const QString& birza) {
            // Recorded before the throw, so a failed reload still counts as an attempt.
            m_gridLoads << birza;
            if (m_gridFails)
                throw std::runtime_error("grid gone");
        };
        setOpenOrdersHooks(hooks);
        setAnnouncementSenders({[this](const QString& text) {
                                    m_vk << text;
                                    return S(u"ok");
                                },
                                [this](const QString& text) {
                                    m_telegram << text;
                                    return S(u"ok");
                                }});
        sql(S(u"update VALUTNAYAPARA set SHORTENABLE = 'нет'"));
        // Drops waits recorded before the test body, so fiveSecondPauses() counts only what the
        // test itself causes.
        http::clearRecordedWaits();
    }
    ~OrderCreateOutcome() override
    {
        // The recorders capture this. Left installed, they would write into a destroyed fixture
        // when a later test places an order.
        setTickerWindowHooks({});
        setCheckDepoOrdersBuyHook({});
        setOpenOrdersHooks({});
        setAnnouncementSenders({});
        priceBoard().clear();
        // These globals outlive the fixture; a value left here would decide the outcome of the
        // next test in the same process.
        OrderCreateOK = false;
        CountOrderBuyOpen = 0;
        BuyPriceLimitHit = false;
        HomeForm.CheckQuantityOrderSell = false;
        CountErrorAPIOrder = 0;
    }

    // The next placements on EXMO answer with the exchange's error text inside a 200 answer.
    void refuseNext(const char* text, int times = 1)
    {
        // The HTTP status stays 200, so the refusal can be recognised by the body alone. The fault
        // is used up after the given number of placements, and later ones succeed.
        m_fake->failNext("/v1/order_create", times, {FakeFault::Kind::ExchangeError, 200, text, {}});
    }
    int fiveSecondPauses() const
    {
        // Filters by kind, so other recorded waits do not disturb the count.
        const auto waits = http::recordedWaits();
        return int(std::count_if(waits.begin(), waits.end(),
                                 [](const http::RecordedWait& w) { return w.kind == http::Wait::FiveSeconds; }));
    }
    QString depoRealised() { return database().scalar(S(u"select DEPOREALISED from VALUTNAYAPARA")); }

    QStringList m_panel;
    QStringList m_depoChecks;
    QStringList m_gridLoads;
    QStringList m_vk;
    QStringList m_telegram;
    // Read when the hook is called, so a test can switch it on halfway through.
    bool m_gridFails = false;
};

// Places the same buy twice: the log line must appear both times, the two messages only once, and
// no request may reach the exchange.
TEST_F(OrderCreateOutcome, ABuyAboveThePriceStopIsAnnouncedOnceADayWithoutCountingAsAFailure)
{
    sql(S(u"update VALUTNAYAPARA set DONOTBUYIFTHEPRICEISHIGH = '100', VKPRICELIMIT = 'да', TELPRICELIMIT = 'да'"));
    priceBoard().addRow(Pair);
    // Preset to true so that the check after the placements shows the stop did not turn it into a
    // failure.
    OrderCreateOK = true;
    const int errors = CountErrorAPI.load();
    place(order(S(u"buy"), S(u"1"), S(u"110")));
    place(order(S(u"buy"), S(u"1"), S(u"110")));

    // The percentage is relative to the current price, not the limit: (110 - 100) / 110 = 9.09%,
    // whereas dividing by 100 would give 10%.
    const QString line = S(u"Ограничение цены покупки 100 BTC валютной пары LTC/BTC. Текущая цена покупки по боту 110 "
                           u"BTC(+9.09%). Пропуск пары");
    EXPECT_EQ(linesWith(line).size(), 2) << logLines().join(u'\n').toStdString();
    // Same wording as the log line, except that a line break replaces the full stop after the
    // pair.
    const QString message = S(u"Ограничение цены покупки 100 BTC валютной пары LTC/BTC\nТекущая цена покупки по боту "
                              u"110 BTC(+9.09%). Пропуск пары");
    EXPECT_EQ(m_vk, QStringList{message});
    EXPECT_EQ(m_telegram, QStringList{message});
    EXPECT_TRUE(OrderCreateOK);
    EXPECT_EQ(CountErrorAPI.load(), errors);
    EXPECT_TRUE(BuyPriceLimitHit.load());
    EXPECT_EQ(priceBoard().colour(PriceBoard::rowName(Pair)), 10814861);
    EXPECT_TRUE(sent().isEmpty());
    // The closing steps still run; nothing was placed, so no grid reload.
    EXPECT_EQ(m_panel.size(), 2);
    EXPECT_TRUE(m_gridLoads.isEmpty());
}

TEST_F(OrderCreateOutcome, RefusalsAreReportedInTheUsersWordsAndCountAsFailures)
{
    const QString buy = S(u"ОШИБКА! не удалось создать ордер на покупку");
    const QString sell = S(u"ОШИБКА! не удалось создать ордер на продажу");
    const QString lack = S(u". Не хватает средств!");
    const QString minimum = S(u". Количество по заказу меньше допустимого минимума для этой пары!");
    const auto firstSell = [](Inputs in) {
        in.InFirstSell = true;
        return in;
    };
    const auto pump = [](Inputs in) {
        in.InPumpOrder = true;
        in.InTypePumpPotok = S(u"Pump0_100");
        return in;
    };
    // An empty mainLine demands that the main log gets no refusal line; an empty pumpLine leaves
    // the pump log unchecked. The second case carries both error texts and expects only the lack
    // of funds, which fixes the precedence between them.
    const struct
    {
        const char* what;
        const char* answer;
        Inputs in;
        QString mainLine;
        QString pumpLine;
    } cases[] = {
        {"a buy without funds", "50052: Insufficient funds", order(S(u"buy"), S(u"1"), S(u"0.003")), buy + lack, {}},
        {"both lack and the minimum name the lack only",
         "insufficient balance; Quantity by order is less than permissible minimum for this pair",
         order(S(u"buy"), S(u"1"), S(u"0.003")),
         buy + lack,
         {}},
        {"a sell below the minimum",
         "Quantity by order is less than permissible minimum for this pair",
         firstSell(order(S(u"sell"), S(u"1"), S(u"0.003"))),
         sell + minimum,
         {}},
        {"any other refusal quotes the answer",
         "50277: Price is too low",
         order(S(u"buy"), S(u"1"), S(u"0.003")),
         buy + S(u"\r\n{\"result\":false,\"error\":\"50277: Price is too low\"}"),
         {}},
        {"a pump sell reports to the pump log",
         "Insufficient funds",
         pump(firstSell(order(S(u"sell"), S(u"1"), S(u"0.003")))),
         {},
         S(u"Pump0_100. ") + sell + lack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        refuseNext(c.answer);
        // Reset for each case, since the previous refusal left it false and the check below would
        // then pass without proving anything.
        OrderCreateOK = true;
        const int errors = CountErrorAPI.load();
        // The logs grow over the whole loop; the sizes taken here cut out the lines of this case.
        const qsizetype mainBefore = logLines().size();
        const qsizetype pumpBefore = pumpLines().size();
        place(c.in);
        const QStringList mainNew = logLines().mid(mainBefore);
        const QStringList pumpNew = pumpLines().mid(pumpBefore);
        EXPECT_FALSE(OrderCreateOK);
        EXPECT_EQ(CountErrorAPI.load(), errors + 1);
        const QStringList mainRefusals = mainNew.filter(S(u"не удалось создать ордер"));
        // The filter text is common to the buy and sell lines, so comparing the whole list also
        // catches a duplicate or a line for the wrong side.
        EXPECT_EQ(mainRefusals, c.mainLine.isEmpty() ? QStringList() : QStringList{c.mainLine});
        if (!c.pumpLine.isEmpty()) {
            EXPECT_EQ(pumpNew.filter(S(u"не удалось создать ордер")), QStringList{c.pumpLine});
        }
    }
}

TEST_F(OrderCreateOutcome, ASellRefusedForLackOfCoinsIsResentOnceWithOneStepLess)
{
    const QString resendLine = S(u"попытка отправки меньшего количества валюты на продажу");
    // Only a plain sell gets a price; a market sale goes out with 0, as its expected request
    // shows.
    const auto trailingSell = [](const char16_t* type, const char16_t* quantity) {
        Inputs in = order(S(type), S(quantity), S(type) == u"sell" ? S(u"0.003") : S(u"0"));
        in.InTrailingUpdate = true;
        in.InFirstSell = true;
        return in;
    };
    // The step is 0.001: 1.500 is refused and resent as 1.499, while 0.001 less one step leaves 0
    // and nothing is resent. The length of placed also sets how many refusals are queued.
    const struct
    {
        const char* what;
        const char16_t* setting;
        Inputs in;
        QStringList placed;
        int resendLines;
    } cases[] = {
        {"a sell is resent one step smaller, then only logs",
         u"true",
         trailingSell(u"sell", u"1.5"),
         {S(u"EXMO|LTC_BTC|sell|1.500|0.003"), S(u"EXMO|LTC_BTC|sell|1.499|0.003")},
         1},
        {"never a market sale",
         u"true",
         trailingSell(u"market_sell", u"1.5"),
         {S(u"EXMO|LTC_BTC|market_sell|1.5|0")},
         0},
        {"nothing left one step lower",
         u"true",
         trailingSell(u"sell", u"0.001"),
         {S(u"EXMO|LTC_BTC|sell|0.001|0.003")},
         0},
        {"the setting off", u"false", trailingSell(u"sell", u"1.5"), {S(u"EXMO|LTC_BTC|sell|1.500|0.003")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that no case starts with what an earlier one left in this
        // global.
        HomeForm.CheckQuantityOrderSell = false;
        MarketOrderActive = c.in.InType == u"market_sell";
        conf(conf::section::core, conf::key::CheckCountQuantityOrderSell, c.setting);
        // Refuses exactly the expected placements. In the first case the resend fails too, and a
        // third attempt would succeed and show up in both sent() and OrderCreateOK.
        refuseNext("Insufficient funds", int(c.placed.size()));
        m_fake->clearRequests();
        const qsizetype before = logLines().size();
        place(c.in);
        EXPECT_EQ(sent(), c.placed);
        EXPECT_EQ(logLines().mid(before).filter(resendLine).size(), c.resendLines);
        EXPECT_FALSE(OrderCreateOK);
        // The counter must be back at zero after every case, including the one that was refused
        // twice.
        EXPECT_EQ(CountErrorAPIOrder.load(), 0);
    }
}

// Three placements in a row share the recorders, so the order matters: each part relies on what
// the earlier ones left in the lists.
TEST_F(OrderCreateOutcome, ClosingStepsFollowThePositionAndTheAnswer)
{
    // A refused long sell: the 5 s pause and the deposit check of the open buys still follow.
    refuseNext("50277: Price is too low");
    place(order(S(u"sell"), S(u"1"), S(u"0.003")));
    EXPECT_FALSE(OrderCreateOK);
    EXPECT_EQ(fiveSecondPauses(), 1);
    EXPECT_EQ(m_depoChecks, QStringList{Pair});
    EXPECT_EQ(m_panel, QStringList{Pair});
    EXPECT_TRUE(m_gridLoads.isEmpty());

    // A short buy touches neither the deposit nor the panel, but reloads the grid once placed.
    m_panel.clear();
    // Taken after the refused sell, as the base for both the unchanged value after the short buy
    // and the increase after the long one.
    const QString depo = depoRealised();
    Inputs shortBuy = order(S(u"buy"), S(u"1"), S(u"0.003"));
    shortBuy.InPosition = S(u"short");
    place(shortBuy);
    EXPECT_TRUE(OrderCreateOK);
    EXPECT_EQ(depoRealised(), depo);
    EXPECT_TRUE(m_panel.isEmpty());
    // One entry in total, which also confirms that the refused sell added none.
    EXPECT_EQ(m_gridLoads, QStringList{S(u"EXMO")});

    // A placed long buy engages its amount; a failing grid reload is logged.
    m_gridFails = true;
    place(order(S(u"buy"), S(u"1"), S(u"0.003")));
    // The order is already placed when the reload throws, so the error must not turn the result
    // into a failure.
    EXPECT_TRUE(OrderCreateOK);
    // The amount is quantity times price, 1 * 0.003 = 0.003. The tolerance absorbs floating-point
    // rounding.
    EXPECT_NEAR(numbers::parse(depoRealised()), numbers::parse(depo) + 0.003, 1e-12);
    // The list was cleared before the short buy, so this single entry comes from the long buy.
    EXPECT_EQ(m_panel, QStringList{Pair});
    EXPECT_EQ(linesWith(S(u"ОШИБКА! Не удается обновить открытые ордера. grid gone")).size(), 1);
}

} // namespace
