// The stop-loss step of the open-order parse against the fake exchange: which orders it acts on, the cancel and the
// market sale at or below the stop, the loss freeze, and its exits when the bot stops or another parse holds the order.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeBuyOrders.h"
#include "FakeExchange.h"
#include "LogAssert.h"
#include "OrderCreateFixture.h"
#include "exchanges/ApiResend.h"
#include "exchanges/ActiveBirza.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "positions/SoldOrders.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/FreezePair.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/booking/StopLossCheck.h"
#include "services/log/OnceLines.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/ordercreate/OrderCreate.h"

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;
using testsupport::FakePlacement;
using testsupport::S;

class StopLossCheck : public OrderCreateTest
{
protected:
    StopLossCheck()
    {
        http::setInstantWaits(true);
        OrderBookingHooks hooks;
        hooks.freezingValutnayaPara = [this](const QString& pair, const QString& birza) {
            m_frozen << pair + u'|' + birza;
        };
        hooks.getProfitOrderSell = [this](const QString&, const QString&, const QString&, const QString&,
                                          const QString&) {
            if (m_duringSale)
                m_duringSale();
            return m_profit;
        };
        setOrderBookingHooks(hooks);
        onExchange(S(u"EXMO"));
    }
    ~StopLossCheck() override
    {
        setOrderBookingHooks({});
        http::setInstantWaits(false);
        priceBoard().clear();
        PairLoaded = false;
        SelectedValPair.set({});
        HomeForm.MarketSellEnabled = false;
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
        RequestError = false;
        OrderCreateOK = false;
    }

    // The pair with a 2 % stop loss on and trailing off; the bot's bought row "B301" whose sell order 301 is open
    // on the exchange with the stop at 100; the bid 100 on the fake, so that a market sale fills there.
    void onExchange(const QString& birza)
    {
        sql(S(u"update VALUTNAYAPARA set STOPLOSS='да', STOPLOSSPROCENT='2', STOPLOSSFIKS='0', TRAILINGSTOP='нет', "
              u"TRAILINGSTOPPOROG='1', TRAILINGSTOPFIRSTPROCENT='0.2', SHORTENABLE='нет', NOTBUY='нет', "
              u"NOTBUYNOWAFTERSELL='нет', PROCENTSELL='2.5' where BIRZA='%1'")
                .arg(birza));
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, DATETIME, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, "
              u"TYPEORDER, PRICE, QUANTITY, ORDERSELLS, KOMISSIYA, STOPLOSS, TRAILINGPRICE, PROCENTSELL, SUMMASELL, "
              u"SUMM, SELL, SELLYES, PUMP) values ('B301', '301', '18.02.2021 10:00:00', 'LTC/BTC', '%1', 'ботом', "
              u"'long', 'buy', '100', '1', '100', '0.1', '100', '0', '2,5', '102.5', ' ', 'Да', 'Нет', 'Нет')")
                .arg(birza));
        bid(S(u"100"));
        m_fake->edit([](testsupport::FakeState& s) {
            s.placements = {FakePlacement::Fill};
            s.refusedCancels.clear();
            s.orders.clear();
        });
        fakeSell("301");
        m_fake->clearRequests();
        m_birza = birza;
    }
    void bid(const QString& price)
    {
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='%1', SELL='%1'").arg(price));
        const std::string p = price.toStdString();
        m_fake->edit([&](testsupport::FakeState& s) { s.tickers["LTC/BTC"] = {p, p, p}; });
    }
    void fakeSell(const std::string& id) { fakeOrder(id, "sell", "102.5", "1"); }
    // An open order of the pair on the fake exchange.
    void fakeOrder(const std::string& id, const char* side, const char* price, const char* quantity)
    {
        m_fake->edit([&](testsupport::FakeState& state) {
            testsupport::FakeOrder order;
            order.id = id;
            order.clientId = "c" + id;
            order.pair = "LTC/BTC";
            order.side = side;
            order.price = price;
            order.quantity = quantity;
            order.created = state.serverTime - 60;
            state.orders.push_back(order);
        });
    }
    StopLossStepOrder sell(const QString& id = S(u"301")) const
    {
        return {id, Pair, m_birza, S(u"sell"), S(u"1"), false};
    }
    std::size_t requestsTo(const char* fragment) const
    {
        std::size_t n = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requests())
            if (r.path.find(fragment) != std::string::npos)
                ++n;
        return n;
    }
    QString rowValue(const QString& column)
    {
        return database().scalar(S(u"select coalesce(%1, 'NULL') from ORDERBUY where ORDERID='B301'").arg(column));
    }
    static QString loss()
    {
        return S(u"STOP LOSS! продажа ордера принесла убыток, замораживаем валютную пару LTC/BTC");
    }

    QString m_birza;
    QStringList m_frozen;
    double m_profit = 1;
    std::function<void()> m_duringSale;
};

