// The three look-ups in ORDERBUY on a real database, each as a table of rows and the answer they give.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "trading/openorders/OrderLookups.h"

namespace {

using testsupport::S;

// Checks three look-ups that answer questions about bought orders from ORDERBUY: whether a
// trailing stop is armed for a pair, whether an order is in parts, and at what price it was
// bought. The tests insert rows, call a look-up and compare its answer, including for missing
// rows, Null values and a failing statement. The price comes back through a variable of the
// caller, so its earlier content matters.
class BoughtOrderLookups : public DatabaseTest
{
protected:
    void row(const QString& values)
    {
        // The caller passes the values as SQL text, with its own quotes and in exactly this column
        // order.
        database().execute(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, "
                             u"TYPEPOSITION, SELLYES, TRAILINGPRICE, ORDERPARTS, PRICE) values (") +
                           values + u')');
    }
};

TEST_F(BoughtOrderLookups, TrailingStopActivationCountsOnlyUnsoldBotLongsWithAnArmedPrice)
{
    struct Case
    {
        const char16_t* values;
        bool armed;
    };
    // Each false row differs from the last, armed one in a single value, so a failing case points
    // at the condition that was lost.
    const Case cases[] = {
        {u"'1', '2', 'LTC/BTC', 'EXMO', 'ботом', 'long', 'Нет', '0', false, '1'", false},
        {u"'1', '2', 'LTC/BTC', 'EXMO', 'ботом', 'long', 'Да', '0.5', false, '1'", false},    // sold
        {u"'1', '2', 'LTC/BTC', 'EXMO', 'вручную', 'long', 'Нет', '0.5', false, '1'", false}, // by hand
        {u"'1', '2', 'LTC/BTC', 'EXMO', 'ботом', 'short', 'Нет', '0.5', false, '1'", false},
        {u"'1', '2', 'LTC/BTC', 'KUNA', 'ботом', 'long', 'Нет', '0.5', false, '1'", false},
        {u"'1', '2', 'LTC/BTC', 'EXMO', 'ботом', 'long', 'Нет', '0.5', false, '1'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.values).toStdString());
        // Leaves one row per case, otherwise an armed row could answer for another.
        database().execute(S(u"delete from ORDERBUY"));
        row(S(c.values));
        EXPECT_EQ(GetCheckStartTrailigStopValPairActivation(S(u"LTC/BTC"), S(u"EXMO")), c.armed);
    }
}

TEST_F(BoughtOrderLookups, OrderIsPartsByBuyOrSellIdAndPriceWithAPoint)
{
    row(S(u"'11', '12', 'LTC/BTC', 'EXMO', 'ботом', 'long', 'Нет', '0', true, '0,00012'"));
    row(S(u"'21', '22', 'LTC/BTC', 'EXMO', 'ботом', 'long', 'Нет', '0', false, '0.5'"));
    row(S(u"'31', '32', 'LTC/BTC', 'EXMO', 'ботом', 'long', 'Нет', '0', false, null"));
    struct Case
    {
        const char16_t* id;
        bool parts;
        const char16_t* price; // from "x" as passed
    };
    const Case cases[] = {
        {u"11", true, u"0.00012"}, {u"12", true, u"x"},  // a sell id finds the row, but no buy price
        {u"21", false, u"0.5"},    {u"31", false, u"0"}, // FALSE; a Null price
        {u"99", false, u"0"},                            // no row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.id).toStdString());
        EXPECT_EQ(GetOrderIsParts(S(c.id), S(u"LTC/BTC"), S(u"EXMO")), c.parts);
        QString price = S(u"x");
        GetPriceBuyManualStopLossAddForm(S(c.id), S(u"LTC/BTC"), S(u"EXMO"), price);
        // For id 12 the expected price is "0" and not the table's entry: the price look-up goes by
        // the buy id, so a sell id counts as no row. Comparing with a string view compares the
        // characters, not the pointers.
        EXPECT_EQ(price, c.id == std::u16string_view(u"12") ? S(u"0") : S(c.price));
    }
    EXPECT_FALSE(GetOrderIsParts(S(u"11"), S(u"LTC/BTC"), S(u"KUNA")));
}

TEST_F(BoughtOrderLookups, AFailedReadLeavesThePriceAsPassed)
{
    // Without the column the statement itself fails. That differs from finding no row, where the
    // passed price is overwritten with "0".
    database().execute(S(u"alter table ORDERBUY drop PRICE"));
    QString price = S(u"1.25");
    GetPriceBuyManualStopLossAddForm(S(u"11"), S(u"LTC/BTC"), S(u"EXMO"), price);
    EXPECT_EQ(price, S(u"1.25"));
}

} // namespace
