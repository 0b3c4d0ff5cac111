// The pump ignore lists: the local list replaced whole in one transaction, and the remote service's shared list
// (a second database as the server) read and added to, with an unreachable server and a failing read.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TempDir.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "database/DataModule.h"
#include "database/RemoteService.h"
#include "database/accessors/PumpTableAccessors.h"
#include "pump/PumpBlackList.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace {

using testsupport::queryRows;
using testsupport::S;

// Runs the pump ignore lists against two real databases: the fixture's own one for the local list,
// and a second file that the settings name as the remote server. Tests call the list functions,
// then look at the tables directly and at the message boxes the calls raised. An empty list and a
// failed read are different results: the first is an optional holding no pairs, the second is no
// value at all. The remote connection is expected to be closed again after a call, whether it
// succeeded or failed.
const QString Ex = QStringLiteral("BINANCE");
const QString NotResponding =
    QStringLiteral("messageBox|Ошибка|Ошибка получения данных с сервера\r\nserver is not responding");

class PumpBlackList : public DatabaseTest
{
protected:
    PumpBlackList()
        : m_remote(QString::fromStdString(m_remoteDir.path().string()), testsupport::TempDatabase::Layout::Empty)
    {
        // The fixed time shows up in the rows a contribution writes: 7:08:09, with no leading zero
        // on the hour.
        core::clock::setLocalForTest({2026, 12, 16, 7, 8, 9, 0});
        m_remote.execute(S(u"create table BLACKLISTPUMP (VALPAIR varchar(50), BIRZA varchar(50), DATETIMEADD "
                           u"varchar(30), DRENNICK varchar(100))"));
        // The connection target comes from the settings, so pointing this key at another file
        // changes the server for the calls that follow. The last test uses that to make the server
        // unreachable.
        SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, m_remote.fileName());
        SetConfValue(conf::section::core, conf::key::RemoteBDUser, u"SYSDBA");
    }
    ~PumpBlackList() override
    {
        // The body runs before the members are destroyed, so the program's connection lets go of
        // the remote file before m_remote and its folder disappear.
        dm().DBASERemote_BD.disconnect();
        core::clock::resetForTest();
    }

    // Sorted by pair, so the expected lists do not depend on the order of insertion.
    QStringList local(const QString& birza)
    {
        return queryRows(database().admin(),
                         S(u"select VALUTNAYAPARA from PUMP_BLACKLIST where BIRZA=:p order by VALUTNAYAPARA"), birza);
    }
    QStringList server()
    {
        return queryRows(m_remote.admin(),
                         S(u"select VALPAIR, BIRZA, DATETIMEADD, DRENNICK from BLACKLISTPUMP order by VALPAIR, BIRZA"));
    }
    // Leaves the date and DRENNICK columns NULL. They read back as empty fields, as in
    // "A/BTC|BINANCE||", which tells such a row from one the program added.
    void serverHas(const QString& pair, const QString& birza)
    {
        m_remote.execute(S(u"insert into BLACKLISTPUMP (VALPAIR, BIRZA) values ('%1', '%2')").arg(pair, birza));
    }

    // Must stay declared before m_remote: the constructor takes the database path from it, and
    // destruction in reverse order removes the database first.
    testsupport::TempDir m_remoteDir;
    testsupport::TempDatabase m_remote;
};

// A second call leaves none of the first list's pairs behind, and an empty list clears the
// exchange. The EXMO row written early on must survive both.
TEST_F(PumpBlackList, LocalListIsReplacedWholeAndOnlyForTheExchange)
{
    ASSERT_TRUE(pump::GetAddPumpBlackList({S(u"B/BTC"), S(u"A/BTC")}, Ex));
    ASSERT_TRUE(pump::GetAddPumpBlackList({S(u"X/USDT")}, S(u"EXMO")));
    EXPECT_EQ(local(Ex), QStringList({S(u"A/BTC"), S(u"B/BTC")}));
    ASSERT_TRUE(pump::GetAddPumpBlackList({S(u"C/BTC")}, Ex));
    EXPECT_EQ(local(Ex), QStringList({S(u"C/BTC")}));
    ASSERT_TRUE(pump::GetAddPumpBlackList({}, Ex));
    EXPECT_TRUE(local(Ex).isEmpty());
    EXPECT_TRUE(GetPumpBlackList(Ex).isEmpty());
    EXPECT_EQ(local(S(u"EXMO")), QStringList({S(u"X/USDT")}));
}

