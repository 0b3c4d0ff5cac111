// The pump settings on a real database: a save and what the readers make of it, the switch-off, the last tick
// group, failures that leave every table as it was, the notification row, and the first filling of PUMP with the
// resumption of an open pump sale.

#include <gtest/gtest.h>

#include <cmath>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/PumpAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "pump/PumpSettings.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/pumpstate/PumpBands.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using testsupport::queryRows;
using testsupport::S;

// The exchange under test; rows for EXMO are added where a test has to show that other exchanges
// stay untouched.
const QString Ex = QStringLiteral("BINANCE");
// The data error box as the recording UI notes it: the call, the title and the text joined by '|'.
// Tests compare it with the recorded calls as a whole.
const QString DataErrorBox = QStringLiteral("messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");

// Runs the settings functions on a temporary database and gives tests a way to make single
// statements fail, so that rollbacks can be checked against the real tables.
class PumpSettings : public DatabaseTest
{
protected:
    PumpSettings() { ActiveBirzaName.set(Ex); }
    ~PumpSettings() override
    {
        // The band states, the open-orders table and the active exchange are globals. A band left
        // armed here would be seen as armed by the next test.
        for (const pump::Band& band : pump::bands()) {
            pump::bandState(band).PumpActive = false;
            pump::bandState(band).PumpTradeValPair.set({});
        }
        HomeForm.SG.setRows({});
        ActiveBirzaName.set({});
    }

    QStringList rows(const QString& sql) { return queryRows(database().admin(), sql); }

    // A statement on `table` that the database refuses from now on.
    void refuse(const QString& table, const QString& when, const QString& trigger = S(u"REFUSE_IT"))
    {
        // The exception is shared by all triggers and may be created only once; a test that calls
        // this twice would otherwise fail on the second create.
        if (database().scalar(S(u"select count(*) from RDB$EXCEPTIONS where RDB$EXCEPTION_NAME='REFUSED'")) == u"0")
            database().execute(S(u"create exception REFUSED 'refused'"));
        // The trigger raises its exception before the row is touched, so the statement fails in
        // the database itself. It fires per row: a refused delete needs at least one row to
        // delete, which is why the tables are filled first.
        database().execute(S(u"create trigger ") + trigger + S(u" for ") + table + S(u" before ") + when +
                           S(u" as begin exception REFUSED; end"));
        // Statements prepared before the trigger existed would not run it.
        dm().DBASELOCAL_BD.releaseStatements();
    }

    // One row of every pump settings table for the exchange and one for EXMO.
    void fillAllTables()
    {
        // The same rows for both exchanges, so a statement that forgets its exchange filter
        // removes one row too many.
        for (const QString& birza : {Ex, S(u"EXMO")}) {
            database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, PUMPENABLED, CHECKCLINECOUNT) values "
                                 u"('A/BTC', '%1', 'нет', 0)")
                                   .arg(birza));
            database().execute(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, DEPO, BIRZA) values ('0.001', "
                                 u"'1 BTC', '%1')")
                                   .arg(birza));
            database().execute(
                S(u"insert into PUMP_SETTINGS0 (PUMPENABLED, BIRZA, PUMPTYPE) values ('да', '%1', 'авто')").arg(birza));
            database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('A/BTC', "
                                 u"'0.001', '%1')")
                                   .arg(birza));
        }
    }
    // Counts the rows of BINANCE only, written as "TABLE=n", so that a failed comparison names the
    // table.
    QStringList countsPerTable()
    {
        QStringList counts;
        for (QStringView table : {u"PUMP", u"PUMP_SETTINGS", u"PUMP_SETTINGS0", u"PUMP_SETTINGS_VALPAIR"})
            counts << table.toString() + u'=' +
                          database().scalar(S(u"select count(*) from ") + table.toString() +
                                            S(u" where BIRZA='BINANCE'"));
        return counts;
    }
};

