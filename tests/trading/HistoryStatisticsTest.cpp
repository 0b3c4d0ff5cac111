// The history statistics on a real database: the counts of profitable and losing sales, the effectiveness, the
// profit per quote currency and the word form of the order count.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "RunKinds.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/history/HistoryStatistics.h"
#include "trading/history/OrderHistory.h"
#include "trading/history/ProfitChart.h"

namespace {

using testsupport::S;

// Checks the figures of the history statistics against ORDERBUY rows written by the tests. The row
// and sale helpers insert orders, statistic runs the full read, and GetProfitRazrez and
// ChartProfitGenerate are also called directly. The fixture sets the exchange, the list of quote
// currencies and the fee settings that these functions share, and starts with the fee rule off, so
// profit is simply received minus bought. One test compares the read with the same figures
// computed from rows already loaded for the window, and the last one repeats the checks for real
// and emulated runs.
const QString Ex = QStringLiteral("BINANCE");
// Closes the profit list, after an empty line, whenever the history has orders, even if none of
// them was sold.
const QString Note = QStringLiteral("* Считаются только проданные ордера");

class HistoryStatistics : public DatabaseTest
{
protected:
    HistoryStatistics()
    {
        ActiveBirzaName.set(Ex);
        // The quote currencies that profit is summed for; their order here is the order of the
        // lines in the result.
        SLPumpBalance.set({QStringLiteral("BTC"), QStringLiteral("USD"), QStringLiteral("USDT")});
        // A zero fee with the rule off lets the tests work with plain differences. The tests of
        // the fee turn both settings on themselves.
        KomissiyaBirza.store(0);
        SetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"false");
    }
    ~HistoryStatistics() override
    {
        SLPumpBalance.set({});
        ActiveBirzaName.set({});
    }

    // One ORDERBUY row of the exchange; `bought` and `received` are SQL literals.
    void row(const QString& pair, const QString& sellYes, const QString& bought, const QString& received,
             const QString& exchange = Ex)
    {
        // The two amounts go in without added quotes, so a caller can pass NULL or a quoted text
        // that is not a number. The counter gives order ids B1, B2 and so on, in the order of the
        // calls.
        database().execute(QStringLiteral("insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, SELLYES, ORDERSELLS, "
                                          "SUMM) values ('B%1', '%2', '%3', '%4', %5, %6)")
                               .arg(QString::number(++m_rows), pair, exchange, sellYes, bought, received));
    }
    void sale(const QString& bought, const QString& received, const QString& pair = QStringLiteral("BTC/USDT"))
    {
        row(pair, S(u"Да"), bought, received);
    }
    HistoryStatistic statistic(int count)
    {
        // The count comes from the caller and is not taken from the rows: it sets the caption and
        // whether there is a history at all. A failed read marks the test as failed and continues
        // with empty figures.
        const std::optional<HistoryStatistic> value = OrderBuyHistoryCountStatistic(count, Ex);
        EXPECT_TRUE(value.has_value());
        return value.value_or(HistoryStatistic{});
    }

    // Is not reset when a test deletes its rows, so ids do not repeat within a test.
    int m_rows = 0;
};

TEST_F(HistoryStatistics, NoSoldOrderGivesZerosAndOnlyTheNote)
{
    // Unsold, so there is nothing to divide by, and the effectiveness must come out as 0 %. The
    // profit button is enabled all the same, because the history is not empty.
    row(QStringLiteral("BTC/USDT"), S(u"Нет"), QStringLiteral("'1'"), QStringLiteral("NULL"));
    const HistoryStatistic s = statistic(1);
    EXPECT_EQ(s.TableName, S(u"1 ордер"));
    EXPECT_EQ(s.OrderCountPlus, S(u"Положительных: 0"));
    EXPECT_EQ(s.OrderCountMinus, S(u"Отрицательных: 0"));
    EXPECT_EQ(s.Effectivnost, S(u"Эффективность: 0 %"));
    EXPECT_EQ(s.SLProfitRazrez, QStringList({QString(), Note}));
    EXPECT_TRUE(s.profitButtonEnabled);
}

