// The notification switches on a real database: the "да" rule of every switch, the pump switches' pairs by thread
// name, and the once-a-day price-limit gates with the clock set.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "database/accessors/NotificationSwitchAccessors.h"

#include <functional>

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using Q = TDM::Q;
using Tx = TDM::Tx;

using testsupport::S;

// Checks the getters that decide whether a VK or Telegram message may go out. Tests fill
// VALUTNAYAPARA or PUMP_NOTIFICATION with raw SQL, call a getter, then look at its answer, at the
// SQL left in the query it used and at the day log. Plain switches just read a column, whereas the
// price-limit gates also write: a gate that opens stores the current time, and that stored time
// closes it for the next 24 hours. The order of gate calls within a test therefore matters, and
// the clock is moved by hand between them.
const QString Ex = QStringLiteral("BINANCE");

class NotificationSwitches : public DatabaseTest
{
protected:
    // The test clock is process-wide, and a time left in it would carry over into later tests.
    ~NotificationSwitches() override { core::clock::resetForTest(); }

    // `literal` goes into the SQL as it is, quotes included, so that a caller can also store NULL.
    // The exchange is fixed to the same value as Ex.
    void pairRow(const QString& pair, const QString& column, const QString& literal)
    {
        database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, %1) values ('%2', 'BINANCE', %3)")
                               .arg(column, pair, literal));
    }
    // A query keeps its last SQL text, which shows both what a getter ran and which query object
    // it went through.
    QString sqlOf(Q q) { return dm().query(q).sqlText(); }
};

// The comparison is exact: a capital letter, another word, Null and a missing row all read as
// false.
TEST_F(NotificationSwitches, PairSwitchesAreTrueExactlyForDa)
{
    // Pairs each column with the getter that must read it.
    const struct
    {
        const char* column;
        std::function<bool(const QString&, const QString&)> read;
    } switches[] = {
        {"VKORDERBUY", GetVKOrderBuy},
        {"VKORDERSELL", GetVKOrderSell},
        {"VKSTOPLOSS", GetVKStopLoss},
        {"VKTRAILINGSTOP", GetVKTrailingStop},
        {"VKACTIVESHORTTRAILING", GetVKActiveShortTrailing},
        {"VKSHORTENABLED", GetVKShortEnabled},
        {"VKSHORTDISABLE", GetVKShortDisabled},
        {"TELORDERBUY", GetTelegramOrderBuy},
        {"TELORDERSELL", GetTelegramOrderSell},
        {"TELSTOPLOSS", GetTelegramStopLoss},
        {"TELTRAILINGSTOP", GetTelegramTrailingStop},
        {"TELSHORTENABLED", GetTelegramShortEnabled},
        {"TELACTIVESHORTTRAILING", GetTelegramActiveShortTrailing},
        {"TELSHORTDISABLE", GetTelegramShortDisabled},
    };
    const struct
    {
        const char16_t* pair;
        const char16_t* stored; // SQL literal; nullptr: no row
        bool expected;
    } values[] = {{u"A/B", u"'да'", true},
                  {u"C/D", u"'Да'", false},
                  {u"E/F", u"'нет'", false},
                  {u"G/H", u"NULL", false},
                  {u"I/J", nullptr, false}};
    for (const auto& sw : switches) {
        SCOPED_TRACE(sw.column);
        // Starting from an empty table leaves one switch column filled per round. A getter that
        // read a neighbouring column would find Null there and fail on A/B.
        database().execute(S(u"delete from VALUTNAYAPARA"));
        for (const auto& v : values) {
            // I/J gets no row at all, which is a different case from G/H, whose row holds NULL.
            if (v.stored)
                pairRow(S(v.pair), QString::fromLatin1(sw.column), S(v.stored));
        }
        for (const auto& v : values) {
            SCOPED_TRACE(S(v.pair).toStdString());
            EXPECT_EQ(sw.read(S(v.pair), Ex), v.expected);
        }
        EXPECT_TRUE(sqlOf(Q::QuerySelect)
                        .startsWith(QStringLiteral("select %1 from VALUTNAYAPARA\r\nwhere VALPAIR=")
                                        .arg(QString::fromLatin1(sw.column))));
    }
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// BINANCE has all six switches on. EXMO has a capitalised word, a refusal and four columns left
// Null, and KUNA has no row, so both must read as off throughout.
TEST_F(NotificationSwitches, PumpSwitchesByThreadName)
{
    database().execute(S(u"insert into PUMP_NOTIFICATION (BIRZA, VK_BUY, TEL_BUY, VK_STOPLOSS, TEL_STOPLOSS, "
                         u"VK_TRAILINGSTOP, TEL_TRAILINGSTOP) values ('BINANCE', 'да', 'да', 'да', 'да', 'да', 'да')"));
    database().execute(S(u"insert into PUMP_NOTIFICATION (BIRZA, VK_BUY, VK_STOPLOSS) values ('EXMO', 'Да', 'нет')"));
    // The two buy getters take the thread name first and the others take the exchange first; the
    // lambdas bring them to one order.
    const struct
    {
        const char* name;
        std::function<bool(const QString& birza, const QString& thread)> read;
        bool plain; // the empty name reads through QuerySelect
    } switches[] = {
        {"GetVKBuyPump", [](const QString& b, const QString& t) { return GetVKBuyPump(t, b); }, false},
        {"GetTelegramBuyPump", [](const QString& b, const QString& t) { return GetTelegramBuyPump(t, b); }, false},
        {"GetVKStopLossPump", GetVKStopLossPump, true},
        {"GetTelegramStopLossPump", GetTelegramStopLossPump, true},
        {"GetVKTrailingStopPump", GetVKTrailingStopPump, true},
        {"GetTelegramTrailingStopPump", GetTelegramTrailingStopPump, true},
    };
    for (const auto& sw : switches) {
        SCOPED_TRACE(sw.name);
        EXPECT_TRUE(sw.read(Ex, S(u"Pump300_400")));
        EXPECT_FALSE(sw.read(S(u"EXMO"), S(u"Pump300_400")));
        EXPECT_FALSE(sw.read(S(u"KUNA"), S(u"Pump0_100")));
        // Clearing the text first makes an empty one afterwards proof that the plain query was not
        // used.
        dm().query(Q::QuerySelect).clearSql();
        // Without a thread name the two buy getters answer false and run nothing on the plain
        // query, although the row says yes. The other four read the row through it and answer
        // true.
        EXPECT_EQ(sw.read(Ex, {}), sw.plain);
        EXPECT_EQ(sqlOf(Q::QuerySelect).isEmpty(), !sw.plain);
        // Pump300 is not one of the thread names that have a query, so the answer is false even
        // for BINANCE.
        EXPECT_FALSE(sw.read(Ex, S(u"Pump300")));
    }
    // The last switch in the table was also the last to use this query; the Pump300 call after it
    // left the text alone.
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok300_400).startsWith(S(u"select TEL_TRAILINGSTOP from PUMP_NOTIFICATION")));
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDPumpPotok300_400).active());
}

