// Freezing, deposit and short accessors, and the buy-price jump protection.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "services/Numbers.h"

#include <functional>
#include <stdexcept>

namespace {

using testsupport::dayLogTexts;
using Q = TDM::Q;

using testsupport::S;

const QString Ex = QStringLiteral("EXMO");

class FreezeDepoAccessors : public DatabaseTest
{
protected:
    // The hook is not part of the fixture and would outlive the test. One test installs a lambda
    // that refers to its own local variables, so it has to be gone before another test could call
    // it.
    ~FreezeDepoAccessors() override { setParsingStatValParHook({}); }

    void execute(const char16_t* sql) { database().execute(S(sql)); }
    // Reads without a where clause, so it relies on the table having a single row. A cleared
    // counter comes back as an empty text, which the tests keep apart from "0".
    QString counter() { return database().scalar(S(u"select ZASHITACENICOUNT from PRICEALLVALUTNAYAPARA")); }
};

// No row is inserted for the pair, so each accessor has to fall back on its own default: "нет" for
// switches, "0" for numbers kept as text, the word "null" for the freeze time, and an empty text
// for the last one.
TEST_F(FreezeDepoAccessors, MissingRowGivesEachDefault)
{
    const QString none = S(u"NO/ROW");
    // The accessors run while this array is being built, so by the time of the loop every result
    // is already fixed and only the comparison remains.
    const struct
    {
        const char* accessor;
        QString actual;
        QString expected;
    } texts[] = {
        {"GetNotBuy", GetNotBuy(none, Ex), S(u"нет")},
        {"GetNotBuyThreadFreezEnableDisable", GetNotBuyThreadFreezEnableDisable(none, Ex), S(u"нет")},
        {"GetNotBuySettings", GetNotBuySettings(none, Ex), S(u"нет")},
        {"GetNotBuyAfterSell", GetNotBuyAfterSell(none, Ex), S(u"нет")},
        {"GetNotBuyAfterSellForm", GetNotBuyAfterSellForm(none, Ex), S(u"нет")},
        {"GetFreezOFF", GetFreezOFF(none, Ex), S(u"нет")},
        {"GetFreezOFFThreadFreezEnableDisable", GetFreezOFFThreadFreezEnableDisable(none, Ex), S(u"нет")},
        {"GetAutoFreezBuy", GetAutoFreezBuy(none, Ex), S(u"нет")},
        {"GetShortEnable", GetShortEnable(none, Ex), S(u"нет")},
        {"GetShortOrdersSetka", GetShortOrdersSetka(none, Ex), S(u"нет")},
        {"GetDepo", GetDepo(none, Ex), S(u"0")},
        {"GetDepoTheadInfoDepoAndPrice", GetDepoTheadInfoDepoAndPrice(none, Ex), S(u"0")},
        {"GetDepoProcent", GetDepoProcent(none, Ex), S(u"0")},
        {"GetDepoProcentTheadInfoDepoAndPrice", GetDepoProcentTheadInfoDepoAndPrice(none, Ex), S(u"0")},
        {"GetDepoProcentFiks", GetDepoProcentFiks(none, Ex), S(u"0")},
        {"GetShortDepo", GetShortDepo(none, Ex), S(u"0")},
        {"GetShortKoefficient", GetShortKoefficient(none, Ex), S(u"0")},
        {"GetShortProfit", GetShortProfit(none, Ex), S(u"0")},
        {"GetShortOrdersCount", GetShortOrdersCount(none, Ex), S(u"0")},
        {"GetFreezOFFTime", GetFreezOFFTime(none, Ex), S(u"0")},
        {"GetAutoFreezBuyTimeDown", GetAutoFreezBuyTimeDown(none, Ex), S(u"0")},
        {"GetAutoFreezBuyTimeUp", GetAutoFreezBuyTimeUp(none, Ex), S(u"0")},
        {"GetFreezPairTime", GetFreezPairTime(none, Ex), S(u"null")},
        {"GetAutoFreezBuyTime", GetAutoFreezBuyTime(none, Ex), QString()},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.accessor);
        EXPECT_EQ(c.actual, c.expected);
    }
    EXPECT_FALSE(GetFreezOFFEnabled(none, Ex));
    EXPECT_FALSE(GetShortEnableForm(none, Ex));
    EXPECT_FALSE(GetTrailingStopActiveShort(none, Ex));
    // The exact comparison is fine for doubles here, because the default is a plain zero and not a
    // computed value.
    for (const double value :
         {GetFreezOFFProcent(none, Ex), GetAutoFreezBuyProcentDown(none, Ex), GetAutoFreezBuyProcentUp(none, Ex),
          GetDepoProcentFiksBalance(none, Ex), GetDepoReleased(none, Ex),
          GetDepoReleasedTheadInfoDepoAndPrice(none, Ex), GetShortProcentDownKurs(none, Ex, false),
          GetShortProcentDownKurs(none, Ex, true), GetActiveShortDelta(none, Ex), GetZashitaCeniProcent(none, Ex)})
        EXPECT_EQ(value, 0.0);
    EXPECT_EQ(GetAutoFreezBuyTimeValue(none, Ex), 0);
    // Checked after all the calls: a missing row is an ordinary case and leaves no line in the day
    // log.
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(FreezeDepoAccessors, StoredValuesAndTheFrozenByTheBotTest)
{
    // The numbers are stored as text with either separator, '2,5' and '0.3', and both are read as
    // numbers below.
    execute(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY, TYPERECORDS, FREEZPAIRTIME, SHORTPROCENTDOWNKURS, "
            u"SHORTENABLE, TRAILINGACTIVESHORT, ACTIVESHORTDELTA, AUTOFREEZBUYTIMEVALUE) values ('BOT/T', 'EXMO', "
            u"'да', 'ботом', '2024-03-05 07:08:09', '2,5', 'да', 'Да', '0.3', '15')");
    execute(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY, TYPERECORDS) values ('HAND/T', 'EXMO', 'да', "
            u"'вручную')");
    // Both rows have NOTBUY set to 'да'; what differs is TYPERECORDS, and only 'ботом' counts. The
    // same pair under another exchange has no row and gives false.
    EXPECT_TRUE(GetFreezOFFEnabled(S(u"BOT/T"), Ex));
    EXPECT_FALSE(GetFreezOFFEnabled(S(u"HAND/T"), Ex));
    EXPECT_FALSE(GetFreezOFFEnabled(S(u"BOT/T"), S(u"KUNA")));
    EXPECT_EQ(GetFreezPairTime(S(u"BOT/T"), Ex), S(u"05.03.2024 7:08:09"));
    EXPECT_EQ(GetFreezPairTime(S(u"HAND/T"), Ex), S(u"null"));
    EXPECT_TRUE(GetShortEnableForm(S(u"BOT/T"), Ex));
    EXPECT_EQ(GetShortEnable(S(u"BOT/T"), Ex), S(u"да"));
    // The value is compared with its case: a capital letter makes 'Да' something other than 'да',
    // so the flag reads as off.
    EXPECT_FALSE(GetTrailingStopActiveShort(S(u"BOT/T"), Ex)) << "\"Да\"";
    EXPECT_EQ(GetActiveShortDelta(S(u"BOT/T"), Ex), 0.3);
    EXPECT_EQ(GetAutoFreezBuyTimeValue(S(u"BOT/T"), Ex), 15);

    // Emptied first, so that its text afterwards shows which query object the accessor used: with
    // false it stays empty, with true it receives the select.
    dm().query(Q::QueryFormSelect).clearSql();
    EXPECT_EQ(GetShortProcentDownKurs(S(u"BOT/T"), Ex, false), 2.5);
    EXPECT_TRUE(dm().query(Q::QueryFormSelect).sqlText().isEmpty());
    EXPECT_EQ(GetShortProcentDownKurs(S(u"BOT/T"), Ex, true), 2.5);
    EXPECT_TRUE(dm().query(Q::QueryFormSelect).sqlText().startsWith(S(u"select SHORTPROCENTDOWNKURS")));
    EXPECT_EQ(dm().query(Q::QuerySelect).sqlText(),
              S(u"select SHORTPROCENTDOWNKURS from VALUTNAYAPARA\r\nwhere VALPAIR=:valpair AND BIRZA=:birza"));
}

// Two columns share the name ZASHITACENICOUNT: in VALUTNAYAPARA it is the number of jumps allowed,
// in PRICEALLVALUTNAYAPARA the count so far. The fixture allows 0, leaves the count unset and
// stores 100 as the old price.
class PriceProtection : public FreezeDepoAccessors
{
protected:
    PriceProtection()
    {
        execute(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, ZASHITACENICOUNT) values ('BTC/USDT', 'EXMO', 0)");
        execute(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY) values ('BTC/USDT', 'EXMO', '100')");
    }
    // True means that the new price is held back. The tests call it repeatedly against the same
    // stored 100, since the check does not store the price it is given.
    bool check(const char16_t* newPrice, double percent = 15)
    {
        return CheckZashitaCeni(S(newPrice), S(u"BTC/USDT"), Ex, percent);
    }
};

TEST_F(PriceProtection, JumpIsHeldBackCountedAndThenAccepted)
{
    // From 100 to 80 is a change of 20 percent, above the limit of 15, so the price is held and
    // the count goes from unset to 1.
    EXPECT_TRUE(check(u"80"));
    EXPECT_EQ(counter(), S(u"1"));
    const QStringList lines = dayLogTexts();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], S(u"Защита от резкого изменения цены покупки по валютной паре BTC/USDT. Старая цена покупки "
                          u"100.00000000 USDT | Новая цена покупки 80 USDT"));

    // The counter passed the allowed number: the next price is accepted whatever it is, and counting starts anew.
    EXPECT_FALSE(check(u"50"));
    EXPECT_EQ(counter(), QString());
    EXPECT_EQ(dayLogTexts().size(), 1);

    // Below the percent: neither counted nor reset.
    EXPECT_FALSE(check(u"110"));
    EXPECT_EQ(counter(), QString());
    execute(u"update PRICEALLVALUTNAYAPARA set ZASHITACENICOUNT=0");
    EXPECT_FALSE(check(u"110"));
    EXPECT_EQ(counter(), S(u"0"));

    // The new price keeps its digits, with a point.
    EXPECT_TRUE(check(u"120,5"));
    EXPECT_TRUE(dayLogTexts().last().endsWith(S(u"| Новая цена покупки 120.5 USDT")));
    EXPECT_EQ(counter(), S(u"1"));
}

