// The pump settings window's rules on a real database: the save's checks in their order, nothing written until all
// have passed, what a save stores and how the stored groups read back, the deposit entries and quick adds that
// compare currencies whole.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/PumpAccessors.h"
#include "pump/PumpSettingsSave.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace {

using testsupport::queryRows;
using testsupport::S;

// The active exchange and the exchange of the tested inputs. The SQL inserts below spell out
// 'BINANCE' themselves, so a change here must be made there too, or the readers would look under
// another exchange.
const QString Ex = QStringLiteral("BINANCE");

// Each test builds an input with group() and manual(), runs it through save() and compares the
// tables by stored(). The two callbacks of the save are answered here: questions land in asked,
// notices in notices.
class PumpSettingsSave : public DatabaseTest
{
protected:
    PumpSettingsSave()
    {
        // Both are globals that outlive a test, so they are set here and reset in the destructor.
        // With the flag false at the start, a true value after a save can only come from that
        // save.
        ActiveBirzaName.set(Ex);
        PumpSettingsEdit = false;
    }
    ~PumpSettingsSave() override
    {
        ActiveBirzaName.set({});
        PumpSettingsEdit = false;
    }

    // One string per result row, its columns joined by '|', which is the form the expected lists
    // are written in.
    QStringList rows(const QString& sql) { return queryRows(database().admin(), sql); }
    // The whole stored configuration as one flat list: the group rows, then the pump type, then
    // the pairs with their group. An unconfigured strategy simply lacks the middle entry, so one
    // comparison covers all three tables.
    QStringList stored()
    {
        return rows(S(u"select GROUPSETTINGS, DEPO, ROST, STOPLOSS, TRAILINGSTOP, MULTIDEPO, DELTA from PUMP_SETTINGS "
                      u"order by GROUPSETTINGS")) +
               rows(S(u"select PUMPTYPE from PUMP_SETTINGS0")) +
               rows(S(u"select VALPAIR || ' ' || GROUPSETTINGS from PUMP_SETTINGS_VALPAIR order by VALPAIR"));
    }

    // Pairs of groups by their quote: */BTC in 0.001, */USDT and */USD in 0.01.
    static QString groupOf(const QString& pair) { return pair.endsWith(u"/BTC") ? S(u"0.001") : S(u"0.01"); }

    // Values that pass every check and stay above the 3.5 % notice limit, so a test alters only
    // the field it is about. The delta is typed with a comma on purpose: "0,2" has to arrive in
    // the table as "0.2".
    static pump::GroupSettingsInput group(const QString& name, const QStringList& depo, bool shown = true)
    {
        return {.group = name,
                .shown = shown,
                .depoEntries = depo,
                .rost = S(u"4"),
                .delta = S(u"0,2"),
                .stopLoss = S(u"2"),
                .trailingStop = S(u"1.5")};
    }

    // An input with hand-picked pairs. The groups are taken by value and moved in, so a caller
    // that needs them again passes a copy, as the low rise test does.
    pump::PumpSettingsInput manual(std::vector<pump::GroupSettingsInput> groups, const QStringList& pairs)
    {
        return {.exchange = Ex,
                .manual = true,
                .groupsShown = true,
                .monitoredPairs = pairs,
                .groups = std::move(groups),
                .groupOfPair = &groupOf};
    }

    // Runs a save with both callbacks recorded; skip is the answer given to every question whether
    // to leave out a group without a deposit.
    pump::PumpSettingsOutcome save(const pump::PumpSettingsInput& input, bool skip = false)
    {
        return pump::savePumpSettings(input, {.skipGroup =
                                                  [this, skip](const QString& text) {
                                                      // Recorded before answering, so a test can check the
                                                      // question's text even when the answer stops the
                                                      // save.
                                                      asked << text;
                                                      return skip;
                                                  },
                                              .scalpingNotice = [this](const QString& text) { notices << text; }});
    }

    // A configuration stored before each save, to see that a stopped save keeps it.
    void storeEarlier()
    {
        // Group 0.0001 and pair A/ETH are not stored by any input that is tested after this, so
        // they show at once whether the earlier rows were kept by a stopped save or replaced by a
        // successful one.
        database().execute(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, DEPO, ROST, STOPLOSS, TRAILINGSTOP, BIRZA, "
                             u"MULTIDEPO, DELTA) values ('0.0001', '1 ETH', '5', '1', '1', 'BINANCE', '1', '0')"));
        database().execute(S(u"insert into PUMP_SETTINGS0 (PUMPENABLED, BIRZA, PUMPTYPE) values ('да', 'BINANCE', "
                             u"'вручную')"));
        database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('A/ETH', "
                             u"'0.0001', 'BINANCE')"));
    }

    // Both lists grow over all the saves of a test; a test that checks a later save must clear
    // them first or check before it.
    QStringList asked;
    QStringList notices;
};

