// Edge cases of the database layer: long texts, scaled numbers, non-ASCII paths, concurrent connects, coins whose
// columns cannot be added, and reads beside uncommitted writes.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "database/Accessor.h"
#include "database/accessors/BalanceHistory.h"
#include "database/fb/Database.h"
#include "database/fb/Error.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <atomic>
#include <thread>

namespace {

using testsupport::dayLogTexts;
using testsupport::TempDatabase;

class FbValues : public ::testing::Test
{
protected:
    FbValues()
    {
        m_db.execute(QStringLiteral("CREATE TABLE W (V VARCHAR(8000) CHARACTER SET WIN1251, D NUMERIC(15,2), "
                                    "E NUMERIC(18,1))"));
        m_db.configure(m_connection);
        m_connection.connect();
        m_transaction.setDefaultDatabase(&m_connection);
        m_query.setTransaction(&m_transaction);
    }

    TempDatabase m_db{TempDatabase::Layout::Empty};
    fb::Database m_connection{QStringLiteral("Local")};
    fb::Transaction m_transaction{QStringLiteral("Tr")};
    fb::Query m_query{QStringLiteral("Q")};
};

// A text parameter of more than 65535 bytes: its length must not wrap in the 16-bit length of the message, or the
// engine stores a piece of it and reports success.
TEST_F(FbValues, TextParameterLongerThan64KiBIsNotCutSilently)
{
    for (const int length : {65539, 70000}) {
        SCOPED_TRACE(length);
        m_transaction.startTransaction();
        m_query.setSql(QStringLiteral("insert into W (V) values (:v)"));
        m_query.setParam(u"v", QString(length, u'x'));
        bool refused = false;
        try {
            m_query.execQuery();
        } catch (const fb::Error&) {
            refused = true; // the sound outcome: the value does not fit in VARCHAR(8000)
        }
        if (!refused) {
            m_query.setSql(QStringLiteral("select char_length(V) from W"));
            m_query.execQuery();
            ADD_FAILURE() << "a " << length << "-character text was accepted and " << m_query.asInteger(0)
                          << " characters were stored";
        }
        m_transaction.rollback();
    }
}

// NUMERIC values read as double: the nearest double of the stored decimal, as the text form gives.
TEST_F(FbValues, ScaledNumericReadsAsTheNearestDouble)
{
    m_transaction.startTransaction();
    m_query.setSql(QStringLiteral("insert into W (D, E) values (0.57, 12345678901234567.2)"));
    m_query.execQuery();
    m_query.setSql(QStringLiteral("select D, E from W"));
    m_query.execQuery();
    EXPECT_EQ(m_query.asString(0), QStringLiteral("0.57"));
    EXPECT_EQ(m_query.asDouble(0), 0.57) << "got " << QString::number(m_query.asDouble(0), 'g', 17).toStdString();
    EXPECT_EQ(m_query.asInt64(1), 12345678901234567LL);
    m_transaction.commit();
}

// The program folder of a Russian user may have a Cyrillic name.
TEST(FbPath, DatabaseInAFolderWithACyrillicNameOpens)
{
    testsupport::TempDir dir;
    const QString folder =
        QFile::decodeName(QByteArray::fromStdString(dir.path().string())) + QStringLiteral("/Рабочий стол");
    ASSERT_TRUE(QDir().mkpath(folder));
    TempDatabase db(folder, TempDatabase::Layout::Empty);
    fb::Database connection(QStringLiteral("Cyrillic"));
    db.configure(connection);
    EXPECT_NO_THROW(connection.connect());
}

// The user attachments to the file other than the asking one.
int otherAttachments(TempDatabase& db)
{
    return db
        .scalar(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> current_connection "
                               "and MON$SYSTEM_FLAG = 0"))
        .toInt();
}

// The remote connection is connected on demand from several pump threads at once: two connects of one object must
// leave one attachment, and a disconnect must leave none.
TEST(FbConnect, ConcurrentConnectsLeaveNoAttachmentBehind)
{
    TempDatabase db(TempDatabase::Layout::Empty);
    const int before = otherAttachments(db);
    fb::Database shared(QStringLiteral("Shared"));
    db.configure(shared);
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> ready{0};
        auto connectWhenBothReady = [&] {
            ++ready;
            while (ready.load() < 2) {
            }
            shared.connect();
        };
        std::thread a(connectWhenBothReady);
        std::thread b(connectWhenBothReady);
        a.join();
        b.join();
        shared.disconnect();
    }
    EXPECT_EQ(otherAttachments(db), before) << "attachments left open by connects that lost the race";
}

class BalanceHistoryFailures : public DatabaseTest
{
protected:
    QString tracked()
    {
        return database().scalar(QStringLiteral("select list(TYPECRIPTOVALUTA || '@' || BIRZA, ' ') from "
                                                "MYBALANCE2_SETTINGS"));
    }
};

// Every history row is written with the columns of every tracked coin, so a coin whose columns could not be added
// must not stay tracked. Here MYBALANCE2 has used up its 255 formats (each coin ever added took one), so the
// ALTER TABLE fails: the insert into MYBALANCE2_SETTINGS was committed before it and stays.
TEST_F(BalanceHistoryFailures, CoinWhoseColumnsCannotBeAddedIsNotLeftTracked)
{
    ASSERT_EQ(tracked(), QString());
    bool limitReached = false;
    for (int i = 0; i < 300 && !limitReached; ++i) {
        try {
            database().execute(QStringLiteral("ALTER TABLE MYBALANCE2 ADD PAD%1 VARCHAR(1)").arg(i));
        } catch (const fb::Error&) {
            limitReached = true;
        }
    }
    ASSERT_TRUE(limitReached);

    TypeMyBalanceCriptaAddOrDel(QStringLiteral("LTC"), QStringLiteral("EXMO"), QStringLiteral("add"));

    EXPECT_EQ(database().scalar(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where "
                                               "RDB$RELATION_NAME = 'MYBALANCE2' and RDB$FIELD_NAME = 'LTC_OLD'")),
              u"0");
    EXPECT_EQ(tracked().toStdString(), "") << "LTC is tracked without its columns: every later history row fails";
}

using OpenOrdersRead = BalanceHistoryFailures;

// The open-order count of the trading engine reads through TransactionLocalBDQueryOpenOrders ("nowait", "read",
// "read_committed", no "rec_version"): a row that another pair has inserted and not yet committed makes the read
// fail at once, so the count comes back as 0 with an error in the log, although one open order is committed.
TEST_F(OpenOrdersRead, OpenOrderCountIsReadWhileAnotherPairHasAnUncommittedInsert)
{
    database().execute(QStringLiteral("insert into OPENORDERS (ORDERID, BIRZA) values ('1', 'EXMO')"));
    {
        TDM::Pair add = dm().use(TDM::Q::QueryADD);
        add.transaction().startTransaction();
        add.query().setSql(QStringLiteral("insert into OPENORDERS (ORDERID, BIRZA) values ('2', 'EXMO')"));
        add.query().execQuery(); // the trading thread's insert, a moment before its commit
    }
    static constexpr accessor::Definition count{.name = u"GetOpenOrdersCount",
                                                .select = u"select count(*) from OPENORDERS",
                                                .where = u"where BIRZA=:birza",
                                                .pair = TDM::Q::QueryOpenOrders};
    EXPECT_EQ(accessor::readCount(count, {{u"birza", u"EXMO"}}), 1);
    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
    TDM::Pair add = dm().use(TDM::Q::QueryADD);
    add.transaction().rollback();
}

} // namespace