TEST_F(StopLossCheck, ChoosesTheActionPerOrder)
{
    const QString cancelLine = S(u"STOP LOSS! Отмена ордера 301");
    const QString frozenSuffix =
        S(u" (в настройке установлен параметр \"Разрешить продажу StopLoss даже если пара в заморозке\")");
    const struct Case
    {
        const char* what;
        const char16_t* pair; // assignments on the pair's row
        const char16_t* bid;
        const char* freezeSetting; // [core] StopLossFreez
        const char* type;
        bool pairEdited;
        bool sold;
        bool frozenLine;
    } cases[] = {
        {"bid equal to the stop: sold", u"NOTBUY='нет'", u"100", "false", "sell", false, true, false},
        {"bid above the stop: kept", u"NOTBUY='нет'", u"100.01", "false", "sell", false, false, false},
        {"percent and fixed stop: one sale, the fixed pass finds no stop", u"STOPLOSSFIKS='95'", u"99", "false",
         "sell", false, true, false},
        {"only a fixed stop", u"STOPLOSSPROCENT='0', STOPLOSSFIKS='95'", u"99", "false", "sell", false, true, false},
        {"stop loss off", u"STOPLOSS='нет'", u"99", "false", "sell", false, false, false},
        {"a buy order", u"NOTBUY='нет'", u"99", "false", "buy", false, false, false},
        {"frozen pair without the setting", u"NOTBUY='да'", u"99", "false", "sell", false, false, false},
        {"frozen pair with the setting", u"NOTBUY='да'", u"99", "true", "sell", false, true, true},
        {"pair open for editing: no sale", u"NOTBUY='нет'", u"99", "false", "sell", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onExchange(S(u"EXMO"));
        sql(S(u"update VALUTNAYAPARA set %1").arg(QString::fromUtf16(c.pair)));
        bid(QString::fromUtf16(c.bid));
        conf(conf::section::core, conf::key::StopLossFreez, QString::fromLatin1(c.freezeSetting));
        PairLoaded = c.pairEdited;
        SelectedValPair.set(Pair);
        const qsizetype before = logLines().size();
        StopLossStepOrder order = sell();
        order.type = QString::fromLatin1(c.type);

        EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(order));

        PairLoaded = false;
        EXPECT_EQ(requestsTo("order_cancel"), c.sold ? 1u : 0u);
        EXPECT_EQ(sent(), c.sold ? QStringList{S(u"EXMO|LTC_BTC|market_sell|1|0")} : QStringList{});
        const QStringList lines = logLines().mid(before);
        const QStringList cancels = lines.filter(cancelLine);
        ASSERT_EQ(cancels.size(), c.sold ? 1 : 0) << lines.join(u'\n').toStdString();
        if (c.sold) {
            EXPECT_EQ(cancels.first().endsWith(frozenSuffix), c.frozenLine) << cancels.first().toStdString();
            EXPECT_EQ(lines.filter(S(u"STOP LOSS! Продан ордер B301")).size(), 1);
            EXPECT_EQ(rowValue(S(u"SELLYES")), S(u"Да"));
        } else {
            EXPECT_EQ(rowValue(S(u"ORDERIDSELL")), S(u"301"));
        }
        EXPECT_FALSE(MarketOrderActive);
    }
}

