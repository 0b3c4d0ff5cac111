// The data module's table of pairs and option sets, its binding, the local password setting and the lock rule.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "database/DataModule.h"

#include <QtCore/qset.h>

#include <thread>

namespace {

using Q = TDM::Q;
using Tx = TDM::Tx;

// A single set collects the transaction names and then the query names, so a query that shares its
// name with a transaction fails here too, not just two equal names of one kind. Each name is also
// looked up again and must lead back to the enumerator it came from.
TEST(DataModuleTable, NamesAreUniqueAndFoundAgain)
{
    QSet<QString> names;
    for (int i = 0; i < TDM::TxCount; ++i) {
        const auto tx = static_cast<Tx>(i);
        EXPECT_FALSE(names.contains(TDM::name(tx).toString())) << TDM::name(tx).toString().toStdString();
        names.insert(TDM::name(tx).toString());
        EXPECT_EQ(TDM::findTransaction(TDM::name(tx)), tx);
    }
    for (int i = 0; i < TDM::QCount; ++i) {
        const auto q = static_cast<Q>(i);
        EXPECT_FALSE(names.contains(TDM::name(q).toString())) << TDM::name(q).toString().toStdString();
        names.insert(TDM::name(q).toString());
        EXPECT_EQ(TDM::findQuery(TDM::name(q)), q);
    }
    // This spelling is all lower case, so a lookup that ignored case would find a query and fail
    // here.
    EXPECT_FALSE(TDM::findQuery(u"queryselect").has_value()) << "names are exact";
    // The loops above cast 0 to 34 and 0 to 42 to enumerators, so both enumerations must run
    // without gaps from zero. The literal counts make a change to either table show up here, and
    // they have to be updated along with it.
    EXPECT_EQ(TDM::TxCount, 35);
    EXPECT_EQ(TDM::QCount, 43);
}

TEST(DataModuleTable, PairsAndOptionSets)
{
    // Members left out of an initializer keep their defaults, so each constant names just what it
    // switches on. readCommitted and readFree differ in noWait alone: with it a lock conflict is
    // reported at once instead of being waited out.
    const fb::TransactionOptions defaults{};
    const fb::TransactionOptions read{.read = true};
    const fb::TransactionOptions readCommitted{.read = true, .recVersion = true, .readCommitted = true};
    const fb::TransactionOptions readFree{.read = true, .noWait = true, .recVersion = true, .readCommitted = true};
    const fb::TransactionOptions writeFree{.write = true, .noWait = true, .recVersion = true, .readCommitted = true};
    struct Case
    {
        Q q;
        Tx tx;
        fb::TransactionOptions options;
    };
    // The table pins 26 of the 43 queries by hand, because a pair can't be derived from the names.
    // QueryFormSelect, QueryMyBalance and QueryExportExcel share one transaction, and
    // QueryViewOrderSell runs in the one of QuerySelect. Queries that share a transaction also
    // share its options and its lock.
    const Case cases[] = {
        {Q::QuerySelect, Tx::TransactionLocalBDQuerySelect, readCommitted},
        {Q::QuerySelect2, Tx::TransactionLocalBDQuerySelect2, readFree},
        {Q::QuerySelect3, Tx::TransactionLocalBDQuerySelect3, readFree},
        {Q::QueryADD, Tx::TransactionLocalBDQueryAdd, defaults},
        {Q::QueryDEL, Tx::TransactionLocalBDQueryDel, writeFree},
        {Q::QueryFormSelect, Tx::TransactionLocalBDQueryFormSelect, defaults},
        {Q::QueryMyBalance, Tx::TransactionLocalBDQueryFormSelect, defaults},
        {Q::QueryExportExcel, Tx::TransactionLocalBDQueryFormSelect, defaults},
        {Q::QueryFromBalance, Tx::TransactionLocalBDBalance, readFree},
        {Q::QueryTheadBotWorkingTime, Tx::TransactionLocalBDTheadBotWorkingTime, read},
        {Q::QueryPumpPotok200_300, Tx::TransactionLocalBDPumpPotok200_300, defaults},
        {Q::QueryOpenOrders,
         Tx::TransactionLocalBDQueryOpenOrders,
         {.read = true, .noWait = true, .recVersion = true, .readCommitted = true}},
        {Q::QueryWebServer, Tx::TransactionLocalBDQueryWebServer, readFree},
        {Q::QueryMyBalaceSelect, Tx::TransactionLocalBDQueryMyBalanceSelect, read},
        {Q::QueryViewRemoteSRV, Tx::TransactionRemoteBD, defaults},
        {Q::QuerySRVPumpBlacklist, Tx::TransactionRemoteBD, defaults},
        {Q::QueryImport, Tx::TransactionLocalBDQueryImport, defaults},
        {Q::QueryHistoryMove, Tx::TransactionLocalBDHistoryMove, defaults},
        {Q::QueryNonce, Tx::TransactionLocalBDNonce, defaults},
        {Q::QueryLimitsStepSize, Tx::TransactionLocalBDQueryLimitsStepSize, readCommitted},
        {Q::QueryViewOrderSell, Tx::TransactionLocalBDQuerySelect, readCommitted},
        {Q::FIBDSManualStopLossFindOrderBuy, Tx::TransactionLocalBDQueryOpenForm, readCommitted},
        {Q::FIBDSOrderBuy, Tx::TransactionLocalBDWin1251Read, readCommitted},
        {Q::FIBDSOrderMinimal, Tx::TransactionLocalBDQueryOpenForm, readCommitted},
        {Q::FIBDSOrderBuyShort, Tx::TransactionLocalBDQueryOpenForm, readCommitted},
        // The pair settings window's grid.
        {Q::FIBDSValPairSetting, Tx::TransactionLocalBDQueryOpenForm, readCommitted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TDM::name(c.q).toString().toStdString());
        EXPECT_EQ(TDM::transactionOf(c.q), c.tx);
        EXPECT_TRUE(TDM::options(c.tx) == c.options);
    }
    // The extra parentheses keep the commas inside the braces from splitting the expression into
    // several macro arguments.
    EXPECT_TRUE((TDM::options(Tx::TransactionLocalBDQueryOpenForm) ==
                 fb::TransactionOptions{.read = true, .recVersion = true, .readCommitted = true}));
    EXPECT_TRUE(TDM::isRemote(Tx::TransactionRemoteBD));
    EXPECT_FALSE(TDM::isRemote(Tx::TransactionLocalBDQueryTA));
    EXPECT_TRUE(TDM::isWin1251(Tx::TransactionLocalBDWin1251Read));
    EXPECT_FALSE(TDM::isWin1251(Tx::TransactionLocalBDQueryOpenForm));
}

// GoogleTest builds a new fixture for every test, so each one gets its own unbound module and has
// to call InitDMTransactions before it uses queries or transactions.
class DataModule : public ProgramFolderTest
{
protected:
    TDM m_dm;
};

TEST_F(DataModule, InitBindsEveryPairToItsDatabaseAndTransaction)
{
    m_dm.InitDMTransactions();
    for (int i = 0; i < TDM::TxCount; ++i) {
        const auto tx = static_cast<Tx>(i);
        // Remote is asked first, then WIN1251, and whatever is left belongs to the main local
        // database. TransactionLocalBDWin1251Read, for example, fails the first question, passes
        // the second and must be bound to DBASELOCAL_BD_WIN1251.
        fb::Database* expected = TDM::isRemote(tx)    ? &m_dm.DBASERemote_BD
                                 : TDM::isWin1251(tx) ? &m_dm.DBASELOCAL_BD_WIN1251
                                                      : &m_dm.DBASELOCAL_BD;
        EXPECT_EQ(m_dm.transaction(tx).defaultDatabase(), expected) << TDM::name(tx).toString().toStdString();
        EXPECT_EQ(m_dm.transaction(tx).name(), TDM::name(tx));
        // The lock rank is the transaction's position in the enumeration. Reordering the
        // enumerators therefore changes which nestings of locks are allowed, not just the
        // numbering.
        EXPECT_EQ(m_dm.transaction(tx).lockOrder(), i);
    }
    for (int i = 0; i < TDM::QCount; ++i) {
        const auto q = static_cast<Q>(i);
        // Addresses are compared, so the query must point at the module's own transaction object
        // and not at an equal one. The next check follows the same link on to the database.
        EXPECT_EQ(m_dm.query(q).transaction(), &m_dm.transactionOfQuery(q)) << TDM::name(q).toString().toStdString();
        EXPECT_EQ(m_dm.query(q).database(), m_dm.transactionOfQuery(q).defaultDatabase());
    }
    EXPECT_FALSE(m_dm.DBASELOCAL_BD.connected()) << "binding connects nothing";
    EXPECT_EQ(m_dm.DBASELOCAL_BD.userName(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(m_dm.DBASELOCAL_BD.characterSet(), QStringLiteral("UTF8"));
    EXPECT_EQ(m_dm.DBASELOCAL_BD.sqlDialect(), 3);
    EXPECT_EQ(m_dm.DBASERemote_BD.characterSet(), QStringLiteral("NONE"));
    EXPECT_EQ(m_dm.DBASERemote_BD.sqlDialect(), 3);
    EXPECT_EQ(m_dm.DBASELOCAL_BD_WIN1251.characterSet(), QStringLiteral("WIN1251"));
    EXPECT_FALSE(m_dm.DBASELOCAL_BD_WIN1251.connected());
}

TEST_F(DataModule, QueriesOfOneTransactionShareOneRecursiveLock)
{
    m_dm.InitDMTransactions();
    {
        TDM::Pair form = m_dm.use(Q::QueryFormSelect);
        // QueryMyBalance maps to the same transaction as QueryFormSelect, so this thread locks one
        // mutex twice. With a mutex that isn't recursive the test would hang here.
        TDM::Pair balance = m_dm.use(Q::QueryMyBalance); // the same lock again: no wait
        EXPECT_EQ(&form.transaction(), &balance.transaction());
        bool otherThreadGotIt = true;
        // The probe needs a second thread, since a try_lock by the thread that already owns a
        // recursive mutex succeeds and would prove nothing.
        std::thread other(
            [&] { otherThreadGotIt = m_dm.transaction(Tx::TransactionLocalBDQueryFormSelect).mutex().try_lock(); });
        other.join();
        EXPECT_FALSE(otherThreadGotIt) << "held for the routine";
    }
    bool freeAgain = false;
    // Both pairs are gone at this point. A recursive mutex is free for others only after as many
    // unlocks as locks, so this fails if either pair kept its hold.
    std::thread other([&] {
        auto& mutex = m_dm.transaction(Tx::TransactionLocalBDQueryFormSelect).mutex();
        freeAgain = mutex.try_lock();
        // The unlock belongs in this thread, because a mutex may be released only by the thread
        // that owns it.
        if (freeAgain)
            mutex.unlock();
    });
    other.join();
    EXPECT_TRUE(freeAgain);
}

TEST_F(DataModule, LocksInTableOrderNest)
{
    m_dm.InitDMTransactions();
    // Tries the lock from a thread of its own and reports whether somebody else holds it. The
    // unique_lock gives the mutex back when the thread ends, so a probe leaves nothing locked, and
    // join makes sure the result is written before it is read.
    auto heldElsewhere = [this](Tx tx) {
        bool free = false;
        std::thread([&] {
            std::unique_lock lock(m_dm.transaction(tx).mutex(), std::try_to_lock);
            free = lock.owns_lock();
        }).join();
        return !free;
    };
    {
        TDM::Pair select = m_dm.use(Q::QuerySelect);
        TDM::Pair add = m_dm.use(Q::QueryADD);
        // QuerySelect's transaction ranks before QueryADD's, so this step goes backwards in the
        // table. It is allowed because the thread already owns that lock and can't end up waiting
        // for it.
        TDM::Pair selectAgain = m_dm.use(Q::QuerySelect); // held already: free to take again
        // The counter counts holds and not distinct transactions: two for QuerySelect and one for
        // QueryADD make 3.
        EXPECT_EQ(fb::detail::heldTransactionLocks(), 3);
        EXPECT_TRUE(heldElsewhere(Tx::TransactionLocalBDQuerySelect));
        EXPECT_TRUE(heldElsewhere(Tx::TransactionLocalBDQueryAdd));
    }
    EXPECT_EQ(fb::detail::heldTransactionLocks(), 0);
    EXPECT_FALSE(heldElsewhere(Tx::TransactionLocalBDQuerySelect));
    EXPECT_FALSE(heldElsewhere(Tx::TransactionLocalBDQueryAdd));
}

#ifndef QT_NO_DEBUG
// The order check exists only in debug builds, hence the surrounding condition. Taking QueryADD
// before QuerySelect reverses the nesting of the previous test and must end the process with a
// message containing "lock order".
TEST_F(DataModule, LockAgainstTheTableOrderStopsDebugBuilds)
{
    // In this style the death test runs the test program anew for the child process instead of
    // continuing in a bare fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    m_dm.InitDMTransactions();
    EXPECT_DEATH(
        {
            TDM::Pair add = m_dm.use(Q::QueryADD);
            TDM::Pair select = m_dm.use(Q::QuerySelect);
        },
        "lock order");
}
#endif

TEST(DataModuleInstall, NoInstalledModuleIsAnError)
{
    // Clears whatever may have been installed before, so the first check doesn't depend on which
    // tests ran earlier.
    setDataModule(nullptr);
    EXPECT_THROW(DM(), std::logic_error);
    {
        // The inner scope ends the module's life before the last check. DM() hands out a
        // reference, so without the uninstalling on destruction it would refer to a dead object
        // instead of throwing.
        TDM dm;
        setDataModule(&dm);
        EXPECT_EQ(&DM(), &dm);
    }
    EXPECT_THROW(DM(), std::logic_error) << "a data module that goes uninstalls itself";
}

} // namespace