// Keeps the columns of the group table consistent with each other, so a mistyped or added line is
// noticed here.
TEST(PumpTickGroups, TheTableNamesEachGroupByItsDecimals)
{
    for (const pump::TickGroup& group : pump::TickGroups) {
        SCOPED_TRACE(group.group.toString().toStdString());
        // Compares addresses: the lookup has to return the table's own entry.
        EXPECT_EQ(pump::tickGroupOfDecimals(group.decimals), &group);
        // The suffix is the group name without its point, for example "001" for "0.01".
        EXPECT_EQ(group.suffix, QString(group.group.toString()).remove(u'.'));
        // Groups with fewer than two decimals have no tab.
        EXPECT_EQ(group.tab, group.decimals >= 2);
        // The name must be the power of ten written out with exactly its decimals: 3 decimals give
        // 10^-3, which is "0.001".
        EXPECT_EQ(QString::number(std::pow(10.0, -group.decimals), 'f', group.decimals), group.group);
    }
    // A count of decimals outside the table, below or above it, gives a null pointer, so callers
    // have to check the result.
    EXPECT_EQ(pump::tickGroupOfDecimals(-1), nullptr);
    EXPECT_EQ(pump::tickGroupOfDecimals(9), nullptr);
}

// The quote currency is the part after the slash. XRP/ETH has one but no matching entry, and
// LTCBTC has no slash and so no quote currency, although it ends in BTC. Both give an empty text.
TEST(PumpDepo, ThePairTradesWithTheEntryOfItsQuoteCurrency)
{
    const QStringList entries = {S(u"0.002 BTC"), S(u"20 USDT")};
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"LTC/BTC", u"0.002 BTC"}, {u"ETH/USDT", u"20 USDT"}, {u"XRP/ETH", u""}, {u"LTCBTC", u""}};
    for (const auto& [pair, entry] : cases) {
        SCOPED_TRACE(QString::fromUtf16(pair).toStdString());
        EXPECT_EQ(pump::depoEntryOfPair(entries, QStringView(pair)), QString::fromUtf16(entry));
    }
}

// Writes a configuration step by step, the switch row, three groups and one pair, then asks the
// readers used by trading for the same values.
TEST_F(PumpSettings, ASaveStoresOneRowPerGroupWithADepositAndTheReadersFollowIt)
{
    ASSERT_TRUE(pump::PumpEnable(pump::PumpTypeManual.toString(), Ex));
    const QString groups[] = {S(u"0.01"), S(u"0.001"), S(u"0.0001")};
    // All three groups get identical settings, so the rows differ in the group name alone.
    for (const QString& group : groups)
        ASSERT_TRUE(pump::GetAddPumpGroup({S(u"0.002 BTC"), S(u"20 USDT")}, group, S(u"3.5"), S(u"1.5"), S(u"3.5"), Ex,
                                          S(u"2"), S(u"0.5")));
    ASSERT_TRUE(pump::GetAddPumpValPair(S(u"LTC/BTC"), S(u"0.001"), Ex));

    EXPECT_EQ(
        rows(S(u"select GROUPSETTINGS, DEPO, ROST, STOPLOSS, TRAILINGSTOP, MULTIDEPO, DELTA from PUMP_SETTINGS "
               u"order by GROUPSETTINGS")),
        (QStringList{S(u"0.0001|0.002 BTC,20 USDT|3.5|1.5|3.5|2|0.5"), S(u"0.001|0.002 BTC,20 USDT|3.5|1.5|3.5|2|0.5"),
                     S(u"0.01|0.002 BTC,20 USDT|3.5|1.5|3.5|2|0.5")}));
    // PumpEnable leaves TEMPDISABLED as NULL; coalesce makes that visible as text.
    EXPECT_EQ(rows(S(u"select PUMPENABLED, PUMPTYPE, coalesce(TEMPDISABLED, 'null') from PUMP_SETTINGS0")),
              QStringList{S(u"да|вручную|null")});
    EXPECT_TRUE(pumpEnabledStored(Ex));
    // Groups alone do not make a pair tradable: only the pair that was added is returned.
    EXPECT_EQ(GetValPairPump(Ex), QStringList{S(u"LTC/BTC")});

    // The deposit per quote currency of the group's pairs.
    const QStringList depo = GetDepoPumpPotok(S(u"Pump0_100"), Ex, S(u"0.001"));
    // The list returned for the group is split per quote currency, so it can be searched directly
    // for the entry of a pair.
    EXPECT_EQ(pump::depoEntryOfPair(depo, u"LTC/BTC"), S(u"0.002 BTC"));
    EXPECT_EQ(pump::depoEntryOfPair(depo, u"ETH/USDT"), S(u"20 USDT"));

    // A group without a deposit has no row: its readers give "0".
    EXPECT_EQ(GetDepoPump(Ex, S(u"0.1")), S(u"0"));
    EXPECT_EQ(GetRostPump(Ex, S(u"0.1")), S(u"0"));
    EXPECT_EQ(GetStopLossPump(Ex, S(u"0.1"), S(u"Pump0_100")), S(u"0"));
    // The number of pairs falls back to 1, not 0, so a missing row still means one pair at a time.
    EXPECT_EQ(GetMultiDepoPump(Ex, S(u"0.1")), S(u"1"));
}