TEST_F(HistoryStatistics, EffectivenessOfProfitableAndLosingSales)
{
    const struct
    {
        int plus;
        int minus;
        const char16_t* effect;
    } cases[] = {{3, 1, u"Эффективность: 75 %"},
                 {2, 1, u"Эффективность: 66.67 %"},
                 {2, 0, u"Эффективность: 100 %"},
                 {0, 2, u"Эффективность: 0 %"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.effect).toStdString());
        // The cases share one database, so the rows of the previous case have to go first.
        database().execute(QStringLiteral("delete from ORDERBUY"));
        for (int i = 0; i < c.plus; ++i)
            sale(QStringLiteral("'10'"), QStringLiteral("'10.5'"));
        for (int i = 0; i < c.minus; ++i)
            sale(QStringLiteral("'10'"), QStringLiteral("'9.5'"));
        const HistoryStatistic s = statistic(c.plus + c.minus);
        EXPECT_EQ(s.OrderCountPlus, S(u"Положительных: ") + QString::number(c.plus));
        EXPECT_EQ(s.OrderCountMinus, S(u"Отрицательных: ") + QString::number(c.minus));
        EXPECT_EQ(s.Effectivnost, S(c.effect));
    }
}

TEST_F(HistoryStatistics, EvenSaleCountsNegativeAndMissingAmountsAreNotCounted)
{
    // Zero profit counts as negative. The next two sales each lack an amount and count on neither
    // side, and the last one is profitable, so the result is 1 of 2, or 50 %.
    sale(QStringLiteral("'10'"), QStringLiteral("'10'"));
    sale(QStringLiteral("'10'"), QStringLiteral("' '"));
    sale(QStringLiteral("NULL"), QStringLiteral("'11'"));
    sale(QStringLiteral("'10'"), QStringLiteral("'12'"));
    // A losing sale of another exchange; if it were counted, the negative count would be 2.
    row(QStringLiteral("BTC/USDT"), S(u"Да"), QStringLiteral("'10'"), QStringLiteral("'5'"), QStringLiteral("EXMO"));
    const HistoryStatistic s = statistic(4);
    EXPECT_EQ(s.OrderCountPlus, S(u"Положительных: 1"));
    EXPECT_EQ(s.OrderCountMinus, S(u"Отрицательных: 1"));
    EXPECT_EQ(s.Effectivnost, S(u"Эффективность: 50 %"));
}

TEST_F(HistoryStatistics, ProfitPerQuoteCurrencyInListOrderWithoutZeroSums)
{
    // The two USDT pairs are summed: 2.5 + 1 = 3.5. USD gets 4.75 - 5 = -0.25, and BTC comes to
    // zero and has no line.
    sale(QStringLiteral("'10'"), QStringLiteral("'12.5'"), QStringLiteral("BTC/USDT"));
    sale(QStringLiteral("'10'"), QStringLiteral("'11'"), QStringLiteral("ETH/USDT"));
    sale(QStringLiteral("'5'"), QStringLiteral("'4.75'"), QStringLiteral("BTC/USD"));
    sale(QStringLiteral("'0.1'"), QStringLiteral("'0.1'"), QStringLiteral("ETH/BTC"));
    const HistoryStatistic s = statistic(4);
    // USD stands before USDT as in the fixture's currency list, although the USDT sales were
    // inserted first. The padding on the left is part of the text.
    EXPECT_EQ(s.SLProfitRazrez, QStringList({QStringLiteral("       -0.25000000 USD"),
                                             QStringLiteral("         3.50000000 USDT"), QString(), Note}));
}

TEST_F(HistoryStatistics, FeeRuleTakesTheFeeOfTheSale)
{
    SetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"true");
    KomissiyaBirza.store(0.1);
    sale(QStringLiteral("'100'"), QStringLiteral("'110'"));
    // 110 - 100 - 110 * 0.1 / 100
    EXPECT_EQ(GetProfitRazrez(Ex), QStringList({QStringLiteral("         9.89000000 USDT")}));
}