// YoBit takes no market order: a YoBit pair whose stop loss was on anyway (imported settings, pairs kept over a switch
// of the exchange) cancelled its sell, had "market_sell" refused and placed the sell again, every 10 s. There the stop
// loss counts as off: no cancel, no sale, one line a working period.
TEST_F(StopLossCheck, OnYobitTheStopLossCountsAsOffWithOneLineAWorkingPeriod)
{
    const QString line = S(u"Биржа YOBIT не поддерживает рыночные ордера: StopLoss валютной пары LTC/BTC не выполняется");
    switchExchange(ExchangeDialect::Yobit);
    sql(S(u"delete from VALUTNAYAPARA"));
    pairRows(S(u"YOBIT"));
    ActiveBirzaName.set(S(u"YOBIT"));
    onExchange(S(u"YOBIT"));
    bid(S(u"99"));
    oncelines::beginPeriod();
    const qsizetype before = logLines().size();

    for (int pass = 0; pass < 7; ++pass)
        EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));

    for (const testsupport::RecordedRequest& r : m_fake->requests())
        EXPECT_NE(m_fake->kindOf(r), testsupport::RequestKind::Cancel) << r.body;
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(rowValue(S(u"SELLYES") + S(u"||'|'||ORDERIDSELL")), S(u"Нет|301"));
    EXPECT_EQ(logLines().mid(before).filter(line).size(), 1) << logLines().mid(before).join(u'\n').toStdString();

    oncelines::beginPeriod();
    stoploss::StopLossCheckOpenOrder(sell());
    EXPECT_EQ(logLines().mid(before).filter(line).size(), 2) << "a new working period says it again";
    ActiveBirzaName.set({});
}

TEST_F(StopLossCheck, TheActivationLineGoesToTheFileOnly)
{
    bid(S(u"99.5"));
    EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));
    EXPECT_TRUE(logLines().contains(S(u"STOP LOSS Активация! Цена покупки по бирже 99.5 BTC, цена StopLoss валютной "
                                      u"пары LTC/BTC 100.00000000 BTC")))
        << logLines().join(u'\n').toStdString();
}

TEST_F(StopLossCheck, PairEditingRecomputesTheStopOfTheSelectedPairOnly)
{
    const struct Case
    {
        const char* what;
        const char16_t* selected;
        const char16_t* stop;
    } cases[] = {
        {"the selected pair", u"LTC/BTC", u"98.00000000"},
        {"another pair selected", u"ETH/BTC", u"100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onExchange(S(u"EXMO"));
        bid(S(u"90"));
        PairLoaded = true;
        SelectedValPair.set(QString::fromUtf16(c.selected));
        EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));
        EXPECT_EQ(rowValue(S(u"STOPLOSS")), QString::fromUtf16(c.stop));
        EXPECT_EQ(requestsTo("order_cancel"), 0u);
    }
}

TEST_F(StopLossCheck, AboveTheStopTheTrailingStepRunsWhenOn)
{
    for (const char16_t* trailing : {u"да", u"нет"}) {
        SCOPED_TRACE(QString::fromUtf16(trailing).toStdString());
        onExchange(S(u"EXMO"));
        sql(S(u"update VALUTNAYAPARA set TRAILINGSTOP='%1'").arg(QString::fromUtf16(trailing)));
        sql(S(u"update ORDERBUY set STOPLOSS='98'"));
        bid(S(u"101.21"));
        EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));
        EXPECT_EQ(rowValue(S(u"STOPLOSS")), trailing == std::u16string_view(u"да") ? S(u"100.40000000") : S(u"98"));
    }
}

TEST_F(StopLossCheck, NoStopPriceOrNoBidSkipsTheCheck)
{
    sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='0'"));
    EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));
    EXPECT_TRUE(logLines().contains(
        S(u"ОШИБКА! По валютной паре LTC/BTC текущая цена покупки равна 0. Пропуск проверки StopLoss")));
    bid(S(u"50"));
    sql(S(u"update ORDERBUY set STOPLOSS='0'"));
    EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));
    EXPECT_EQ(requestsTo("order_cancel"), 0u);
}

