// The profit chart's data on a real database: the currencies with sales, the kept rows of a period, the running total
// in booking order, the titles, and the row profit shared with the profit report.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/history/HistoryStatistics.h"
#include "trading/history/ProfitChart.h"

namespace {

using testsupport::S;

// Checks how sold rows of ORDERBUY become the points, titles and total of a profit chart. The
// fixture sets the active exchange and turns the fee off through globals and the settings, one
// helper inserts sales and another asks for the chart over March 2026. Tests then vary one
// property of the rows at a time: currency, sold mark, exchange, order or time. The last two
// compare the total with the profit report and drop the table to make the reads fail.
const QString Ex = QStringLiteral("EXMO");
const core::DateTime MarchStart{2026, 3, 1, 0, 0, 0, 0};
// The last millisecond of the month, so a sale stamped 31.03.2026 23:59:59 still falls inside the
// period.
const core::DateTime MarchEnd{2026, 3, 31, 23, 59, 59, 999};

class ProfitChart : public DatabaseTest
{
protected:
    ProfitChart()
    {
        // These values are global, so they are set for each test; with no fee, a row's profit is
        // plainly sold minus bought.
        ActiveBirzaName.set(Ex);
        KomissiyaBirza.store(0);
        SetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"false");
    }
    ~ProfitChart() override
    {
        ActiveBirzaName.set({});
        SLPumpBalance.set({});
    }

    void sale(int id, const QString& pair, const QString& bought, const QString& sold,
              const QString& time = QStringLiteral("10.03.2026 12:00:00"),
              const QString& localTime = QStringLiteral("10.03.2026 12:00:00"), const QString& sellYes = S(u"Да"),
              const QString& exchange = Ex)
    {
        database().execute(QStringLiteral("insert into ORDERBUY (IDNUMBER, VALUTNAYAPARA, ORDERSELLS, SUMM, DATETIME, "
                                          "DATETIMELOCAL, SELLYES, BIRZA) values (%1, '%2', '%3', '%4', '%5', '%6', "
                                          "'%7', '%8')")
                               .arg(QString::number(id), pair, bought, sold, time, localTime, sellYes, exchange));
    }

    ProfitChartData chart(const QString& currency, bool whole = true, bool local = false)
    {
        const std::optional<ProfitChartData> data =
            ChartProfitGenerate(currency, Ex, whole, MarchStart, MarchEnd, local);
        // EXPECT_TRUE records a failure without stopping the test, so value_or supplies an empty
        // chart instead of reading an empty optional.
        EXPECT_TRUE(data.has_value());
        return data.value_or(ProfitChartData{});
    }
};

TEST_F(ProfitChart, CurrenciesOfSoldRowsSortedOnce)
{
    sale(1, S(u"BTC/USDT"), S(u"1"), S(u"2"));
    sale(2, S(u"ETH/USD"), S(u"1"), S(u"2"));
    sale(3, S(u"LTC/USDT"), S(u"1"), S(u"2"));
    // The unsold row keeps BTC out of the list and the KUNA row below keeps EUR out, while two
    // USDT pairs give one entry.
    sale(4, S(u"LTC/BTC"), S(u"1"), S(u"2"), S(u"10.03.2026 12:00:00"), S(u"10.03.2026 12:00:00"), S(u"Нет"));
    sale(5, S(u"LTC/EUR"), S(u"1"), S(u"2"), S(u"10.03.2026 12:00:00"), S(u"10.03.2026 12:00:00"), S(u"Да"),
         S(u"KUNA"));
    EXPECT_EQ(GetValutaChart(Ex), QStringList({S(u"USD"), S(u"USDT")}));
    EXPECT_TRUE(GetValutaChart(S(u"HITBTC")).isEmpty());
}

TEST_F(ProfitChart, PointsFollowTheBookingOrderAndKeepOneCurrency)
{
    // Inserted out of booking order; the USDT row must not reach the USD chart.
    sale(3, S(u"BTC/USD"), S(u"10"), S(u"14"));
    sale(1, S(u"BTC/USD"), S(u"10"), S(u"11"));
    sale(2, S(u"ETH/USDT"), S(u"10"), S(u"100"));
    sale(4, S(u"ETH/USD"), S(u"10"), S(u"8.123456789"));
    const ProfitChartData data = chart(S(u"USD"));
    // The sales add 1, then 4, then 8.123456789 - 10 = -1.876543211, so the total runs 1, 5,
    // 3.12345679 after rounding to eight decimals. The origin comes first and the first sale also
    // stands at x = 0, so three sales give four points.
    EXPECT_EQ(data.points, QList<QPointF>({{0, 0}, {0, 1}, {1, 5}, {2, 3.12345679}}));
    // Each kept sale counts as two deals: 3 sales give 6.
    EXPECT_EQ(data.bottomTitle, S(u"Количество сделок: 6"));
    EXPECT_EQ(data.leftTitle, S(u"USD"));
    EXPECT_EQ(data.title, S(u"Профит за весь период\rПрофит 3.12345679 USD"));
    EXPECT_EQ(data.Profit, S(u"3.12345679 USD"));
}