// The flag has three stored states, NULL, "да" and "нет", but only "да" counts as disabled.
TEST_F(PumpSettings, TheSwitchOffStoresYesOrNoAndASaveEmptiesIt)
{
    ASSERT_TRUE(pump::PumpEnable(pump::PumpTypeAuto.toString(), Ex));
    // Only the exact lower-case "да" switches off. An empty text and the capitalised "Да" are both
    // stored as "нет", so the column holds one of two spellings after a call.
    const std::pair<const char16_t*, const char16_t*> flags[] = {
        {u"да", u"да"}, {u"нет", u"нет"}, {u"", u"нет"}, {u"Да", u"нет"}};
    for (const auto& [flag, stored] : flags) {
        SCOPED_TRACE(QString::fromUtf16(flag).toStdString());
        ASSERT_TRUE(pump::PumpTempDisabled(QString::fromUtf16(flag), Ex));
        EXPECT_EQ(database().scalar(S(u"select TEMPDISABLED from PUMP_SETTINGS0")), QString::fromUtf16(stored));
        // The reader must agree with what was stored, not with what was passed in.
        EXPECT_EQ(GetPumpTempDisabled(Ex), QStringView(stored) == u"да");
    }
    // After "нет" a save rewrites the row: TEMPDISABLED empty, still not disabled.
    ASSERT_TRUE(pump::PumpEnable(pump::PumpTypeAuto.toString(), Ex));
    EXPECT_EQ(rows(S(u"select coalesce(TEMPDISABLED, 'null'), PUMPTYPE from PUMP_SETTINGS0")),
              QStringList{S(u"null|авто")});
    EXPECT_FALSE(GetPumpTempDisabled(Ex));
}

// Pairs of group 0.00000001 are dropped when the setting is off; LTC/BTC in the neighbouring
// 0.000001 shows that no other group is affected.
TEST_F(PumpSettings, TheLastTickGroupIsStoredOnlyWhileTheSettingAllowsIt)
{
    for (const char16_t* setting : {u"false", u"true"}) {
        SCOPED_TRACE(QString::fromUtf16(setting).toStdString());
        SetConfValue(conf::section::core, conf::key::LastGroupRazryadnostPumpEnabled, QStringView(setting));
        // Empties the pairs of the previous pass, so the stored list belongs to the current
        // setting.
        ASSERT_TRUE(pump::PumpValPairDelete(Ex));
        // Returns true in both passes: leaving the pair out because of the setting is not a
        // failure, so a caller cannot tell from the result whether a row was written.
        EXPECT_TRUE(pump::GetAddPumpValPair(S(u"SHIB/BTC"), S(u"0.00000001"), Ex));
        EXPECT_TRUE(pump::GetAddPumpValPair(S(u"LTC/BTC"), S(u"0.000001"), Ex));
        const QStringList stored = rows(S(u"select VALPAIR from PUMP_SETTINGS_VALPAIR order by VALPAIR"));
        EXPECT_EQ(stored, QStringView(setting) == u"false" ? QStringList{S(u"LTC/BTC")}
                                                           : (QStringList{S(u"LTC/BTC"), S(u"SHIB/BTC")}));
    }
}

