// The prices of the strategy "макс.профит" on a real database: the window's slices ending at TimeBirza, the lows and
// highs read as numbers, the spread cut to whole units, the refusal below the fee limit, the format by exchange, and
// a failed read.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/upkeep/Schema.h"
#include "services/Globals.h"
#include "trading/booking/MaxProfit.h"

#include <vector>

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using testsupport::S;

const QString Pair = QStringLiteral("BTC/USDT");

struct PriceRow
{
    int minutesBack; // before TimeBirza, 13.12.2026 12:00:00
    const char16_t* buy;
    const char16_t* sell;
};

class MaxProfit : public DatabaseTest
{
protected:
    MaxProfit() : m_oldTime(TimeBirza.get()), m_oldFee(KomissiyaBirza.load())
    {
        TimeBirza.set(S(u"13.12.2026 12:00:00"));
        KomissiyaBirza.store(0.2);
    }
    ~MaxProfit() override
    {
        TimeBirza.set(m_oldTime);
        KomissiyaBirza.store(m_oldFee);
    }

    // The pair on `birza` with its window, shares of the spread and price decimals (a TICKSIZE text).
    void setUpPair(const QString& birza, int minutes, const QString& tick)
    {
        database().execute(S(u"delete from VALUTNAYAPARA"));
        database().execute(S(u"delete from BINANCE_LIMITS"));
        database().execute(S(u"delete from PRICECHANGEOVERTIME"));
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, MAXPOFITTIME, MAXPROFITBUY, MAXPROFITSELL) "
                             u"values ('BTC/USDT', '%1', '%2', '20', '30')")
                               .arg(birza)
                               .arg(minutes));
        database().execute(
            S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('BTC/USDT', '%1')").arg(tick));
    }
    void priceRows(const QString& birza, const std::vector<PriceRow>& rows)
    {
        for (const PriceRow& row : rows) {
            const int minute = 60 * 12 - row.minutesBack;
            database().execute(S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, BIRZA) values "
                                 u"('BTC/USDT', '13.12.2026 %1:%2:00', '%3', '%4', '%5')")
                                   .arg(minute / 60)
                                   .arg(minute % 60, 2, 10, QChar(u'0'))
                                   .arg(S(row.buy), S(row.sell), birza));
        }
        // Another pair's and another exchange's prices never count.
        database().execute(S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, BIRZA) values "
                             u"('ETH/USDT', '13.12.2026 11:59:00', '1', '1000', '%1')")
                               .arg(birza));
        database().execute(S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, BIRZA) values "
                             u"('BTC/USDT', '13.12.2026 11:59:00', '1', '1000', 'HITBTC')"));
    }

    QString m_oldTime;
    double m_oldFee;
};

