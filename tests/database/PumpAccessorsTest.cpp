// The pump settings accessors on a real database: defaults, band and plain pairs by thread name, the deposit split,
// the monitored-pair list and its setting, the tick-size precision of the exchange's own table.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/PumpAccessors.h"
#include "database/fb/Error.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"

#include <chrono>

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using Q = TDM::Q;
using Tx = TDM::Tx;

using testsupport::S;

// Some pump readers look at the bot flag and the manual-sale flag, which are shared by the whole
// process. Both are switched off before and after each test, so that a test switching them on does
// not affect the next.
class PumpAccessors : public DatabaseTest
{
protected:
    PumpAccessors()
    {
        BotRunning.store(false);
        HomeForm.MarketSellEnabled.store(false);
    }
    ~PumpAccessors() override
    {
        BotRunning.store(false);
        HomeForm.MarketSellEnabled.store(false);
    }

    // Inserts a settings row for BINANCE with one column filled. The value is raw SQL, so callers
    // write the quotes themselves or pass NULL.
    void insertGroup(const QString& group, const QString& column, const QString& valueSql)
    {
        database().execute(QStringLiteral("insert into PUMP_SETTINGS (GROUPSETTINGS, BIRZA, %1) values ('%2', "
                                          "'BINANCE', %3)")
                               .arg(column, group, valueSql));
    }
    // Returns the statement last set on a query object, which shows whether a call used that
    // object and for which column.
    QString sqlOf(Q q) { return dm().query(q).sqlText(); }
};

TEST_F(PumpAccessors, DepositTextSplitsByItsBlanks)
{
    // The text is cut at commas, and a part appears in the result once for each blank in it. "0.01
    // BTC" has one blank and comes once, "100USDT" has none and is lost, and " 100 USDT" after a
    // comma and a blank has two and comes twice, its leading blank kept. A lone '0' has no blank,
    // so the list is empty.
    const struct
    {
        const char16_t* group;
        const char16_t* stored; // SQL literal
        QStringList expected;
    } cases[] = {
        {u"G1", u"'0.01 BTC,100 USDT'", {S(u"0.01 BTC"), S(u"100 USDT")}},
        {u"G2", u"'0.01 BTC,100USDT'", {S(u"0.01 BTC")}},
        {u"G3", u"'0.01 BTC, 100 USDT'", {S(u"0.01 BTC"), S(u" 100 USDT"), S(u" 100 USDT")}},
        {u"G4", u"'0'", {}},
        {u"G5", u"NULL", {}},
        {u"G6", u"'5 BNB'", {S(u"5 BNB")}},
    };
    for (const auto& c : cases)
        insertGroup(S(c.group), QStringLiteral("DEPO"), S(c.stored));
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.stored).toStdString());
        EXPECT_EQ(GetDepoPumpPotok(QStringLiteral("Pump100_200"), QStringLiteral("BINANCE"), S(c.group)), c.expected);
    }
    EXPECT_TRUE(GetDepoPumpPotok(QStringLiteral("Pump100_200"), QStringLiteral("BINANCE"), S(u"NOROW")).isEmpty());
    EXPECT_TRUE(GetDepoPumpPotok({}, QStringLiteral("BINANCE"), S(u"G1")).isEmpty()) << "no plain pair";
    // This reader hands back the stored text unsplit, and "0" for a Null.
    EXPECT_EQ(GetDepoPump(QStringLiteral("BINANCE"), S(u"G1")), S(u"0.01 BTC,100 USDT"));
    EXPECT_EQ(GetDepoPump(QStringLiteral("BINANCE"), S(u"G5")), S(u"0"));
    // The reads by band name must leave their transaction closed, also after a missing row.
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDPumpPotok100_200).active());
}

