// The pair settings window's engine side: the percent-deposit check on closing, the grid's rows and colours, how a
// stored row loads, short availability and the quote-currency filters.

#include <gtest/gtest.h>

#include <QFile>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "settings/pairs/PairFilters.h"
#include "settings/pairs/SeveralPairRules.h"
#include "settings/pairs/SeveralPairState.h"

namespace {

using testsupport::S;
using C = PairColumn;
namespace sp = severalpair;

const QString Ex = QStringLiteral("EXMO");

class SeveralPairRules : public DatabaseTest
{
protected:
    // Columns not named in the insert stay NULL, and the grid test relies on that for
    // ZASHITACENIPROCENT.
    void addPair(const QString& pair, const QString& depoProcent, const QString& notBuy = S(u"нет"),
                 const QString& birza = Ex)
    {
        database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPOPROCENT, NOTBUY, "
                                          "TYPESTRATEGY) values ('%1', '%2', '%3', '%4', '%5')")
                               .arg(pair, birza, depoProcent, notBuy, S(u"агрессивная")));
    }
};

// USD sums to 70 + 50 = 120 and BTC to 99.5 + 0.6 = 100.1, so both are reported. USDT gives 90 + 0
// = 90 and passes; mixing it with USD, or adding the frozen 60, would change the result.
TEST_F(SeveralPairRules, PercentCheckGroupsQuoteCurrenciesExactly)
{
    addPair(S(u"BTC/USD"), S(u"70"));
    addPair(S(u"ETH/USD"), S(u"50"));
    addPair(S(u"BTC/USDT"), S(u"90"));
    addPair(S(u"LTC/USDT"), S(u"0"));
    addPair(S(u"XRP/USDT"), S(u"60"), S(u"да")); // frozen: left out of both the sum and the count
    addPair(S(u"ETH/BTC"), S(u"99.5"));
    addPair(S(u"DOGE/BTC"), S(u"0.6"));
    // A pair of another exchange: if it were added, USD would read 210.00% and the count below
    // would be 7.
    addPair(S(u"ZEC/USD"), S(u"90"), S(u"нет"), S(u"BINANCE"));
    // A wrong start value shows that the check replaces the counter and does not add to it. The
    // result is 6: two unfrozen pairs each for USD, USDT and BTC, with the zero-percent pair
    // counted too.
    ValPairTradeCount.store(99);

    // Sorted, the pairs begin BTC/USD, BTC/USDT, DOGE/BTC, so USD is named before BTC. Inside a
    // line the pairs are sorted as well: DOGE/BTC comes first although it was inserted after
    // ETH/BTC. The first two entries are the heading and a blank line.
    EXPECT_EQ(sp::GetCheckValPairProcentLong(Ex),
              (QStringList{S(u"Сумма % от депо в данных парах не должна быть больше 100%"), QString(),
                           S(u"BTC/USD,ETH/USD - 120.00%"), S(u"DOGE/BTC,ETH/BTC - 100.10%")}))
        << "quote currencies in the order the sorted pairs first name them";
    EXPECT_EQ(ValPairTradeCount.load(), 6);
}

TEST_F(SeveralPairRules, PercentCheckWithinLimitsGivesNothingAndCountsUnfrozenPairs)
{
    // Exactly 100 is still allowed, since only a sum above it is reported. The frozen 30 would
    // make 130 if it were included.
    addPair(S(u"BTC/USD"), S(u"100"));
    addPair(S(u"ETH/USD"), S(u"30"), S(u"да"));
    EXPECT_TRUE(sp::GetCheckValPairProcentLong(Ex).isEmpty());
    EXPECT_EQ(ValPairTradeCount.load(), 1);

    // With no unfrozen pair left the counter must still be written, or it would keep the 1 from
    // the check above.
    database().execute(S(u"update VALUTNAYAPARA set NOTBUY='да'"));
    EXPECT_TRUE(sp::GetCheckValPairProcentLong(Ex).isEmpty());
    EXPECT_EQ(ValPairTradeCount.load(), 0) << "every pair frozen";
}

TEST_F(SeveralPairRules, PercentCheckFailureLogsAndGivesTheEmptyList)
{
    // Without the table the query itself fails. The caller gets the same empty list as for sums
    // within the limit, so the log lines are the only sign of the failure, and no box opens.
    database().execute(S(u"DROP TABLE VALUTNAYAPARA"));
    EXPECT_TRUE(sp::GetCheckValPairProcentLong(Ex).isEmpty());
    testsupport::expectFailureLines(testsupport::dayLogTexts(),
                                    {S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                                     S(u"ВНУТРЕННЯЯ ОШИБКА: |функция: GetCheckValPairProcentLong")});
    EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), 0);
}

