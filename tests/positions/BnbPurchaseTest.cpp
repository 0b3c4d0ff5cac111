// The Binance pairs of one price step, and the automatic BNB purchase: when it buys, the lines that stop it, and its
// retry loop, which a stop or a manual action ends and which never leaves the thread's market-order flag set.

#include "../trading/OrderCreateFixture.h"

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TextLiteral.h"
#include "database/LimitAccessors.h"
#include "exchanges/OrderRequests.h"
#include "positions/BnbPurchase.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "trading/OrderCreate.h"

#include <functional>
#include <mutex>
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

// The automatic purchase on Binance with BNB/USDT at a buy price of 300 and quantity steps of 0.001; the purchase is
// on, buys for 10 USDT when the BNB balance is at or below 0.5.
class AutoBuy : public OrderCreateTest
{
protected:
    static inline const QString BnbPair = QStringLiteral("BNB/USDT");

    AutoBuy() : OrderCreateTest(ExchangeDialect::Binance)
    {
        for (const char16_t* table : {u"VALUTNAYAPARA set VALPAIR", u"PRICEALLVALUTNAYAPARA set VALUTNAYAPARA",
                                      u"BINANCE_LIMITS set VALUTNAYAPARA"})
            sql(S(u"update ") + S(table) + S(u" = 'BNB/USDT'"));
        ArrayValutnayaPara.set({BnbPair});
        ArrayCriptovaluta.set({S(u"BNB"), S(u"USDT")});
        reset();
    }
    // The state every case starts from: the purchase due, no order seen, no resend counted.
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
        std::lock_guard lock(m_passMutex);
        m_passes.clear();
    }
    ~AutoBuy() override
    {
        OrderCreateOK = false;
        CountErrorAPIOrder = 0;
        HomeForm.MarketSellEnabled = false;
    }

    static void setting(QStringView key, QStringView value) { conf(conf::section::autobuyBNB, key, value); }

    // What the request phase saw of each order: the order and whether the market-order flag was set.
    struct Pass
    {
        QString order;
        bool marketOrder;
    };
    // Each order that reaches the request phase runs `onPass` (with its number, from 1) and is recorded.
    void watchPasses(std::function<void(int)> onPass = {})
    {
        ordercreate::setPreparedOrderHook([this, onPass](const QString& birza, const exchanges::OrderFields& order) {
            int number = 0;
            {
                std::lock_guard lock(m_passMutex);
                m_passes.push_back(
                    {QStringList{birza, order.symbol, order.type, order.quantity, order.price}.join(u'|'),
                     MarketOrderActive});
                number = int(m_passes.size());
            }
            if (onPass)
                onPass(number);
        });
    }
    std::vector<Pass> passes()
    {
        std::lock_guard lock(m_passMutex);
        return m_passes;
    }
    static void failPass()
    {
        RequestError = true;
        RequestErrorText.set(S(u"HTTP/1.1 502 Bad Gateway"));
        RequestErrorURL.set(S(u"https://127.0.0.1/api/v3/order"));
    }

    // The purchase's own main log lines since line `before`.
    QStringList ownLines(qsizetype before) const
    {
        QStringList own;
        for (const QString& line : logLines().mid(before))
            if (line.contains(u"Автопокупка BNB") || line.contains(u"пополнить BNB") || line.startsWith(u"ОШИБКА API!"))
                own << line;
        return own;
    }

    static const inline QString Attempt =
        S(u"В настройке бота установлен параметр \"Автопокупка BNB\". Попытка покупки BNB");
    static const inline QString ResendLine = S(u"ОШИБКА API! Отправка повторного запроса. Ответ сервера: HTTP/1.1 502 "
                                               u"Bad Gateway Запрос: https://127.0.0.1/api/v3/order");

private:
    std::mutex m_passMutex;
    std::vector<Pass> m_passes;
};

const QString Order = S(u"BINANCE|BNBUSDT|market_buy|0.033|0");

TEST_F(AutoBuy, BuysOnlyWhenOnAndTheBalanceHasFallenToTheRest)
{
    const struct Case
    {
        const char* what;
        std::function<void()> setup;
        QStringList orders;
        QStringList lines; // the main log lines of the call (the order placement's own lines filtered out)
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
        watchPasses();
        if (c.setup)
            c.setup();
        const qsizetype before = logLines().size();

        AutoBuyBNB();
        AutoBuyBNB(); // every call decides afresh; the lines come again

        QStringList orders;
        for (const Pass& pass : passes()) {
            orders << pass.order;
            EXPECT_TRUE(pass.marketOrder);
        }
        EXPECT_EQ(orders, c.orders + c.orders);
        EXPECT_EQ(ownLines(before), c.lines + c.lines);
        EXPECT_FALSE(MarketOrderActive);
        EXPECT_EQ(CountErrorAPIOrder.load(), 0);
    }
}

TEST_F(AutoBuy, RetriesAFailedPurchaseUntilAcceptedStoppedOrSpent)
{
    // What the request phase leaves at pass n.
    enum class Result { Failed, Accepted, NotAccepted };
    const struct Case
    {
        const char* what;
        std::function<Result(int)> onPass;
        int orders;
        int failed; // resend lines
    } cases[] = {
        {"a failure, then an order without an error",
         [](int n) { return n == 1 ? Result::Failed : Result::NotAccepted; }, 2, 1},
        {"every pass failing: CountRepeatAPI orders", [](int) { return Result::Failed; }, CountRepeatAPI,
         CountRepeatAPI},
        {"the bot stopped during the retries",
         [](int n) {
             if (n == 3)
                 BotRunning = false;
             return Result::Failed;
         },
         3, 3},
        {"a manual action during the retries",
         [](int n) {
             if (n == 2)
                 HomeForm.MarketSellEnabled = true;
             return Result::Failed;
         },
         2, 2},
        // Another thread's failure lands in the shared error state after this thread's order was placed: the
        // purchase is done and must not be sent again.
        {"an accepted order under another thread's error", [](int) { return Result::Accepted; }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        watchPasses([&c](int n) {
            const Result result = c.onPass(n);
            if (result == Result::NotAccepted) {
                RequestError = false;
                return;
            }
            failPass();
            OrderCreateOK = result == Result::Accepted;
        });
        http::clearRecordedWaits();
        const qsizetype before = logLines().size();

        AutoBuyBNB();

        const std::vector<Pass> seen = passes();
        ASSERT_EQ(int(seen.size()), c.orders);
        for (const Pass& pass : seen) {
            EXPECT_EQ(pass.order, Order);
            EXPECT_TRUE(pass.marketOrder);
        }
        QStringList lines{Attempt};
        for (int i = 0; i < c.failed; ++i)
            lines << ResendLine;
        EXPECT_EQ(ownLines(before), lines);
        int pauses = 0;
        for (const http::RecordedWait& wait : http::recordedWaits())
            pauses += wait.kind == http::Wait::SpeedDelay;
        EXPECT_EQ(pauses, c.orders - 1);
        EXPECT_FALSE(MarketOrderActive);
        EXPECT_EQ(CountErrorAPIOrder.load(), 0);
    }

    // An exception out of the order placement leaves the thread's next order no market order either.
    reset();
    watchPasses([](int) {
        failPass();
        throw std::runtime_error("lost");
    });
    EXPECT_THROW(AutoBuyBNB(), std::runtime_error);
    EXPECT_FALSE(MarketOrderActive);
    EXPECT_EQ(CountErrorAPIOrder.load(), 0);
}

} // namespace