// D/BTC passes the trigger and C/BTC is refused, so by the time of the failure the old list may be
// deleted and one new row written. Both must be undone together for A and B to come back.
TEST_F(PumpBlackList, FailingInsertKeepsTheStoredList)
{
    ASSERT_TRUE(pump::GetAddPumpBlackList({S(u"A/BTC"), S(u"B/BTC")}, Ex));
    database().execute(S(u"create exception REFUSED 'refused'"));
    database().execute(S(u"create trigger REFUSE_C for PUMP_BLACKLIST before insert as begin if (new.VALUTNAYAPARA "
                         u"= 'C/BTC') then exception REFUSED; end"));
    // A prepared statement keeps the triggers of the time it was prepared, so the insert used
    // above has to be dropped for the new trigger to fire.
    dm().DBASELOCAL_BD.releaseStatements();
    EXPECT_FALSE(pump::GetAddPumpBlackList({S(u"D/BTC"), S(u"C/BTC")}, Ex));
    EXPECT_EQ(local(Ex), QStringList({S(u"A/BTC"), S(u"B/BTC")}));
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 1) << m_ui.calls().join(u'\n').toStdString();
}

// Adding a pair the server already has for that exchange succeeds without a second row, and the
// existing row stays as it was: A/BTC gains neither date nor key. The same pair for another
// exchange is a row of its own.
TEST_F(PumpBlackList, ContributionIsCommittedOncePerExchange)
{
    serverHas(S(u"A/BTC"), Ex);
    ASSERT_TRUE(pump::AddSRVPumpBlackList(S(u"A/BTC"), Ex));
    ASSERT_TRUE(pump::AddSRVPumpBlackList(S(u"B/BTC"), Ex));
    ASSERT_TRUE(pump::AddSRVPumpBlackList(S(u"B/BTC"), Ex));
    ASSERT_TRUE(pump::AddSRVPumpBlackList(S(u"B/BTC"), S(u"EXMO")));
    EXPECT_FALSE(dm().DBASERemote_BD.connected());
    const QString key = InstallationKey();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(server(), QStringList({S(u"A/BTC|BINANCE||"), S(u"B/BTC|BINANCE|16.12.2026 7:08:09|") + key,
                                     S(u"B/BTC|EXMO|16.12.2026 7:08:09|") + key}));
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

TEST_F(PumpBlackList, ServerListIsReadAndAFailureIsNoList)
{
    EXPECT_EQ(pump::GetSRVPumpBlackList(Ex), std::optional<QStringList>(QStringList()));
    serverHas(S(u"A/BTC"), Ex);
    serverHas(S(u"B/BTC"), Ex);
    serverHas(S(u"X/BTC"), S(u"EXMO"));
    std::optional<QStringList> pairs = pump::GetSRVPumpBlackList(Ex);
    ASSERT_TRUE(pairs);
    // The order in which the server returns the pairs is not part of what is checked.
    pairs->sort();
    EXPECT_EQ(*pairs, QStringList({S(u"A/BTC"), S(u"B/BTC")}));
    EXPECT_FALSE(dm().DBASERemote_BD.connected());
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);

    // A server without the table: the error in a box, no list.
    m_remote.execute(S(u"drop table BLACKLISTPUMP"));
    EXPECT_EQ(pump::GetSRVPumpBlackList(Ex), std::nullopt);
    ASSERT_EQ(m_ui.count(S(u"messageBox")), 1);
    EXPECT_TRUE(m_ui.calls().last().startsWith(S(u"messageBox|Ошибка|ВНУТРЕННЯЯ ОШИБКА:")))
        << m_ui.calls().last().toStdString();
    EXPECT_FALSE(dm().DBASERemote_BD.connected());

    // An unreachable server.
    SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, folder() + S(u"missing/REMOTE.FDB"));
    m_ui.clear();
    EXPECT_EQ(pump::GetSRVPumpBlackList(Ex), std::nullopt);
    EXPECT_FALSE(pump::AddSRVPumpBlackList(S(u"A/BTC"), Ex));
    // Two calls, two identical boxes: the read and the contribution report an unreachable server
    // in the same words.
    EXPECT_EQ(m_ui.calls().filter(S(u"messageBox")), QStringList({NotResponding, NotResponding}));
}

} // namespace
