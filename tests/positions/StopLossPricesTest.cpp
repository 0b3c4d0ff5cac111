// The stop-loss prices of an order and of a manual order, their recomputation after a pair edit, the break-even
// percent of every pair, and the trailing texts and queries the windows show.

#include "StopLossFixture.h"

#include <gtest/gtest.h>

#include "positions/StopLoss.h"
#include "trading/ordercreate/OrderDescription.h"

namespace {

using testsupport::S;
using namespace positions;

class StopLossPrices : public StopLossFixture
{
};

// For each case the price is first calculated alone; outside the pump case the pair edit is then
// run with the same inputs and must store that same price. A result of 0 means no stop loss
// applies, and the edit must then leave the row alone.
TEST_F(StopLossPrices, FirstStopLossOfAnOrder)
{
    sql(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('LTC/BTC', '0.01', 'EXMO')"));
    sql(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, STOPLOSS, TRAILINGSTOP, BIRZA) values ('0.01', '0', '1', "
          u"'EXMO')"));
    // Buying at 100 with 2 % gives 100 - 2 = 98, while a fixed price of 95 replaces the
    // percentage. The pump case uses the group's percentage instead: 0 % off 100 leaves 100, even
    // with the pair's switch off and the type buy.
    const struct Case
    {
        const char* what;
        const char16_t* pairSettings;
        const char16_t* type;
        bool pump;
        const char16_t* expected;
    } cases[] = {
        {"percent", u"STOPLOSS='да', STOPLOSSPROCENT='2', STOPLOSSFIKS='0'", u"sell", false, u"98.00000000"},
        {"fixed price wins", u"STOPLOSS='да', STOPLOSSPROCENT='2', STOPLOSSFIKS='95'", u"sell", false, u"95.00000000"},
        {"stop loss off", u"STOPLOSS='нет', STOPLOSSPROCENT='2', STOPLOSSFIKS='0'", u"sell", false, u"0"},
        {"buy order", u"STOPLOSS='да', STOPLOSSPROCENT='2', STOPLOSSFIKS='0'", u"buy", false, u"0"},
        {"nothing set", u"STOPLOSS='да', STOPLOSSPROCENT='0', STOPLOSSFIKS=''", u"sell", false, u"0"},
        {"pump group with stop loss 0", u"STOPLOSS='нет'", u"buy", true, u"100.00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pairSet(QString::fromUtf16(c.pairSettings));
        // 50 and 101 match no expected result, so a recomputed row (new stop loss, trailing price
        // 0) differs from an untouched one in both columns.
        rowSet(S(u"STOPLOSS='50', TRAILINGPRICE='101'"));
        EXPECT_EQ(GetStopLossPriceOrder(QString::fromUtf16(c.type), S(u"100"), Pair, m_birza, c.pump,
                                        c.pump ? S(u"Pump0_100") : QString()),
                  QString::fromUtf16(c.expected));
        if (c.pump)
            continue;
        // The pair edit recomputes the sell order's stop loss and starts its trailing stop anew, or leaves it.
        EditValPairUpdateStopLoss(QString::fromUtf16(c.type), S(u"100"), S(u"S1"), Pair, m_birza);
        const bool changed = QString::fromUtf16(c.expected) != u"0";
        EXPECT_EQ(rowValue(S(u"STOPLOSS")), changed ? QString::fromUtf16(c.expected) : S(u"50"));
        EXPECT_EQ(rowValue(S(u"TRAILINGPRICE")), changed ? S(u"0") : S(u"101"));
        if (changed) {
            EXPECT_EQ(mainLines().last(), S(u"Ручное обновление. По ордеру S1") + figures() +
                                              S(u" изменено значение StopLoss c 50.00000000 BTC на ") +
                                              QString::fromUtf16(c.expected) + S(u" BTC"));
        }
    }
    // The manual rule: no switch test.
    pairSet(S(u"STOPLOSS='нет', STOPLOSSPROCENT='2', STOPLOSSFIKS='0'"));
    // 98 comes out although the switch is off, where the order rule above gives 0.
    EXPECT_EQ(GetStopLossPriceManual(S(u"100"), Pair, m_birza), S(u"98.00000000"));
}

TEST_F(StopLossPrices, BreakEvenPercentOfEveryPair)
{
    // The row starts at 0.2, so writing 0 first proves that the second call really stores its
    // value: 0.2, twice the fee of 0.1.
    UpdateFirstTrailingStop(0, m_birza);
    EXPECT_EQ(database().scalar(S(u"select TRAILINGSTOPFIRSTPROCENT from VALUTNAYAPARA")), S(u"0"));
    UpdateFirstTrailingStop(1, m_birza);
    EXPECT_EQ(database().scalar(S(u"select TRAILINGSTOPFIRSTPROCENT from VALUTNAYAPARA")), S(u"0.2"));
}

TEST_F(StopLossPrices, NextTrailingEventAndResultAtAPrice)
{
    // Not active: B 100, fee 0.1, step 1 -> 101.2; active: the stop loss plus the step.
    EXPECT_EQ(GetTrailingStopActivationPrice(S(u"S1"), Pair, m_birza, false, {}), S(u"101.20000000"));
    // A trailing price above zero marks the stop as active. The next raise is then counted from
    // the stop loss: 100.4 * 1.01 = 101.404.
    rowSet(S(u"TRAILINGPRICE='101.2', STOPLOSS='100.4'"));
    EXPECT_EQ(GetTrailingStopActivationPrice(S(u"S1"), Pair, m_birza, false, {}), S(u"101.40400000"));
    rowSet(S(u"TRAILINGPRICE='', PRICE='0'"));
    EXPECT_EQ(GetTrailingStopActivationPrice(S(u"S1"), Pair, m_birza, false, {}), S(u"---"));

    // 1 coin less the fee 0.1 % sold at 110 against 100 spent.
    EXPECT_EQ(GetStopLossProfitProcentView(S(u"S1"), S(u"110"), Pair, m_birza), S(u"9.89"));
    // ORDERSELLS is the amount spent and the divisor of the percentage; 0 must give 0.00 and not a
    // division by zero.
    rowSet(S(u"ORDERSELLS='0'"));
    EXPECT_EQ(GetStopLossProfitProcentView(S(u"S1"), S(u"110"), Pair, m_birza), S(u"0.00"));
}

TEST_F(StopLossPrices, TrailingColumnOfTheBoardAndItsQueries)
{
    const auto open = [&](const QString& id, const QString& trailing, const QString& stop) {
        sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, TRAILINGSTOP, STOPLOSS, BIRZA) values "
              u"('%1', 'LTC/BTC', 'sell', '%2', '%3', '%4')")
                .arg(id, trailing, stop, m_birza));
    };
    sql(S(u"insert into EXMO_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('LTC/BTC', '1')"));
    EXPECT_EQ(GetActiveOrdersWithTrailingStop(S(u"S1"), Pair, m_birza), S(u"---"));
    EXPECT_FALSE(GetWebServerGenereateTrailingStopExist({}, Pair, m_birza));
    open(S(u"S1"), S(u"101.40400000 +1"), S(u"100.4(+0.4)"));
    EXPECT_EQ(GetActiveOrdersWithTrailingStop(S(u"S1"), Pair, m_birza), S(u"101 +1"));
    EXPECT_TRUE(GetWebServerGenereateTrailingStopExist(S(u"S1"), Pair, m_birza));
    EXPECT_TRUE(GetWebServerGenereateTrailingStopExist({}, Pair, m_birza));
    setExchange(S(u"YOBIT"));
    // setExchange does not touch OPENORDERS, so the open order is moved by hand to stay on the
    // pair's exchange.
    sql(S(u"update OPENORDERS set BIRZA='YOBIT'"));
    EXPECT_EQ(GetActiveOrdersWithTrailingStop(S(u"S1"), Pair, m_birza), S(u"101.40400000 +1"));
    open(S(u"S2"), S(u"101"), S(u"90(-10)"));
    // One open order shows its own text, two show a count, and the third below switches to the
    // fixed text for more than two.
    EXPECT_EQ(GetActiveOrdersWithTrailingStop(S(u"S1"), Pair, m_birza), S(u"2 активных"));
    // S2 has a trailing text, but its stop text shows a minus and it is not reported: a filled
    // TRAILINGSTOP alone is not enough.
    EXPECT_FALSE(GetWebServerGenereateTrailingStopExist(S(u"S2"), Pair, m_birza));
    open(S(u"S3"), S(u"102"), S(u"90"));
    EXPECT_EQ(GetActiveOrdersWithTrailingStop(S(u"S1"), Pair, m_birza), S(u"более 2х активных"));

    rowSet(S(u"TRAILINGPRICE='101.2'"));
    // The new row has TRAILINGPRICE 0, so only S1 counts as trailing.
    addRow(S(u"B2"), S(u"S2"));
    EXPECT_EQ(GetActiveOrdersWithTrailingStopFormOrderBuy(m_birza), QStringList{S(u"S1")});
}

} // namespace