TEST_F(HistoryStatistics, EmptyHistoryReadsNoOrders)
{
    sale(QStringLiteral("'10'"), QStringLiteral("'12'"));
    database().execute(QStringLiteral("delete from ORDERBUY"));
    const HistoryStatistic s = statistic(0);
    // The caption for no orders has its own wording, unlike the 0 that GetOrderCountWord gives.
    // The profit list is empty as well, without even the note.
    EXPECT_EQ(s.TableName, S(u"нет ордеров"));
    EXPECT_TRUE(s.SLProfitRazrez.isEmpty());
    EXPECT_EQ(s.Effectivnost, S(u"Эффективность: 0 %"));
    EXPECT_FALSE(s.profitButtonEnabled);
}

TEST_F(HistoryStatistics, FailedReadShowsTheErrorBoxAndGivesNothing)
{
    database().execute(QStringLiteral("drop table ORDERBUY"));
    EXPECT_FALSE(OrderBuyHistoryCountStatistic(3, Ex).has_value());
    // Counted before the second function is called, so exactly one box belongs to the failed
    // statistics.
    EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), 1);
    EXPECT_TRUE(m_ui.calls().join(u'\n').contains(S(u"messageBox|Ошибка|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")));
    // This function returns a plain list, so its failure looks the same as having no profit.
    EXPECT_TRUE(GetProfitRazrez(Ex).isEmpty());
}

// The history window takes the statistics from the rows it has just loaded instead of reading them again: whatever
// the history holds, they must come out as the statistics' own read gives them.
TEST_F(HistoryStatistics, WindowRowsGiveTheSameFiguresAsTheRead)
{
    // Goes the window's way: load all orders of the exchange, make the table, pick the sold rows
    // and compute from them. The table's size must match the count given, since unsold rows belong
    // to the history too.
    const auto fromTable = [](int count) {
        std::optional<orderhistory::Rows> rows = orderhistory::readOrderBuy(orderhistory::View::All, Ex);
        EXPECT_TRUE(rows.has_value());
        const orderhistory::Table table = orderhistory::makeTable(std::move(rows).value_or(orderhistory::Rows{}), {}, true);
        EXPECT_EQ(table.size(), count);
        return historyStatistic(count, orderhistory::soldRows(table));
    };
    // Runs both ways and compares them field by field. It returns the figures of the read so that
    // the caller can also check them against fixed values.
    const auto expectSame = [&](int count) {
        const HistoryStatistic read = statistic(count);
        const HistoryStatistic table = fromTable(count);
        EXPECT_EQ(table.TableName, read.TableName);
        EXPECT_EQ(table.OrderCountPlus, read.OrderCountPlus);
        EXPECT_EQ(table.OrderCountMinus, read.OrderCountMinus);
        EXPECT_EQ(table.Effectivnost, read.Effectivnost);
        EXPECT_EQ(table.SLProfitRazrez, read.SLProfitRazrez);
        EXPECT_EQ(table.profitButtonEnabled, read.profitButtonEnabled);
        return read;
    };
    {
        SCOPED_TRACE("empty history");
        expectSame(0);
    }
    // The fee rule is on here, so both ways must also agree on the fee.
    SetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"true");
    KomissiyaBirza.store(0.2);
    sale(QStringLiteral("'10'"), QStringLiteral("'12.5'"), QStringLiteral("BTC/USDT"));
    sale(QStringLiteral("'0.1'"), QStringLiteral("'0.09'"), QStringLiteral("ETH/BTC"));
    sale(QStringLiteral("'5'"), QStringLiteral("'5'"), QStringLiteral("LTC/USD"));
    sale(QStringLiteral("'10'"), QStringLiteral("' '"), QStringLiteral("XRP/USDT"));  // no sale amount: 0 in the sum
    sale(QStringLiteral("NULL"), QStringLiteral("'11'"), QStringLiteral("XRP/USDT")); // no buy amount: left out
    sale(QStringLiteral("'abc'"), QStringLiteral("'1'"), QStringLiteral("XRP/USDT"));
    sale(QStringLiteral("'1,5'"), QStringLiteral("'2'"), QStringLiteral("DOGE/USDT"));
    sale(QStringLiteral("'1'"), QStringLiteral("'3'"), QStringLiteral("NOSLASH"));
    // The select's comparison ignores trailing blanks, so this row is sold to the read as well.
    row(QStringLiteral("ADA/USDT"), S(u"Да "), QStringLiteral("'2'"), QStringLiteral("'1'"));
    row(QStringLiteral("ADA/USDT"), S(u"Нет"), QStringLiteral("'2'"), QStringLiteral("'9'"));
    row(QStringLiteral("ADA/USDT"), S(u"да"), QStringLiteral("'2'"), QStringLiteral("'9'"));
    // Belongs to another exchange, so it is not among the 11 orders counted below: eight sales and
    // three ADA rows.
    row(QStringLiteral("BTC/USDT"), S(u"Да"), QStringLiteral("'1'"), QStringLiteral("'100'"), QStringLiteral("EXMO"));
    {
        SCOPED_TRACE("mixed history");
        const HistoryStatistic read = expectSame(11);
        // The rows above do reach every figure: a pass by two empty results proves nothing.
        EXPECT_EQ(read.OrderCountPlus, S(u"Положительных: 3"));
        EXPECT_EQ(read.OrderCountMinus, S(u"Отрицательных: 3"));
        // One line each for BTC, USD and USDT, then the empty line and the note.
        EXPECT_EQ(read.SLProfitRazrez.size(), 5);
    }
}

