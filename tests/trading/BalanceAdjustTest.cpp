/*
 * Checks how UpdateBalanceAfterOrder shifts an order's amount between the balance and order texts
 * of a pair's quote currency in the global ViewBalanceStore. A table covers placing and
 * cancelling, a currency missing from the store must stay missing, and a second thread changes the
 * same entry while adjustments run. The store is shared by the whole process, so the fixture
 * empties it before and after each test.
 */
#include "trading/commands/BalanceAdjust.h"
#include "services/BalanceStore.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class BalanceAdjustTest : public ::testing::Test
{
protected:
    void SetUp() override { ViewBalanceStore.clear(); }
    void TearDown() override { ViewBalanceStore.clear(); }
};

TEST_F(BalanceAdjustTest, MovesTheAmountBetweenFreeAndInOrders)
{
    struct Case
    {
        const char* name;
        const char* balance;
        const char* order;
        bool placed;
        double amount;
        const char* wantBalance;
        const char* wantOrder;
    };
    // Placing takes the amount from balance and adds it to order: 15 and 5 with 10 give 5 and 15,
    // and balance may go below zero. Cancelling does the reverse, but order stops at 0: 3 less 10
    // gives 0, while balance still gains the full 10. Results have eight decimals, except that an
    // exact zero is the plain text 0.
    const Case cases[] = {
        {"placed buy", "15", "5", true, 10, "5.00000000", "15.00000000"},
        {"placed buy below zero", "4", "0", true, 10, "-6.00000000", "10.00000000"},
        {"placed buy spends all: exact zero shown 0", "10.00000000", "", true, 10, "0", "10.00000000"},
        {"cancelled buy beyond the orders", "1", "3", false, 10, "11.00000000", "0"},
        {"cancelled buy with nothing in orders", "1", "0", false, 10, "11.00000000", "0"},
        {"cancelled buy part of the orders", "1", "12.5", false, 10, "11.00000000", "2.50000000"},
        {"eighth decimal kept exactly", "0.3", "0", true, 0.29999999, "0.00000001", "0.29999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewBalanceStore.set(QStringLiteral("USDT"), QString::fromLatin1(c.balance), QString::fromLatin1(c.order));
        UpdateBalanceAfterOrder(QStringLiteral("BTC/USDT"), c.placed, c.amount);
        EXPECT_EQ(ViewBalanceStore.balance(QStringLiteral("USDT")), QString::fromLatin1(c.wantBalance));
        EXPECT_EQ(ViewBalanceStore.order(QStringLiteral("USDT")), QString::fromLatin1(c.wantOrder));
    }
}

TEST_F(BalanceAdjustTest, QuoteCurrencyTheStoreLacksChangesNothing)
{
    ViewBalanceStore.set(QStringLiteral("BTC"), QStringLiteral("1"), QStringLiteral("0"));
    // Comparing the revision as well catches a write that would count as a change without adding
    // USDT.
    const quint64 revision = ViewBalanceStore.revision();
    UpdateBalanceAfterOrder(QStringLiteral("BTC/USDT"), true, 10);
    EXPECT_FALSE(ViewBalanceStore.contains(QStringLiteral("USDT")));
    EXPECT_EQ(ViewBalanceStore.revision(), revision);
}

// A refresh of the balance thread racing 1,000 adjustments: each side reads and writes under one lock, so no
// change of either is overwritten with a figure read before it.
TEST_F(BalanceAdjustTest, RefreshBetweenAdjustmentsIsKept)
{
    ViewBalanceStore.set(QStringLiteral("USDT"), QStringLiteral("100"), QStringLiteral("0"));
    std::thread refresh([] {
        for (int i = 0; i < 1000; ++i)
            ViewBalanceStore.modify(QStringLiteral("USDT"), [](BalanceStore::Entry& e) {
                e.balance = QString::number(e.balance.toDouble() + 1, 'f', 8);
            });
    });
    for (int i = 0; i < 1000; ++i)
        UpdateBalanceAfterOrder(QStringLiteral("BTC/USDT"), false, 1);
    // The total is final only once both loops are done, so the join has to come before the check.
    refresh.join();
    // 100 + 1000 cancelled + 1000 raised by the other thread: a lost update on either side shows here.
    EXPECT_EQ(ViewBalanceStore.balance(QStringLiteral("USDT")), QStringLiteral("2100.00000000"));
}

} // namespace
