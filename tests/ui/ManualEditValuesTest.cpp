// The values and checks of the two manual edit windows, without their widgets.

#include <gtest/gtest.h>

#include "TextLiteral.h"
#include "ui/positions/ManualEditValues.h"

namespace {

using testsupport::S;
using namespace manualedit;

// Runs tables of cases through functions that take and return plain values, with percent() and
// own() each building an Options that has one box ticked. The price functions answer in three
// ways: a price with eight decimals, empty text when a ticked option yields no price, and nullopt
// when nothing is ticked. raiseRefusal() then takes the options and the price, and answers with
// the text for the user or with nullopt when the raise may go on.
Options percent(const QString& entry)
{
    return {.percentTicked = true, .percentEntry = entry};
}

Options own(const QString& value)
{
    return {.ownTicked = true, .ownValue = value};
}

TEST(ManualEditValues, RaisePrice)
{
    struct Case
    {
        QString current;
        Options options;
        std::optional<QString> expected;
    };
    // 100 raised by 15% gives 115.00000000, and a decimal comma is read like a point. Zero and an
    // empty entry both give empty text rather than a price of zero.
    for (const Case& c : {Case{S(u"1.00000000"), percent(S(u"0.05%")), S(u"1.00050000")},
                          Case{S(u"100"), percent(S(u"15%")), S(u"115.00000000")},
                          Case{S(u"100"), own(S(u"101,5")), S(u"101.50000000")}, Case{S(u"100"), own(S(u"0")), S(u"")},
                          Case{S(u"100"), own(S(u"")), S(u"")}, Case{S(u"100"), percent({}), S(u"")},
                          Case{S(u"100"), Options{}, std::nullopt}}) {
        SCOPED_TRACE((c.current + u' ' + c.options.percentEntry + u' ' + c.options.ownValue).toStdString());
        EXPECT_EQ(ManualEditSellOrderNewPrice(c.current, c.options), c.expected);
    }
}

TEST(ManualEditValues, StopLossValue)
{
    struct Case
    {
        QString base;
        Options options;
        std::optional<QString> expected;
    };
    // The sign sets the direction: "- 2,5%" of 100 is 100 * 0.975 = 97.5. A base of "null" leaves
    // a percent nothing to work on, while an own value needs no base.
    for (const Case& c :
         {Case{S(u"100"), percent(S(u"- 2,5%")), S(u"97.50000000")},
          Case{S(u"100"), percent(S(u"+ 20%")), S(u"120.00000000")},
          Case{S(u"100"), percent(S(u"- 0.05%")), S(u"99.95000000")}, Case{S(u"null"), percent(S(u"+ 1%")), S(u"")},
          Case{S(u"null"), own(S(u"95")), S(u"95.00000000")}, Case{S(u"100"), Options{}, std::nullopt}}) {
        SCOPED_TRACE((c.base + u' ' + c.options.percentEntry + u' ' + c.options.ownValue).toStdString());
        EXPECT_EQ(ManualEditStopLossNewPrice(c.base, c.options), c.expected);
    }
    EXPECT_TRUE(stopLossPercents().contains(S(u"- 2,5%")));
    EXPECT_EQ(stopLossPercents().size(), 20);
    EXPECT_EQ(raisePercents().first(), S(u"0.05%"));
}

TEST(ManualEditValues, RaiseChecks)
{
    struct Case
    {
        Options options;
        QString newPrice;
        std::optional<QString> expected;
    };
    // The current price is 1.00000000: an equal price passes and 0.99999999 is refused. The first
    // case has a good price but no option, so the missing option alone must refuse it.
    for (const Case& c :
         {Case{Options{}, S(u"1.00000000"), S(u"Не выбран параметр поднятия")},
          Case{own(S(u"0")), S(u""), S(u"Не указана новая цена")}, Case{own(S(u"1")), S(u"1.00000000"), std::nullopt},
          Case{own(S(u"0.99999999")), S(u"0.99999999"), S(u"Новая цена не может быть ниже текущей цены")},
          Case{percent(S(u"0.1%")), S(u"1.00100000"), std::nullopt}}) {
        SCOPED_TRACE((c.newPrice).toStdString());
        EXPECT_EQ(raiseRefusal(c.options, c.newPrice, S(u"1.00000000")), c.expected);
    }
    EXPECT_EQ(raisePercent(percent(S(u"2.5%"))), S(u"2.5"));
    // An own value has no percent, which is reported as "0" and not as empty text.
    EXPECT_EQ(raisePercent(own(S(u"3"))), S(u"0"));
}

TEST(ManualEditValues, GridTextsAndTheTrailingStopLoss)
{
    EXPECT_EQ(withoutFigure(S(u"0.95(+1.2)")), S(u"0.95"));
    EXPECT_EQ(withoutFigure(S(u"null")), S(u"null"));
    // 1% of 110 is 1.1, which leaves 108.9.
    EXPECT_EQ(stopLossOfTrailing(S(u"110"), 1), S(u"108.90000000"));
}

} // namespace