TEST_F(ProfitChart, PeriodOnExchangeOrLocalTimeKeepsExactlyItsRows)
{
    // The rows sit on opposite sides of the bounds in their two time columns. Exchange time keeps
    // sales 1 and 2, 1 + 2 = 3, and local time keeps only sale 3, which is 4. Compared as text,
    // "01.04.2026" would fall between "01.03.2026" and "31.03.2026", so the dates must be compared
    // as dates.
    sale(1, S(u"BTC/USD"), S(u"10"), S(u"11"), S(u"01.03.2026 0:00:00"), S(u"28.02.2026 23:00:00"));
    sale(2, S(u"BTC/USD"), S(u"10"), S(u"12"), S(u"31.03.2026 23:59:59"), S(u"01.04.2026 1:00:00"));
    sale(3, S(u"BTC/USD"), S(u"10"), S(u"14"), S(u"01.04.2026 0:00:00"), S(u"31.03.2026 23:00:00"));
    const struct
    {
        const char* name;
        bool local;
        const char16_t* profit;
        int points;
    } cases[] = {{"exchange time", false, u"3.00000000 USD", 3}, {"local time", true, u"4.00000000 USD", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfitChartData data = chart(S(u"USD"), false, c.local);
        EXPECT_EQ(data.Profit, S(c.profit));
        EXPECT_EQ(data.points.size(), c.points);
        EXPECT_EQ(data.title,
                  S(u"Профит за период c 01.03.2026 0:00:00 по 31.03.2026 23:59:59\rПрофит ") + S(c.profit));
    }
}

TEST_F(ProfitChart, NoKeptRowGivesTheOriginAndAZeroTotal)
{
    sale(1, S(u"BTC/USDT"), S(u"10"), S(u"11"));
    const ProfitChartData data = chart(S(u"USD"));
    // An empty selection is still a valid chart with its origin, unlike a failed read, which gives
    // no value at all.
    EXPECT_EQ(data.points, QList<QPointF>({{0, 0}}));
    EXPECT_EQ(data.bottomTitle, S(u"Количество сделок: 0"));
    EXPECT_EQ(data.Profit, S(u"0.00000000 USD"));
}

TEST_F(ProfitChart, RowProfitIsTheProfitReportsRule)
{
    SetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"true");
    KomissiyaBirza.store(0.1);
    SLPumpBalance.set({S(u"USDT")});
    sale(1, S(u"BTC/USDT"), S(u"100"), S(u"110"));
    sale(2, S(u"ETH/USDT"), S(u"50"), S(u"49"));
    // 110 - 100 - 0.11 and 49 - 50 - 0.049.
    EXPECT_EQ(chart(S(u"USDT")).Profit, S(u"8.84100000 USDT"));
    // The fee is 0.1 percent of the sold amount, also on a losing sale: 9.89 - 1.049 = 8.841 in
    // both the chart and the report.
    EXPECT_EQ(GetProfitRazrez(Ex), QStringList({S(u"         8.84100000 USDT")}));
    // With withFee off the fee of 0.1 is ignored, leaving 110 - 100.
    const SoldRowProfit plain{.withFee = false, .fee = 0.1};
    EXPECT_DOUBLE_EQ(plain(100, 110), 10);
}

TEST_F(ProfitChart, FailedReadShowsTheBoxAndGivesNothing)
{
    database().execute(QStringLiteral("drop table ORDERBUY"));
    EXPECT_FALSE(ChartProfitGenerate(S(u"USD"), Ex, true, MarchStart, MarchEnd, false).has_value());
    EXPECT_TRUE(GetValutaChart(Ex).isEmpty());
    // One box for each of the two failed calls.
    EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), 2);
    EXPECT_TRUE(m_ui.calls().contains(S(u"messageBox|Ошибка|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")));
}

} // namespace
