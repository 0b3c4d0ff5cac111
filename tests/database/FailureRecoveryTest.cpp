// What a pair does after a database failure: it starts a fresh transaction (a retained snapshot would keep failing
// on rows other transactions changed), and a wait for a row another transaction holds ends in the failure path.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "database/Accessor.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"

#include <QtCore/qstringlist.h>

namespace {

using Q = TDM::Q;
using testsupport::dayLogTexts;

class FailureRecovery : public DatabaseTest
{
protected:
    FailureRecovery()
    {
        database().createTables({u"PUMP_BLACKLIST"});
        database().execute(QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ('A/B', 'EXMO')"));
    }

    bool updateBirza(Q pair, const QString& birza)
    {
        return accessor::runStatement(
            pair, {.tag = procedureTag(u"Test")},
            {QStringLiteral("update PUMP_BLACKLIST set BIRZA=:birza"), QStringLiteral("where VALUTNAYAPARA='A/B'")},
            [&](fb::Query& q) { q.setParam(u"birza", birza); });
    }

    QString birza() { return database().scalar(QStringLiteral("select BIRZA from PUMP_BLACKLIST")); }
};

TEST_F(FailureRecovery, AFailedRoutineLeavesNoOldSnapshotBehind)
{
    // Write pairs on the engine's snapshot set: the plain update pair and a pump band's pair.
    qsizetype failures = 0;
    for (const Q pair : {Q::QueryUpdate, Q::QueryPumpPotok0_100}) {
        SCOPED_TRACE(TDM::name(pair).toString().toStdString());
        EXPECT_FALSE(accessor::runStatement(pair, {.tag = procedureTag(u"Test")}, {QStringLiteral("updat X")}));
        ++failures;

        // Another connection changes the row after the failure.
        database().execute(QStringLiteral("update PUMP_BLACKLIST set BIRZA='HITBTC'"));

        EXPECT_TRUE(updateBirza(pair, QStringLiteral("BINANCE")));
        EXPECT_EQ(birza(), QStringLiteral("BINANCE"));
        EXPECT_EQ(dayLogTexts().size(), 2 * failures) << "only the failure's two lines";
    }
}

TEST_F(FailureRecovery, ARowHeldByAnotherTransactionFailsAfterTheLockTimeOut)
{
    // The same mechanism with a short bound, so that the test does not wait the program's ten seconds.
    fb::Transaction& update = dm().transactionOfQuery(Q::QueryUpdate);
    fb::TransactionOptions options = update.options();
    ASSERT_FALSE(options.noWait);
    ASSERT_EQ(options.lockTimeoutSeconds, fb::LockTimeoutSeconds);
    options.lockTimeoutSeconds = 1;
    update.setOptions(options);

    // Another connection changes the row and keeps it uncommitted. (Within one connection the engine reports a
    // deadlock at once instead of waiting.)
    fb::Transaction holder(QStringLiteral("Holder"));
    holder.setDefaultDatabase(&database().admin());
    fb::Query hold(QStringLiteral("Hold"));
    hold.setTransaction(&holder);
    holder.startTransaction();
    hold.setSql(QStringLiteral("update PUMP_BLACKLIST set BIRZA='KUNA'"));
    hold.execQuery();

    EXPECT_FALSE(updateBirza(Q::QueryUpdate, QStringLiteral("BINANCE")));
    const QStringList log = dayLogTexts();
    ASSERT_EQ(log.size(), 2);
    // The engine words a time-out on a row as a conflict; without the bound this call would never return.
    EXPECT_TRUE(log[1].contains(u"update conflicts with concurrent update")) << log[1].toStdString();

    holder.rollback();
    EXPECT_TRUE(updateBirza(Q::QueryUpdate, QStringLiteral("BINANCE")));
    EXPECT_EQ(birza(), QStringLiteral("BINANCE"));
}

} // namespace
