// The short calculator without its windows on a real database: the profit cell and the table's size, when the
// calculator shows "null", what it takes from and gives to the pair editor, the ladder table's sums over the cut
// amounts, and the short orders window's fill with its parameters.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "positions/shorts/ShortEmulation.h"
#include "positions/shorts/ShortLadder.h"
#include "services/Globals.h"

namespace {

using testsupport::S;
using namespace shortcalc;

const QString Pair = QStringLiteral("BTC/USDT");

// Gives the tests a database with the pair's decimals for two exchanges, and the globals the
// calculator reads. Two exchanges with different steps let a test show that quantities are cut by
// the exchange passed in.
class ShortEmulation : public DatabaseTest
{
protected:
    ShortEmulation()
    {
        // BTC/USDT: 2 tick and 5 step decimals on BINANCE, 4 and 2 on HITBTC.
        database().execute(S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values ('BTC/USDT', "
                             u"'0.01000000', '0.00001000')"));
        database().execute(S(u"insert into HITBTC_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values ('BTC/USDT', "
                             u"'0.00010000', '0.01000000')"));
        ActiveBirzaName.set(S(u"BINANCE"));
    }
    // The fee and the active exchange are globals that outlive a test, so they are put back here;
    // a fee of 0.1 left behind would change the figures of the next test.
    ~ShortEmulation() override
    {
        KomissiyaBirza.store(0);
        ActiveBirzaName.set({});
    }

    // A set of inputs that computes. The cases below change a field or two of it, so a refusal can
    // be traced to that change. The short deposit has to stay at or above the long one.
    static Inputs valid()
    {
        return {.depoLong = S(u"100"),
                .priceLong = S(u"100"),
                .depoShort = S(u"700"),
                .koefficient = S(u"2"),
                .procentDown = S(u"2"),
                .profit = S(u"1"),
                .countOrders = 3,
                .pair = Pair};
    }
    int historyRecords() { return database().scalar(S(u"select count(*) from ORDERCREATE_HISTORY")).toInt(); }
};

TEST_F(ShortEmulation, ProfitCellTakesTheFeeFromBothSides)
{
    // The fee is a percentage: 2 coins at 110 bring 220, less 0.1% is 219.78, less the 200 spent
    // is 19.78. The 10.00% beside it is not 19.78 / 200, which would be 9.89%, so one figure
    // cannot be checked from the other.
    KomissiyaBirza.store(0.1);
    // T = 1 (ladder) + 100 / 100 (long) = 2, sold at 110; spent 100 + 100.
    EXPECT_EQ(GetShortRachetCellText(S(u"YOBIT"), Pair, S(u"100"), S(u"100"), S(u"110"), 1, 100),
              S(u"19.78000000 (10.00%)"));
    // On HITBTC the total quantity is cut to 2 decimals first: 1.999 + 1 sells as 2.99.
    EXPECT_EQ(GetShortRachetCellText(S(u"HITBTC"), Pair, S(u"100"), S(u"100"), S(u"100"), 1.999, 200),
              GetShortRachetCellText(S(u"YOBIT"), Pair, S(u"100"), S(u"100"), S(u"100"), 1.99, 200));
    // Nothing to divide by: no text instead of a figure.
    EXPECT_EQ(GetShortRachetCellText(S(u"YOBIT"), Pair, S(u"0"), S(u"100"), S(u"110"), 1, 100), QString());
    // Here the spent amount is 0 as well, so the total spent is 0 and there is no base for a
    // percentage.
    EXPECT_EQ(GetShortRachetCellText(S(u"YOBIT"), Pair, S(u"100"), S(u"0"), S(u"110"), 1, 0), QString());
}

TEST_F(ShortEmulation, TableGrowsWithItsLastRowUpTo500)
{
    // Rows stand 17 apart from 6, so row 30 is at 6 + 29 * 17 = 499 and row 31 at 516. Up to 499
    // the scroll box is the last top plus 15 and the client area 70 more: 40 gives 55 and 125. At
    // 516 both take fixed sizes, 500 and 565, which are smaller than those for 30 rows.
    const struct
    {
        int rows, top, scrollBox, client;
    } cases[] = {{3, 40, 55, 125}, {5, 74, 89, 159}, {30, 499, 514, 584}, {31, 516, 500, 565}};
    EXPECT_EQ(rachetRowTop(0), 6);
    EXPECT_EQ(rachetRowTop(1), 23);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(rachetRowTop(c.rows - 1), c.top);
        const RachetHeights h = FitFormShortRachetEmulationHeight(c.top);
        EXPECT_EQ(h.scrollBox, c.scrollBox);
        EXPECT_EQ(h.client, c.client);
    }
}

