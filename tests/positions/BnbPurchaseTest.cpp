// The Binance pairs of one price step, and the automatic BNB purchase: when it buys, the lines that stop it, and its
// retry loop, which a stop or a manual action ends and which never leaves the thread's market-order flag set.

#include "../trading/OrderCreateFixture.h"

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TextLiteral.h"
#include "database/accessors/LimitAccessors.h"
#include "positions/BnbPurchase.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Echo.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/ordercreate/OrderCreate.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;

class PairsByTickSize : public DatabaseTest
{
};

TEST_F(PairsByTickSize, PairsOfOnePriceStepInStoredOrder)
{
    for (const char16_t* row : {u"'LTC/BTC', '0.00000100'", u"'ETH/BTC', '0.00000100'", u"'BNB/USDT', '0.01000000'",
                                u"'XRP/BTC', '0.00000001'", u"'NEO/BTC', '0.00000100'"})
        database().execute(S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) values (") + S(row) + S(u")"));
    const struct Case
    {
        const char16_t* tickSize;
        QStringList pairs;
    } cases[] = {
        {u"0.00000100", {S(u"LTC/BTC"), S(u"ETH/BTC"), S(u"NEO/BTC")}},
        {u"0.01000000", {S(u"BNB/USDT")}},
        {u"0.00010000", {}}, // a step no pair has
        {u"0.000001", {}},   // the same step written otherwise: compared as text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.tickSize).toStdString());
        EXPECT_EQ(GetValPairRazryadnostBINANCE(S(c.tickSize)), c.pairs);
    }
    EXPECT_TRUE(testsupport::dayLogTexts().isEmpty());

    database().execute(S(u"alter table BINANCE_LIMITS drop TICKSIZE"));
    EXPECT_TRUE(GetValPairRazryadnostBINANCE(S(u"0.00000100")).isEmpty());
    EXPECT_EQ(testsupport::dayLogTexts().filter(S(u"функция: GetValPairRazryadnostBINANCE\r\nSQL запрос:")).size(), 1);
}

// An Internet check that answers and runs `onSend` first: the one thing each order placement asks before it sends.
class AnsweringEcho final : public http::Echo
{
public:
    explicit AnsweringEcho(std::function<void()> onSend) : m_onSend(std::move(onSend)) {}
    http::EchoResult send(std::chrono::milliseconds) override
    {
        if (m_onSend)
            m_onSend();
        return {http::EchoReply::Answered, http::FailureKind::None, {}};
    }

private:
    std::function<void()> m_onSend;
};

// The automatic purchase on the Binance fake with BNB/USDT at a buy price of 300 and quantity steps of 0.001; the
// purchase is on and buys for 10 USDT when the BNB balance is at or below 0.5.
class AutoBuy : public OrderCreateTest
{
protected:
    AutoBuy()
    {
        startFake(ExchangeDialect::Binance);
        LastNonce = 0;
        pairRows(S(u"BINANCE"));
        for (const char16_t* table : {u"VALUTNAYAPARA set VALPAIR", u"PRICEALLVALUTNAYAPARA set VALUTNAYAPARA",
                                      u"BINANCE_LIMITS set VALUTNAYAPARA"})
            sql(S(u"update ") + S(table) + S(u" = 'BNB/USDT'"));
        m_fake->edit([](testsupport::FakeState& state) {
            testsupport::FakePair bnb;
            bnb.base = "BNB";
            bnb.quote = "USDT";
            state.pairs.push_back(bnb);
            state.balances["USDT"].free = "100";
        });
        ArrayValutnayaPara.set({S(u"BNB/USDT")});
        ArrayCriptovaluta.set({S(u"BNB"), S(u"USDT")});
        // Each order placement checks the Internet once before it sends, and the trade lookup of a placed purchase
        // once more: the checks count the passes.
        conf(conf::section::core, conf::key::checkinternet, u"true");
        http::setEchoFactory([this](const QString&) {
            return std::make_unique<AnsweringEcho>([this] {
                m_marketOrder.push_back(MarketOrderActive);
                if (m_onPass)
                    m_onPass(int(m_marketOrder.size()));
            });
        });
        reset();
    }
    ~AutoBuy() override
    {
        http::setEchoFactory({});
        OpenOrdersHooks hooks = openOrdersHooks();
        hooks.loadOpenOrdersGrid = {};
        setOpenOrdersHooks(hooks);
        OrderCreateOK = false;
        CountErrorAPIOrder = 0;
        CountErrorAPI = 0;
        CountOrderBuyOpen = 0;
        HomeForm.MarketSellEnabled = false;
    }

