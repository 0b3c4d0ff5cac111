// The fills below the exchange minimum on a real database: when the unsold rows of a pair make one sellable order
// (net quantity, cut amount, free base balance), that order's price by [core] OrderMinimalType and its quantity, and
// the answers after a failed read.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/ordercreate/OrderMinimal.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using testsupport::S;

const QString Pair = QStringLiteral("BTC/USDT");
const QString Ex = QStringLiteral("BINANCE");

// The currency list, the balance store and the fee are globals that outlive a test, so the fixture
// sets them for each test and puts them back afterwards. The balance store is emptied, not
// restored.
class OrderMinimal : public DatabaseTest
{
protected:
    // The old values are taken in the initializer list, before the body overwrites both globals.
    OrderMinimal() : m_oldCurrencies(ArrayCriptovaluta.get()), m_oldFee(KomissiyaBirza.load())
    {
        ArrayCriptovaluta.set({S(u"BTC"), S(u"USDT")});
        ViewBalanceStore.clear();
        // The fee is in percent: 0.4 + 0.4 + 0.3 = 1.1, and 1.1 less 0.2 % is the net 1.0978.
        KomissiyaBirza.store(0.2);
        // Quantities to two decimals, prices to two decimals.
        database().execute(S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, STEPSIZE, TICKSIZE) values "
                             u"('BTC/USDT', '0.01000000', '0.01000000')"));
    }
    // Restoring here also covers a test that an ASSERT ended early.
    ~OrderMinimal() override
    {
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set(m_oldCurrencies);
        KomissiyaBirza.store(m_oldFee);
    }

    // The defaults give an unsold row on BINANCE. All rows share the ORDERID 'M', so they differ
    // only by their other columns.
    void minimalRow(const QString& quantity, const QString& price, const QString& sell = S(u"Нет"),
                    const QString& birza = Ex)
    {
        database().execute(S(u"insert into MINIMAL (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, SELL, BIRZA) values "
                             u"('M', 'BTC/USDT', '%1', '%2', '%3', '%4')")
                               .arg(quantity, price, sell, birza));
    }
    // Three unsold rows 0.4, 0.4 and 0.3 (net 1.0978 after the fee, 1.09 cut) at 10, 11 and 12, and rows that never
    // count: a sold one and another exchange's.
    void threeUnsoldRows()
    {
        minimalRow(S(u"0.4"), S(u"10"));
        // The decimal comma is deliberate: the sum reaches 1.1 only if "0,4" is read as 0.4.
        minimalRow(S(u"0,4"), S(u"11"));
        minimalRow(S(u"0.3"), S(u"12"));
        // Counted by mistake, this row would lift the highest price from 12 to 50 and the quantity
        // from 1.1 to 6.1.
        minimalRow(S(u"5"), S(u"50"), S(u"Да"));
        minimalRow(S(u"5"), S(u"50"), S(u"Нет"), S(u"HITBTC"));
    }
    void limits(const QString& birza, const QString& minQuantity, const QString& minAmount)
    {
        // Emptying the table first leaves one row of limits, so the minimums of an earlier case
        // cannot answer for a later one.
        database().execute(S(u"delete from PRICEALLVALUTNAYAPARA"));
        database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, MIN_QUANTITY, MIN_AMOUNT) "
                             u"values ('BTC/USDT', '%1', '%2', '%3')")
                               .arg(birza, minQuantity, minAmount));
    }

    QStringList m_oldCurrencies;
    double m_oldFee;
};

const QString ReadyLine = QStringLiteral("По валютной паре BTC/USDT в ордерах меньше лимита накопилось достаточное "
                                         "кол-во для выставления ордера на продажу, попытка выставить ордер");