TEST_F(StopLossCheck, OnlyAConfirmedCancelLeadsToTheSale)
{
    enum class Sell { Open, Cancelled, Filled };
    const struct Case
    {
        const char* what;
        Sell order;
        int cancelFailures;
        int openOrderFailures; // of EXMO's open-order list, which says whether the order is still on the book
        bool sold;
        bool cancelRefused = false;
        bool counterAtLimit = false; // another loop has spent all but one of the shared resends
    } cases[] = {
        {"the order is gone: cancelled, no trades", Sell::Cancelled, 0, 0, true},
        {"no cancel answer and no state answer", Sell::Open, 10, 10, false},
        // EXMO answers the trades of an open order without any as it answers a cancelled one: "Order was not found".
        {"the cancel refused, the order still listed open", Sell::Open, 0, 0, false, true},
        {"ten failed cancels, the order still listed open", Sell::Open, 10, 0, false},
        // Other loops' count takes no try from the stop loss's cancel: resent, taken, and the sale follows.
        {"one failed cancel with the shared counter at its limit", Sell::Open, 1, 0, true, false, true},
        {"ten failed cancels, the order cancelled meanwhile", Sell::Cancelled, 10, 0, true},
        // A sell that filled has sold the coins: a market sale would sell them twice.
        {"the order filled before the cancel", Sell::Filled, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchanges::beginTradingRun(); // each case is a run of its own: no cancel held from the one before
        onExchange(S(u"EXMO"));
        bid(S(u"99"));
        m_fake->edit([&](testsupport::FakeState& s) {
            if (c.order == Sell::Cancelled)
                s.orders.front().status = "cancelled";
            if (c.cancelRefused)
                s.refusedCancels = {"301"};
        });
        if (c.order == Sell::Filled)
            m_fake->fill("301");
        if (c.cancelFailures)
            m_fake->failNext("/v1/order_cancel", c.cancelFailures, {FakeFault::Kind::Status, 502, "bad", {}});
        if (c.openOrderFailures)
            m_fake->failNext("/v1/user_open_orders", c.openOrderFailures, {FakeFault::Kind::Status, 502, "bad", {}});
        CountErrorAPI = c.counterAtLimit ? CountRepeatAPI - 1 : 0;
        const qsizetype before = logLines().size();

        EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));

        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(sent().size(), c.sold ? 1 : 0);
        EXPECT_EQ(lines.filter(S(u"STOP LOSS! Отмена ордера 301")).size(), c.sold ? 1 : 0);
        EXPECT_EQ(lines.filter(S(u"ОШИБКА! не удалось отменить ордер 301")).size(), c.sold ? 0 : 1)
            << lines.join(u'\n').toStdString();
        if (c.sold)
            EXPECT_EQ(rowValue(S(u"SELLYES")), S(u"Да"));
        else
            EXPECT_EQ(rowValue(S(u"SELLYES") + S(u"||'|'||ORDERIDSELL")), S(u"Нет|301"));
    }
}

// A cancel refused while the order stays listed goes out once a minute; the passes between send nothing and so tell
// of no new cancel (38 error lines a minute were written for one refused request).
TEST_F(StopLossCheck, ARefusedCancelIsToldOnceWhileItIsHeld)
{
    exchanges::beginTradingRun();
    onExchange(S(u"EXMO"));
    bid(S(u"99"));
    m_fake->edit([](testsupport::FakeState& s) { s.refusedCancels = {"301"}; });
    const qsizetype before = logLines().size();

    for (int pass = 0; pass < 5; ++pass)
        EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));

    const QStringList lines = logLines().mid(before);
    EXPECT_EQ(requestsTo("order_cancel"), 1u);
    EXPECT_EQ(lines.filter(S(u"ОШИБКА! не удалось отменить ордер 301")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(rowValue(S(u"SELLYES") + S(u"||'|'||ORDERIDSELL")), S(u"Нет|301"));
}

// SIGTERM while the stop loss's cancel is on its way: the end cut it, so the parse ends with no failure line and no
// market sale, and the sell's row stays for the next start.
TEST_F(StopLossCheck, ACancelTheEndCutsEndsTheParseWithoutAFailureLine)
{
    onExchange(S(u"EXMO"));
    bid(S(u"99"));
    const qsizetype before = logLines().size();

    ExitRequested = true;
    const bool ended = stoploss::StopLossCheckOpenOrder(sell());
    ExitRequested = false;

    EXPECT_TRUE(ended);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(logLines().mid(before).filter(S(u"ОШИБКА")).isEmpty())
        << logLines().mid(before).join(u'\n').toStdString();
    EXPECT_EQ(rowValue(S(u"SELLYES") + S(u"||'|'||ORDERIDSELL")), S(u"Нет|301"));
}

// A sale at a loss was told and the pair frozen twice per sale: by the market sale's booking and again by the check.
// The booking tells it once, at a profit of 0 or less.
TEST_F(StopLossCheck, ASaleAtALossIsToldAndFrozenOnce)
{
    const struct Case
    {
        const char* what;
        double profit;
        int told; // lines and freezes
    } cases[] = {
        {"a loss", -0.5, 1},
        {"a profit of exactly 0", 0.0, 1},
        {"a gain", 0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onExchange(S(u"EXMO"));
        bid(S(u"99"));
        m_profit = c.profit;
        conf(conf::section::core, conf::key::StopLossMinusProfit, S(u"true"));
        m_frozen.clear();
        const qsizetype before = logLines().size();
        EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));
        EXPECT_EQ(logLines().mid(before).filter(loss()).size(), c.told);
        EXPECT_EQ(m_frozen.size(), c.told);
    }
}