// The four deletes form one transaction. A failure in any of them must leave all the tables as
// they were, because settings deleted by half would be read as a different configuration.
TEST_F(PumpSettings, DeletingRemovesTheExchangesRowsOfTheFourTablesOrNone)
{
    fillAllTables();
    // A table in the middle refuses: the two deleted before it come back.
    refuse(S(u"PUMP_SETTINGS0"), S(u"delete"));
    EXPECT_FALSE(pump::DeletePumpSettings(Ex));
    // Every count is still 1, also for the tables whose delete had already run.
    EXPECT_EQ(countsPerTable(), (QStringList{S(u"PUMP=1"), S(u"PUMP_SETTINGS=1"), S(u"PUMP_SETTINGS0=1"),
                                             S(u"PUMP_SETTINGS_VALPAIR=1")}));
    EXPECT_EQ(m_ui.calls().last(), DataErrorBox);
    const QStringList lines = dayLogTexts().filter(S(u"ВНУТРЕННЯЯ ОШИБКА"));
    // One failure gives one line, which carries both the procedure and the refused statement.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(S(u"процедура: DeletePumpSettings")));
    EXPECT_TRUE(lines.first().contains(S(u"delete from PUMP_SETTINGS0")));

    // With the trigger gone the same call has to succeed, which proves that the refusal left no
    // open transaction or lock in its way.
    database().execute(S(u"drop trigger REFUSE_IT"));
    EXPECT_TRUE(pump::DeletePumpSettings(Ex));
    EXPECT_EQ(countsPerTable(), (QStringList{S(u"PUMP=0"), S(u"PUMP_SETTINGS=0"), S(u"PUMP_SETTINGS0=0"),
                                             S(u"PUMP_SETTINGS_VALPAIR=0")}));
    // The EXMO rows were there from the start and must survive the successful delete.
    EXPECT_EQ(database().scalar(S(u"select count(*) from PUMP_SETTINGS_VALPAIR where BIRZA='EXMO'")), S(u"1"));
    EXPECT_EQ(database().scalar(S(u"select count(*) from PUMP where BIRZA='EXMO'")), S(u"1"));
}

// Both functions replace a row by removing the old one and inserting the new one. If the insert
// fails, the removal has to be undone, or the user would lose a working setting.
TEST_F(PumpSettings, ARefusedInsertKeepsTheOldSwitchAndNotificationRows)
{
    ASSERT_TRUE(pump::PumpEnable(pump::PumpTypeManual.toString(), Ex));
    ASSERT_TRUE(pump::NotificationPumpSafe({true, true, true, true, true, true}, Ex));
    refuse(S(u"PUMP_SETTINGS0"), S(u"insert"));
    EXPECT_FALSE(pump::PumpEnable(pump::PumpTypeAuto.toString(), Ex));
    EXPECT_EQ(m_ui.calls().last(), DataErrorBox);
    // Still the manual type, although the refused call asked for the automatic one.
    EXPECT_EQ(rows(S(u"select PUMPENABLED, PUMPTYPE from PUMP_SETTINGS0")), QStringList{S(u"да|вручную")});
    EXPECT_TRUE(pumpEnabledStored(Ex));

    // The first trigger still exists, so this one needs a name of its own.
    refuse(S(u"PUMP_NOTIFICATION"), S(u"insert"), S(u"REFUSE_NOTE"));
    // Cleared so that the next check can compare the complete list of calls and not just the last
    // one.
    m_ui.clear();
    EXPECT_FALSE(pump::NotificationPumpSafe({false, false, false, false, false, false}, Ex));
    // The cursor is restored before the box appears; otherwise the busy cursor would stay while
    // the user reads it.
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"restoreCursor")} << DataErrorBox);
    // The first and last columns joined: "дада" is the old row with all boxes on, whereas the
    // refused one would read "нетнет".
    EXPECT_EQ(rows(S(u"select VK_BUY||TEL_TRAILINGSTOP from PUMP_NOTIFICATION")), QStringList{S(u"дада")});
    const QStringList lines = dayLogTexts().filter(S(u"ВНУТРЕННЯЯ ОШИБКА"));
    // One line for each of the two failures, in the order they happened.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(S(u"процедура: PumpEnable")));
    EXPECT_TRUE(lines[1].contains(S(u"процедура: NotificationPumpSafe")));
}