// Every case spoils a valid input in one respect and expects its own message. The spoiled group is
// mostly the second one, after a first group that is in order, so a save that wrote group by group
// while checking would be caught.
TEST_F(PumpSettingsSave, EveryCheckStopsBeforeAnythingIsWritten)
{
    // change receives a fresh input and alters it in place; message is the complete expected text,
    // not a part of it.
    struct Case
    {
        const char* name;
        std::function<void(pump::PumpSettingsInput&)> change;
        QString message;
    };
    // Names group 0.01, which is index 1 of the input built below. The messages about a value that
    // is no number come without it.
    const QString tail = S(u" в группе разрядности 0.01");
    const std::vector<Case> cases = {
        {"no pair chosen", [](pump::PumpSettingsInput& in) { in.groupsShown = false; },
         S(u"Отсутствуют выбранные валютные пары")},
        {"empty rise", [](pump::PumpSettingsInput& in) { in.groups[1].rost.clear(); },
         S(u"Не указан % роста цены за 3 мин") + tail},
        {"empty delta", [](pump::PumpSettingsInput& in) { in.groups[1].delta = S(u" "); },
         S(u"Не указана Дельта") + tail},
        {"empty stop loss", [](pump::PumpSettingsInput& in) { in.groups[1].stopLoss.clear(); },
         S(u"Не указан StopLoss") + tail},
        {"empty trailing stop", [](pump::PumpSettingsInput& in) { in.groups[1].trailingStop.clear(); },
         S(u"Не указан TrailingStop") + tail},
        {"rise no number", [](pump::PumpSettingsInput& in) { in.groups[1].rost = S(u"abc"); },
         S(u"Значение \"abc\" не является числом")},
        {"trailing stop no number", [](pump::PumpSettingsInput& in) { in.groups[1].trailingStop = S(u"1..2"); },
         S(u"Значение \"1..2\" не является числом")},
        {"no deposit by hand",
         [](pump::PumpSettingsInput& in) {
             // Only A/BTC stays monitored, and its group 0.001 has a BTC deposit. So no pair is
             // left without a deposit, and the expected message is the one for an empty deposit
             // list instead of the one that names pairs.
             in.groups[1].depoEntries.clear();
             in.monitoredPairs = {S(u"A/BTC")};
         },
         S(u"Не указано депо") + tail},
        // The second group stops after the first passed: the first is not written either.
        {"stop loss below zero", [](pump::PumpSettingsInput& in) { in.groups[1].stopLoss = S(u"150"); },
         S(u"ОШИБКА! Цена StopLoss по валютной паре B/USDT получается равной или меньше 0, StopLoss должен давать "
           u"цену больше 0") +
             tail},
    };
    // The stop loss case needs a price for B/USDT, because its check works on the resulting price
    // of a pair and names that pair.
    database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) values ('B/USDT', "
                         u"'BINANCE', '2', '2')"));
    storeEarlier();
    // Taken after the earlier configuration is in place, so equality below proves both that
    // nothing was added and that nothing was deleted.
    const QStringList before = stored();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case so that the changes do not add up and hide which check stopped
        // the save.
        pump::PumpSettingsInput in = manual({group(S(u"0.001"), {S(u"0.01 BTC")}), group(S(u"0.01"), {S(u"20 USDT")})},
                                            {S(u"A/BTC"), S(u"B/USDT")});
        c.change(in);
        const pump::PumpSettingsOutcome outcome = save(in);
        EXPECT_FALSE(outcome.saved);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(stored(), before);
        // The flag goes up only with a successful save; a stopped one must not announce changed
        // settings.
        EXPECT_FALSE(PumpSettingsEdit.load());
    }
}