TEST_F(StopLossCheck, AStopBeforeATryEndsTheParse)
{
    bid(S(u"99"));
    BotRunning = false;
    EXPECT_TRUE(stoploss::StopLossCheckOpenOrder(sell()));
    BotRunning = true;
    EXPECT_TRUE(m_fake->requests().empty());
    EXPECT_EQ(rowValue(S(u"ORDERIDSELL")), S(u"301"));
}

TEST_F(StopLossCheck, AManualSaleBeforeTheMarketSaleEndsTheParseAndClearsTheMarketFlag)
{
    bid(S(u"99"));
    // The cancel's answer comes late; the manual sale begins while the step waits for it.
    m_fake->failNext("/v1/order_cancel", 1, {FakeFault::Kind::Delay, 200, {}, std::chrono::milliseconds(1500)});
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done && requestsTo("order_cancel") == 0)
            std::this_thread::yield();
        HomeForm.MarketSellEnabled = true;
    });
    const bool ended = stoploss::StopLossCheckOpenOrder(sell());
    done = true;
    watcher.join();
    HomeForm.MarketSellEnabled = false;
    EXPECT_TRUE(ended);
    EXPECT_FALSE(MarketOrderActive);
    EXPECT_EQ(requestsTo("order_create"), 0u);
    EXPECT_EQ(CountErrorAPIOrder.load(), 0);
    // The cancel was confirmed: the row waits unsold for the next pass.
    EXPECT_EQ(rowValue(S(u"SELLYES") + S(u"||'|'||coalesce(ORDERIDSELL, 'NULL')")), S(u"Нет|NULL"));
}

TEST_F(StopLossCheck, ASecondParseSkipsAnOrderUnderSale)
{
    // The step's own profit read comes last, after the booking has let go of its transaction: count the reads once.
    int reads = 0;
    m_duringSale = [&] { ++reads; };
    bid(S(u"99"));
    EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));
    ASSERT_GT(reads, 0);

    onExchange(S(u"EXMO"));
    bid(S(u"99"));
    std::size_t cancelsSeenBySecond = 0;
    bool secondEnded = true;
    int read = 0;
    // At that read the order is put back as open and unsold and a second thread parses it.
    m_duringSale = [&] {
        if (++read != reads)
            return;
        sql(S(u"update ORDERBUY set ORDERIDSELL='301', SELLYES='Нет'"));
        m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
        fakeSell("301");
        const std::size_t before = requestsTo("order_cancel");
        std::thread second([&] { secondEnded = stoploss::StopLossCheckOpenOrder(sell()); });
        second.join();
        cancelsSeenBySecond = requestsTo("order_cancel") - before;
    };
    EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));
    EXPECT_EQ(read, reads);
    EXPECT_FALSE(secondEnded);
    EXPECT_EQ(cancelsSeenBySecond, 0u);
    EXPECT_EQ(rowValue(S(u"ORDERIDSELL")), S(u"301"));

    // Once the first sale is over, the order is free again.
    m_duringSale = {};
    EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell()));
    EXPECT_EQ(requestsTo("order_cancel"), 2u);
}

class StopLossShortSwitch : public StopLossCheck
{
protected:
    StopLossShortSwitch()
    {
        OpenOrdersHooks hooks = openOrdersHooks();
        hooks.loadOpenOrdersGrid = [this](const QString& birza) { m_reloads << birza; };
        setOpenOrdersHooks(hooks);
        priceBoard().addRow(Pair);
    }
    ~StopLossShortSwitch() override
    {
        setOpenOrdersHooks({});
        ShortJustActivated = false;
    }

