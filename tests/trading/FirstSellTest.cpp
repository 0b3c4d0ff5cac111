// The first sale of a pair from its balance and the sell quantity cut to the free balance, on the fake exchange.

#include <gtest/gtest.h>

#include "FakeExchange.h"
#include "OrderCreateFixture.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "trading/ordercreate/FirstSell.h"
#include "trading/ordercreate/OrderCreate.h"

namespace {

using testsupport::FakeFault;
using testsupport::S;

const QString BalanceLine = S(u"В настройке валютной пары LTC/BTC установлен параметр \"Начинать с продажи\". "
                              u"Проверка баланса");
const QString ResendLine = S(u"ОШИБКА API! Отправка повторного запроса");
const QString CutLine = S(u"Разрешить продажу ордера при разнице с балансом на 0.00000001");

class FirstSell : public OrderCreateTest
{
protected:
    // The starting state lets the sale succeed: 2 LTC wanted, 5 LTC free, first sale enabled and
    // not yet marked as the current one. Each test then changes only the condition it examines.
    // The update has no where clause, so it covers every row of the table.
    FirstSell()
    {
        sql(S(u"update VALUTNAYAPARA set FIRSTSELL = 'да', FIRSTSELLNOW = 'нет', FIRSTSELLQUANTITY = '2', "
              u"FIRSTSELLPRICE = '0.0012'"));
        ViewBalanceStore.set(S(u"LTC"), S(u"5"), S(u"0"));
        ViewBalanceStore.set(S(u"BTC"), S(u"1"), S(u"0"));
        // Dropping the requests recorded so far makes sells() and sent() describe the test body
        // alone.
        m_fake->clearRequests();
    }
    // The balance store, the error counter and the order flag are globals that outlive the
    // fixture, so they are put back here or the next test would inherit them.
    ~FirstSell() override
    {
        ViewBalanceStore.clear();
        CountErrorAPIOrder = 0;
        OrderCreateOK = false;
    }

