// The realised deposit on a real database: the four rules of a change, the deposit of the next buy by mode, the
// limit test and its message, and two threads changing one pair at once.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Core.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "trading/booking/RealisedDepo.h"

#include <thread>
#include <tuple>
#include <vector>

namespace {

using testsupport::S;

// Checks the deposit bookkeeping of a pair: how the stored realised amount changes, how large the
// next buy may be, and when the pair has to be skipped. The inputs come from three places that a
// test fills before each call: rows of VALUTNAYAPARA and the order tables, the settings file, and
// the global ViewBalanceStore. The fixture also replaces the raise of the fixed percent deposit
// with a recorder, so most tests see only that a raise was asked for; one test removes the
// recorder and lets the real update run.
const QString Pair = QStringLiteral("BTC/USD");
const QString Ex = QStringLiteral("EXMO");

class RealisedDepo : public DatabaseTest
{
protected:
    RealisedDepo() : m_oldCurrencies(ArrayCriptovaluta.get())
    {
        ArrayCriptovaluta.set({S(u"BTC"), S(u"USD")});
        ViewBalanceStore.clear();
        // Records the arguments as one line and updates nothing, so the stored amount stays as the
        // test wrote it.
        setUpdateDepoProcentFiksHook(
            [this](const QString& pair, const QString& birza, const QString& procent, const QString& balance) {
                m_raises.append(QStringList{pair, birza, procent, balance}.join(u'|'));
            });
    }
    ~RealisedDepo() override
    {
        // The hook holds this fixture's address, so it must go before the fixture does; later
        // calls would otherwise write to a destroyed list.
        setUpdateDepoProcentFiksHook({});
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set(m_oldCurrencies);
    }

    // A VALUTNAYAPARA row; `depo` sets DEPOREALISED, DEPO, DEPOPROCENT, DEPOPROCENTFIKS, DEPOPROCENTFIRSTBALANCE.
    void pairRow(const QString& pair, const QString& birza, const QStringList& depo)
    {
        // Missing trailing values become "0", but DEPOREALISED has no such default, so callers
        // must give at least that one.
        database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPOREALISED, DEPO, DEPOPROCENT, "
                                          "DEPOPROCENTFIKS, DEPOPROCENTFIRSTBALANCE) values ('%1', '%2', '%3', '%4', "
                                          "'%5', '%6', '%7')")
                               .arg(pair, birza, depo.value(0), depo.value(1, S(u"0")), depo.value(2, S(u"0")),
                                    depo.value(3, S(u"0")), depo.value(4, S(u"0"))));
    }
    void buyRow(const QString& orderId, const QString& orderIdSell, const QString& orderSells)
    {
        database().execute(QStringLiteral("insert into ORDERBUY (ORDERID, ORDERIDSELL, ORDERSELLS, "
                                          "VALUTNAYAPARA, BIRZA) values ('%1', '%2', "
                                          "'%3', '%4', '%5')")
                               .arg(orderId, orderIdSell, orderSells, Pair, Ex));
    }
    QString realised(const QString& pair, const QString& birza)
    {
        return database().scalar(
            QStringLiteral("select DEPOREALISED from VALUTNAYAPARA where VALPAIR='%1' and BIRZA='%2'")
                .arg(pair, birza));
    }

    QStringList m_oldCurrencies;
    QStringList m_raises;
};