TEST_F(PumpAccessors, GroupSettingsDefaultsAndPairsByThreadName)
{
    insertGroup(S(u"0.001"), QStringLiteral("TRAILINGSTOP"), S(u"'1.5'"));
    // The update has no where clause and reaches just the one row present so far. NULLS must be
    // inserted afterwards, or its columns would be filled as well.
    database().execute(S(u"update PUMP_SETTINGS set ROST='3', STOPLOSS='7', DELTA='0.2', MULTIDEPO='4'"));
    insertGroup(S(u"NULLS"), QStringLiteral("ROST"), S(u"NULL"));
    const QString binance = QStringLiteral("BINANCE");

    EXPECT_EQ(GetRostPump(binance, S(u"0.001")), S(u"3"));
    EXPECT_EQ(GetRostPumpPotok(binance, S(u"0.001"), S(u"Pump0_100")), S(u"3"));
    EXPECT_EQ(GetRostPumpPotok(binance, S(u"0.001"), {}), QString()) << "no plain pair";
    EXPECT_EQ(GetStopLossPump(binance, S(u"0.001"), S(u"Pump300_400")), S(u"7"));
    EXPECT_EQ(GetDeltaPump(binance, S(u"0.001"), S(u"Pump400_500")), S(u"0.2"));
    EXPECT_EQ(GetMultiDepoPump(binance, S(u"0.001")), S(u"4"));
    // The same MULTIDEPO column as in the line above, but returned as a number and read through
    // the band's query object.
    EXPECT_EQ(GetPumpRazdelenieDepo(S(u"Pump0_100"), binance, S(u"0.001")), 4);
    EXPECT_EQ(sqlOf(Q::QueryPumpPotok0_100),
              S(u"select MULTIDEPO from PUMP_SETTINGS\r\nwhere GROUPSETTINGS=:groups AND BIRZA=:birza"));

    // Null and a missing row read alike.
    for (const char16_t* group : {u"NULLS", u"NOROW"}) {
        SCOPED_TRACE(S(group).toStdString());
        EXPECT_EQ(GetRostPump(binance, S(group)), S(u"0"));
        EXPECT_EQ(GetStopLossPump(binance, S(group), S(u"Pump0_100")), S(u"0"));
        EXPECT_EQ(GetDeltaPump(binance, S(group), S(u"Pump0_100")), S(u"0"));
        EXPECT_EQ(GetTrailingStopPump(binance, S(group), {}), S(u"0"));
        // The default here is "1", unlike the "0" of the settings above, and GetPumpRazdelenieDepo
        // follows it with the number 1.
        EXPECT_EQ(GetMultiDepoPump(binance, S(group)), S(u"1"));
        EXPECT_EQ(GetPumpRazdelenieDepo(S(u"Pump0_100"), binance, S(group)), 1);
    }
    // Names that pick no pair run nothing.
    for (const char16_t* name : {u"", u"pump0_100", u"Pump500_600"}) {
        SCOPED_TRACE(S(name).toStdString());
        // 0 means that the name picked no query, as opposed to 1 for a group without a setting.
        // Names are matched with their letter case, so pump0_100 is as unknown as Pump500_600.
        EXPECT_EQ(GetPumpRazdelenieDepo(S(name), binance, S(u"0.001")), 0);
        EXPECT_EQ(GetStopLossPump(binance, S(u"0.001"), S(name)), QString());
    }
    EXPECT_EQ(GetTrailingStopPump(binance, S(u"0.001"), S(u"Pump1")), QString());

    // The empty name reads through QuerySelect, a band name through its band pair.
    EXPECT_EQ(GetTrailingStopPump(binance, S(u"0.001"), {}), S(u"1.5"));
    EXPECT_TRUE(sqlOf(Q::QuerySelect).startsWith(S(u"select TRAILINGSTOP")));
    EXPECT_EQ(GetTrailingStopPump(binance, S(u"0.001"), S(u"Pump200_300")), S(u"1.5"));
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok200_300).startsWith(S(u"select TRAILINGSTOP")));

    insertGroup(S(u"LETTERS"), QStringLiteral("MULTIDEPO"), S(u"'x'"));
    // A stored value that is no number raises an error and does not fall back to the default 1.
    EXPECT_THROW(GetPumpRazdelenieDepo(S(u"Pump0_100"), binance, S(u"LETTERS")), fb::ConversionError);
    EXPECT_TRUE(dayLogTexts().isEmpty());
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
}