// The only entry is for USDT, so B/USDT is covered while C/USD and D/USD are not. A search for
// "USD" inside "20 USDT" would let both through.
TEST_F(PumpSettingsSave, PairsWithoutDepositAreNamedWithTheirCount)
{
    // USD is not USDT: the USD pair has no deposit although an entry's text contains "USD".
    const pump::PumpSettingsOutcome outcome =
        save(manual({group(S(u"0.01"), {S(u"20 USDT")})}, {S(u"B/USDT"), S(u"C/USD"), S(u"D/USD")}));
    EXPECT_FALSE(outcome.saved);
    // The position in the input's group list, here the sole group, which tells the caller where
    // the problem is.
    EXPECT_EQ(outcome.groupIndex, 0);
    EXPECT_EQ(outcome.pairsWithoutDepo, QStringList({S(u"C/USD"), S(u"D/USD")}));
    // The number in brackets is the count of the pairs listed, 2 here, and the pairs follow one
    // per line in the order in which they were monitored.
    EXPECT_EQ(outcome.message,
              S(u"Для группы разрядности 0.01 не настроено депо для следующих валютных пар(2): \r\r\nC/USD\nD/USD"));
    // No earlier configuration was stored in this test, so the table has to be empty.
    EXPECT_TRUE(rows(S(u"select * from PUMP_SETTINGS")).isEmpty());
}

// A save replaces the configuration as a whole: the earlier group 0.0001 and pair A/ETH must be
// gone afterwards, although the save itself mentions neither as something to delete.
TEST_F(PumpSettingsSave, ManualSaveStoresGroupsPairsAndSwitch)
{
    storeEarlier();
    // The third group is not shown and has no deposit. It must neither stop the save nor get a
    // row, and it also must not keep alive the earlier row of the same name.
    std::vector<pump::GroupSettingsInput> groups = {group(S(u"0.01"), {S(u"20 USDT"), S(u"5 USD")}),
                                                    group(S(u"0.001"), {S(u"0.01 BTC")}),
                                                    group(S(u"0.0001"), {}, false)};
    // With the automatic setting the typed values 4, 2, 1.5 and 0,2 give way to rise 3.5, stop
    // loss 1.5, trailing stop 3.5 and delta 0.5.
    groups[0].autoSetting = true;
    groups[0].multiDepo = 4; // the box is unticked: one pair at a time
    groups[1].multiPump = true;
    // Counts here because multiPump is set: the row gets MULTIDEPO 3, while the 4 of the other
    // group is stored as 1.
    groups[1].multiDepo = 3;
    const pump::PumpSettingsOutcome outcome = save(manual(std::move(groups), {S(u"A/BTC"), S(u"C/USD"), S(u"B/USDT")}));
    ASSERT_TRUE(outcome.saved) << outcome.message.toStdString();
    EXPECT_TRUE(PumpSettingsEdit.load());
    // The columns are group, deposits, rise, stop loss, trailing stop, multi deposit, delta.
    // Several deposits of a group share one column, joined by a comma, and the lists come back
    // sorted by group and by pair, not in input order.
    EXPECT_EQ(stored(), QStringList({S(u"0.001|0.01 BTC|4|2|1.5|3|0.2"), S(u"0.01|20 USDT,5 USD|3.5|1.5|3.5|1|0.5"),
                                     S(u"вручную"), S(u"A/BTC 0.001"), S(u"B/USDT 0.01"), S(u"C/USD 0.01")}));
    EXPECT_TRUE(notices.isEmpty());

    // Read back as the window shows them.
    const pump::StoredGroup automatic = pump::loadStoredGroup(Ex, S(u"0.01"));
    EXPECT_TRUE(automatic.autoSetting);
    // MULTIDEPO 1 reads back as an unticked box; the 3 of the other group reads back as a ticked
    // one.
    EXPECT_FALSE(automatic.multiPump);
    EXPECT_EQ(automatic.depoEntries, QStringList({S(u"20 USDT"), S(u"5 USD")}));
    const pump::StoredGroup own = pump::loadStoredGroup(Ex, S(u"0.001"));
    EXPECT_FALSE(own.autoSetting);
    EXPECT_TRUE(own.multiPump);
    EXPECT_EQ(own.multiDepo, 3);
    // The delta comes back with a point, although it was typed as "0,2".
    EXPECT_EQ(QStringList({own.rost, own.delta, own.stopLoss, own.trailingStop}),
              QStringList({S(u"4"), S(u"0.2"), S(u"2"), S(u"1.5")}));
    EXPECT_EQ(pump::storedPumpType(Ex), std::optional<QString>(S(u"вручную")));
}