    // Short 7 of the pair with its long row L1 bought, the filled ladder buys F1 and F2, and the open ladder buy O3
    // and take-profit sell SS (103.5) on the exchange; the trailing switch to long is on with a first step of
    // 0.2 %, so that an ask of 103.293 or more switches.
    void activeShort()
    {
        sql(S(u"update VALUTNAYAPARA set SHORTPROFIT='2', PROCENTSELL='1', TRAILINGSTOPFIRSTPROCENT='0.2', "
              u"SHORTENABLE='да', TRAILINGACTIVESHORT='да'"));
        sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
              u"BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '3', '100', '300', 'L1', 'EXMO')"));
        for (const QStringList& l : {QStringList{S(u"F1"), S(u"buy"), S(u"1"), S(u"95"), S(u"Да")},
                                     QStringList{S(u"F2"), S(u"buy"), S(u"2"), S(u"90"), S(u"Да")},
                                     QStringList{S(u"O3"), S(u"buy"), S(u"4"), S(u"85"), S(u"Нет")},
                                     QStringList{S(u"SS"), S(u"sell"), S(u"6"), S(u"103.5"), S(u"Нет")}})
            sql(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, "
                  u"SELL, TYPEORDER, BIRZA) values ('7', '%1', '14.12.2026 10:00:00', 'LTC/BTC', '%3', '%4', '%6', "
                  u"'%5', '%2', 'EXMO')")
                    .arg(l[0], l[1], l[2], l[3], l[4], QString::number(l[2].toDouble() * l[3].toDouble())));
        sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, AMOUNT, BIRZA) values "
              u"('SS', 'LTC/BTC', 'sell', '103.5', '6', '621', 'EXMO')"));
        m_fake->edit([](testsupport::FakeState& state) { state.placements.clear(); });
        fakeOrder("SS", "sell", "103.5", "6");
        fakeOrder("O3", "buy", "85", "4");
        m_fake->clearRequests();
    }
    QString fakeStatus(const std::string& id) const { return testsupport::fakeStatus(*m_fake, id); }

    QStringList m_reloads;
};

TEST_F(StopLossShortSwitch, AShortThatReachedItsSwitchGoesOnAsALong)
{
    const struct Case
    {
        const char* what;
        const char16_t* ask;
        const char16_t* frozen;     // NOTBUY of the pair
        const char* freezeSetting;  // [core] StopLossFreez
        const char* type;           // of the order the parse meets
        bool switched;
    } cases[] = {
        {"a sell of the pair, the ask at the switch", u"104", u"нет", "false", "sell", true},
        {"a sell of the pair, the ask below the switch", u"103", u"нет", "false", "sell", false},
        {"a buy of the pair: only sells lead to the switch", u"104", u"нет", "false", "buy", false},
        {"a buy of a frozen pair allowed its stop loss", u"104", u"да", "true", "buy", true},
        {"a frozen pair not allowed its stop loss", u"104", u"да", "false", "sell", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onExchange(S(u"EXMO"));
        sql(S(u"delete from ORDERSSHORTCURRENT"));
        sql(S(u"delete from ORDERBUYSHORT"));
        sql(S(u"delete from OPENORDERS"));
        activeShort();
        sql(S(u"update VALUTNAYAPARA set NOTBUY='%1'").arg(QString::fromUtf16(c.frozen)));
        bid(QString::fromUtf16(c.ask));
        conf(conf::section::core, conf::key::StopLossFreez, QString::fromLatin1(c.freezeSetting));
        ShortJustActivated = true;
        m_reloads.clear();
        const qsizetype before = logLines().size();
        StopLossStepOrder order = sell(S(u"SS"));
        order.type = QString::fromLatin1(c.type);

        EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(order));

        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(lines.filter(S(u"По валютной паре LTC/BTC ордер short переключен в ордер long")).size(),
                  c.switched ? 1 : 0)
            << lines.join(u'\n').toStdString();
        EXPECT_EQ(fakeStatus("SS"), c.switched ? S(u"cancelled") : S(u"open"));
        EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERSSHORTCURRENT")), c.switched ? S(u"0") : S(u"1"));
        EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY where ORDERID='L1' and TYPEPOSITION='long'")),
                  c.switched ? S(u"1") : S(u"0"));
        EXPECT_EQ(ShortJustActivated.load(), !c.switched);
        // The grid shows the long's new sell afterwards (the switch itself may reload it too).
        EXPECT_EQ(m_reloads.isEmpty(), !c.switched);
        EXPECT_EQ(m_reloads.filter(S(u"EXMO")).size(), m_reloads.size());
        // The stop loss of the row B301 is never sold while the pair holds a short.
        EXPECT_EQ(requestsTo("order_cancel") > 0, c.switched);
        EXPECT_TRUE(sent().filter(S(u"market_sell")).isEmpty());
    }
}