TEST_F(ShortEmulation, ResultsAreNullUntilEveryFieldReadsAsANumber)
{
    // Each case builds its inputs in a lambda called on the spot. Besides text that is no number,
    // the results are refused for a koefficient ending in a separator, a zero koefficient or long
    // price, a missing pair, and a short deposit below the long one. A point and a comma are both
    // accepted inside a number.
    const struct
    {
        const char* what;
        Inputs in;
        bool computed;
    } cases[] = {
        {"short deposit below the long one",
         [] {
             Inputs i = valid();
             i.depoLong = S(u"100");
             i.depoShort = S(u"50");
             return i;
         }(),
         false},
        {"koefficient ending in a point",
         [] {
             Inputs i = valid();
             i.koefficient = S(u"2.");
             return i;
         }(),
         false},
        {"koefficient ending in a comma",
         [] {
             Inputs i = valid();
             i.koefficient = S(u"2,");
             return i;
         }(),
         false},
        {"koefficient 0",
         [] {
             Inputs i = valid();
             i.koefficient = S(u"0");
             return i;
         }(),
         false},
        {"koefficient 2.5",
         [] {
             Inputs i = valid();
             i.koefficient = S(u"2.5");
             return i;
         }(),
         true},
        {"koefficient 2,5",
         [] {
             Inputs i = valid();
             i.koefficient = S(u"2,5");
             return i;
         }(),
         true},
        {"an empty profit",
         [] {
             Inputs i = valid();
             i.profit.clear();
             return i;
         }(),
         false},
        {"two separators",
         [] {
             Inputs i = valid();
             i.procentDown = S(u"1.2.3");
             return i;
         }(),
         false},
        {"a lone comma",
         [] {
             Inputs i = valid();
             i.depoShort = S(u",");
             return i;
         }(),
         false},
        {"a zero long price",
         [] {
             Inputs i = valid();
             i.priceLong = S(u"0");
             return i;
         }(),
         false},
        {"no pair chosen",
         [] {
             Inputs i = valid();
             i.pair.clear();
             return i;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The editor's pair equals the chosen one, so in these cases applyEnabled follows the
        // fields alone; the next test varies the pair.
        const Results r = ShortEmulationRecalc(c.in, Pair, S(u"USDT"), S(u"BINANCE"));
        EXPECT_EQ(r.infoEnabled, c.computed);
        EXPECT_EQ(r.applyEnabled, c.computed);
        EXPECT_EQ(r.profit, S(u"null")) << "no profit figure is shown";
        if (c.computed) {
            // The two deposits added: 100 + 700.
            EXPECT_EQ(r.allDepo, S(u"800 USDT"));
            EXPECT_TRUE(r.allCount.endsWith(S(u" BTC"))) << r.allCount.toStdString();
        } else {
            EXPECT_EQ(r.allDepo, S(u"null"));
            EXPECT_EQ(r.allCount, S(u"null"));
            // Without results there is no caption at all, which is different from the text "null"
            // in the figures.
            EXPECT_FALSE(r.applyCaption.has_value());
        }
    }
    // The worked ladder's totals: the long coin and the three levels' quantities, each price and the running total
    // cut to the pair's decimals.
    QString total;
    // The expected total comes from the ladder routine itself, with the figures of valid() written
    // out again. A change in valid() has to be repeated here.
    GetShortEmulationTotal(3, S(u"2"), S(u"700"), S(u"100"), S(u"100"), S(u"2"), S(u"1"), Pair, S(u"BINANCE"), 0,
                           total);
    const Results r = ShortEmulationRecalc(valid(), Pair, S(u"USDT"), S(u"BINANCE"));
    EXPECT_EQ(r.allCount, total + S(u" BTC"));
    // Three levels of 2% each make 6%. The "\r" is the line break inside the caption.
    EXPECT_EQ(r.allDownLabel, S(u"Общий % падения\r6%"));
}

TEST_F(ShortEmulation, OnlyThePairTheEditorShowedTakesTheSettings)
{
    Results r = ShortEmulationRecalc(valid(), Pair, S(u"USDT"), S(u"BINANCE"));
    EXPECT_TRUE(r.applyEnabled);
    EXPECT_EQ(r.applyCaption, S(u"Перенести настройку short в валютную пару BTC/USDT"));
    // A different pair in the editor blocks just the transfer: the figures stay available, and the
    // caption loses the pair's name.
    r = ShortEmulationRecalc(valid(), S(u"ETH/USDT"), S(u"USDT"), S(u"BINANCE"));
    EXPECT_FALSE(r.applyEnabled);
    EXPECT_TRUE(r.infoEnabled);
    EXPECT_EQ(r.applyCaption, S(u"Перенести настройку short в валютную пару"));
}

TEST_F(ShortEmulation, OpeningTakesTheEditorsValuesAndItsAutomaticOnes)
{
    // The typed values differ from the automatic ones, so the checks can tell which of the two was
    // taken.
    EditorFields e{.depoProcent = S(u"10"),
                   .longProcentCaption = S(u"Будет использоваться депо: 25.50000000 USDT"),
                   .shortDepo = S(u"300"),
                   .koefficient = S(u"1.5"),
                   .koefficientAuto = true,
                   .procentDown = S(u"3"),
                   .procentDownAuto = true,
                   .profit = S(u"1.2"),
                   .profitAuto = true,
                   .countOrders = 7};
    Inputs in = openingInputs(e);
    // The deposit is cut out of the caption's text, between the colon and the currency. The 10
    // typed as a percent is not used as an amount.
    EXPECT_EQ(in.depoLong, S(u"25.50000000"));
    EXPECT_EQ(in.depoShort, S(u"300"));
    // With the automatic flags on, the typed 1.5, 3 and 1.2 are ignored and 1, 2 and 0.8 are used.
    EXPECT_EQ(in.koefficient, S(u"1"));
    EXPECT_EQ(in.procentDown, S(u"2"));
    EXPECT_EQ(in.profit, S(u"0.8"));
    EXPECT_EQ(in.countOrders, 7);

    e.koefficientAuto = e.procentDownAuto = e.profitAuto = false;
    // The caption still holds 25.50000000, but an empty percent field means no deposit, so the
    // caption is then not read.
    e.depoProcent.clear();
    in = openingInputs(e);
    EXPECT_EQ(in.depoLong, QString()) << "no deposit typed in the editor";
    EXPECT_EQ(in.koefficient, S(u"1.5"));
    EXPECT_EQ(in.procentDown, S(u"3"));
    EXPECT_EQ(in.profit, S(u"1.2"));
}

TEST_F(ShortEmulation, ApplyTicksTheAutomaticValuesAndCopiesTheRestAsTyped)
{
    // The automatic values are recognised by their text, not their number: "2" ticks the box and
    // empties the field, "2.0" is copied as typed. The profit has its comma turned into a point
    // first, so "0,8" counts as 0.8 and "1,25" arrives as "1.25", while the percent down keeps its
    // comma as "1,5".
    const struct
    {
        const char16_t *down, *profit;
        bool downAuto;
        const char16_t* downText;
        bool profitAuto;
        const char16_t* profitText;
    } cases[] = {
        {u"2", u"0.8", true, u"", true, u""},
        {u"2.0", u"0,8", false, u"2.0", true, u""},
        {u"1,5", u"1,25", false, u"1,5", false, u"1.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.down).toStdString());
        Inputs in = valid();
        in.procentDown = S(c.down);
        in.profit = S(c.profit);
        const Apply a = applyToEditor(in);
        EXPECT_EQ(a.shortDepo, S(u"700"));
        EXPECT_EQ(a.koefficient, S(u"2"));
        EXPECT_EQ(a.procentDownAuto, c.downAuto);
        EXPECT_EQ(a.procentDown, S(c.downText));
        EXPECT_EQ(a.profitAuto, c.profitAuto);
        EXPECT_EQ(a.profit, S(c.profitText));
        EXPECT_EQ(a.countOrders, 3);
    }
}

TEST_F(ShortEmulation, LadderRowsSumTheAmountsAsShown)
{
    KomissiyaBirza.store(0.1);
    // HITBTC, 2 step decimals: 400 over three equal levels shows 133.33 (133.33333333) each.
    Inputs in = valid();
    // With a koefficient of 1 the levels are equal: 400 / 3 = 133.33333333, cut to 133.33 by
    // HITBTC's two step decimals.
    in.depoShort = S(u"400");
    in.koefficient = S(u"1");
    const RachetTable table = ShortRachetEmulationFill(in, S(u"HITBTC"));
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.infoPriceLong, S(u"Цены покупки и продажи рассчиты от\rцены ордера long 100 USDT и депо 100 USDT"));
    EXPECT_EQ(table.rows[0].quantity, S(u"133.33 (133.33333333)"));
    EXPECT_EQ(table.rows[1].level, S(u"2"));
    // The same 17-step layout as rachetRowTop: 6 + 2 * 17 = 40 for the third row.
    EXPECT_EQ(table.rows[2].top, 40);

    // Running sums over the levels: each row's sell price and profit belong to the ladder bought
    // down to that level, not to the level alone. The amounts go 133.33, 266.66, 399.99.
    double amount = 0, quantity = 0;
    for (const RachetRow& row : table.rows) {
        amount += 133.33;
        // The quantity is worked out from the buy price as the table shows it, so it matches what
        // a reader of the table would calculate.
        quantity += 133.33 / row.priceBuy.toDouble();
        QString sell;
        GetShortPriceSellEmulation(S(u"1"), Pair, S(u"HITBTC"), 100, amount, 1, quantity, sell);
        EXPECT_EQ(row.priceSell, sell);
        EXPECT_EQ(row.profit, GetShortRachetCellText(S(u"HITBTC"), Pair, S(u"100"), S(u"100"), sell, quantity, amount));
    }
    // The cut amounts add up to 399.99, not 400. This check proves that the difference reaches the
    // profit text, without which the comparisons in the loop could not tell the two apart.
    EXPECT_NE(table.rows[2].profit,
              GetShortRachetCellText(S(u"HITBTC"), Pair, S(u"100"), S(u"100"), table.rows[2].priceSell, quantity, 400))
        << "the uncut amounts would give another profit";
    // Every level leaves the ladder routine's two journal records for each of its two figures.
    EXPECT_EQ(historyRecords(), 12);
}

TEST_F(ShortEmulation, LadderTableBuildsNoRowsWithoutUsableFigures)
{
    // The first four cases spoil the inputs; the last keeps them valid and changes the exchange,
    // so its empty table is due to the exchange alone.
    const struct
    {
        const char* what;
        Inputs in;
        const char16_t* birza;
    } cases[] = {
        {"zero long price",
         [] {
             Inputs i = valid();
             i.priceLong = S(u"0");
             return i;
         }(),
         u"BINANCE"},
        {"empty long deposit",
         [] {
             Inputs i = valid();
             i.depoLong.clear();
             return i;
         }(),
         u"BINANCE"},
        {"zero long deposit",
         [] {
             Inputs i = valid();
             i.depoLong = S(u"0");
             return i;
         }(),
         u"BINANCE"},
        {"a koefficient that is no number",
         [] {
             Inputs i = valid();
             i.koefficient = S(u"1.2.3");
             return i;
         }(),
         u"BINANCE"},
        {"an exchange outside the five", valid(), u"LIVECOIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ShortRachetEmulationFill(c.in, S(c.birza)).rows.empty());
    }
    // A profit of 0 loses what the cut quantities drop: the table says so.
    KomissiyaBirza.store(0.1);
    Inputs in = valid();
    in.profit = S(u"0");
    const RachetTable table = ShortRachetEmulationFill(in, S(u"BINANCE"));
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_TRUE(table.negativeProfit);
    // Fee, exchange and ladder are the same as for the table above, so the flag depends here on
    // the profit of 1 against 0.
    EXPECT_FALSE(ShortRachetEmulationFill(valid(), S(u"BINANCE")).negativeProfit);
}

// Adds the orders tables to the calculator's fixture. What counts as an active short is its row in
// ORDERSSHORTCURRENT: short 7 has one, shorts 5 and 4 have ladder rows alone.
class ShortOrdersFill : public ShortEmulation
{
protected:
    ShortOrdersFill()
    {
        // Short 7 of BTC/USDT (active), an old short 5's unbought buy, and ETH/USDT's unbought buy.
        database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, "
                             u"ORDERSELLS, ORDERID, BIRZA) values ('7', '14.12.2026 10:00:00', 'BTC/USDT', '1', '100', "
                             u"'100', 'L1', 'BINANCE')"));
        ladder(S(u"7"), S(u"B1"), S(u"buy"), S(u"Да"), Pair);
        ladder(S(u"7"), S(u"B2"), S(u"buy"), S(u"Нет"), Pair);
        ladder(S(u"7"), S(u"S1"), S(u"sell"), S(u"Нет"), Pair);
        ladder(S(u"5"), S(u"B0"), S(u"buy"), S(u"Нет"), Pair);
        ladder(S(u"4"), S(u"E1"), S(u"buy"), S(u"Нет"), S(u"ETH/USDT"));
        ladder(S(u"4"), S(u"E2"), S(u"buy"), S(u"Да"), S(u"ETH/USDT"));
    }
    // The markers are numbered by argument, not by place in the text: the pair is the fifth
    // argument and fills %5, the third of the values. Quantity, price and exchange are fixed, as
    // no check here looks at them for a single row.
    void ladder(const QString& idShort, const QString& id, const QString& type, const QString& sell,
                const QString& pair)
    {
        database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, "
                             u"ORDERSELLS, SELL, TYPEORDER, BIRZA) values ('%1', '%2', '14.12.2026 11:00:00', '%5', "
                             u"'1', '90', '90', '%4', '%3', 'BINANCE')")
                               .arg(idShort, id, type, sell, pair));
    }
    // Sorted, so the checks compare which rows are listed and say nothing about their order.
    static QStringList ids(const shortorders::ViewFill& fill)
    {
        QStringList result;
        for (int row = 0; row < int(fill.rows.values.size()); ++row)
            result << shortorders::value(fill.rows, row, u"ORDERID");
        result.sort();
        return result;
    }
};