// A delta of 0 stands for no delta, so the window gets an empty field instead of a "0".
TEST_F(PumpSettingsSave, StoredDeltaZeroReadsEmpty)
{
    // Rise, stop loss and trailing stop equal those the automatic setting stores, but the delta is
    // 0 instead of 0.5. That one difference is enough for the group not to read as automatic.
    database().execute(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, DEPO, ROST, STOPLOSS, TRAILINGSTOP, BIRZA, "
                         u"MULTIDEPO, DELTA) values ('0.01', '1 USDT', '3.5', '1.5', '3.5', 'BINANCE', '1', '0')"));
    const pump::StoredGroup g = pump::loadStoredGroup(Ex, S(u"0.01"));
    EXPECT_FALSE(g.autoSetting);
    EXPECT_TRUE(g.delta.isEmpty());
    // Only a group row was inserted and none in PUMP_SETTINGS0, so there is no type to report;
    // that differs from either of the two types.
    EXPECT_EQ(pump::storedPumpType(Ex), std::nullopt);
}

// Without hand-picked pairs, a group that lacks a deposit is a question to the user, not an error
// as in the manual choice.
TEST_F(PumpSettingsSave, AutomaticChoiceAsksToSkipAGroupWithoutDeposit)
{
    // The pairs come from allPairs and are sorted into groups by groupOf: A/BTC falls into 0.001,
    // which has no deposit, and the two USDT pairs into 0.01.
    pump::PumpSettingsInput in{.exchange = Ex,
                               .allPairs = {S(u"A/BTC"), S(u"B/USDT"), S(u"E/USDT")},
                               .groups = {group(S(u"0.01"), {S(u"20 USDT")}), group(S(u"0.001"), {})},
                               .groupOfPair = &groupOf};
    const pump::PumpSettingsOutcome no = save(in, false);
    EXPECT_FALSE(no.saved);
    // The user has just answered the question himself, so a "no" ends the save without a further
    // message.
    EXPECT_TRUE(no.message.isEmpty());
    // Checked before the next save, which adds its own question to the same list.
    EXPECT_EQ(asked, QStringList({S(u"Не указано депо в группе разрядности 0.001\r\rПропустить данную группу "
                                    u"разрядности?")}));
    EXPECT_FALSE(GetPumpEnabled(Ex));
    EXPECT_TRUE(rows(S(u"select * from PUMP_SETTINGS0")).isEmpty()) << "unconfigured";

    ASSERT_TRUE(save(in, true).saved);
    // Skipping drops the group together with its pairs: there is no row for 0.001, and A/BTC is
    // missing although it was in allPairs.
    EXPECT_EQ(stored(),
              QStringList({S(u"0.01|20 USDT|4|2|1.5|1|0.2"), S(u"авто"), S(u"B/USDT 0.01"), S(u"E/USDT 0.01")}));

    // Every group skipped: no pair has a deposit, and the strategy stays unconfigured.
    in.groups[0].depoEntries.clear();
    // Still counts as saved, but the switch row written by the save before must be gone, since
    // nothing is left to trade.
    ASSERT_TRUE(save(in, true).saved);
    EXPECT_TRUE(rows(S(u"select * from PUMP_SETTINGS0")).isEmpty());
}

// The notice only informs: the save goes through with the low values and shows it once for each
// group below 3.5 %.
TEST_F(PumpSettingsSave, LowRiseShowsTheNoticeUntilDeclined)
{
    std::vector<pump::GroupSettingsInput> groups = {group(S(u"0.01"), {S(u"20 USDT")}),
                                                    group(S(u"0.001"), {S(u"1 BTC")})};
    groups[0].rost = S(u"3");
    // Typed with a comma and just under the limit. It must be read as 3.4, which is also how it is
    // stored.
    groups[1].rost = S(u"3,4");
    ASSERT_TRUE(save(manual(groups, {S(u"A/BTC"), S(u"B/USDT")})).saved);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices.front(), S(u"Стратегия \"Памп\" не предназначена для скальпинга.\r\nУказание % роста ниже 3,5% "
                                 u"может привести к убыткам"));
    // Sorted by group, so 0.001 with its 3.4 comes before 0.01 with its 3.
    EXPECT_EQ(rows(S(u"select ROST from PUMP_SETTINGS order by GROUPSETTINGS")), QStringList({S(u"3.4"), S(u"3")}));

    // The user's choice not to see the notice again; the same low values must now save silently.
    SetConfValue(conf::section::core, conf::key::PUMPInfo, u"false");
    notices.clear();
    ASSERT_TRUE(save(manual(groups, {S(u"A/BTC"), S(u"B/USDT")})).saved);
    EXPECT_TRUE(notices.isEmpty());
    // Switched back on so that the silence of the next save is due to the values alone.
    SetConfValue(conf::section::core, conf::key::PUMPInfo, u"true");
    // The limit itself is not below the limit. The 10 of the other group guards the comparison as
    // numbers: as text, "10" would sort before "3.5" and raise the notice.
    groups[0].rost = S(u"3.5");
    groups[1].rost = S(u"10");
    ASSERT_TRUE(save(manual(groups, {S(u"A/BTC"), S(u"B/USDT")})).saved);
    EXPECT_TRUE(notices.isEmpty());
}