// The stop loss of a bot sell on Binance with the program's own booking, profit and freeze in place.
class StopLossEndToEnd : public StopLossCheck
{
protected:
    StopLossEndToEnd()
    {
        switchExchange(ExchangeDialect::Binance);
        pairRows(S(u"BINANCE"));
        ActiveBirzaName.set(S(u"BINANCE"));
        setOrderBookingHooks({});
        virtualorders::forgetKeptOrders();
        onExchange(S(u"BINANCE"));
    }
    ~StopLossEndToEnd() override
    {
        setOpenOrdersHooks({});
        virtualorders::forgetKeptOrders();
        ActiveBirzaName.set({});
    }
};

TEST_F(StopLossEndToEnd, ABinanceSellBelowItsStopIsCancelledSoldAtMarketAndThePairFrozen)
{
    const struct Case
    {
        const char* what;
        const char16_t* frozen;    // NOTBUY of the pair
        const char* freezeSetting; // [core] StopLossFreez
        bool emulation;            // the sell is a virtual order of the emulation
    } cases[] = {
        {"a pair not frozen", u"нет", "false", false},
        {"a frozen pair allowed its stop loss", u"да", "true", false},
        {"in emulation", u"нет", "false", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onExchange(S(u"BINANCE"));
        sql(S(u"delete from VIRTUALORDERS"));
        sql(S(u"update VALUTNAYAPARA set NOTBUY='%1'").arg(QString::fromUtf16(c.frozen)));
        conf(conf::section::core, conf::key::StopLossFreez, QString::fromLatin1(c.freezeSetting));
        bid(S(u"99"));
        QString sellId = S(u"301");
        if (c.emulation) {
            sellId = S(u"s301");
            sql(S(u"update ORDERBUY set ORDERIDSELL='s301'"));
            sql(S(u"insert into VIRTUALORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, KIND, PRICE, QUANTITY, STATE, "
                  u"PUMP, PLACED) values ('s301', 'LTC/BTC', 'BINANCE', 'sell', 'limit', '102.5', '1', 'open', '%1', "
                  u"'18.02.2021 10:00:00')")
                    .arg(BoolToStrTrueFalse(false)));
            virtualorders::forgetKeptOrders();
            EmulationMode = true;
        }
        const qsizetype before = logLines().size();

        EXPECT_FALSE(stoploss::StopLossCheckOpenOrder(sell(sellId)));

        EmulationMode = false;
        const QStringList lines = logLines().mid(before);
        if (c.emulation) {
            EXPECT_TRUE(m_fake->requests().empty());
            EXPECT_EQ(database().scalar(S(u"select STATE from VIRTUALORDERS where ORDERID='s301'")), S(u"cancelled"));
            EXPECT_EQ(database().scalar(S(u"select count(*) from VIRTUALORDERS where TYPEORDER='sell' and "
                                          u"KIND='market' and PRICE='99' and QUANTITY='1' and STATE='filled'")),
                      S(u"1"));
        } else {
            const std::vector<testsupport::RecordedRequest> cancels = m_fake->requestsTo("/api/v3/order");
            ASSERT_FALSE(cancels.empty());
            EXPECT_EQ(cancels.front().method, "DELETE");
            EXPECT_NE(cancels.front().query.find("orderId=301"), std::string::npos) << cancels.front().query;
            EXPECT_EQ(sent(), QStringList{S(u"BINANCE|LTCBTC|market_sell|1|")});
        }
        EXPECT_EQ(lines.filter(S(u"STOP LOSS! Отмена ордера %1").arg(sellId)).size(), 1)
            << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.filter(S(u"STOP LOSS! Продан ордер B301")).size(), 1);
        EXPECT_EQ(rowValue(S(u"SELLYES")), S(u"Да"));
        // Bought at 100 and sold at 99: the loss freezes the pair.
        EXPECT_FALSE(lines.filter(loss()).isEmpty());
        EXPECT_EQ(database().scalar(S(u"select NOTBUY from VALUTNAYAPARA where BIRZA='BINANCE'")), S(u"да"));
        EXPECT_FALSE(MarketOrderActive);
    }
}

} // namespace