TEST_F(SeveralPairRules, GridReadsTheExchangeRowsInPairOrderWithNulls)
{
    // XRP goes in before BTC, so the expected order can only come from the read and not from the
    // order of insertion.
    addPair(S(u"XRP/USD"), S(u"5"));
    addPair(S(u"BTC/USD"), S(u"7"));
    addPair(S(u"ETH/USD"), S(u"1"), S(u"нет"), S(u"BINANCE"));
    const auto rows = sp::readPairGrid(Ex);
    // The result can be empty, so the test stops here before it is dereferenced; the size check
    // does the same for the two indexes used below.
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0][C::VALPAIR], S(u"BTC/USD"));
    EXPECT_EQ((*rows)[0][C::DEPOPROCENT], S(u"7"));
    // An unset column must stay recognisable as NULL in the grid; the defaults belong to
    // loadValue, which is tested separately.
    EXPECT_TRUE((*rows)[0].isNull(C::ZASHITACENIPROCENT));
    EXPECT_EQ((*rows)[1][C::VALPAIR], S(u"XRP/USD"));
}

// The rules apply in the order short, frozen, missing, and a later one overrides an earlier one.
// C/D is in both lists and frozen, so it ends as Missing; A/B is short and frozen, so it ends as
// Freez.
TEST(SeveralPairRowColour, TheLastRuleThatAppliesWins)
{
    const QStringList shorts{S(u"A/B"), S(u"C/D")};
    const QStringList missing{S(u"C/D"), S(u"E/F")};
    const struct
    {
        const char* name;
        QString pair;
        PairValue notBuy;
        sp::RowColour expected;
    } cases[] = {
        {"plain", S(u"X/Y"), S(u"нет"), sp::RowColour::Default},
        {"short", S(u"A/B"), S(u"нет"), sp::RowColour::Short},
        {"frozen", S(u"X/Y"), S(u"да"), sp::RowColour::Freez},
        {"frozen Да is not да", S(u"X/Y"), S(u"Да"), sp::RowColour::Default},
        {"frozen NULL", S(u"X/Y"), std::nullopt, sp::RowColour::Default},
        {"missing", S(u"E/F"), S(u"нет"), sp::RowColour::Missing},
        {"short and frozen", S(u"A/B"), S(u"да"), sp::RowColour::Freez},
        {"short, frozen and missing", S(u"C/D"), S(u"да"), sp::RowColour::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frozen test is an exact, case-sensitive comparison with the stored word, so a
        // capitalised value or NULL leaves the row in its default colour.
        EXPECT_EQ(sp::rowColour(c.pair, c.notBuy, shorts, missing), c.expected);
    }
}

// A stored text comes back unchanged, and NULL is replaced by the default of that column. A fresh
// record has every column NULL, so only PROCENTSELL holds a value here.
TEST(SeveralPairLoad, NullColumnsOfOldRowsReadTheirDefaults)
{
    PairStrategyRecord row;
    row[C::PROCENTSELL] = S(u"0.65");
    EXPECT_EQ(sp::loadValue(row, C::PROCENTSELL), S(u"0.65"));
    // This default is the four-letter text "null", not an empty value, so code that uses the
    // loaded text must compare with that word.
    EXPECT_EQ(sp::loadValue(row, C::ZASHITACENIPROCENT), S(u"null"));
    EXPECT_EQ(sp::loadValue(row, C::ZASHITACENICOUNT), S(u"1"));
    EXPECT_EQ(sp::loadValue(row, C::FIRSTSELL), S(u"нет"));
    EXPECT_EQ(sp::loadValue(row, C::NOTBUYNOWAFTERSELL), S(u"null"));
    EXPECT_EQ(sp::loadValue(row, C::TRAILINGSTOPFIRSTPROCENT), QString());
    EXPECT_EQ(sp::loadValue(row, C::DEPO), QString()) << "a first-version column has no default of its own";
}

// An unknown caption or NULL gives no page at all instead of falling back to one of the four, so
// callers must handle the empty result.
TEST(SeveralPairLoad, StoredKindSelectsThePageByItsCaption)
{
    EXPECT_EQ(sp::pageOfStoredKind(S(u"агрессивная")), StrategyKind::Agressive);
    EXPECT_EQ(sp::pageOfStoredKind(S(u"макс.профит")), StrategyKind::MaxProfit);
    EXPECT_EQ(sp::pageOfStoredKind(S(u"Умеренная")), StrategyKind::Umerennaya);
    EXPECT_EQ(sp::pageOfStoredKind(S(u"памп")), StrategyKind::Pump);
    EXPECT_FALSE(sp::pageOfStoredKind(S(u"другая")));
    EXPECT_FALSE(sp::pageOfStoredKind(std::nullopt));
}

// Zero is a valid whole number and passes, while "abc" and "1.5" do not. The bad MAXPOFITTIME is
// not reported because the stored kind decides which columns are examined.
TEST(SeveralPairLoad, SpinColumnsThatHoldNoWholeNumberGetTheirDesignDefault)
{
    PairStrategyRecord row;
    row[C::TYPESTRATEGY] = S(u"агрессивная");
    row[C::TIMEPRICE] = S(u"abc");
    row[C::HOLDORDERBUY] = S(u"0");
    row[C::HOLDORDERSELL] = S(u"0");
    row[C::MAXPOFITTIME] = S(u"x"); // not read for this kind
    row[C::SMSNOTIFICATIONUPTIME] = S(u"10");
    row[C::SMSNOTIFICATIONDOWNTIME] = S(u"1.5");
    row[C::SHORTCOUNTORDERS] = S(u"5");
    const QList<sp::BadSpinColumn> bad = sp::badSpinColumns(row);
    // The size is asserted first because the entries are then read by index, TIMEPRICE before
    // SMSNOTIFICATIONDOWNTIME.
    ASSERT_EQ(bad.size(), 2);
    EXPECT_EQ(bad[0].column, C::TIMEPRICE);
    EXPECT_EQ(bad[0].designDefault, 10);
    EXPECT_EQ(bad[1].column, C::SMSNOTIFICATIONDOWNTIME);
    // The defaults go into a separate record. The original row keeps its bad texts, and the later
    // checks in this test depend on that.
    const PairStrategyRecord mended = sp::withSpinDefaults(row, bad);
    EXPECT_EQ(mended[C::TIMEPRICE], S(u"10"));
    EXPECT_EQ(mended[C::SMSNOTIFICATIONDOWNTIME], S(u"10"));
    EXPECT_EQ(mended[C::SHORTCOUNTORDERS], S(u"5"));
    // Mending must leave nothing to report: a second check of the mended row finds no bad column.
    EXPECT_TRUE(sp::badSpinColumns(mended).isEmpty());
    const QString text = sp::badSpinColumnsText(S(u"BTC/USD"), bad);
    EXPECT_TRUE(text.contains(S(u"BTC/USD")));
    EXPECT_TRUE(text.contains(S(u"TIMEPRICE")));
    EXPECT_TRUE(text.contains(S(u"SMSNOTIFICATIONDOWNTIME")));

    // The default depends on the kind as well as the column: the same unreadable TIMEPRICE gets 10
    // under the first kind and 180 under this one.
    row[C::TYPESTRATEGY] = S(u"умеренная");
    EXPECT_EQ(sp::badSpinColumns(row)[0].designDefault, 180);

    // NULL without a default of its own takes the design default too, but names nothing in the box.
    row[C::TIMEPRICE] = std::nullopt;
    // Makes this column valid again, so that the NULL TIMEPRICE is the only entry left.
    row[C::SMSNOTIFICATIONDOWNTIME] = S(u"10");
    const QList<sp::BadSpinColumn> unset = sp::badSpinColumns(row);
    ASSERT_EQ(unset.size(), 1);
    // This member tells a NULL from an unreadable text. Both get the default, but only an
    // unreadable text is worth telling the user about, so the message text comes out empty.
    EXPECT_FALSE(unset[0].stored);
    EXPECT_TRUE(sp::badSpinColumnsText(S(u"BTC/USD"), unset).isEmpty());
    EXPECT_EQ(sp::withSpinDefaults(row, unset)[C::TIMEPRICE], S(u"180"));
}

// Two conditions must hold: the page is one of the two percent strategies, and there is either a
// fixed deposit or a percent deposit of type Fiks. With a fixed deposit the type does not matter,
// so "10" with "All" passes while a percent of "5" with "All" does not.
TEST(SeveralPairShort, AvailableForThePercentStrategiesWithAFixedOrFixedPercentDeposit)
{
    const auto A = StrategyKind::Agressive;
    const struct
    {
        const char* name;
        std::optional<StrategyKind> page;
        QString depo, procent, type;
        bool expected;
    } cases[] = {
        {"fixed deposit", A, S(u"10"), QString(), S(u"All"), true},
        {"percent, Fiks", StrategyKind::Umerennaya, QString(), S(u"5"), S(u"Fiks"), true},
        {"percent, not Fiks", A, QString(), S(u"5"), S(u"All"), false},
        {"no deposit", A, QString(), QString(), S(u"Fiks"), false},
        {"max profit", StrategyKind::MaxProfit, S(u"10"), QString(), S(u"Fiks"), false},
        {"pump", StrategyKind::Pump, S(u"10"), QString(), S(u"Fiks"), false},
        {"no page", std::nullopt, S(u"10"), QString(), S(u"Fiks"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sp::shortAvailable(c.page, c.depo, c.procent, c.type), c.expected);
    }
}

// EXMO compares whole currencies on either side of the slash, so USD does not match BTC/USDT.
// BINANCE accepts the code anywhere in the pair, so USD also finds USDT/RUB. BITTREX wants the
// code directly before the slash, so BTC finds BTC/USD but not ETH/BTC.
TEST(PairFilters, EachExchangeMatchesByItsRule)
{
    using pairfilters::Filter;
    // The expected lists keep this order, so a filter must not sort what it returns.
    const QStringList pairs{S(u"BTC/USD"), S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"XRP/USD"),
                            S(u"LTC/BTC"), S(u"BNB/USDT"), S(u"USDT/RUB")};
    const struct
    {
        const char* name;
        Filter filter;
        QString code;
        QStringList expected;
    } cases[] = {
        {"EXMO USD keeps USDT apart", Filter::EXMO, S(u"USD"), {S(u"BTC/USD"), S(u"XRP/USD")}},
        {"EXMO BTC in base or quote",
         Filter::EXMO,
         S(u"BTC"),
         {S(u"BTC/USD"), S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"LTC/BTC")}},
        {"EXMO code outside its list", Filter::EXMO, S(u"BNB"), {}},
        {"EXMO ALL", Filter::EXMO, S(u"ALL"), pairs},
        {"BINANCE BTC", Filter::BINANCE, S(u"BTC"), {S(u"BTC/USD"), S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"LTC/BTC")}},
        {"BINANCE USD takes USDT too",
         Filter::BINANCE,
         S(u"USD"),
         {S(u"BTC/USD"), S(u"BTC/USDT"), S(u"XRP/USD"), S(u"BNB/USDT"), S(u"USDT/RUB")}},
        {"BINANCE ALL", Filter::BINANCE, S(u"ALL"), pairs},
        {"KUNA ALL", Filter::KUNA, S(u"ALL"), pairs},
        {"BITTREX code then slash", Filter::BITTREX, S(u"BTC"), {S(u"BTC/USD"), S(u"BTC/USDT")}},
        {"BITTREX USDT", Filter::BITTREX, S(u"USDT"), {S(u"USDT/RUB")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pairfilters::filterPairs(c.filter, c.code, pairs), c.expected);
    }
}

