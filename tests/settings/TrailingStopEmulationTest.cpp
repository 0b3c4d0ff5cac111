// The TrailingStop and StopLoss calculator's arithmetic without its window.

#include <gtest/gtest.h>

#include "TextLiteral.h"
#include "settings/TrailingStopEmulation.h"

namespace {

using testsupport::S;
namespace te = trailingemulation;

TEST(TrailingStopEmulation, FirstTriggerFromTheBuyPrice)
{
    struct Case
    {
        const char16_t *buy, *profit, *trailing, *stopLoss;
        const char16_t *sell, *trail, *stop; // "" when the texts do not convert
    };
    const Case cases[] = {
        {u"100", u"1", u"0.5", u"2%", u"101 USDT", u"100.9 USDT", u"98.98 USDT"},
        {u"100", u"1", u"0,5", u"2,0%", u"101 USDT", u"100.9 USDT", u"98.98 USDT"},
        // A fixed price is shown as typed, only its separator changed.
        {u"100", u"1", u"0.5", u"95,5", u"101 USDT", u"100.9 USDT", u"95.5 USDT"},
        {u"0.00012345", u"1", u"0.5", u"2%", u"0.00012468 USDT", u"0.00012456 USDT", u"0.00012219 USDT"},
        // What the key filter lets through but is no number.
        {u"1.2.3", u"1", u"0.5", u"2%", u"", u"", u""},
        {u"100", u",", u"0.5", u"2%", u"", u"", u""},
        {u"100", u"1", u"0.5", u"9.5.%", u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.buy).toStdString() + " " + QString::fromUtf16(c.stopLoss).toStdString());
        const auto r = te::firstTrigger(S(c.buy), S(c.profit), S(c.trailing), S(c.stopLoss), 0.2, S(u"USDT"));
        if (QString::fromUtf16(c.sell).isEmpty()) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->sell, S(c.sell));
        EXPECT_EQ(r->trailingStop, S(c.trail));
        EXPECT_EQ(r->stopLoss, S(c.stop));
    }
}

TEST(TrailingStopEmulation, NextTriggerFromTheShownStopLoss)
{
    struct Case
    {
        const char16_t *shown, *newBuy;
        const char16_t *trail, *stop; // "" when the texts do not convert
    };
    const Case cases[] = {
        {u"98.98 USDT", u"102", u"101.49 USDT", u"99.4749 USDT"},
        {u"98.98 USDT", u"99.4", u"null", u"null"},
        {u"98.98 USDT", u"99.4749", u"null", u"null"},
        // Above the raised price, but the trail would not lift the stop.
        {u"98.98", u"99.476", u"null", u"null"},
        {u"null", u"102", u"", u""},
        {u"98.98 USDT", u"1..2", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.shown).toStdString() + " " + QString::fromUtf16(c.newBuy).toStdString());
        const auto r = te::nextTrigger(S(c.shown), S(u"0.5"), S(c.newBuy), S(u"USDT"));
        if (QString::fromUtf16(c.trail).isEmpty()) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->trailingStop, S(c.trail));
        EXPECT_EQ(r->stopLoss, S(c.stop));
    }
}

} // namespace
