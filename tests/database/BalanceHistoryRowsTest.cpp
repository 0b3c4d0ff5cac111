// The balance-history rows of a run: the start row with the start balances, the update of its "_NEW" columns (of
// its own exchange only), the tracked coins that cannot name a column, and the clearing of one exchange's history.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/BalanceHistory.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <QtCore/qdatetime.h>

namespace {

using testsupport::dayLogTexts;
using testsupport::S;

// Sets up the globals a run has at its start: the start time, the coins, their balances and the
// LTC columns. Tracked coins are left empty, so each test chooses its own before calling
// MyBalanceActive.
class BalanceHistoryRows : public DatabaseTest
{
protected:
    BalanceHistoryRows()
    {
        BotStartTime.set(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)));
        ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC")});
        // The second amount is the part held in open orders. It counts only when the setting asks
        // for it: BTC is stored as 0.5 without it and as 0.75 with it.
        ViewBalanceStore.set(S(u"BTC"), S(u"0.5"), S(u"0.25"));
        ViewBalanceStore.set(S(u"LTC"), S(u"1.5"), S(u"0.5"));
        SyncMyBalanceTypeCriptovaluta(S(u"LTC"));
    }
    // All of these are globals that outlive the fixture. The hook matters most: the clearing test
    // installs a lambda that refers to a local counter, which must not be called once that test
    // has ended.
    ~BalanceHistoryRows() override
    {
        setMyBalanceWindowResetHook({});
        SLTypeCriptovalutaMyBalance.set({});
        ArrayCriptovaluta.set({});
        ViewBalanceStore.clear();
        BotStartTime.set({});
    }

    // "BIRZA BTC_OLD/BTC_NEW LTC_OLD/LTC_NEW" per row, ordered by exchange.
    QStringList rows()
    {
        // In SQL a concatenation with NULL is NULL as a whole, so each amount is replaced by '-'
        // when absent. That also keeps an empty column apart from a stored "0".
        return testsupport::queryRows(
            database().admin(),
            S(u"select BIRZA || ' ' || coalesce(BTC_OLD, '-') || '/' || coalesce(BTC_NEW, '-') || ' ' || "
              "coalesce(LTC_OLD, '-') || '/' || coalesce(LTC_NEW, '-') from MYBALANCE2 order by BIRZA, "
              "DATETIMELOCAL"));
    }
};

// The list of tracked coins is still empty here, so both modes must leave the table alone.
TEST_F(BalanceHistoryRows, NoTrackedCoinTouchesNothing)
{
    // A row of the current run and exchange, so that "update" would find something to change if it
    // ran.
    database().execute(S(u"insert into MYBALANCE2 (DATETIMELOCAL, BIRZA, BTC_OLD, BTC_NEW) values "
                         "('05.03.2026 7:08:09', 'EXMO', '1', '0')"));
    for (const char* mode : {"add", "update"})
        MyBalanceActive(QString::fromLatin1(mode), S(u"EXMO"));
    EXPECT_EQ(rows(), QStringList{S(u"EXMO 1/0 -/-")});
    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
}

// "add" writes the _OLD amounts and puts 0 in _NEW; "update" then rewrites _NEW alone. An absent
// setting behaves like "true", so open orders are counted.
TEST_F(BalanceHistoryRows, AddStoresTheStartBalancesAndUpdateTheCurrentOnes)
{
    struct Case
    {
        const char* setting; // HystoryBalanceWithOpenOrders; nullptr: absent
        const char* afterAdd;
        const char* afterUpdate;
    };
    // For LTC with open orders, the start is 1.5 + 0.5 = 2.00000000 and the update 2.5 + 0.5 =
    // 3.00000000; without them 1.5 and 2.5. BTC does not move, so its _NEW ends equal to its _OLD.
    const Case cases[] = {
        {"false", "EXMO 0.50000000/0 1.50000000/0", "EXMO 0.50000000/0.50000000 1.50000000/2.50000000"},
        {"true", "EXMO 0.75000000/0 2.00000000/0", "EXMO 0.75000000/0.75000000 2.00000000/3.00000000"},
        {nullptr, "EXMO 0.75000000/0 2.00000000/0", "EXMO 0.75000000/0.75000000 2.00000000/3.00000000"},
    };
    SLTypeCriptovalutaMyBalance.set({S(u"BTC"), S(u"LTC")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "absent");
        // rows() reads the whole table, so the previous case's row has to go first.
        database().execute(S(u"delete from MYBALANCE2"));
        // Starts each case without the key; otherwise the nullptr case would inherit the "true"
        // written just before it.
        writeConf({});
        if (c.setting)
            SetConfValue(conf::section::core, conf::key::HystoryBalanceWithOpenOrders, QString::fromLatin1(c.setting));
        // The previous pass left LTC at 2.5, so the start balance is put back before "add".
        ViewBalanceStore.set(S(u"LTC"), S(u"1.5"), S(u"0.5"));

        MyBalanceActive(S(u"add"), S(u"EXMO"));
        EXPECT_EQ(rows(), QStringList{QString::fromLatin1(c.afterAdd)});
        // The row carries BotStartTime, not the time of the call.
        EXPECT_EQ(database().scalar(S(u"select count(*) from MYBALANCE2 where DATETIMELOCAL = '05.03.2026 7:08:09'")),
                  u"1");

        ViewBalanceStore.set(S(u"LTC"), S(u"2.5"), S(u"0.5"));
        MyBalanceActive(S(u"update"), S(u"EXMO"));
        EXPECT_EQ(rows(), QStringList{QString::fromLatin1(c.afterUpdate)});
    }
    EXPECT_TRUE(dayLogTexts().isEmpty()) << dayLogTexts().join(u'\n').toStdString();
}