TEST(PairFilters, FortyButtonsPassTheirCodes)
{
    int filtering = 0;
    for (const pairfilters::Tab& tab : pairfilters::tabs()) {
        // Tabs that do not filter have no codes to check and must not add to the total.
        if (!tab.filters)
            continue;
        const auto known = pairfilters::codes(tab.filter);
        for (const pairfilters::Button& b : tab.buttons) {
            SCOPED_TRACE(b.name.toString().toStdString());
            EXPECT_TRUE(b.name.contains(b.code));
            // A code outside the list of its filter can match nothing, as the EXMO case with BNB
            // above shows, so such a button would leave the list empty.
            EXPECT_NE(std::find(known.begin(), known.end(), b.code), known.end());
            ++filtering;
        }
    }
    // The fixed total also keeps the loop from passing without having checked anything, for
    // example if the tabs lost their filter flag.
    EXPECT_EQ(filtering, 40);
    EXPECT_EQ(pairfilters::buttonCaption(u"ALL"), S(u"ВСЕ"));
    EXPECT_EQ(pairfilters::buttonCaption(u"USDT"), S(u"USDT"));
}

TEST_F(SeveralPairRules, MissingPairsAreListedOncePerRun)
{
    SLValutnayaParaTrade.set({S(u"A/B"), S(u"C/D")});
    // The missing list is cached in this shared state. Without a reset, a list left by an earlier
    // test would be returned and the callback never asked.
    FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
    int asked = 0;
    // Answers whether the exchange lists the pair, so C/D is the only one reported missing, and
    // counts how often it is asked.
    const auto listed = [&](const QString& pair) {
        ++asked;
        return pair != S(u"C/D");
    };
    EXPECT_EQ(ensureMissingValPairList(listed), QStringList{S(u"C/D")});
    SLValutnayaParaTrade.set({S(u"E/F")});
    // The traded pairs have changed, yet the first answer is returned. Asking about E/F would
    // raise the counter from 2 to 3.
    EXPECT_EQ(ensureMissingValPairList(listed), QStringList{S(u"C/D")});
    EXPECT_EQ(asked, 2) << "the exchange tables are asked on the first call only";
    // Clears the cached C/D again, so that later tests in the same process do not inherit it.
    FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
    SLValutnayaParaTrade.set({});
}

} // namespace
