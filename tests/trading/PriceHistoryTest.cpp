// The price-history questions on a real database: the window's bounds, prices compared as numbers, the middle,
// the current price for Minutes "0", another Kind, and the check that accepts every price.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "trading/prices/PriceHistory.h"

namespace {

using testsupport::S;

// Checks that the price questions pick the right stored rows and answer in the right text form.
// The fixture freezes the shared TimeBirza clock at noon on 13.12.2026, and a helper writes rows
// at chosen times of that day. The tests then ask for the highest, lowest or middle price over the
// minutes before that clock. The old clock value goes back at the end, because the clock is a
// global that outlives the fixture.
const QString Pair = QStringLiteral("LTC/BTC");
const QString Birza = QStringLiteral("EXMO");

class PriceHistory : public DatabaseTest
{
protected:
    PriceHistory() : m_oldTime(TimeBirza.get()) { TimeBirza.set(S(u"13.12.2026 12:00:00")); }
    ~PriceHistory() override { TimeBirza.set(m_oldTime); }

    // Prices go in as quoted text, which lets a test tell a comparison by number from one by text.
    void historyRow(const char16_t* time, const char16_t* buy, const char16_t* sell, const QString& birza = Birza)
    {
        database().execute(S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, BIRZA) values "
                             u"('LTC/BTC', '13.12.2026 %1', '%2', '%3', '%4')")
                               .arg(S(time), S(buy), S(sell), birza));
    }

    QString m_oldTime;
};

TEST_F(PriceHistory, NoRowsGiveZeroForAllThree)
{
    for (const char16_t* kind : {u"buy", u"sell"}) {
        EXPECT_EQ(GetTimePriceMAX(S(kind), S(u"10"), Pair, Birza), S(u"0"));
        EXPECT_EQ(GetTimePriceMIN(S(kind), S(u"10"), Pair, Birza), S(u"0"));
        EXPECT_EQ(GetTimePrice(S(kind), S(u"10"), Pair, Birza), S(u"0"));
        EXPECT_EQ(GetTimePrice(S(kind), S(u"0"), Pair, Birza), S(u"0"));
    }
}

TEST_F(PriceHistory, RowsOnBothBoundsCountAndPricesCompareAsNumbers)
{
    historyRow(u"11:50:00", u"9", u"0.5");   // the lower bound
    historyRow(u"12:00:00", u"10", u"0.7");  // the upper bound
    historyRow(u"11:49:59", u"100", u"0.1"); // before the window
    historyRow(u"12:00:01", u"1", u"0.9");   // after it
    // Inside the window but on another exchange: without the BIRZA filter the highest buy would be
    // 1000, not 10.
    historyRow(u"11:55:00", u"1000", u"5", S(u"KUNA"));
    // As text "9" sorts above "10", so this answer needs a comparison by number.
    EXPECT_EQ(GetTimePriceMAX(S(u"buy"), S(u"10"), Pair, Birza), S(u"10"));
    EXPECT_EQ(GetTimePriceMIN(S(u"buy"), S(u"10"), Pair, Birza), S(u"9"));
    EXPECT_EQ(GetTimePriceMAX(S(u"sell"), S(u"10"), Pair, Birza), S(u"0.7"));
    EXPECT_EQ(GetTimePriceMIN(S(u"sell"), S(u"10"), Pair, Birza), S(u"0.5"));
    // (0.5 + 0.7) / 2 = 0.6, written with eight decimals, while the highest and lowest come back
    // unpadded.
    EXPECT_EQ(GetTimePrice(S(u"sell"), S(u"10"), Pair, Birza), S(u"0.60000000"));
    EXPECT_EQ(GetTimePrice(S(u"buy"), S(u"10"), Pair, Birza), S(u"9.50000000"));
}

TEST_F(PriceHistory, MinutesZeroReadsTheCurrentPrice)
{
    EXPECT_EQ(GetTimePrice(S(u"buy"), S(u"0"), Pair, Birza), S(u"0"));
    database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BUY, SELL, BIRZA) values ('LTC/BTC', "
                         u"'0.0035', '0.0036', 'EXMO')"));
    EXPECT_EQ(GetTimePrice(S(u"buy"), S(u"0"), Pair, Birza), S(u"0.0035"));
    EXPECT_EQ(GetTimePrice(S(u"sell"), S(u"0"), Pair, Birza), S(u"0.0036"));
}

TEST_F(PriceHistory, AnotherKindRunsNothingAndEveryPriceIsPlausible)
{
    historyRow(u"11:55:00", u"1", u"2");
    for (const char16_t* kind : {u"BUY", u"", u"avg"}) {
        // The kind is case-sensitive, and an unknown one gives an empty text, not the "0" of a
        // known kind without rows.
        EXPECT_EQ(GetTimePriceMAX(S(kind), S(u"10"), Pair, Birza), QString());
        EXPECT_EQ(GetTimePriceMIN(S(kind), S(u"10"), Pair, Birza), QString());
        EXPECT_EQ(GetTimePrice(S(kind), S(u"0"), Pair, Birza), QString());
    }
    EXPECT_TRUE(GetCheckPriceInCount(Pair, Birza, QString()));
    EXPECT_TRUE(GetCheckPriceInCount(QString(), QString(), S(u"abc")));
}

} // namespace