    // The state every case starts from: the purchase due, no order placed or seen, no resend counted.
    void reset()
    {
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY = '300', SELL = '300'"));
        ViewBalanceStore.set(S(u"BNB"), S(u"0.5"), S(u"0"));
        ViewBalanceStore.set(S(u"USDT"), S(u"100"), S(u"0"));
        setting(conf::key::Enable, u"true");
        setting(conf::key::OstatokBNB, u"0.5");
        setting(conf::key::CountValuta, u"10");
        setting(conf::key::ValPair, u"BNB/USDT");
        BotRunning = true;
        HomeForm.MarketSellEnabled = false;
        RequestError = false;
        OrderCreateOK = false;
        CountErrorAPIOrder = 0;
        m_fake->clearRequests();
        // Every purchase fills at once, so that its trade lookup (one more Internet check) is answered at once.
        m_fake->edit([](testsupport::FakeState& state) {
            state.orders.clear();
            state.placements.assign(std::size_t(2 * CountRepeatAPI), testsupport::FakePlacement::Fill);
        });
        m_marketOrder.clear();
        m_onPass = {};
        http::clearRecordedWaits();
    }

    static void setting(QStringView key, QStringView value) { conf(conf::section::autobuyBNB, key, value); }

    // The purchase's own main log lines since line `before`.
    QStringList ownLines(qsizetype before) const
    {
        QStringList own;
        for (const QString& line : logLines().mid(before))
            if (line.contains(u"Автопокупка BNB") || line.contains(u"пополнить BNB") || line.startsWith(u"ОШИБКА API!"))
                own << line;
        return own;
    }

    // Whether the market-order flag was set at each order placement's Internet check, and what runs there (with the
    // pass's number, from 1). The trading thread's own: the placements run on the test's thread.
    std::vector<bool> m_marketOrder;
    std::function<void(int)> m_onPass;

    static const inline QString Attempt =
        S(u"В настройке бота установлен параметр \"Автопокупка BNB\". Попытка покупки BNB");
};

// The market buy of 10 USDT at 300 cut to the pair's step, as the fake received it.
const QString Order = S(u"BINANCE|BNBUSDT|market_buy|0.033|");