TEST_F(PumpAccessors, SwitchesAndTypeOfTheExchange)
{
    database().execute(
        S(u"insert into PUMP_SETTINGS0 (BIRZA, PUMPENABLED, TEMPDISABLED, PUMPTYPE) values ('EXMO', 'да', 'да', "
          u"'1')"));
    // KUNA's switch is 'Да' with a capital letter, which does not count as on, and its PUMPTYPE
    // stays Null for the checks at the end.
    database().execute(S(u"insert into PUMP_SETTINGS0 (BIRZA, PUMPENABLED, TEMPDISABLED) values ('KUNA', 'Да', "
                         u"'нет')"));
    // The answer is true just when the bot runs, no manual sale is on and the exchange stores
    // exactly 'да'. YOBIT has no row and counts as off.
    const struct
    {
        bool running;
        bool marketSell;
        const char16_t* exchange;
        bool expected;
    } cases[] = {{false, false, u"EXMO", false},
                 {true, false, u"EXMO", true},
                 {true, true, u"EXMO", false},
                 {true, false, u"KUNA", false},
                 {true, false, u"YOBIT", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << c.marketSell << S(c.exchange).toStdString());
        BotRunning.store(c.running);
        HomeForm.MarketSellEnabled.store(c.marketSell);
        // Cleared so that the statement text tells about this round alone; otherwise the select of
        // an earlier case would still be there.
        dm().query(Q::QuerySelect2).clearSql();
        EXPECT_EQ(GetPumpEnabled(S(c.exchange)), c.expected);
        // The text must be empty exactly when the bot is stopped or a manual sale is on. KUNA and
        // YOBIT are off too, but that is known only after asking the database.
        EXPECT_EQ(sqlOf(Q::QuerySelect2).isEmpty(), !c.running || c.marketSell) << "no statement while stopped";
    }
    EXPECT_TRUE(GetPumpTempDisabled(S(u"EXMO")));
    EXPECT_FALSE(GetPumpTempDisabled(S(u"KUNA")));

    EXPECT_EQ(GetPumpType(S(u"EXMO"), S(u"Pump0_100")), S(u"1"));
    EXPECT_EQ(GetPumpType(S(u"EXMO"), {}), QString()) << "no plain pair";
    // The type has no default: Null and a missing row both raise a conversion error, which callers
    // have to expect.
    EXPECT_THROW(GetPumpType(S(u"KUNA"), S(u"Pump0_100")), fb::ConversionError) << "Null";
    EXPECT_THROW(GetPumpType(S(u"YOBIT"), S(u"Pump0_100")), fb::ConversionError) << "no row";
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
}

TEST_F(PumpAccessors, MonitoredPairsLeaveTheLastGroupOutByDefault)
{
    // A/BTC is alone in the group 0.00000001, the one that the setting leaves out or lets in.
    // D/BTC belongs to another exchange and must not appear in EXMO's list.
    for (const char* row : {"('A/BTC', '0.00000001', 'EXMO')", "('B/BTC', '0.001', 'EXMO')",
                            "('C/BTC', '0.01', 'EXMO')", "('D/BTC', '0.001', 'KUNA')"})
        database().execute(QStringLiteral("insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ") +
                           QString::fromLatin1(row));
    const QStringList withoutLast{S(u"B/BTC"), S(u"C/BTC")};
    const QStringList all{S(u"A/BTC"), S(u"B/BTC"), S(u"C/BTC")};
    // Without the setting, or with exactly "false", the last group is left out. Other texts let it
    // in, even "False" and an empty value, because the comparison minds letter case.
    const struct
    {
        const char* conf; // nullptr: no setting
        QStringList expected;
    } cases[] = {{nullptr, withoutLast},
                 {"LastGroupRazryadnostPumpEnabled=false", withoutLast},
                 {"LastGroupRazryadnostPumpEnabled=true", all},
                 {"LastGroupRazryadnostPumpEnabled=False", all},
                 {"LastGroupRazryadnostPumpEnabled=", all}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conf ? c.conf : "none");
        writeConf(c.conf ? QByteArray("[core]\r\n") + c.conf + "\r\n" : QByteArray());
        QStringList pairs = GetValPairPump(S(u"EXMO"));
        // Sorted so that the check does not depend on the order in which the rows come back.
        pairs.sort();
        EXPECT_EQ(pairs, c.expected);
    }
    EXPECT_TRUE(GetValPairPump(S(u"YOBIT")).isEmpty());

    // A/BTC now has a group on each of two exchanges, 0.00000001 on EXMO and 0.01 on KUNA, so the
    // lookup has to match the exchange as well as the pair.
    database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('A/BTC', "
                         u"'0.01', 'KUNA')"));
    EXPECT_EQ(GetPumpGroupRazradnostValPair({}, S(u"KUNA"), S(u"A/BTC")), S(u"0.01"));
    EXPECT_EQ(GetPumpGroupRazradnostValPair(S(u"Pump0_100"), S(u"KUNA"), S(u"A/BTC")), S(u"0.01"));
    // A pair without a group gives an empty text and not "0", unlike most settings readers above.
    EXPECT_EQ(GetPumpGroupRazradnostValPair({}, S(u"KUNA"), S(u"NO/ROW")), QString());
}