// The switches are an array without names, so their order is tied to the columns: the three VK
// boxes first, then the three TEL boxes, each in the order buy, stop loss, trailing stop.
TEST_F(PumpSettings, TheNotificationRowHoldsTheSixBoxesInColumnOrder)
{
    ASSERT_TRUE(pump::NotificationPumpSafe({true, true, true, true, true, true}, S(u"EXMO")));
    // Every box is on in exactly one pattern and off in the other two, so each column is seen with
    // both values.
    const pump::NotificationSwitches patterns[] = {{true, false, false, false, false, true},
                                                   {false, true, false, true, false, false},
                                                   {false, false, true, false, true, false}};
    for (const pump::NotificationSwitches& boxes : patterns) {
        ASSERT_TRUE(pump::NotificationPumpSafe(boxes, Ex));
        QStringList expected;
        for (bool on : boxes)
            expected << (on ? S(u"да") : S(u"нет"));
        // A single row is expected after every save, so each save has to replace the row of the
        // one before.
        EXPECT_EQ(rows(S(u"select VK_BUY, VK_STOPLOSS, VK_TRAILINGSTOP, TEL_BUY, TEL_STOPLOSS, TEL_TRAILINGSTOP from "
                         u"PUMP_NOTIFICATION where BIRZA='BINANCE'")),
                  QStringList{expected.join(u'|')});
    }
    // The EXMO row was stored first and must not be removed by the saves for BINANCE.
    EXPECT_EQ(database().scalar(S(u"select count(*) from PUMP_NOTIFICATION where BIRZA='EXMO'")), S(u"1"));
}

// Unlike the deletion of the settings, this failure shows no box and leaves the main log alone; it
// is found in the pump log only.
TEST_F(PumpSettings, ClearingPumpReportsItsFailureInThePumpLogOnly)
{
    fillAllTables();
    ASSERT_TRUE(pump::PumpClearInfoValue(Ex));
    EXPECT_EQ(rows(S(u"select BIRZA from PUMP")), QStringList{S(u"EXMO")});

    refuse(S(u"PUMP"), S(u"delete"));
    EXPECT_FALSE(pump::PumpClearInfoValue(S(u"EXMO")));
    // The refused delete leaves the row in place.
    EXPECT_EQ(rows(S(u"select BIRZA from PUMP")), QStringList{S(u"EXMO")});
    EXPECT_TRUE(dayLogTexts().filter(S(u"ВНУТРЕННЯЯ ОШИБКА")).isEmpty());
    const auto lines = testsupport::dayLogLines(DayLog::Pump);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].text.startsWith(S(u"ВНУТРЕННЯЯ ОШИБКА: ")));
    EXPECT_TRUE(lines[0].text.contains(S(u"процедура: PumpClearInfoValue")));
    EXPECT_NE(lines[0].color, S(u"BB0004")) << "the sale style, not the error style";
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