TEST_F(AutoBuy, BuysOnlyWhenOnAndTheBalanceHasFallenToTheRest)
{
    const struct Case
    {
        const char* what;
        std::function<void()> setup;
        QStringList orders;
        QStringList lines; // the purchase's own main log lines of one call
    } cases[] = {
        {"a balance equal to the rest buys once", {}, {Order}, {Attempt}},
        {"a balance below the rest buys",
         [] { ViewBalanceStore.setBalance(S(u"BNB"), S(u"0.1")); },
         {Order},
         {Attempt}},
        {"a balance above the rest buys nothing",
         [] { ViewBalanceStore.setBalance(S(u"BNB"), S(u"0.50000001")); },
         {},
         {}},
        {"the purchase off", [] { setting(conf::key::Enable, u"false"); }, {}, {}},
        {"a balance not refreshed yet buys nothing", [] { ViewBalanceStore.clear(); }, {}, {}},
        {"a rest of 0 is reported",
         [] { setting(conf::key::OstatokBNB, u"0"); },
         {},
         {S(u"ОШИБКА! Не удалось автоматически пополнить BNB. В настройке автопокупки остаток BNB установлен в "
            u"значение 0 BNB")}},
        {"a negative rest with its decimal comma",
         [] { setting(conf::key::OstatokBNB, u"-0.5"); },
         {},
         {S(u"ОШИБКА! Не удалось автоматически пополнить BNB. В настройке автопокупки остаток BNB установлен в "
            u"значение -0,5 BNB")}},
        {"an amount of 0 names the pair's quote currency",
         [] { setting(conf::key::CountValuta, u"0"); },
         {},
         {S(u"ОШИБКА! Не удалось автоматически пополнить BNB. В настройке автопокупки депо установлено в значение 0 "
            u"USDT")}},
        {"an amount that is no number",
         [] { setting(conf::key::CountValuta, u"десять"); },
         {},
         {S(u"ОШИБКА! Не удалось автоматически пополнить BNB. В настройке автопокупки депо установлено в значение "
            u"десять USDT")}},
        {"no stored price buys nothing",
         [this] { sql(S(u"update PRICEALLVALUTNAYAPARA set BUY = '0'")); },
         {},
         {S(u"ОШИБКА! Не удалось автоматически пополнить BNB. Нет текущей цены покупки по валютной паре BNB/USDT")}},
        {"a pair without a price row buys nothing",
         [] { setting(conf::key::ValPair, u"BNB/EUR"); },
         {},
         {S(u"ОШИБКА! Не удалось автоматически пополнить BNB. Нет текущей цены покупки по валютной паре BNB/EUR")}},
        {"a stopped bot buys nothing", [] { BotRunning = false; }, {}, {Attempt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        if (c.setup)
            c.setup();
        const qsizetype before = logLines().size();

        AutoBuyBNB();
        AutoBuyBNB(); // every call decides afresh; its lines come again

        EXPECT_EQ(sent(), c.orders + c.orders);
        // The order at price "0" passed the zero check because the purchase marked it a market order (and it stays
        // one through the lookup of its fill).
        EXPECT_EQ(m_marketOrder, std::vector<bool>(std::size_t(c.orders.size() * 4), true));
        EXPECT_EQ(ownLines(before), c.lines + c.lines);
        EXPECT_FALSE(MarketOrderActive);
        EXPECT_EQ(CountErrorAPIOrder.load(), 0);
    }
}

TEST_F(AutoBuy, APurchaseFillsAtTheExchange)
{
    m_fake->edit([](testsupport::FakeState& state) { state.placements = {testsupport::FakePlacement::Fill}; });
    AutoBuyBNB();
    EXPECT_EQ(sent(), QStringList{Order});
    EXPECT_TRUE(OrderCreateOK);
    m_fake->edit([](testsupport::FakeState& state) {
        ASSERT_EQ(state.orders.size(), 1u);
        EXPECT_EQ(state.orders[0].pair, "BNB/USDT");
        EXPECT_EQ(state.orders[0].side, "buy");
        EXPECT_EQ(state.orders[0].status, "filled");
    });
    EXPECT_FALSE(MarketOrderActive);
}

TEST_F(AutoBuy, RetriesAFailedPurchaseUntilPlacedStoppedOrSpent)
{
    const testsupport::FakeFault refusal{
        // A failure the next pass may mend: a filter refusal is held, never retried.
        testsupport::FakeFault::Kind::Status, 400,
        "{\"code\":-1000,\"msg\":\"An unknown error occurred while processing the request.\"}", {}};
    const struct Case
    {
        const char* what;
        int failures; // placements the fake refuses before it accepts
        std::function<void(int)> onPass;
        int orders; // placements sent
        int resendLines;
        int lookups; // Internet checks of the placed purchase's trade lookup
    } cases[] = {
        {"a refusal, then the order placed", 1, {}, 2, 1, 1},
        {"every placement refused: CountRepeatAPI orders", CountRepeatAPI, {}, CountRepeatAPI, CountRepeatAPI, 0},
        {"the bot stopped during the retries", 3,
         [](int n) {
             if (n == 3)
                 BotRunning = false;
         },
         3, 3, 0},
        {"a manual action during the retries", 2,
         [](int n) {
             if (n == 2)
                 HomeForm.MarketSellEnabled = true;
         },
         2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        m_onPass = c.onPass;
        m_fake->failNext("/api/v3/order", c.failures, refusal);
        const qsizetype before = logLines().size();

        AutoBuyBNB();

        EXPECT_EQ(sent(), QStringList(c.orders, Order));
        EXPECT_EQ(m_marketOrder, std::vector<bool>(std::size_t(c.orders + c.lookups), true));
        const QStringList lines = ownLines(before);
        EXPECT_EQ(lines.first(), Attempt);
        const QStringList resends = lines.filter(S(u"ОШИБКА API! Отправка повторного запроса. Ответ сервера: "));
        EXPECT_EQ(resends.size(), c.resendLines);
        for (const QString& line : resends)
            EXPECT_TRUE(line.contains(u"An unknown error occurred") && line.contains(u"/api/v3/order"))
                << line.toStdString();
        int pauses = 0;
        for (const http::RecordedWait& wait : http::recordedWaits())
            pauses += wait.kind == http::Wait::SpeedDelay;
        // One pause between the placements, and one before each pass of the placed purchase's trade lookup.
        EXPECT_EQ(pauses, c.orders - 1 + c.lookups);
        EXPECT_FALSE(MarketOrderActive);
        EXPECT_EQ(CountErrorAPIOrder.load(), 0);
    }

    // Whatever escapes the order placement, the thread's next order is no market order.
    reset();
    m_onPass = [](int) { throw std::runtime_error("lost"); };
    try {
        AutoBuyBNB();
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(MarketOrderActive);
    EXPECT_EQ(CountErrorAPIOrder.load(), 0);
}

// Another thread's failure lands in the shared error state after this thread's purchase was placed: the purchase is
// done and must not be sent again.
TEST_F(AutoBuy, APlacedPurchaseIsNeverSentAgainForAnotherThreadsError)
{
    OpenOrdersHooks hooks = openOrdersHooks();
    hooks.loadOpenOrdersGrid = [](const QString&) {
        RequestError = true;
        RequestErrorText.set(S(u"another thread's failure"));
    };
    setOpenOrdersHooks(hooks);
    AutoBuyBNB();
    EXPECT_EQ(sent(), QStringList{Order});
    EXPECT_TRUE(ownLines(0).filter(S(u"ОШИБКА API!")).isEmpty());
}

} // namespace
