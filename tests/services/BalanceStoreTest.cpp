/*
 * Checks the balance store on its own, then GetBalanceValue, which reads the program-wide one. The
 * first two tests use a local BalanceStore; the others run in a fixture that swaps in a known
 * currency list, fill ViewBalanceStore and compare the text returned for a mode and a pair. A mode
 * picks the base or quote currency and its free amount, its amount in orders or their sum. Three
 * outcomes are kept apart: an amount with eight decimals, a bare "0" when there is nothing to
 * read, and NumberFormatError when a needed amount does not convert. The last test reads while
 * another thread writes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"

namespace {

// The active exchange's currencies and a fresh program-wide balance store for one test.
class GetBalanceValueTest : public ::testing::Test
{
protected:
    // The old list is saved by the initialiser, before the body replaces it, because the
    // destructor has to put it back: both globals outlive the test.
    GetBalanceValueTest() : m_oldCurrencies(ArrayCriptovaluta.get())
    {
        ArrayCriptovaluta.set(
            {QStringLiteral("BTC"), QStringLiteral("DOGE"), QStringLiteral("LTC"), QStringLiteral("USDT")});
        ViewBalanceStore.clear();
    }
    ~GetBalanceValueTest() override
    {
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set(m_oldCurrencies);
    }

    QStringList m_oldCurrencies;
};

} // namespace

TEST(BalanceStore, LookupIgnoresLetterCaseAndKeepsTheFirstSpelling)
{
    BalanceStore store;
    EXPECT_FALSE(store.find(QStringLiteral("LTC")));
    EXPECT_EQ(store.balance(QStringLiteral("LTC")), QString());

    store.set(QStringLiteral("LTC"), QStringLiteral("1.5"), QStringLiteral("0.25"));
    // A partial update under another spelling must land in the existing entry: the name stays
    // "LTC" and the free amount stays 1.5, while only the amount in orders goes from 0.25 to 0.5.
    store.setOrder(QStringLiteral("ltc"), QStringLiteral("0.5"));
    // Setting only the free amount of an unknown currency creates its entry, with the amount in
    // orders left empty rather than "0".
    store.setBalance(QStringLiteral("Btc"), QStringLiteral("2"));
    EXPECT_TRUE(store.contains(QStringLiteral("lTc")));
    EXPECT_EQ(store.find(QStringLiteral("ltc")),
              (BalanceStore::Entry{QStringLiteral("LTC"), QStringLiteral("1.5"), QStringLiteral("0.5")}));
    EXPECT_EQ(store.balance(QStringLiteral("BTC")), u"2");
    EXPECT_EQ(store.order(QStringLiteral("BTC")), QString()) << "not refreshed yet";
}

TEST(BalanceStore, SnapshotIsAlphabeticalAndClearEmptiesIt)
{
    BalanceStore store;
    const quint64 start = store.revision();
    // Given out of order, and LTC is added later, so the sorted snapshot below cannot come from
    // the order of insertion.
    store.setAll({{QStringLiteral("USDT"), QStringLiteral("10"), QString()},
                  {QStringLiteral("BTC"), QStringLiteral("0.1"), QStringLiteral("0")}});
    store.set(QStringLiteral("LTC"), QStringLiteral("1"), QStringLiteral("2"));
    // Only growth is checked, not the step: the revision tells a reader that something changed,
    // not how many changes there were.
    EXPECT_GT(store.revision(), start);

    const QList<BalanceStore::Entry> expected = {
        {QStringLiteral("BTC"), QStringLiteral("0.1"), QStringLiteral("0")},
        {QStringLiteral("LTC"), QStringLiteral("1"), QStringLiteral("2")},
        {QStringLiteral("USDT"), QStringLiteral("10"), QString()},
    };
    EXPECT_EQ(store.snapshot(), expected);

    const quint64 beforeClear = store.revision();
    store.clear();
    EXPECT_TRUE(store.snapshot().isEmpty());
    EXPECT_FALSE(store.contains(QStringLiteral("BTC")));
    // Clearing counts as a change too, so a reader that compares revisions notices that the
    // balances are gone.
    EXPECT_GT(store.revision(), beforeClear);
}

// All four amounts differ, so a wrong currency or a wrong field gives a different text. For
// LTC/BTC, mode 1 takes the quote BTC, 0.1 + 0.02 = 0.12, and mode 2 the base LTC, 1.5 + 0.25 =
// 1.75. A currency without a slash serves as base and quote alike.
TEST_F(GetBalanceValueTest, ReadsTheCurrencyAndAmountsOfItsMode)
{
    ViewBalanceStore.set(QStringLiteral("LTC"), QStringLiteral("1.5"), QStringLiteral("0.25"));
    ViewBalanceStore.set(QStringLiteral("BTC"), QStringLiteral("0.1"), QStringLiteral("0.02"));
    struct Case
    {
        int mode;
        QString pair;
        QString value;
    };
    const Case cases[] = {
        {1, QStringLiteral("LTC/BTC"), QStringLiteral("0.12000000")}, // quote, free + in orders
        {2, QStringLiteral("LTC/BTC"), QStringLiteral("1.75000000")}, // base, free + in orders
        {3, QStringLiteral("LTC/BTC"), QStringLiteral("0.10000000")}, // quote, free
        {4, QStringLiteral("LTC/BTC"), QStringLiteral("0.10000000")}, // quote, free
        {5, QStringLiteral("LTC/BTC"), QStringLiteral("1.50000000")}, // base, free
        {6, QStringLiteral("LTC/BTC"), QStringLiteral("0.25000000")}, // base, in orders
        {1, QStringLiteral("BTC/LTC"), QStringLiteral("1.75000000")},
        {6, QStringLiteral("BTC/LTC"), QStringLiteral("0.02000000")},
        {1, QStringLiteral("LTC"), QStringLiteral("1.75000000")}, // a currency alone
        {6, QStringLiteral("BTC"), QStringLiteral("0.02000000")},
        {2, QStringLiteral("ltc/btc"), QStringLiteral("1.75000000")}, // letter case ignored
        {3, QStringLiteral("ltc/Btc"), QStringLiteral("0.10000000")},
        {0, QStringLiteral("LTC/BTC"), QStringLiteral("0")}, // no such mode
        {7, QStringLiteral("LTC/BTC"), QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.pair.toStdString());
        EXPECT_EQ(GetBalanceValue(c.mode, c.pair), c.value);
    }
}

// Only an empty amount that is read first gives "0". LTC has no free amount, so mode 2 stops there
// although 0.25 is in orders, while mode 6 starts with the orders and returns 0.25000000. An empty
// second amount is a different matter: it throws.
TEST_F(GetBalanceValueTest, ZeroWhenTheFirstAmountIsEmptyOrTheCurrencyUnknown)
{
    ViewBalanceStore.set(QStringLiteral("LTC"), QString(), QStringLiteral("0.25"));
    ViewBalanceStore.set(QStringLiteral("BTC"), QStringLiteral("0.1"), QString());
    // Has balances on purpose: the "0" for XRP/BTC must come from the currency list, not from a
    // missing entry.
    ViewBalanceStore.set(QStringLiteral("XRP"), QStringLiteral("5"), QStringLiteral("5")); // not of this exchange
    struct Case
    {
        int mode;
        QString pair;
        QString value;
    };
    const Case cases[] = {
        {2, QStringLiteral("LTC/BTC"), QStringLiteral("0")}, // empty free amount
        {5, QStringLiteral("LTC/BTC"), QStringLiteral("0")},
        {6, QStringLiteral("LTC/BTC"), QStringLiteral("0.25000000")},
        {6, QStringLiteral("BTC/LTC"), QStringLiteral("0")}, // empty amount in orders
        {3, QStringLiteral("LTC/BTC"), QStringLiteral("0.10000000")},
        {2, QStringLiteral("XRP/BTC"), QStringLiteral("0")},  // not in ArrayCriptovaluta
        {2, QStringLiteral("DOGE/BTC"), QStringLiteral("0")}, // in ArrayCriptovaluta, no balance yet
        {2, QStringLiteral("/BTC"), QStringLiteral("0")},
        {1, QStringLiteral("LTC/"), QStringLiteral("0")},
        {2, QString(), QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.pair.toStdString());
        EXPECT_EQ(GetBalanceValue(c.mode, c.pair), c.value);
    }
}

// The ninth decimal decides: 0.123456785 is a tie and goes up to ...79, not to the even ...78. An
// amount in exponent form is accepted, and 1e-9 rounds to 0.00000000, which still differs from the
// bare "0" of a missing amount. The sum 0.123456786 gives ...79 as well.
TEST_F(GetBalanceValueTest, RoundsToEightDecimals)
{
    ViewBalanceStore.set(QStringLiteral("LTC"), QStringLiteral("0.123456785"), QStringLiteral("1e-9"));
    EXPECT_EQ(GetBalanceValue(5, QStringLiteral("LTC")), u"0.12345679");
    EXPECT_EQ(GetBalanceValue(6, QStringLiteral("LTC")), u"0.00000000");
    EXPECT_EQ(GetBalanceValue(2, QStringLiteral("LTC")), u"0.12345679");
}

TEST_F(GetBalanceValueTest, AnAmountThatIsNoNumberFails)
{
    ViewBalanceStore.set(QStringLiteral("LTC"), QStringLiteral("1.5"), QString());
    ViewBalanceStore.set(QStringLiteral("BTC"), QStringLiteral("abc"), QStringLiteral("1"));
    ViewBalanceStore.set(QStringLiteral("USDT"), QStringLiteral("1"), QStringLiteral("x"));
    // Free amount filled, amount in orders empty: the sum cannot be formed.
    EXPECT_THROW(GetBalanceValue(2, QStringLiteral("LTC/BTC")), numbers::NumberFormatError);
    // Mode 1 takes the quote, here LTC again, so the sum fails just as it does for the base.
    EXPECT_THROW(GetBalanceValue(1, QStringLiteral("BTC/LTC")), numbers::NumberFormatError);
    EXPECT_EQ(GetBalanceValue(5, QStringLiteral("LTC/BTC")), u"1.50000000") << "free alone needs no order amount";
    // Modes that read a single amount convert it too: "abc" is BTC's free amount, and "x" below is
    // USDT's amount in orders.
    EXPECT_THROW(GetBalanceValue(3, QStringLiteral("LTC/BTC")), numbers::NumberFormatError);
    EXPECT_THROW(GetBalanceValue(6, QStringLiteral("USDT")), numbers::NumberFormatError);
}

TEST_F(GetBalanceValueTest, NeverMixesTwoRefreshes)
{
    // Each refresh writes equal free and in-order amounts: a sum of one old and one new amount would be odd.
    std::atomic<bool> stop{false};
    // Writes 1 and 1, then 2 and 2, in one set() call each. Whole refreshes therefore sum to 2 or
    // 4, and a mixed read would give 1 + 2 = 3.
    std::thread refresher([&stop] {
        for (int i = 0; !stop.load(); ++i) {
            const QString amount = QString::number(i % 2 == 0 ? 1 : 2);
            ViewBalanceStore.set(QStringLiteral("LTC"), amount, amount);
        }
    });
    // Makes sure that LTC has a balance before the first read; the thread may not have run yet,
    // and the reader would get "0".
    ViewBalanceStore.set(QStringLiteral("LTC"), QStringLiteral("1"), QStringLiteral("1"));
    for (int i = 0; i < 20000; ++i) {
        const QString value = GetBalanceValue(2, QStringLiteral("LTC/BTC"));
        // A failure is recorded and the loop left, instead of returning: the thread must still be
        // joined, since destroying a joinable std::thread ends the process.
        if (value != u"2.00000000" && value != u"4.00000000") {
            ADD_FAILURE() << "mixed amounts: " << value.toStdString();
            break;
        }
    }
    stop = true;
    refresher.join();
}