TEST_F(MaxProfit, PricesFromTheSlicesOfTheWindow)
{
    // Lows 100, 0, 102 and highs 110, 112, 0 in slices of 10 minutes: averages 101 and 111, spread 10.
    const std::vector<PriceRow> example = {
        {2, u"100", u"110"}, {5, u"105", u"108"}, {15, u"0", u"112"}, {25, u"102", u"0"}};
    const struct
    {
        const char* what;
        const char16_t* birza;
        int minutes;
        const char16_t* tick;
        std::vector<PriceRow> rows;
        const char16_t* expected;
    } cases[] = {
        // Every figure with the decimal comma of the program's own number format.
        {"whole prices", u"BINANCE", 30, u"1.00000000", example, u"103:108:4,85"},
        {"eight decimals", u"BINANCE", 30, u"0.00000001", example, u"103,00000000:108,00000000:4,85"},
        {"YOBIT", u"YOBIT", 30, u"1.00000000", example, u"103,00000000:108,00000000:4,85"},
        {"an exchange outside the five", u"POLONIEX", 30, u"1.00000000", example, u""},
        // T = 10: three slices of 3 minutes look back 9 minutes; the row 10 minutes back is left out.
        {"only whole slices",
         u"BINANCE",
         10,
         u"1.00000000",
         {{9, u"100", u"110"}, {10, u"50", u"500"}},
         u"102:107:4,90"},
        // T below 3: slices of 0 minutes see only the rows at TimeBirza itself.
        {"slices of no length",
         u"BINANCE",
         2,
         u"1.00000000",
         {{0, u"100", u"110"}, {1, u"50", u"500"}},
         u"102:107:4,90"},
        // Texts in their own order would give "100.1" as the low and "99.0" as the high.
        {"lowest and highest as numbers",
         u"BINANCE",
         3,
         u"0.01000000",
         {{0, u"100.1", u"99.0"}, {0, u"99.9", u"110.5"}},
         u"101,90:107,50:5,50"},
        // A spread below 1 counts as 0: the prices are the averages whatever the shares say.
        {"spread below 1", u"BINANCE", 30, u"0.00000001", {{1, u"0.0005", u"0.00052"}}, u"0,00050000:0,00052000:4,00"},
        {"no low", u"BINANCE", 30, u"1.00000000", {{1, u"0", u"110"}}, u"0"},
        {"no high", u"BINANCE", 30, u"1.00000000", {{1, u"100", u"0"}}, u"0"},
        {"no history", u"BINANCE", 30, u"1.00000000", {}, u"0"},
        {"a profit just above the limit",
         u"BINANCE",
         30,
         u"0.01000000",
         {{1, u"100", u"100.6"}},
         u"100,00:100,60:0,60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setUpPair(S(c.birza), c.minutes, S(c.tick));
        priceRows(S(c.birza), c.rows);
        EXPECT_EQ(GetMaxProfit(Pair, S(c.birza)), S(c.expected));
    }
    EXPECT_TRUE(dayLogTexts(DayLog::Main).isEmpty());
}

TEST_F(MaxProfit, AProfitNotAboveTheFeeLimitIsRefused)
{
    // Fee 0.2: the limit is 0.5 %, and a profit of exactly 0.5 % does not exceed it.
    setUpPair(S(u"BINANCE"), 30, S(u"0.01000000"));
    priceRows(S(u"BINANCE"), {{1, u"100", u"100.5"}});
    EXPECT_EQ(GetMaxProfit(Pair, S(u"BINANCE")), S(u"0"));
    EXPECT_TRUE(testsupport::dayLogIs(DayLog::Main, {S(u"ОШИБКА! Разница цены покупки и продажи по стратегии "
                                                       u"макс.профит меньше 0.5% бот будет торговать в убыток, "
                                                       u"ожидание подходящей цены")}));
}

TEST_F(MaxProfit, NoFigureFromAnUnreadablePriceOrABuyPriceOfZero)
{
    // Averages 100 and 110, spread 10: a buy share of -1000 % brings the buy price to 0 while the sell stays 107.
    const struct
    {
        const char* what;
        const char16_t* buyShare;
        std::vector<PriceRow> rows;
    } cases[] = {
        {"a buy price of 0", u"-1000", {{1, u"100", u"110"}}},
        {"a buy text that is no number", u"20", {{1, u"100", u"110"}, {2, u"abc", u"110"}}},
        {"an empty sell text", u"20", {{1, u"100", u"110"}, {15, u"100", u""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setUpPair(S(u"BINANCE"), 30, S(u"1.00000000"));
        database().execute(S(u"update VALUTNAYAPARA set MAXPROFITBUY = '%1'").arg(S(c.buyShare)));
        priceRows(S(u"BINANCE"), c.rows);
        EXPECT_EQ(GetMaxProfit(Pair, S(u"BINANCE")), S(u"0"));
    }
    EXPECT_TRUE(dayLogTexts(DayLog::Main).isEmpty());
}

TEST_F(MaxProfit, AFailedReadGivesNoAnswer)
{
    setUpPair(S(u"BINANCE"), 30, S(u"1.00000000"));
    priceRows(S(u"BINANCE"), {{1, u"100", u"110"}});
    database().execute(S(u"drop view PRICEHISTORY"));
    EXPECT_EQ(GetMaxProfit(Pair, S(u"BINANCE")), S(u""));
    testsupport::expectFailureLines(
        dayLogTexts(DayLog::Main),
        {tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"функция: GetMaxProfit"))});

    // Before the exchange time is known there is no window.
    database().execute(schema::priceHistoryViewLines().join(u' '));
    TimeBirza.set({});
    EXPECT_EQ(GetMaxProfit(Pair, S(u"BINANCE")), S(u""));
}

} // namespace