TEST(OrderCountWord, WordFormByLastDigits)
{
    const struct
    {
        int n;
        const char16_t* text;
    } cases[] = {{0, u"0 ордеров"},   {1, u"1 ордер"},       {3, u"3 ордера"},       {11, u"11 ордеров"},
                 {21, u"21 ордер"},   {25, u"25 ордеров"},   {101, u"101 ордер"},    {112, u"112 ордеров"},
                 {122, u"122 ордера"}, {14, u"14 ордеров"}, {1002, u"1002 ордера"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(GetOrderCountWord(c.n), S(c.text));
    }
}

// A real sale and an emulated one (its order in the virtual book): the statistics and the profit chart of each kind
// of run count only that run's sale.
TEST_F(HistoryStatistics, EachKindOfRunCountsAndChartsOnlyItsOwnSales)
{
    sale(QStringLiteral("'10'"), QStringLiteral("'11'"), QStringLiteral("BTC/USDT")); // B1, real
    sale(QStringLiteral("'10'"), QStringLiteral("'9'"), QStringLiteral("ETH/BTC"));   // B2, emulated
    // B2 is the id that the second sale above got from the row counter, so the order of the two
    // sales matters.
    database().execute(testsupport::emulatedOrderRow(S(u"B2"), S(u"ETH/BTC"), Ex));
    for (const testsupport::RunKind& c : testsupport::RunKinds) {
        SCOPED_TRACE(c.what);
        testsupport::showRunKind(c);
        // One order is visible in each kind of run, though the table holds two.
        const HistoryStatistic s = statistic(1);
        EXPECT_EQ(s.OrderCountPlus, c.emulation ? S(u"Положительных: 0") : S(u"Положительных: 1"));
        EXPECT_EQ(s.OrderCountMinus, c.emulation ? S(u"Отрицательных: 1") : S(u"Отрицательных: 0"));
        const QString currency = c.emulation ? S(u"BTC") : S(u"USDT");
        EXPECT_EQ(GetValutaChart(Ex), QStringList{currency});
        for (const QString& asked : {S(u"BTC"), S(u"USDT")}) {
            const std::optional<ProfitChartData> chart =
                ChartProfitGenerate(asked, Ex, true, core::DateTime{}, core::DateTime{}, false);
            ASSERT_TRUE(chart.has_value());
            // The run's own currency has two points for its single sale, while the other currency
            // has one point and still counts as a successful read.
            EXPECT_EQ(chart->points.size(), asked == currency ? 2 : 1) << asked.toStdString();
        }
    }
    testsupport::endRunKinds();
}

} // namespace