// The day is counted as 24 hours from the last opening, not by calendar date: at 86,399 seconds it
// is already 6 March, 7:08:08, and the gate is still shut.
TEST_F(NotificationSwitches, PriceLimitGateLetsOneMessageThroughADay)
{
    const struct
    {
        const char* name;
        const char* onOff;
        const char* time;
        std::function<bool(const QString&, const QString&)> gate;
    } gates[] = {{"VK", "VKPRICELIMIT", "VKPRICELIMITTIME", GetVKPricelimit},
                 {"Telegram", "TELPRICELIMIT", "TELPRICELIMITTIME", GetTelegramPricelimit}};
    for (const auto& g : gates) {
        SCOPED_TRACE(g.name);
        database().execute(S(u"delete from VALUTNAYAPARA"));
        pairRow(S(u"A/B"), QString::fromLatin1(g.onOff), S(u"'да'"));
        pairRow(S(u"C/D"), QString::fromLatin1(g.onOff), S(u"'нет'"));
        const QString timeOf = QStringLiteral("select %1 from VALUTNAYAPARA where VALPAIR='%2'");
        const QString column = QString::fromLatin1(g.time);

        // The previous round left the clock a day ahead, so each gate starts again from the same
        // moment.
        core::clock::setLocalForTest(core::DateTime{2026, 3, 5, 7, 8, 9});
        // The time column is Null here. The call opens the gate and stores the time, as the next
        // check shows.
        EXPECT_TRUE(g.gate(S(u"A/B"), Ex)) << "never sent";
        EXPECT_EQ(database().scalar(timeOf.arg(column, S(u"A/B"))), S(u"05.03.2026 7:08:09"));
        EXPECT_EQ(sqlOf(Q::QueryUpdate), QStringLiteral("update VALUTNAYAPARA\r\nset %1=:lastmessage\r\nwhere "
                                                        "VALPAIR=:valpar AND BIRZA=:birza")
                                             .arg(column));
        core::clock::advanceForTest(86'399'000);
        EXPECT_FALSE(g.gate(S(u"A/B"), Ex));
        // This second completes 86,400, and exactly a full day is enough to open the gate.
        core::clock::advanceForTest(1'000);
        EXPECT_TRUE(g.gate(S(u"A/B"), Ex));
        EXPECT_EQ(database().scalar(timeOf.arg(column, S(u"A/B"))), S(u"06.03.2026 7:08:09"));
        // The opening just before rewrote the stored time, so a new day starts from there.
        EXPECT_FALSE(g.gate(S(u"A/B"), Ex));

        EXPECT_FALSE(g.gate(S(u"C/D"), Ex)) << "switched off";
        // A gate that is switched off must leave the time empty. Otherwise switching it on later
        // would find a message that was never sent.
        EXPECT_EQ(database().scalar(timeOf.arg(column, S(u"C/D"))), QString()) << "nothing written";
        EXPECT_FALSE(g.gate(S(u"X/Y"), Ex)) << "no row";
        EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDQueryUpdate).active());
    }
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(NotificationSwitches, UnreadableTimeOfAnOlderDatabaseReadsAsNeverSent)
{
    // Older database files keep the time as text.
    database().execute(S(u"alter table VALUTNAYAPARA drop VKPRICELIMITTIME"));
    // The column is dropped and added again as text, so it can hold a value that is not in the
    // form the gate reads.
    database().execute(S(u"alter table VALUTNAYAPARA add VKPRICELIMITTIME varchar(30)"));
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, VKPRICELIMIT, VKPRICELIMITTIME) values "
                         u"('A/B', 'BINANCE', 'да', '2026-03-05 07:08')"));
    core::clock::setLocalForTest(core::DateTime{2026, 3, 5, 7, 8, 9});
    // The text is from the same minute as the clock, so a gate that could read it would stay shut.
    EXPECT_TRUE(GetVKPricelimit(S(u"A/B"), Ex));
    EXPECT_EQ(database().scalar(S(u"select VKPRICELIMITTIME from VALUTNAYAPARA")), S(u"05.03.2026 7:08:09"));
    EXPECT_FALSE(GetVKPricelimit(S(u"A/B"), Ex)) << "the rewritten time reads";
    // 86,400,000 milliseconds are one full day, after which the repaired row behaves like any
    // other.
    core::clock::advanceForTest(86'400'000);
    EXPECT_TRUE(GetVKPricelimit(S(u"A/B"), Ex));
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// When the time cannot be stored the message still goes out. The price is that nothing closes the
// gate, so repeated calls repeat the message until a write succeeds.
TEST_F(NotificationSwitches, GateIsOpenWhenTheTimeCannotBeWritten)
{
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, VKPRICELIMIT) values ('A/B', 'BINANCE', "
                         u"'да')"));
    // A trigger that refuses the update stands for any failure of the write.
    database().execute(S(u"create exception NO_WRITE 'no write'"));
    // The trigger fires on updates alone, so the gate can still read the row and fails just at the
    // write.
    database().execute(S(u"create trigger VP_NO_WRITE for VALUTNAYAPARA before update as begin exception NO_WRITE; "
                         u"end"));
    core::clock::setLocalForTest(core::DateTime{2026, 3, 5, 7, 8, 9});
    EXPECT_TRUE(GetVKPricelimit(S(u"A/B"), Ex));
    EXPECT_TRUE(GetVKPricelimit(S(u"A/B"), Ex)) << "the next call lets the message through again";
    const QStringList lines = dayLogTexts();
    // Two calls, each leaving two entries: the general notice and the details with the function
    // name and the SQL.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    EXPECT_TRUE(lines[1].contains(S(u"функция: GetVKPricelimit\r\nSQL запрос:\r\nupdate VALUTNAYAPARA")));
    EXPECT_EQ(database().scalar(S(u"select VKPRICELIMITTIME from VALUTNAYAPARA")), QString());
}

} // namespace
