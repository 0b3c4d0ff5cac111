// The side routines of order placement on a real database: the price judgement and the first-sell switch-off.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "trading/ordercreate/OrderCreateSide.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using testsupport::S;

// Runs two side routines of order placement against a temporary database that the fixture seeds
// with one price row and one pair row for LTC/BTC on BINANCE. The price test looks only at the
// returned word, while the switch-off tests call the routine first and then read its effect from
// the pair row or the main day log.
class OrderCreateSide : public DatabaseTest
{
protected:
    OrderCreateSide()
    {
        database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) values "
                             u"('LTC/BTC', 'BINANCE', '0.0030', '0.0032')"));
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, FIRSTSELL) values ('LTC/BTC', 'BINANCE', "
                             u"'да')"));
    }
};

TEST_F(OrderCreateSide, PriceIsHighOnlyAboveTheCurrentPriceOfItsSide)
{
    // Equality counts as low: a sell at 0.0032 equals SELL and gives низкая, while 0.00321 gives
    // высокая. A buy at 0.0031 is high against BUY 0.0030 although it is still under SELL,
    // market_buy is judged by BUY as well, and a decimal comma is accepted.
    const struct
    {
        const char16_t* type;
        const char16_t* price;
        const char16_t* expected;
    } cases[] = {
        {u"sell", u"0.0032", u"низкая"}, {u"sell", u"0.00321", u"высокая"}, {u"sell", u"0.0031", u"низкая"},
        {u"buy", u"0.0030", u"низкая"},  {u"buy", u"0.0031", u"высокая"},   {u"market_buy", u"0.0031", u"высокая"},
        {u"buy", u"0,0031", u"высокая"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.type).toStdString() + ' ' + QString::fromUtf16(c.price).toStdString());
        EXPECT_EQ(GetPriceHighLow(S(c.type), S(c.price), S(u"LTC/BTC"), S(u"BINANCE")), S(c.expected));
    }
}

TEST_F(OrderCreateSide, FirstSellIsSwitchedOffWithItsLine)
{
    FirstSellDisabled(S(u"LTC/BTC"), S(u"BINANCE"), S(u"9001"));
    // The query needs no where clause because the fixture's row is the only one in the table.
    EXPECT_EQ(database().scalar(S(u"select FIRSTSELL from VALUTNAYAPARA")), S(u"нет"));
    EXPECT_EQ(dayLogTexts(DayLog::Main),
              QStringList{S(u"По валютной паре LTC/BTC отключен параметр \"Начинать с продажи\", т.к. создан ордер на "
                            u"продажу 9001")});
}

TEST_F(OrderCreateSide, AFailedSwitchOffWritesOnlyTheDetailLine)
{
    // Without the column the switch-off cannot succeed, so the line about sell order 9001 must not
    // be written.
    database().execute(S(u"alter table VALUTNAYAPARA drop FIRSTSELL"));
    FirstSellDisabled(S(u"LTC/BTC"), S(u"BINANCE"), S(u"9001"));
    testsupport::expectFailureLines(dayLogTexts(DayLog::Main),
                                    {tradingtest::detailLine({}, S(u"процедура: FirstSellDisabled"))});
}

} // namespace
