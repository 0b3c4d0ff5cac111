// What the balance-history window reads: the tracked coins, the run start times, a coin's balance for the current
// run and for a period (with a coin code that must not reach the statement), and the figures of a coin's row.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/DataModule.h"
#include "database/accessors/BalanceHistory.h"
#include "database/accessors/BalanceHistoryReads.h"
#include "services/Globals.h"

#include <QtCore/qdatetime.h>

namespace {

using balancehistory::Tone;
using testsupport::dayLogTexts;
using testsupport::S;

// Feeds pairs of start and present balance to figures() and checks the texts and tones. The sign
// of the change picks the arrow and the tone: a gain is green with "+", a loss red, no change
// black and a bare "0".
TEST(BalanceHistoryFigures, ChangeAndPercentWithTheirColours)
{
    struct Case
    {
        const char16_t* balance;
        const char16_t* now;
        const char16_t* profit;
        Tone profitTone;
        const char16_t* procent;
        Tone procentTone;
    };
    // The percentage is the change divided by the start balance, with two decimals: 2 -> 1 gives
    // -1 / 2 = -50.00%, and 0.1 -> 0.30000001 gives 200.00001%, shown as 200.00%. A start balance
    // of 0 cannot be a divisor, so 0 -> 5 is expected as +100.00%.
    const Case cases[] = {
        {u"0", u"5", u"↑+5", Tone::Green, u"↑+100.00%", Tone::Green},
        {u"1.5", u"1.5", u"0", Tone::Black, u"0%", Tone::Black},
        {u"0", u"0", u"0", Tone::Black, u"0%", Tone::Black},
        {u"2", u"1", u"↓-1", Tone::Red, u"↓-50.00%", Tone::Red},
        {u"0.1", u"0.30000001", u"↑+0.20000001", Tone::Green, u"↑+200.00%", Tone::Green},
        // Equal amounts written differently are unchanged, without a rounding residue.
        {u"0.30000000", u"0.3", u"0", Tone::Black, u"0%", Tone::Black},
        {u"0.1", u"0.3", u"↑+0.2", Tone::Green, u"↑+200.00%", Tone::Green},
        {u"3", u"0", u"↓-3", Tone::Red, u"↓-100.00%", Tone::Red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.balance).toStdString() + " -> " + QString::fromUtf16(c.now).toStdString());
        const balancehistory::Figures f = balancehistory::figures(S(c.balance), S(c.now));
        // Both balances come back in the text they were given: "0.30000000" keeps its zeros
        // although the comparison treats it as equal to "0.3".
        EXPECT_EQ(f.balance, S(c.balance));
        EXPECT_EQ(f.balanceNow, S(c.now));
        EXPECT_EQ(f.profit, S(c.profit));
        EXPECT_EQ(f.profitTone, c.profitTone);
        EXPECT_EQ(f.procent, S(c.procent));
        EXPECT_EQ(f.procentTone, c.procentTone);
    }
}

// Pins the run start to a known moment and gives MYBALANCE2 its LTC pair, so that rows written by
// row() can belong to the current run or to another one.
class BalanceHistoryReads : public DatabaseTest
{
protected:
    BalanceHistoryReads()
    {
        // The "NOW" reads look for this start time, so rows stored with 05.03.2026 07:08:09 are
        // the current run's.
        BotStartTime.set(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)));
        // row() names LTC_OLD and LTC_NEW in its insert, so the two columns have to exist before
        // the first call.
        SyncMyBalanceTypeCriptovaluta(S(u"LTC"));
    }
    // BotStartTime is global and outlives the test, so it is emptied again.
    ~BalanceHistoryReads() override { BotStartTime.set({}); }

    // The four balances are pasted in as SQL literals: a caller passes '1.5' with its quotes, or a
    // bare NULL. The time and the exchange get their quotes here.
    void row(const QString& at, const QString& birza, const QString& btcOld, const QString& btcNew,
             const QString& ltcOld = S(u"NULL"), const QString& ltcNew = S(u"NULL"))
    {
        database().execute(S(u"insert into MYBALANCE2 (DATETIMELOCAL, BIRZA, BTC_OLD, BTC_NEW, LTC_OLD, LTC_NEW) "
                             u"values ('%1', '%2', %3, %4, %5, %6)")
                               .arg(at, birza, btcOld, btcNew, ltcOld, ltcNew));
    }
};

// LTC is inserted before BTC, so the expected order cannot come from the order of insertion.
TEST_F(BalanceHistoryReads, TrackedCoinsAreSortedPerExchange)
{
    database().execute(S(u"insert into MYBALANCE2_SETTINGS (TYPECRIPTOVALUTA, BIRZA) values ('LTC', 'EXMO')"));
    database().execute(S(u"insert into MYBALANCE2_SETTINGS (TYPECRIPTOVALUTA, BIRZA) values ('BTC', 'EXMO')"));
    database().execute(S(u"insert into MYBALANCE2_SETTINGS (TYPECRIPTOVALUTA, BIRZA) values ('ETH', 'BINANCE')"));

    EXPECT_EQ(balancehistory::readTrackedCurrencies(S(u"EXMO")), std::optional(QStringList({S(u"BTC"), S(u"LTC")})));
    // An exchange without tracked coins gives an empty list inside the optional, which differs
    // from no value.
    EXPECT_EQ(balancehistory::readTrackedCurrencies(S(u"YOBIT")), std::optional(QStringList()));
}

