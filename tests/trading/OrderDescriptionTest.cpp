// The order description on a real database: the statement chosen by thread name, position and mode, the sold
// quantity and price cut to the pair's precision, and the failure report of a pump thread.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "trading/ordercreate/OrderDescription.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;

using testsupport::S;

// Checks the text that describes an order, built from rows the tests put into ORDERBUY and
// ORDERBUYSHORT. The tests cover which row is picked for a given order id, mode, position and
// thread name, then how a sold quantity and its price are worked out and cut, and lastly which day
// log receives a failure. Fixture limits decide the number of decimals, so the expected texts
// depend on both the order rows and the seeded steps.
const QString Pair = QStringLiteral("BTC/USDT");

// YOBIT gets no limits row here, which lets a test see the description of a pair without a known
// step or tick.
class OrderDescription : public DatabaseTest
{
protected:
    OrderDescription()
    {
        // Quantity step 3 decimals, price tick 2 decimals on both exchanges that have a limits table here.
        for (const char16_t* table : {u"BINANCE_LIMITS", u"HITBTC_LIMITS"})
            database().execute(S(u"insert into %1 (VALUTNAYAPARA, STEPSIZE, TICKSIZE) values "
                                 u"('BTC/USDT', '0.00100000', '0.01000000')")
                                   .arg(S(table)));
    }
    // Price and ORDERSELLS are fixed, since only descriptions of a buy show them: 0.5 at 150.5
    // makes 75.25. Descriptions of a sale use quantity, summ and fee instead, so those vary by
    // argument. They are passed as text so that a test can store a decimal comma or a word.
    void orderBuy(const QString& birza, const QString& orderId, const QString& orderIdSell, const QString& quantity,
                  const QString& summ, const QString& fee)
    {
        database().execute(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, QUANTITY, PRICE, "
                             u"ORDERSELLS, SUMM, KOMISSIYA) values ('%1', '%2', 'BTC/USDT', '%3', '%4', '150.5', "
                             u"'75.25', '%5', '%6')")
                               .arg(orderId, orderIdSell, birza, quantity, summ, fee));
    }
};

TEST_F(OrderDescription, StatementByThreadPositionAndMode)
{
    orderBuy(S(u"BINANCE"), S(u"B1"), S(u"S1"), S(u"0.5"), S(u"100"), S(u"0,2"));
    orderBuy(S(u"BINANCE"), S(u"N1"), S(u"S2"), S(u"0.5"), S(u"100"), S(u"0,2"));
    // The helper always stores a price, so the Null has to be set afterwards. N1 has its own sell
    // id S2, which keeps it out of the lookups for S1.
    database().execute(S(u"update ORDERBUY set PRICE=NULL where ORDERID='N1'"));
    database().execute(S(u"insert into ORDERBUYSHORT (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, PRICE, ORDERSELLS) "
                         u"values ('S1', 'BTC/USDT', 'BINANCE', '2', '10', '20')"));
    // A long buy is found by ORDERID and a long sell by ORDERIDSELL, so B1 and S1 lead to the same
    // ORDERBUY row. S1 is also an ORDERID in ORDERBUYSHORT, and the 2 BTC texts show that the
    // short table was read. With Pump300_400 or Pump0_100 the short position is still printed, but
    // the figures come from ORDERBUY.
    const struct
    {
        const char16_t* orderId;
        const char16_t* mode;
        const char16_t* position;
        const char16_t* thread;
        const char16_t* expected;
    } cases[] = {
        {u"B1", u"buy", u"long", u"", u" (0.5 BTC по цене 150.5 USDT на сумму 75.25 USDT по позиции long)"},
        {u"S1", u"sell", u"long", u"", u" (0.499 BTC по цене 200.40 USDT на сумму 100 USDT по позиции long)"},
        {u"S1", u"sell", u"short", u"", u" (2 BTC по цене 10 USDT на сумму 20 USDT по позиции short)"},
        {u"S1", u"buy", u"short", u"", u" (2 BTC по цене 10 USDT на сумму 20 USDT по позиции short)"},
        {u"B1", u"buy", u"short", u"Pump300_400",
         u" (0.5 BTC по цене 150.5 USDT на сумму 75.25 USDT по позиции short)"},
        {u"S1", u"sell", u"short", u"Pump0_100",
         u" (0.499 BTC по цене 200.40 USDT на сумму 100 USDT по позиции short)"},
        {u"X9", u"buy", u"long", u"", u""},      // no such order
        {u"N1", u"buy", u"long", u"", u""},      // a Null field
        {u"B1", u"buy", u"long", u"Pump9", u""}, // not a thread of the program
        {u"B1", u"bought", u"long", u"", u""},   // no such mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << S(c.orderId).toStdString() << " " << S(c.mode).toStdString() << " "
                                        << S(c.position).toStdString() << " " << S(c.thread).toStdString());
        EXPECT_EQ(GetHoldOrderBuyExtended(Pair, S(c.orderId), S(c.mode), S(c.position), S(u"BINANCE"), S(c.thread)),
                  S(c.expected));
    }
    // The last four cases return an empty text as a normal outcome, so neither log may hold a
    // failure line.
    EXPECT_TRUE(dayLogTexts(DayLog::Main).isEmpty());
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
}