// The first filling of PUMP and the resumption of open pump sales found in the open-orders table.
class PumpFilling : public PumpSettings
{
protected:
    // An unsold bot row of `pair` whose sell order `sellId` is open; `pumpMark` "Да" makes it a pump order.
    void boughtRow(const QString& pair, const QString& sellId, const QString& pumpMark, const QString& typePump)
    {
        // The sell id also forms the id of the buy, so "s1" gives the buy "bs1". %4 stands without
        // quotes in the statement so that an empty typePump becomes a real NULL; a band name
        // brings its own quotes. All values go into one arg call, which fills the places in a
        // single pass.
        database().execute(
            S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, SUMM, KOMISSIYA, "
              u"ORDERIDSELL, SELL, SELLYES, TYPERECORDS, TYPEPOSITION, BIRZA, PUMP, TYPEPUMP) values ('b%1', '%2', "
              u"'2', '0.001', '0.002', '0.0024', '0.1', '%1', 'Да', 'Нет', 'ботом', 'long', 'BINANCE', '%3', %4)")
                .arg(sellId, pair, pumpMark, typePump.isEmpty() ? S(u"NULL") : QString(S(u"'") + typePump + S(u"'"))));
    }
    // The open-orders table: one row per (order id, pair, operation).
    void openOrders(const QList<std::array<QString, 3>>& orders)
    {
        // The table starts with an empty row 0, and the orders follow from row 1.
        QVector<OpenOrdersWorkTable::Row> table(1);
        for (const auto& [id, pair, operation] : orders) {
            OpenOrdersWorkTable::Row row;
            row[OpenOrdersWorkTable::OrderId] = id;
            // The open-orders table holds pairs with an underscore, so LTC/BTC is entered as
            // LTC_BTC, while ORDERBUY keeps the slash.
            row[OpenOrdersWorkTable::Pair] = QString(pair).replace(u'/', u'_');
            row[OpenOrdersWorkTable::Operation] = operation;
            table.append(row);
        }
        HomeForm.SG.setRows(table);
    }
    QString pumpRow(const QString& pair)
    {
        // Without coalesce a NULL band would turn the whole joined text into NULL. The capital
        // 'NULL' also keeps it apart from the lower-case text "null" that the filling stores for a
        // pump order of unknown band.
        return database().scalar(S(u"select PUMPENABLED||'|'||ORDERBUY||'|'||coalesce(TYPEPUMP,'NULL')||'|'||"
                                   u"CHECKCLINECOUNT from PUMP where BIRZA='BINANCE' and VALUTNAYAPARA='") +
                                 pair + u'\'');
    }
    // Built by the function for order descriptions instead of being written out, so a change in
    // its format does not break these tests.
    QString description(const QString& pair, const QString& sellId)
    {
        return GetHoldOrderBuyExtended(pair, sellId, S(u"sell"), S(u"long"), Ex, {});
    }
    // After a filling: band `armedBand` alone (-1: none) is armed, on `pair`, and the pump log got `line` alone (no
    // line when empty) with "%d" standing for `figures`. The bands' pairs are cleared for the next case.
    void expectResumed(int armedBand, const QString& pair, qsizetype logBefore, const QString& line,
                       const QString& figures)
    {
        // Goes over all bands, not just the expected one, so a second band armed by mistake fails
        // the check.
        for (const pump::Band& band : pump::bands()) {
            const bool armed = band.index == armedBand;
            EXPECT_EQ(pump::bandState(band).PumpActive.load(), armed) << band.index;
            EXPECT_EQ(pump::bandState(band).PumpTradeValPair.get(), armed ? pair : QString()) << band.index;
            pump::bandState(band).PumpTradeValPair.set({});
        }
        // The log grows over all cases of a test, so only the lines after logBefore belong to this
        // case.
        const QStringList added = dayLogTexts(DayLog::Pump).mid(logBefore);
        if (line.isEmpty()) {
            EXPECT_TRUE(added.isEmpty()) << added.join(u'\n').toStdString();
        } else {
            // An empty description would let a log line without its figures pass unnoticed.
            ASSERT_FALSE(figures.isEmpty());
            EXPECT_EQ(added, QStringList{QString(line).replace(S(u"%d"), figures)});
        }
    }
};