// Both new rows share one start time, so only the exchange tells them apart; the older EXMO row
// differs by its time. Only BINANCE's LTC_NEW may become 4.00000000.
TEST_F(BalanceHistoryRows, UpdateAfterAnExchangeSwitchChangesOnlyItsExchangesRow)
{
    SLTypeCriptovalutaMyBalance.set({S(u"LTC")});
    // An earlier run of EXMO keeps its row.
    database().execute(S(u"insert into MYBALANCE2 (DATETIMELOCAL, BIRZA, LTC_OLD, LTC_NEW) values "
                         "('04.03.2026 7:08:09', 'EXMO', '9', '9')"));
    MyBalanceActive(S(u"add"), S(u"EXMO"));
    MyBalanceActive(S(u"add"), S(u"BINANCE"));

    ViewBalanceStore.set(S(u"LTC"), S(u"4"), S(u"0"));
    MyBalanceActive(S(u"update"), S(u"BINANCE"));

    EXPECT_EQ(rows(),
              QStringList({S(u"BINANCE -/- 2.00000000/4.00000000"), S(u"EXMO -/- 9/9"), S(u"EXMO -/- 2.00000000/0")}));
}

TEST_F(BalanceHistoryRows, CoinsThatCannotNameAColumnAreLoggedAndLeftOutAndEachCoinCountsOnce)
{
    // "ltc" names the same columns as "LTC", and an insert that lists a column twice is refused by
    // the engine, so the coin must be taken once.
    SLTypeCriptovalutaMyBalance.set({S(u"LTC"), S(u"BT'C"), S(u"ltc"), S(u"1INCH")});

    MyBalanceActive(S(u"add"), S(u"EXMO"));

    EXPECT_EQ(rows(), QStringList{S(u"EXMO -/- 2.00000000/0")});
    const QStringList log = dayLogTexts();
    // One entry for each refused coin, in list order; the repeated "ltc" is dropped without an
    // entry.
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], S(u"ОШИБКА! Недопустимое имя валюты для поля таблицы MYBALANCE2: BT'C, валюта пропущена"));
    EXPECT_EQ(log[1], S(u"ОШИБКА! Недопустимое имя валюты для поля таблицы MYBALANCE2: 1INCH, валюта пропущена"));

    // Only refused coins: nothing is written.
    SLTypeCriptovalutaMyBalance.set({S(u"1INCH")});
    // With no usable coin left there is no column to set, so the row keeps its LTC_NEW of 0.
    MyBalanceActive(S(u"update"), S(u"EXMO"));
    EXPECT_EQ(rows(), QStringList{S(u"EXMO -/- 2.00000000/0")});
}

TEST_F(BalanceHistoryRows, FailedStatementTakesTheErrorPathAndStoresNothing)
{
    // A tracked coin without its columns: the statement fails.
    SLTypeCriptovalutaMyBalance.set({S(u"LTC"), S(u"XRP")});
    // XRP is a valid name and passes the check, so the statement is run and fails in the engine.
    // LTC's amounts are not stored on their own either.
    ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC"), S(u"XRP")});

    MyBalanceActive(S(u"add"), S(u"EXMO"));

    EXPECT_TRUE(rows().isEmpty());
    const QStringList log = dayLogTexts();
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    EXPECT_TRUE(log[1].contains(u"процедура: MyBalanceActive")) << log[1].toStdString();
    EXPECT_FALSE(dm().transaction(TDM::Tx::TransactionLocalBDQueryAdd).active()) << "rolled back";
}

// Success deletes the exchange's rows and calls the reset hook once; failure returns false, leaves
// the window alone and shows a message box.
TEST_F(BalanceHistoryRows, ClearingOneExchangeKeepsTheOthersAndResetsTheWindow)
{
    int resets = 0;
    setMyBalanceWindowResetHook([&resets] { ++resets; });
    // EXMO gets two rows, so that clearing has to remove more than one.
    for (const char* birza : {"EXMO", "BINANCE", "EXMO"})
        database().execute(S(u"insert into MYBALANCE2 (DATETIMELOCAL, BIRZA, BTC_OLD) values "
                             "('05.03.2026 7:08:09', '%1', '1')")
                               .arg(QString::fromLatin1(birza)));

    EXPECT_TRUE(ClearMyProfit(S(u"EXMO")));
    EXPECT_EQ(rows(), QStringList{S(u"BINANCE 1/- -/-")});
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(m_ui.calls().filter(S(u"messageBox")).isEmpty());

    // Without its table the delete must fail, which leads the second call into the error path.
    database().execute(S(u"DROP TABLE MYBALANCE2"));
    EXPECT_FALSE(ClearMyProfit(S(u"BINANCE")));
    EXPECT_EQ(resets, 1) << "the window is left as it is";
    EXPECT_EQ(m_ui.calls().filter(S(u"messageBox")),
              QStringList{S(u"messageBox|Ошибка|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")});
    const QStringList log = dayLogTexts();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(u"функция: ClearMyProfit")) << log.last().toStdString();
}

} // namespace