TEST_F(PumpAccessors, TickSizePrecisionFromTheExchangesTable)
{
    for (const char* row : {"('P8', '0.00000001')", "('P2', '0.01000000')", "('SHORT', '0.01')", "('NUL', NULL)"})
        database().execute(QStringLiteral("insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) values ") +
                           QString::fromLatin1(row));
    // As the cases show, the precision depends on the stored form: '0.01000000' gives 2, while the
    // shorter '0.01' gives 0 despite the equal value. Null and a missing row give 0 too.
    const struct
    {
        const char16_t* pair;
        int expected;
    } cases[] = {{u"P8", 8}, {u"P2", 2}, {u"SHORT", 0}, {u"NUL", 0}, {u"NOROW", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.pair).toStdString());
        EXPECT_EQ(GetLimitsTickSizePump(S(c.pair), S(u"BINANCE"), {}), c.expected);
        EXPECT_EQ(GetLimitsTickSizePump(S(c.pair), S(u"BINANCE"), S(u"Pump300_400")), c.expected);
    }
    EXPECT_EQ(sqlOf(Q::QueryLimitsStepSize), S(u"select TICKSIZE from BINANCE_LIMITS\r\nwhere VALUTNAYAPARA=:valpair"));
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok300_400).startsWith(S(u"select TICKSIZE from BINANCE_LIMITS")));
    // P8 would give 8, so this 0 comes from the name "Pump", which matches no band.
    EXPECT_EQ(GetLimitsTickSizePump(S(u"P8"), S(u"BINANCE"), S(u"Pump")), 0);
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
}

// Offline for one series of ten echoes, then answered.
class OfflineOnceEcho final : public http::Echo
{
public:
    // The counter lives in the test and is held by reference, so the count goes on even if the
    // factory makes a new echo for each send.
    explicit OfflineOnceEcho(int& sends) : m_sends(sends) {}
    http::EchoResult send(std::chrono::milliseconds) override
    {
        // The counter is raised before the comparison: sends 1 to 10 go unanswered and the 11th is
        // answered.
        return {++m_sends > 10 ? http::EchoReply::Answered : http::EchoReply::NotAnswered, http::FailureKind::None, {}};
    }

private:
    int& m_sends;
};

TEST_F(PumpAccessors, EnabledAnswersTheInternetCheckThroughItsHook)
{
    database().execute(S(u"insert into PUMP_SETTINGS0 (BIRZA, PUMPENABLED) values ('EXMO', 'да')"));
    // The active exchange and the waits are shared by the process, so the old values are kept here
    // and put back at the end.
    const QString oldBirza = ActiveBirzaName.get();
    const http::Waits oldWaits = http::waits();
    ActiveBirzaName.set(S(u"EXMO"));
    // All three waits are set to zero, so the offline round does not spend the 10 seconds named in
    // its message.
    http::setWaits({.resend = {}, .offline = {}, .echoError = {}});
    // Lets the internet check ask GetPumpEnabled whether the pump strategy is on. The active
    // exchange set above has to be EXMO, the one whose switch is stored as 'да'.
    http::setPumpEnabledHook(&GetPumpEnabled);
    writeConf("[core]\r\ncheckinternet=true\r\n");
    const QString offline = S(u"ОШИБКА! Отсутствует интернет подключение, ждем 10 сек...");
    // The stopped round must come first. The log keeps its lines, so the 0 expected here could not
    // be seen once the running round had written its own.
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running);
        BotRunning.store(running);
        // A new count per round, so that both rounds begin with ten unanswered echoes.
        int sends = 0;
        http::setEchoFactory([&](const QString&) { return std::make_unique<OfflineOnceEcho>(sends); });
        InternetConnected();
        EXPECT_EQ(dayLogTexts(DayLog::Pump).filter(offline).size(), running ? 1 : 0)
            << "the pump log only while the pump strategy is on";
    }
    // The last factory refers to a counter that ended with the loop, so it must be removed before
    // something else asks for an echo.
    http::setEchoFactory({});
    http::setPumpEnabledHook(nullptr);
    http::setWaits(oldWaits);
    ActiveBirzaName.set(oldBirza);
}

} // namespace