// A restart forgets which bands were in a pump. The filling finds it again by joining the open
// sell order with its unsold ORDERBUY row, marks the pair in PUMP and arms the band named by
// TYPEPUMP.
TEST_F(PumpFilling, AnOpenPumpSaleIsResumedOnItsBand)
{
    // The band index follows the name: Pump0_100 is 0, pump100_200 is 1 and Pump400_500 is 4. The
    // name is matched without regard to case but stored and logged as it was found. Without a name
    // the pair is still marked as pumping, with "null" as its band, and no band is armed.
    const struct Case
    {
        const char* what;
        QString typePump; // of the bought row; empty: NULL
        QString pumpMark; // PUMP of the bought row
        bool buyRowFirst; // the pair's first open order is a buy
        QString stored;   // the PUMP row
        int armedBand;    // -1: none
        QString line;     // the pump log's line, "%d" the order's description
    } cases[] = {
        {"known band", S(u"Pump0_100"), S(u"Да"), false, S(u"да|да|Pump0_100|0"), 0,
         S(u"На потоке Pump0_100 по валютной паре LTC/BTC активирован памп, в связи с активным ордером стоящим на "
           u"продаже%d")},
        {"band named in lower case", S(u"pump100_200"), S(u"Да"), false, S(u"да|да|pump100_200|0"), 1,
         S(u"На потоке pump100_200 по валютной паре LTC/BTC активирован памп, в связи с активным ордером стоящим на "
           u"продаже%d")},
        {"a buy row before the sale", S(u"Pump400_500"), S(u"Да"), true, S(u"да|да|Pump400_500|0"), 4,
         S(u"На потоке Pump400_500 по валютной паре LTC/BTC активирован памп, в связи с активным ордером стоящим на "
           u"продаже%d")},
        {"unknown band", QString(), S(u"Да"), false, S(u"да|да|null|0"), -1,
         S(u"По валютной паре LTC/BTC активирован памп, в связи с активным ордером стоящим на продаже%d")},
        {"no pump order", S(u"Pump0_100"), S(u"Нет"), true, S(u"нет|нет|NULL|0"), -1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases use the same pair and order id, so the rows of the previous case have to go
        // first.
        database().execute(S(u"delete from ORDERBUY"));
        database().execute(S(u"delete from PUMP"));
        boughtRow(S(u"LTC/BTC"), S(u"s1"), c.pumpMark, c.typePump);
        using Order = std::array<QString, 3>;
        // ETH/BTC has an open sale but no ORDERBUY row. Its PUMP row must stay at "нет": an open
        // sell order alone does not make a pump.
        QList<Order> orders = {Order{S(u"x9"), S(u"ETH/BTC"), S(u"sell")}};
        // Placed ahead of the sale, so a search that stops at the pair's first open order would
        // miss it.
        if (c.buyRowFirst)
            orders.append(Order{S(u"b7"), S(u"LTC/BTC"), S(u"buy")});
        orders.append(Order{S(u"s1"), S(u"LTC/BTC"), S(u"sell")});
        openOrders(orders);
        // A band armed before the start is cleared by it.
        pump::bandState(pump::bands()[3]).PumpActive = true;
        // Read before the filling, as its line has to count as new.
        const qsizetype before = dayLogTexts(DayLog::Pump).size();

        ASSERT_TRUE(pump::PumpAddValParTablePUMP({S(u"LTC/BTC"), S(u"ETH/BTC")}, Ex));

        EXPECT_EQ(pumpRow(S(u"LTC/BTC")), c.stored);
        EXPECT_EQ(pumpRow(S(u"ETH/BTC")), S(u"нет|нет|NULL|0"));
        // The description belongs to the sell order s1, the one that caused the resumption.
        expectResumed(c.armedBand, S(u"LTC/BTC"), before, c.line, description(S(u"LTC/BTC"), S(u"s1")));
    }
}

// Bought pump coins whose sell was refused hold no sell order to find in the open-orders table: the start takes their
// band back all the same, so that its next turn places their sell and guards them.
TEST_F(PumpFilling, BoughtCoinsWithoutASellOrderArmTheirBand)
{
    // stored is the row of LTC/BTC in every case, even when the held row is for XRP/BTC. There the
    // band is armed for a pair outside the filled list, so LTC/BTC keeps its default row and
    // XRP/BTC appears only in the band and the log.
    const struct Case
    {
        const char* what;
        QString pair;     // of the held row
        QString typePump; // of the held row; empty: NULL
        QString sellYes;  // of the held row
        QString stored;   // the PUMP row of LTC/BTC
        int armedBand;    // -1: none
        QString line;     // the pump log's line, "%d" the buy's description
    } cases[] = {
        {"a monitored pair", S(u"LTC/BTC"), S(u"Pump0_100"), S(u"Нет"), S(u"да|да|Pump0_100|0"), 0,
         S(u"На потоке Pump0_100 по валютной паре LTC/BTC активирован памп, в связи с купленным ордером bh1 без ордера "
           u"на продажу%d")},
        {"a pair no longer monitored", S(u"XRP/BTC"), S(u"Pump300_400"), S(u"Нет"), S(u"нет|нет|NULL|0"), 3,
         S(u"На потоке Pump300_400 по валютной паре XRP/BTC активирован памп, в связи с купленным ордером bh1 без "
           u"ордера на продажу%d")},
        {"unknown band", S(u"LTC/BTC"), QString(), S(u"Нет"), S(u"да|да|null|0"), -1,
         S(u"По валютной паре LTC/BTC активирован памп, в связи с купленным ордером bh1 без ордера на продажу%d")},
        {"sold already", S(u"LTC/BTC"), S(u"Pump0_100"), S(u"Да"), S(u"нет|нет|NULL|0"), -1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(S(u"delete from ORDERBUY"));
        database().execute(S(u"delete from PUMP"));
        // No ORDERIDSELL is given and SELL is "Нет", which is how coins without a sell order look.
        // SELLYES is the field that decides: with "Да" the coins are sold and nothing is resumed.
        database().execute(
            S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, SUMM, KOMISSIYA, SELL, "
              u"SELLYES, TYPERECORDS, TYPEPOSITION, BIRZA, PUMP, TYPEPUMP) values ('bh1', '%1', '2', '0.001', "
              u"'0.002', '0', '0.1', 'Нет', '%2', 'ботом', 'long', 'BINANCE', 'Да', %3)")
                .arg(c.pair, c.sellYes, c.typePump.isEmpty() ? S(u"NULL") : QString(S(u"'") + c.typePump + S(u"'"))));
        // With no open orders at all, the band can be learned only from the ORDERBUY row.
        openOrders({});
        const qsizetype before = dayLogTexts(DayLog::Pump).size();

        ASSERT_TRUE(pump::PumpAddValParTablePUMP({S(u"LTC/BTC"), S(u"ETH/BTC")}, Ex));

        EXPECT_EQ(pumpRow(S(u"LTC/BTC")), c.stored);
        EXPECT_EQ(pumpRow(S(u"ETH/BTC")), S(u"нет|нет|NULL|0"));
        // Here the buy bh1 is described, with operation "buy", because there is no sell order to
        // describe.
        expectResumed(c.armedBand, c.pair, before, c.line,
                      GetHoldOrderBuyExtended(c.pair, S(u"bh1"), S(u"buy"), S(u"long"), Ex, {}));
    }
}

// The bands may be armed only once the rows of PUMP are stored; an armed band without its row
// would trade a pair that the table does not know.
TEST_F(PumpFilling, AFailedInsertEndsTheFillingWithTheDetailInBothLogs)
{
    // The same bought row and open sale that arm band 0 in the resumption test, so an idle band
    // here is due to the failed insert.
    boughtRow(S(u"LTC/BTC"), S(u"s1"), S(u"Да"), S(u"Pump0_100"));
    openOrders({std::array<QString, 3>{S(u"s1"), S(u"LTC/BTC"), S(u"sell")}});
    refuse(S(u"PUMP"), S(u"insert"));
    EXPECT_FALSE(pump::PumpAddValParTablePUMP({S(u"LTC/BTC"), S(u"ETH/BTC")}, Ex));
    // The second pair has no row either: the filling ends as a whole and does not go on after the
    // failure.
    EXPECT_EQ(GetPumpValPairTablePUMPCount(Ex), 0);
    EXPECT_FALSE(pump::bandState(pump::bands()[0]).PumpActive.load()) << "nothing armed for rows that are not there";
    // The failure is written once to each of the two logs, so it is found both among the general
    // errors and next to the pump's own entries.
    for (DayLog log : {DayLog::Main, DayLog::Pump}) {
        const QStringList lines = dayLogTexts(log);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(S(u"ВНУТРЕННЯЯ ОШИБКА: ")));
        EXPECT_TRUE(lines[0].contains(S(u"поцедура: PumpAddValParTablePUMP")));
    }
    // The failure is reported by the return value and the logs, without a box.
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

} // namespace