TEST_F(OrderDescription, SoldQuantityAndPriceByExchange)
{
    // The fee is a percentage taken off the quantity: 0.5 less 0.2% is 0.499, and 100 / 0.499 =
    // 200.4008016 is cut to 200.40 by the tick. YOBIT shows eight decimals instead. For HITBTC
    // 100.5 / 0.499 = 201.4028 becomes 201.40, and the stored commas come out as points. With
    // 0.0005 the remainder 0.000499 is cut to 0.000, so the price is given as 0 rather than
    // divided by zero. A quantity that is not a number gives an empty text.
    const struct
    {
        const char16_t* birza;
        const char16_t* quantity;
        const char16_t* summ;
        const char16_t* expected;
    } cases[] = {
        {u"BINANCE", u"0.5", u"100", u" (0.499 BTC по цене 200.40 USDT на сумму 100 USDT по позиции long)"},
        {u"YOBIT", u"0.5", u"100", u" (0.49900000 BTC по цене 200.40080160 USDT на сумму 100 USDT по позиции long)"},
        {u"HITBTC", u"0,5", u"100,5", u" (0.499 BTC по цене 201.40 USDT на сумму 100.5 USDT по позиции long)"},
        // Nothing left after the fee and the cut: no price, the rest still said.
        {u"BINANCE", u"0.0005", u"1", u" (0.000 BTC по цене 0 USDT на сумму 1 USDT по позиции long)"},
        {u"BINANCE", u"many", u"1", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << S(c.birza).toStdString() << " " << S(c.quantity).toStdString());
        // Each case reuses the ids B1 and S1, so the previous row must go first or the lookup
        // could meet an older order.
        database().execute(S(u"delete from ORDERBUY"));
        orderBuy(S(c.birza), S(u"B1"), S(u"S1"), S(c.quantity), S(c.summ), S(u"0,2"));
        EXPECT_EQ(GetHoldOrderBuyExtended(Pair, S(u"S1"), S(u"sell"), S(u"long"), S(c.birza), {}), S(c.expected));
    }
}

TEST_F(OrderDescription, AFailureOnAPumpThreadGoesToThePumpLogWithItsName)
{
    // The sale needs the fee column, so dropping it makes the lookup fail on either kind of
    // thread.
    database().execute(S(u"alter table ORDERBUY drop KOMISSIYA"));
    EXPECT_EQ(GetHoldOrderBuyExtended(Pair, S(u"S1"), S(u"sell"), S(u"long"), S(u"BINANCE"), S(u"Pump100_200")),
              QString());
    // This has to be checked before the second call below, which writes its own failure to the
    // main log.
    EXPECT_TRUE(dayLogTexts(DayLog::Main).isEmpty());
    testsupport::expectFailureLines(
        dayLogTexts(DayLog::Pump),
        {tradingtest::summaryLine(S(u"Pump100_200 ")),
         tradingtest::detailLine(S(u"Pump100_200 "), S(u"функция: GetHoldOrderBuyExtended"))});

    // The same failure without a thread name goes to the main log, and its lines carry no name in
    // front.
    EXPECT_EQ(GetHoldOrderBuyExtended(Pair, S(u"S1"), S(u"sell"), S(u"long"), S(u"BINANCE"), {}), QString());
    testsupport::expectFailureLines(
        dayLogTexts(DayLog::Main),
        {tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"функция: GetHoldOrderBuyExtended"))});
}

} // namespace