TEST_F(RealisedDepo, ChangeFollowsItsFourRulesInOrder)
{
    // With a sell's order id, the buy's ORDERSELLS leaves the stored figure, not below zero, and
    // the amount is added. For S1, 80 exceeds 50, so 30 remains; for S2, 50 - 20 + 30 = 60. S9 has
    // no buy row and gives 50 + 30 = 80 although add is false. Without an id, add decides between
    // 50 + 12.5 = 62.5 and plain 7.25. A text that is no number counts as 0, so 0 + 5 = 5.
    const struct
    {
        const char* what;
        const char16_t* before;
        double amount;
        bool add;
        const char16_t* orderIdSell;
        bool allPairs;
        const char16_t* expected;
        const char16_t* otherPairExpected;
    } cases[] = {
        {"sell for a buy larger than the realised deposit", u"50", 30, true, u"S1", false, u"30", u"7"},
        {"sell for a buy that leaves a rest", u"50", 30, true, u"S2", false, u"60", u"7"},
        {"sell without a buy row", u"50", 30, false, u"S9", false, u"80", u"7"},
        {"add", u"50", 12.5, true, u"", false, u"62.5", u"7"},
        {"set", u"50", 7.25, false, u"", false, u"7.25", u"7"},
        {"zero", u"50", 0, false, u"", false, u"0", u"7"},
        {"below the last decimal", u"50", 0.000000001, false, u"", false, u"0", u"7"},
        {"all pairs of the exchange", u"50", 0, false, u"", true, u"0", u"0"},
        {"a stored text that is no number", u"abc", 5, true, u"", false, u"5", u"7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(S(u"delete from VALUTNAYAPARA"));
        database().execute(S(u"delete from ORDERBUY"));
        pairRow(Pair, Ex, {S(c.before)});
        pairRow(S(u"LTC/USD"), Ex, {S(u"7")});
        // The same pair on another exchange must keep its 9 in every case, even when all pairs of
        // EXMO are set.
        pairRow(Pair, S(u"BINANCE"), {S(u"9")});
        buyRow(S(u"B1"), S(u"S1"), S(u"80"));
        buyRow(S(u"B2"), S(u"S2"), S(u"20"));

        DepoReleasedChange(Pair, Ex, c.allPairs, c.amount, c.add, S(c.orderIdSell));

        EXPECT_EQ(realised(Pair, Ex), S(c.expected));
        EXPECT_EQ(realised(S(u"LTC/USD"), Ex), S(c.otherPairExpected));
        EXPECT_EQ(realised(Pair, S(u"BINANCE")), S(u"9"));
    }
}

TEST_F(RealisedDepo, AFailedChangeKeepsTheOldValue)
{
    pairRow(Pair, Ex, {S(u"50")});
    // The engine refuses the one value 13.
    database().execute(S(u"create trigger VALUTNAYAPARA_REFUSE13 for VALUTNAYAPARA before update as begin "
                         u"if (new.DEPOREALISED = '13') then new.DEPO = 1 / 0; end"));
    // The trigger divides by zero, which makes the update fail inside the engine; the call returns
    // normally and the failure shows only in the log.
    DepoReleasedChange(Pair, Ex, false, 13, false, {});
    EXPECT_EQ(realised(Pair, Ex), S(u"50"));
    testsupport::expectFailureLines(testsupport::dayLogTexts(testsupport::DayLog::Main),
                                    {S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                                     S(u"ВНУТРЕННЯЯ ОШИБКА: |процедура: DepoReleasedChange")});

    // A failed change must not block the pair: the next one starts from the kept value, 50 + 12 =
    // 62.
    DepoReleasedChange(Pair, Ex, false, 12, true, {});
    EXPECT_EQ(realised(Pair, Ex), S(u"62"));
}

TEST_F(RealisedDepo, TwoThreadsAddingToOnePairLoseNoAmount)
{
    pairRow(Pair, Ex, {S(u"0")});
    constexpr int Adds = 250;
    auto adder = [] {
        // Each call reads the stored figure and writes a new one. If two calls overlapped between
        // read and write, one 1000 would vanish, so the total must be exactly 2 * 250 * 1000 =
        // 500000.
        for (int i = 0; i < Adds; ++i)
            DepoReleasedChange(Pair, Ex, false, 1000, true, {});
    };
    std::thread first(adder);
    std::thread second(adder);
    // Both threads must have ended before the figure is read.
    first.join();
    second.join();
    EXPECT_EQ(realised(Pair, Ex), QString::number(2 * Adds * 1000));
}

TEST_F(RealisedDepo, DepositOfTheNextBuyByMode)
{
    // With DEPOPROCENT 0 the deposit is DEPO itself. Mode All takes the percent of both balance
    // parts, 10 percent of 1000 + 100 = 110, and gives 0 when the free part is no number. Without
    // a mode line the stored fixed amount, 40, is used, and a raise is asked for only when the
    // free balance exceeds the base: 1000 is above 400 but not above 1000.
    const struct
    {
        const char* what;
        const char* conf;
        QStringList depo; // DEPOREALISED, DEPO, DEPOPROCENT, DEPOPROCENTFIKS, DEPOPROCENTFIRSTBALANCE
        const char16_t* freeUsd;
        double expected;
        const char16_t* raise;
    } cases[] = {
        {"fixed deposit", "", {S(u"0"), S(u"25.5")}, u"1000", 25.5, u""},
        {"fixed deposit that is no number", "", {S(u"0"), S(u"abc")}, u"1000", 0, u""},
        {"all of the balance", "ProcentDepoType=All", {S(u"0"), S(u"0"), S(u"10")}, u"1000", 110, u""},
        {"all of a balance that is no number", "ProcentDepoType=All", {S(u"0"), S(u"0"), S(u"10")}, u"x", 0, u""},
        {"unknown mode", "ProcentDepoType=Half", {S(u"0"), S(u"0"), S(u"10"), S(u"40")}, u"1000", 0, u""},
        {"fiks with a grown balance",
         "",
         {S(u"0"), S(u"0"), S(u"10"), S(u"40"), S(u"400")},
         u"1000",
         40,
         u"BTC/USD|EXMO|10|1000.00000000"},
        {"fiks without growth", "", {S(u"0"), S(u"0"), S(u"10"), S(u"40"), S(u"1000")}, u"1000", 40, u""},
        {"fiks without the automatic raise",
         "ProcentDepoAutoFiks=false",
         {S(u"0"), S(u"0"), S(u"10"), S(u"40"), S(u"400")},
         u"1000",
         40,
         u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(S(u"delete from VALUTNAYAPARA"));
        pairRow(Pair, Ex, c.depo);
        writeConf(QByteArray("[core]\r\n") + c.conf + "\r\n");
        ViewBalanceStore.set(S(u"USD"), S(c.freeUsd), S(u"100"));
        // The recorder is shared by the cases, so an earlier raise would otherwise show up in a
        // later one.
        m_raises.clear();

        EXPECT_DOUBLE_EQ(GetDepoValPair(Pair, Ex), c.expected);
        EXPECT_EQ(m_raises.join(u'\n'), S(c.raise));
    }
}

// The raise itself, reached through the deposit of the next buy: only upwards, amount and base together, logged.
TEST_F(RealisedDepo, GrownBalanceRaisesTheFixedPercentDepositOnlyUpwards)
{
    // An empty hook brings back the real update, which this test needs to see in the table.
    setUpdateDepoProcentFiksHook({});
    pairRow(Pair, Ex, {S(u"0"), S(u"0"), S(u"10"), S(u"20.00000000"), S(u"200.00000000")});
    writeConf(QByteArray("[core]\r\n"));
    // The engine refuses the one base 1000 (made before the program's first statement reads the table's triggers).
    database().execute(S(u"create trigger VALUTNAYAPARA_REFUSE1000 for VALUTNAYAPARA before update as begin "
                         u"if (new.DEPOPROCENTFIRSTBALANCE = '1000.00000000') then new.DEPO = 1 / 0; end"));
    ViewBalanceStore.set(S(u"USD"), S(u"300"), S(u"0"));
    const auto stored = [&] {
        return database().scalar(S(u"select DEPOPROCENTFIKS || '|' || DEPOPROCENTFIRSTBALANCE from VALUTNAYAPARA"));
    };

    // 10 percent of 300 is 30, above the stored 20. The raise happens within this call, and the
    // answer is already the new amount.
    EXPECT_DOUBLE_EQ(GetDepoValPair(Pair, Ex), 30);
    EXPECT_EQ(stored(), S(u"30.00000000|300.00000000"));
    EXPECT_TRUE(testsupport::dayLogIs(
        testsupport::DayLog::Main,
        {S(u"Изменен \"зафиксированный % от депо\" c 20.00000000 USD до 30.00000000 USD в связи с увеличением "
           u"общего депо c 200.00000000 USD до 300.00000000 USD")}));

    // A lowered percent, an equal amount, a percent or a balance that is no number: nothing changes, not the base.
    for (const auto& [procent, balance] :
         {std::pair{u"5", u"400"}, {u"10", u"300"}, {u"abc", u"400"}, {u"10", u"x"}}) {
        ViewBalanceStore.set(S(u"USD"), S(balance), S(u"0"));
        // 5 percent of 400 is 20, below the stored 30, and 10 percent of 300 only equals it.
        // Storing the new base anyway would pair an old amount with a balance it was not worked
        // out from.
        UpdateDepoProcentFiks(Pair, Ex, S(procent), S(balance));
        EXPECT_EQ(stored(), S(u"30.00000000|300.00000000")) << S(procent).toStdString() << " " << S(balance).toStdString();
    }

    // A failed update keeps both columns and says so; the caller goes on with the stored amount.
    ViewBalanceStore.set(S(u"USD"), S(u"1000"), S(u"0"));
    // The raise would store 10 percent of 1000 = 100 with the base that the trigger refuses. Both
    // columns change in one update, so both stay, and the answer is 30 rather than 100.
    EXPECT_DOUBLE_EQ(GetDepoValPair(Pair, Ex), 30);
    EXPECT_EQ(stored(), S(u"30.00000000|300.00000000"));
    // Skips the first entry, which is the line about the successful raise from 20 to 30.
    testsupport::expectFailureLines(testsupport::dayLogTexts(testsupport::DayLog::Main).mid(1),
                                    {S(u"ОШИБКА! Не удалось изменить \"зафиксированный % от депо\""),
                                     S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                                     S(u"ВНУТРЕННЯЯ ОШИБКА: |процедура: UpdateDepoProcentFiks")});
}

TEST_F(RealisedDepo, AmountOfAPercentOfTheFreeBalance)
{
    // The balance is that of the pair's second currency, and a decimal comma is accepted: 2.5
    // percent of 12,5 is 0.3125. The result is text with eight decimals, also for zero.
    for (const auto& [free, procent, expected] : {std::tuple{u"250", u"10", u"25.00000000"},
                                                   {u"0", u"10", u"0.00000000"},
                                                   {u"12,5", u"2.5", u"0.31250000"}}) {
        ViewBalanceStore.set(S(u"USD"), S(free), S(u"0"));
        EXPECT_EQ(GetDepoProcentSumma(S(procent), Pair), S(expected)) << S(free).toStdString();
    }
}

TEST_F(RealisedDepo, LimitTestAnswersNullOrItsMessage)
{
    // "null" is a literal text meaning that the pair may go on. The limit counts as reached when
    // the two are equal, so 100 of 100 and even 0 of 0 give the message. A DEPOPROCENT of 10 moves
    // the test from DEPO to the fixed percent amount: 45 is over 40.5, while an amount of 0 sets
    // no limit. Other modes set none either, even at 1000000.
    const struct
    {
        const char* what;
        const char* conf;
        QStringList depo; // DEPOREALISED, DEPO, DEPOPROCENT, DEPOPROCENTFIKS, DEPOPROCENTFIRSTBALANCE
        const char16_t* expected;
    } cases[] = {
        {"fixed deposit reached",
         "",
         {S(u"100"), S(u"100")},
         u"По валютной паре BTC/USD сумма в ордерах 100.00000000 USD ограничение по фикс депо 100 USD. Пропуск пары"},
        {"fixed deposit not reached", "", {S(u"99.5"), S(u"100")}, u"null"},
        {"no deposit at all",
         "",
         {S(u"0"), S(u"0")},
         u"По валютной паре BTC/USD сумма в ордерах 0.00000000 USD ограничение по фикс депо 0 USD. Пропуск пары"},
        {"fixed percent deposit reached",
         "",
         {S(u"45"), S(u"0"), S(u"10"), S(u"40,5"), S(u"100000")},
         u"По валютной паре BTC/USD сумма в ордерах 45.00000000 USD ограничение по фикс депо 40.5 USD. Пропуск пары"},
        {"percent deposit not fixed yet", "", {S(u"45"), S(u"0"), S(u"10"), S(u"0")}, u"null"},
        {"all of the balance", "ProcentDepoType=All", {S(u"1000000"), S(u"0"), S(u"10"), S(u"40")}, u"null"},
        {"unknown mode", "ProcentDepoType=Half", {S(u"1000000"), S(u"0"), S(u"10"), S(u"40")}, u"null"},
        {"realised deposit that is no number", "", {S(u"abc"), S(u"100")}, u"null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(S(u"delete from VALUTNAYAPARA"));
        pairRow(Pair, Ex, c.depo);
        writeConf(QByteArray("[core]\r\n") + c.conf + "\r\n");
        // The free balance stays below the base of 100000 in the fixed percent case, so no raise
        // is due there.
        ViewBalanceStore.set(S(u"USD"), S(u"1000"), S(u"0"));

        EXPECT_EQ(CheckLimitFiksDepo(Pair, Ex), S(c.expected));
    }
}

// The open orders' re-read drops a filled buy from the realised deposit before its sell stands; its bought row
// still holds the deposit, counted once beside the open orders and the stored figure.
TEST_F(RealisedDepo, BoughtRowsWaitingForTheirSellHoldTheFixedDeposit)
{
    // The figure is the larger of the stored one and what the tables show. The tables give the
    // open orders plus the bought rows marked "Нет" whose id is not among those orders. In the
    // fifth case that is 30 for S2 plus 40 for B1, while B2 is left to its sell: 70, above the
    // stored 30. In the third, B1 is in both tables and counts once, 60 and not 120.
    const struct
    {
        const char* what;
        const char16_t* stored;                  // DEPOREALISED; the fixed deposit is 100
        std::vector<const char16_t*> openOrders; // "id|type|amount"
        std::vector<const char16_t*> boughtRows; // "id|SELL|ORDERSELLS|ORDERIDSELL"
        double engaged;
    } cases[] = {
        {"a filled buy whose sell was refused", u"0", {}, {u"B1|Нет|100"}, 100},
        {"its sell placed", u"0", {u"S1|sell|101"}, {u"B1|Да|100|S1"}, 101},
        {"a buy still open", u"60", {u"B1|buy|60"}, {u"B1|Нет|60"}, 60},
        {"a buy placed since the last read", u"60", {}, {u"B1|Нет|60"}, 60},
        {"a filled buy beside an open sell", u"30", {u"S2|sell|30"}, {u"B1|Нет|40", u"B2|Да|25|S2"}, 70},
        {"a stored figure above what the tables show", u"80", {}, {}, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(S(u"delete from VALUTNAYAPARA"));
        database().execute(S(u"delete from ORDERBUY"));
        database().execute(S(u"delete from OPENORDERS"));
        pairRow(Pair, Ex, {S(c.stored), S(u"100")});
        for (const char16_t* order : c.openOrders) {
            const QStringList f = S(order).split(u'|');
            database().execute(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) values "
                                 u"('%1', '%2', '%3', '%4', '%5')")
                                   .arg(f[0], Pair, f[1], f[2], Ex));
        }
        for (const char16_t* bought : c.boughtRows) {
            const QStringList f = S(bought).split(u'|');
            // The last placeholder has no quotes of its own, so a row without a sell gets a real
            // NULL instead of the text 'NULL'.
            database().execute(S(u"insert into ORDERBUY (ORDERID, SELL, ORDERSELLS, TYPEORDER, TYPERECORDS, "
                                 u"TYPEPOSITION, DATETIMELOCAL, VALUTNAYAPARA, BIRZA, ORDERIDSELL) values ('%1', '%2', "
                                 u"'%3', 'buy', 'ботом', 'long', '%4', '%5', '%6', %7)")
                                   .arg(f[0], f[1], f[2], QString::fromStdString(core::GetDate()), Pair, Ex,
                                        f.size() > 3 ? u'\'' + f[3] + u'\'' : S(u"NULL")));
        }

        EXPECT_DOUBLE_EQ(GetDepoEngaged(Pair, Ex, GetDepoReleased(Pair, Ex)), c.engaged);
        const QString message = S(u"По валютной паре BTC/USD сумма в ордерах %1 USD ограничение по фикс депо 100 USD. "
                                  u"Пропуск пары")
                                    .arg(QString::number(c.engaged, 'f', 8));
        // The limit test has to use the engaged figure, not the stored one: in the first case 0 is
        // stored, yet 100 is engaged and the pair is skipped.
        EXPECT_EQ(CheckLimitFiksDepo(Pair, Ex).toStdString(), (c.engaged < 100 ? S(u"null") : message).toStdString());
    }
}

} // namespace