    void check() { CheckStartWithSellBalance(Pair, S(u"EXMO")); }
    // Placement requests sent, failed ones included.
    qsizetype sells() const
    {
        // Counts by the side field inside the recorded request text. A refused request is recorded
        // too, so this number can exceed placed().
        qsizetype n = 0;
        for (const QString& s : sent())
            n += s.contains(u"|sell|") ? 1 : 0;
        return n;
    }
    // Orders the fake exchange really holds; the difference from sells() is the number of attempts
    // that failed.
    std::size_t placed() const { return m_fake->state().orders.size(); }
};

TEST_F(FirstSell, FirstSellNowDoesNothing)
{
    // With this flag set the check ends before its first log line, so even the balance line must
    // be missing.
    sql(S(u"update VALUTNAYAPARA set FIRSTSELLNOW = 'да'"));
    check();
    EXPECT_TRUE(linesWith(BalanceLine).isEmpty());
    EXPECT_TRUE(linesWith(S(u"На балансе")).isEmpty());
    EXPECT_EQ(sells(), 0);
}

TEST_F(FirstSell, TooSmallBalanceLogsTheCheckOnEveryPassAndPlacesNothing)
{
    // Half a coin is free against a quantity of 2. The shortage is not remembered between passes,
    // so two calls give two log lines.
    ViewBalanceStore.set(S(u"LTC"), S(u"0.5"), S(u"0"));
    check();
    check();
    EXPECT_EQ(linesWith(S(u"недостаточно средств для выставления ордера на продажу")).size(), 2);
    EXPECT_EQ(sells(), 0);
}

TEST_F(FirstSell, PlacesTheSaleAndResendsAfterFailures)
{
    // Two refusals are queued and the third request goes through: two resend lines, three
    // requests, one order.
    m_fake->failNext("/v1/order_create", 2, {FakeFault::Kind::Status, 503, "Service Unavailable", {}});
    check();
    EXPECT_EQ(linesWith(BalanceLine).size(), 1);
    EXPECT_FALSE(linesWith(S(u"На балансе - 5.00000000 LTC")).isEmpty());
    EXPECT_EQ(linesWith(ResendLine).size(), 2);
    EXPECT_EQ(sells(), 3);
    EXPECT_EQ(placed(), 1u);
    // The setting's quantity "2" leaves as 2.000, with three decimals for this pair on EXMO, while
    // the price text is unchanged.
    EXPECT_TRUE(sent().constLast().endsWith(S(u"|sell|2.000|0.0012"))) << sent().constLast().toStdString();
    EXPECT_EQ(CountErrorAPIOrder.load(), 0);
}

TEST_F(FirstSell, GivesUpAfterCountRepeatApiFailures)
{
    // More failures are queued than the code may use up, so the run has to end by its own limit
    // and not because the fake starts answering again.
    m_fake->failNext("/v1/order_create", CountRepeatAPI + 5,
                     {FakeFault::Kind::Status, 503, "Service Unavailable", {}});
    check();
    // The resend line is logged after the last failure as well, although no request follows it,
    // which is why lines and requests are equal in number.
    EXPECT_EQ(linesWith(ResendLine).size(), CountRepeatAPI);
    EXPECT_EQ(sells(), CountRepeatAPI);
    EXPECT_EQ(placed(), 0u);
    EXPECT_EQ(CountErrorAPIOrder.load(), 0);
}

TEST_F(FirstSell, StoppedBotEndsTheResends)
{
    m_fake->failNext("/v1/order_create", CountRepeatAPI, {FakeFault::Kind::Status, 503, "Service Unavailable", {}});
    // The stop is tested after a failure, not before the first request: one request still goes
    // out, one resend line is logged, and the loop ends there.
    BotRunning = false;
    check();
    EXPECT_EQ(linesWith(ResendLine).size(), 1);
    EXPECT_EQ(sells(), 1);
    EXPECT_EQ(placed(), 0u);
}

TEST_F(FirstSell, QuantityOneUnitAboveTheFreeBalanceSellsTheBalance)
{
    pairRows(S(u"BINANCE"));
    // A step of 0.01 means two decimals, so on BINANCE a cut to 0.3 is returned as "0.30".
    sql(S(u"update BINANCE_LIMITS set STEPSIZE = '0.01000000'"));
    struct Case
    {
        const char16_t* birza;
        const char16_t* free;
        const char16_t* quantity;
        const char16_t* result;
    };
    // The cut applies only when the quantity exceeds the free balance by exactly 0.00000001.
    // 1.00000001 against 1.00000000 is cut, 1.00000002 against 1 is two units over and stays. A
    // quantity that is not cut comes back as the same text, without rounding or padding: "1" stays
    // "1".
    const Case cases[] = {
        {u"BINANCE", u"1.00000000", u"1.00000001", u"1.00"},
        {u"BINANCE", u"0.3", u"0.30000001", u"0.30"},
        {u"EXMO", u"0.3", u"0.30000001", u"0.300"},
        {u"YOBIT", u"0.3", u"0.30000001", u"0.30000000"},
        {u"BINANCE", u"1", u"1.00000002", u"1.00000002"},
        {u"BINANCE", u"1", u"1", u"1"},
        {u"BINANCE", u"1", u"0.99999999", u"0.99999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.birza).toStdString() + " " + QString::fromUtf16(c.quantity).toStdString());
        ViewBalanceStore.set(S(u"LTC"), QString::fromUtf16(c.free), S(u"0"));
        // Log lines pile up over the cases, so each case compares with the count taken just before
        // its call.
        const qsizetype before = linesWith(CutLine).size();
        const QString result =
            QuantitySellFromBalance(QString::fromUtf16(c.quantity), Pair, QString::fromUtf16(c.birza));
        EXPECT_EQ(result, QString::fromUtf16(c.result));
        // Comparing texts is enough to detect a cut, because an untouched quantity is returned
        // verbatim and each cut in the table changes the text.
        const bool cut = result != QString::fromUtf16(c.quantity);
        EXPECT_EQ(linesWith(CutLine).size(), before + (cut ? 1 : 0));
        if (cut) {
            EXPECT_TRUE(linesWith(CutLine).constLast().contains(
                S(u"изменение количества продаваемой валюты с %1 LTC на %2 LTC").arg(QString::fromUtf16(c.quantity),
                                                                                     result)));
        }
    }
}

TEST_F(FirstSell, OrderCreateSellsTheBalanceWithAllowLowBalance)
{
    // The same one-unit cut reached through order creation: with the setting on, 1.00000001
    // against a balance of 1 is sent as 1.000.
    conf(conf::section::core, conf::key::AllowLowBalance, u"true");
    ViewBalanceStore.set(S(u"LTC"), S(u"1"), S(u"0"));
    place(order(S(u"sell"), S(u"1.00000001"), S(u"0.0012")));
    ASSERT_EQ(placed(), 1u);
    EXPECT_TRUE(sent().constLast().endsWith(S(u"|sell|1.000|0.0012"))) << sent().constLast().toStdString();
}

} // namespace