TEST_F(OrderMinimal, SellableWhenQuantityAmountAndBalanceSuffice)
{
    threeUnsoldRows();
    // The same three rows on YOBIT. If they leaked into BINANCE's sum, its net quantity would
    // double to 2.1956 and pass the minimum of 1.1 that must refuse it.
    minimalRow(S(u"0.4"), S(u"10"), S(u"Нет"), S(u"YOBIT"));
    minimalRow(S(u"0.4"), S(u"11"), S(u"Нет"), S(u"YOBIT"));
    minimalRow(S(u"0.3"), S(u"12"), S(u"Нет"), S(u"YOBIT"));
    const struct
    {
        const char* what;
        const char16_t* birza;
        // A minimum of 1.1 equals the sum before the fee but exceeds the net 1.0978, hence false.
        const char16_t* minQuantity;
        const char16_t* minAmount;
        // The balance is held against the cut quantity: 1.09 is enough although the net quantity
        // is 1.0978.
        const char16_t* freeBtc;
        bool expected;
    } cases[] = {
        {"all tests pass", u"BINANCE", u"1.0", u"1", u"2", true},
        {"net quantity below the minimum", u"BINANCE", u"1.1", u"1", u"2", false},
        // The cut quantity and price: 1.09 at 12.00 is 13.08.
        {"cut amount above the minimum", u"BINANCE", u"1.0", u"13.05", u"2", true},
        {"cut amount below the minimum", u"BINANCE", u"1.0", u"13.1", u"2", false},
        // YOBIT keeps the net quantity 1.0978: 13.1736.
        {"uncut amount on YOBIT", u"YOBIT", u"1.0", u"13.1", u"2", true},
        // The coins were sold by hand: the free balance no longer covers the quantity.
        {"free balance below the quantity", u"BINANCE", u"1.0", u"1", u"1.08", false},
        {"free balance equal to the cut quantity", u"BINANCE", u"1.0", u"1", u"1.09", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        limits(S(c.birza), S(c.minQuantity), S(c.minAmount));
        ViewBalanceStore.set(S(u"BTC"), S(c.freeBtc), S(u"0"));
        // The log grows over the cases, so each one compares only the lines written after this
        // point.
        const int linesBefore = dayLogTexts(DayLog::Main).size();

        EXPECT_EQ(GetOrderMinimal(Pair, S(c.birza)), c.expected);
        const QStringList lines = dayLogTexts(DayLog::Main).mid(linesBefore);
        // A refusal is silent, and an acceptance writes exactly one line.
        EXPECT_EQ(lines, c.expected ? QStringList{ReadyLine} : QStringList{});
    }
}

// The mean is taken over rows, not weighted by quantity: (10 + 11 + 12) / 3 = 11, where weighting
// would give about 10.91. An unknown setting gives a zero price, not the default.
TEST_F(OrderMinimal, PriceAndQuantityOfTheUnsoldRows)
{
    threeUnsoldRows();
    const struct
    {
        const char* what;
        const char16_t* type; // nullptr: no key in conf.conf
        const char16_t* price;
    } cases[] = {
        {"default", nullptr, u"12.00000000"},
        {"highest", u"макс", u"12.00000000"},
        {"mean", u"средняя", u"11.00000000"},
        {"another setting", u"last", u"0.00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from an empty configuration, so the previous case's key does not carry
        // over.
        writeConf({});
        if (c.type)
            SetConfValue(conf::section::core, conf::key::OrderMinimalType, QStringView(c.type));
        EXPECT_EQ(GetOrderMinimalPriceSell(Pair, Ex), S(c.price));
    }
    // This is the plain sum of the unsold rows, with neither the fee taken off nor the step cut
    // applied.
    EXPECT_EQ(GetOrderMinimalQuantity(Pair, Ex), S(u"1.10000000"));
}

TEST_F(OrderMinimal, NothingUnsoldGivesFalseAndZeros)
{
    minimalRow(S(u"5"), S(u"50"), S(u"Да"));
    // With zero minimums and a large balance, only the lack of unsold rows can make the answer
    // false.
    limits(Ex, S(u"0"), S(u"0"));
    ViewBalanceStore.set(S(u"BTC"), S(u"100"), S(u"0"));
    EXPECT_FALSE(GetOrderMinimal(Pair, Ex));
    // No rows give the bare "0", unlike the "0.00000000" of an unknown price setting.
    EXPECT_EQ(GetOrderMinimalPriceSell(Pair, Ex), S(u"0"));
    EXPECT_EQ(GetOrderMinimalQuantity(Pair, Ex), S(u"0"));

    // Unsold rows whose quantities sum to 0.
    minimalRow(S(u"0"), S(u"50"));
    EXPECT_EQ(GetOrderMinimalQuantity(Pair, Ex), S(u"0"));
    EXPECT_TRUE(dayLogTexts(DayLog::Main).isEmpty());
}

TEST_F(OrderMinimal, AFailedReadGivesFalseOrNoText)
{
    threeUnsoldRows();
    // Limits and balance would let the order through, so each false below comes from the failed
    // read.
    limits(Ex, S(u"0"), S(u"0"));
    ViewBalanceStore.set(S(u"BTC"), S(u"100"), S(u"0"));

    // Dropping a column makes just the statements that use it fail, on an otherwise working
    // database.
    database().execute(S(u"alter table MINIMAL drop PRICE"));
    // Empty text marks a failed read, and "0" means that nothing is unsold.
    EXPECT_EQ(GetOrderMinimalPriceSell(Pair, Ex), S(u""));
    // The quantities read, the price fails: false.
    EXPECT_FALSE(GetOrderMinimal(Pair, Ex));
    EXPECT_EQ(GetOrderMinimalQuantity(Pair, Ex), S(u"1.10000000"));
    // The column returns without its old values, which is enough for the next failures to come
    // from QUANTITY alone.
    database().execute(S(u"alter table MINIMAL add PRICE varchar(50)"));

    database().execute(S(u"alter table MINIMAL drop QUANTITY"));
    EXPECT_EQ(GetOrderMinimalQuantity(Pair, Ex), S(u""));
    EXPECT_FALSE(GetOrderMinimal(Pair, Ex));
    const QString summary = tradingtest::summaryLine({});
    // Four failed calls, in order, each leave a summary and a detail. GetOrderMinimal's price
    // failure is logged under GetOrderMinimalPriceSell, its quantity failure under its own name.
    testsupport::expectFailureLines(dayLogTexts(DayLog::Main),
                                    {summary, tradingtest::detailLine({}, S(u"функция: GetOrderMinimalPriceSell")),
                                     summary, tradingtest::detailLine({}, S(u"функция: GetOrderMinimalPriceSell")),
                                     summary, tradingtest::detailLine({}, S(u"функция: GetOrderMinimalQuantity")),
                                     summary, tradingtest::detailLine({}, S(u"функция: GetOrderMinimal"))});
}

} // namespace