// The repeated time must appear once, and the BINANCE row, though the newest, must not appear
// among EXMO's.
TEST_F(BalanceHistoryReads, RunStartTimesAreDistinctAndNewestFirst)
{
    row(S(u"05.03.2026 07:08:09"), S(u"EXMO"), S(u"'1'"), S(u"'2'"));
    row(S(u"01.03.2026 10:00:00"), S(u"EXMO"), S(u"'1'"), S(u"'2'"));
    row(S(u"05.03.2026 07:08:09"), S(u"EXMO"), S(u"'1'"), S(u"'2'"));
    row(S(u"06.03.2026 10:00:00"), S(u"BINANCE"), S(u"'1'"), S(u"'2'"));

    // The hour comes back without its leading zero: 07:08:09 is read as 7:08:09.
    EXPECT_EQ(GetMyBalanceAllDateStart(S(u"EXMO")),
              QStringList({S(u"05.03.2026 7:08:09"), S(u"01.03.2026 10:00:00")}));
}

// "NOW" takes the row of the run start; "PERIOD" takes _OLD from the first row in the span and
// _NEW from the last one.
TEST_F(BalanceHistoryReads, NowReadsTheCurrentRunAndPeriodItsFirstAndLastRows)
{
    row(S(u"01.03.2026 10:00:00"), S(u"EXMO"), S(u"'1'"), S(u"'1.5'"), S(u"'7'"), S(u"'0.00000000'"));
    row(S(u"05.03.2026 07:08:09"), S(u"EXMO"), S(u"'2'"), S(u"'3'"), S(u"NULL"), S(u"'8'"));
    // Same start time on another exchange, with amounts ten times larger: a read that ignored the
    // exchange would return 20 or 30.
    row(S(u"05.03.2026 07:08:09"), S(u"BINANCE"), S(u"'20'"), S(u"'30'"));
    // Later than the run start, so "NOW" must still give 2 and 3, not this newest row's 4 and
    // 4.25.
    row(S(u"20.03.2026 10:00:00"), S(u"EXMO"), S(u"'4'"), S(u"'4.25'"));

    // March spans the three EXMO rows, so BTC goes from 1 (1 March) to 4.25 (20 March). The early
    // span holds the first row only, and April none.
    const MyBalancePeriod march{S(u"01.03.2026 0:00:00"), S(u"31.03.2026 23:59:59")};
    const MyBalancePeriod april{S(u"01.04.2026 0:00:00"), S(u"30.04.2026 23:59:59")};
    const MyBalancePeriod early{S(u"01.03.2026 0:00:00"), S(u"02.03.2026 0:00:00")};
    struct Case
    {
        const char16_t* coin;
        const char16_t* side;
        const char16_t* mode;
        MyBalancePeriod period;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"BTC", u"OLD", u"NOW", {}, u"2"},
        {u"BTC", u"NEW", u"NOW", {}, u"3"},
        {u"ltc", u"OLD", u"NOW", {}, u"0"}, // Null
        {u"LTC", u"NEW", u"NOW", {}, u"8"},
        {u"BTC", u"OLD", u"PERIOD", march, u"1"},
        {u"BTC", u"NEW", u"PERIOD", march, u"4.25"},
        {u"LTC", u"NEW", u"PERIOD", early, u"0"}, // "0.00000000"
        {u"BTC", u"OLD", u"PERIOD", april, u"0"}, // no row
        {u"BTC", u"NEW", u"PERIOD", april, u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.coin).toStdString() + " " + QString::fromUtf16(c.side).toStdString() + " " +
                     QString::fromUtf16(c.mode).toStdString() + " " + c.period.nachalo.toStdString());
        // NULL, a zero with decimals and a missing row all become the value "0"; no value at all
        // is left for refused codes and failed statements.
        EXPECT_EQ(GetMyBalance(S(c.coin), c.side, c.mode, S(u"EXMO"), c.period), std::optional(S(c.expected)));
    }
    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
}

// The coin code becomes part of a column name, which SQL cannot take as a parameter, so it has to
// be checked before the statement text is built.
TEST_F(BalanceHistoryReads, CoinCodeThatIsNoColumnNameRunsNoStatement)
{
    row(S(u"05.03.2026 07:08:09"), S(u"EXMO"), S(u"'2'"), S(u"'3'"));
    // A harmless statement is planted in this query before each call; finding it unchanged
    // afterwards shows that the read stopped before setting its own text.
    fb::Query& query = dm().query(TDM::Q::QueryMyBalance);
    for (const char16_t* coin : {u"X_OLD FROM T--", u"BTC_OLD,BIRZA", u"1INCH", u""}) {
        SCOPED_TRACE(QString::fromUtf16(coin).toStdString());
        query.setSql(S(u"select 1 from RDB$DATABASE"));
        EXPECT_EQ(GetMyBalance(S(coin), u"OLD", u"NOW", S(u"EXMO")), std::nullopt);
        EXPECT_EQ(query.sqlText().trimmed(), u"select 1 from RDB$DATABASE") << "the statement was not touched";
    }
    const QStringList log = dayLogTexts();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.join(u'\n').contains(u"X_OLD FROM T--")) << log.join(u'\n').toStdString();
}

// ETH is a well-formed name, so it passes the check on coin codes and the failure comes from the
// engine.
TEST_F(BalanceHistoryReads, FailedReadIsLoggedAndGivesNoValue)
{
    row(S(u"05.03.2026 07:08:09"), S(u"EXMO"), S(u"'2'"), S(u"'3'"));
    // ETH has no columns: the statement fails.
    EXPECT_EQ(GetMyBalance(S(u"ETH"), u"NEW", u"NOW", S(u"EXMO")), std::nullopt);
    EXPECT_TRUE(dayLogTexts().join(u'\n').contains(u"функция: GetMyBalance")) << dayLogTexts().join(u'\n').toStdString();
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << "logged only";
    // The pair serves the next read.
    EXPECT_EQ(GetMyBalance(S(u"BTC"), u"NEW", u"NOW", S(u"EXMO")), std::optional(S(u"3")));
}

} // namespace