// With 2 allowed, a jump is held while the count is not above 2: it goes to 1, 2 and 3. The fourth
// call finds 3 and accepts the price, clearing the count.
TEST_F(PriceProtection, AllowedNumberLetsSeveralJumpsBeHeld)
{
    execute(u"update VALUTNAYAPARA set ZASHITACENICOUNT=2");
    EXPECT_TRUE(check(u"80"));
    EXPECT_TRUE(check(u"80"));
    EXPECT_TRUE(check(u"80"));
    EXPECT_EQ(counter(), S(u"3"));
    EXPECT_FALSE(check(u"80"));
    EXPECT_EQ(counter(), QString());
}

// 65535 is the largest unsigned 16-bit value. With the allowed number equally high, the count is
// not yet above it, so the jump would have to be counted once more; the overflow is raised and the
// stored count stays.
TEST_F(PriceProtection, CounterAtItsTopRaisesInsteadOfWrapping)
{
    execute(u"update VALUTNAYAPARA set ZASHITACENICOUNT=65535");
    execute(u"update PRICEALLVALUTNAYAPARA set ZASHITACENICOUNT=65535");
    EXPECT_THROW(check(u"80"), std::overflow_error);
    EXPECT_EQ(counter(), S(u"65535"));
}

TEST_F(PriceProtection, NoStoredPriceAcceptsTheFirstOne)
{
    // A stored price of 0 leaves nothing to compare with, so the check returns before it looks at
    // the counters.
    execute(u"update PRICEALLVALUTNAYAPARA set BUY='0', ZASHITACENICOUNT=9");
    EXPECT_FALSE(check(u"80"));
    EXPECT_EQ(counter(), S(u"9")) << "counters not touched";
    EXPECT_TRUE(dm().query(Q::QuerySelect).sqlText().isEmpty()) << "counters not read";

    // A price not known yet, and a refresh that asks the protection itself: no refresh inside it, the first
    // price is accepted.
    execute(u"update PRICEALLVALUTNAYAPARA set BUY='обновите статистику', ZASHITACENICOUNT=NULL");
    int refreshes = 0;
    // Plays the refresh: it asks the protection about 50, is told to accept it while the stored
    // price is still unknown, and stores it. The count of refreshes shows that the inner check did
    // not start another one.
    setParsingStatValParHook([&](const QString& pair, const QString& exchange, int) {
        ++refreshes;
        if (!CheckZashitaCeni(S(u"50"), pair, exchange, 15))
            database().execute(S(u"update PRICEALLVALUTNAYAPARA set BUY='50'"));
    });
    // After the refresh the outer check goes on with the new old price: from 50 to 80 is 60
    // percent, so the price is held and counted.
    EXPECT_TRUE(check(u"80")) << "the refreshed price 50 against 80";
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(counter(), S(u"1"));

    execute(u"update PRICEALLVALUTNAYAPARA set BUY=''");
    // An empty price is treated neither as 0 nor as a price still to be refreshed; it goes to the
    // number parser, which raises.
    EXPECT_THROW(check(u"80"), numbers::NumberFormatError);
}

} // namespace