TEST_F(ShortOrdersFill, AnActiveShortListsAllItsRowsWithItsProfit)
{
    const std::optional<shortorders::ViewFill> fill = ShortOrdersNotBuyViewFill(Pair, S(u"BINANCE"));
    ASSERT_TRUE(fill);
    // B1 is listed although it is bought, because the active short shows its whole ladder. B0
    // belongs to the same pair but to the old short 5 and stays out.
    EXPECT_EQ(ids(*fill), (QStringList{S(u"B1"), S(u"B2"), S(u"S1")}));
    // Just the heading is compared; the amount after it is left open.
    EXPECT_TRUE(fill->profitText.startsWith(S(u"Профит(примерный) в случае продажи ордера short\r")))
        << fill->profitText.toStdString();
}

TEST_F(ShortOrdersFill, WithoutAnActiveShortOnlyTheUnboughtBuysShowAndNoProfit)
{
    std::optional<shortorders::ViewFill> fill = ShortOrdersNotBuyViewFill(S(u"ETH/USDT"), S(u"BINANCE"));
    ASSERT_TRUE(fill);
    // ETH/USDT has no active short, so the list falls back to buys not yet filled: E1 is shown,
    // the bought E2 is not.
    EXPECT_EQ(ids(*fill), QStringList{S(u"E1")});
    EXPECT_TRUE(fill->profitText.isEmpty());
    // Every pair's active shorts: short 7's rows, no profit without a pair.
    fill = ShortOrdersNotBuyViewFill({}, S(u"BINANCE"));
    ASSERT_TRUE(fill);
    // B0 and E1 are unbought buys too, but without a pair the list is drawn from active shorts and
    // theirs are not active.
    EXPECT_EQ(ids(*fill), (QStringList{S(u"B1"), S(u"B2"), S(u"S1")}));
    EXPECT_TRUE(fill->profitText.isEmpty());
}

TEST_F(ShortOrdersFill, APairThatIsSqlFindsNothing)
{
    // The text has to be matched as a name. Placed in the query as it stands, its quote would end
    // the string and the condition after it would hold for every row, so the empty result shows
    // that this does not happen.
    const std::optional<shortorders::ViewFill> fill = ShortOrdersNotBuyViewFill(S(u"X' OR '1'='1"), S(u"BINANCE"));
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->rows.values.empty());
    // The same for the exchange name, this time with a pair that does have rows.
    const std::optional<shortorders::ViewFill> other = ShortOrdersNotBuyViewFill(Pair, S(u"BINANCE' OR '1'='1"));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->rows.values.empty());
    // Both lookups count as ordinary empty results: a fill is returned and no call to the
    // interface is recorded.
    EXPECT_TRUE(m_ui.calls().isEmpty());
}

} // namespace