// An entry is an amount and a currency, and a second entry for the same currency is refused. The
// currency has to match as a whole, so USD and USDT can stand side by side.
TEST_F(PumpSettingsSave, DepositEntriesCompareTheCurrencyWhole)
{
    // A case expects either an entry or an error; the other of the two stays empty.
    struct Case
    {
        const char* name;
        QString amount, currency, free;
        QStringList entries;
        QString entry, error;
    };
    const QString low = S(u"На балансе недостаточно свободных средств ");
    // The amounts are compared as numbers. "10" against "5" would pass as text, and "5" against
    // "5.00000000" has to pass as equal. A zero amount gets the same message as too little
    // balance, and a comma is turned into a point in the entry.
    const std::vector<Case> cases = {
        {"fits", S(u"0,5"), S(u"BTC"), S(u"5"), {}, S(u"0.5 BTC"), {}},
        {"all of it", S(u"5"), S(u"BTC"), S(u"5.00000000"), {}, S(u"5 BTC"), {}},
        {"above free", S(u"10"), S(u"BTC"), S(u"5"), {}, {}, low + S(u"BTC")},
        {"zero", S(u"0"), S(u"BTC"), S(u"5"), {}, {}, low + S(u"BTC")},
        {"nothing free", S(u"1"), S(u"BTC"), S(u"0"), {}, {}, low + S(u"BTC")},
        {"second BTC", S(u"1"), S(u"BTC"), S(u"5"), {S(u"2 BTC")}, {}, S(u"В настройке уже имеется депо для BTC")},
        {"USD beside USDT", S(u"1"), S(u"USD"), S(u"5"), {S(u"2 USDT")}, S(u"1 USD"), {}},
        {"no number", S(u"abc"), S(u"BTC"), S(u"5"), {}, {}, S(u"Значение \"abc\" не является числом")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pump::DepoEntryCheck check = pump::checkDepoEntry(c.amount, c.currency, c.free, c.entries);
        EXPECT_EQ(check.entry, c.entry);
        EXPECT_EQ(check.error, c.error);
    }
    // Only the part after the slash counts: USD/BTC has USD on the other side, and B/USDT merely
    // begins the same way.
    EXPECT_EQ(pump::pairsOfQuote({S(u"A/USD"), S(u"B/USDT"), S(u"USD/BTC"), S(u"C/USD")}, S(u"USD")),
              QStringList({S(u"A/USD"), S(u"C/USD")}));
}

// The group of a pair follows from TICKSIZE, stored with eight decimals, so "0.001" must find
// '0.00100000' although the texts differ.
TEST_F(PumpSettingsSave, TickGroupPairsComeFromTheStoredPriceStep)
{
    // All three rows share STEPSIZE 0.001 and only B/BTC has another TICKSIZE. A query on the
    // wrong column would return B/BTC as well.
    for (const char* row :
         {"('A/BTC', '0.001', '0.00100000')", "('B/BTC', '0.001', '0.01000000')", "('C/USDT', '0.001', '0.00100000')"})
        database().execute(S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, STEPSIZE, TICKSIZE) values ") +
                           QString::fromLatin1(row));
    QStringList pairs = pump::pairsOfTickGroup(S(u"0.001"));
    // The test does not depend on the order in which the database returns the rows.
    pairs.sort();
    EXPECT_EQ(pairs, QStringList({S(u"A/BTC"), S(u"C/USDT")}));
    // A group without pairs gives an empty list.
    EXPECT_TRUE(pump::pairsOfTickGroup(S(u"0.00000001")).isEmpty());
}

} // namespace
