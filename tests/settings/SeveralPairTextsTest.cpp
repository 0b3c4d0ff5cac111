// The pair windows' texts from a filled balance store and stored price rows, the quick-fill amounts, the short
// ladder's labels, the percent deposit's checks, and NOTBUYNOWAFTERSELL stored at once on a real database.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "settings/pairs/SeveralPairTexts.h"

namespace {

using testsupport::S;
namespace sp = severalpair;

class SeveralPairTexts : public DatabaseTest
{
protected:
    // The balance store is a global that other tests may have filled, so it is cleared before the
    // known amounts go in. The two price rows differ on purpose: one has both prices, the other a
    // sell price of zero.
    SeveralPairTexts()
    {
        ViewBalanceStore.clear();
        ViewBalanceStore.setBalance(S(u"USDT"), S(u"250.5"));
        ViewBalanceStore.setBalance(S(u"BTC"), S(u"0.12345678"));
        ViewBalanceStore.setBalance(S(u"ETH"), QString()); // an empty label
        ViewBalanceStore.setBalance(S(u"RUB"), S(u"0"));
        database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BUY, SELL, BIRZA) values "
                             u"('BTC/USDT', '43000.5', '43010', 'EXMO')"));
        database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BUY, SELL, BIRZA) values "
                             u"('ETH/BTC', '0.05', '0', 'EXMO')"));
    }
    // These globals outlive the fixture, and the NotBuyAfterSell test switches the window flag on
    // and changes the pair count, so they are put back for whichever test runs next.
    ~SeveralPairTexts() override
    {
        ViewBalanceStore.clear();
        FormSeveralPairVisible = false;
        ValPairTradeCount = 0;
        SLValutnayaParaTrade.set({});
    }

    // Both freeze switches are on and each number is non-zero, so any column that a write resets
    // shows up in the comparison.
    void row(const QString& pair, const QString& notBuyAfterSell)
    {
        database().execute(
            S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUYNOWAFTERSELL, AUTOFREEZBUY, "
              u"AUTOFREEZBUYPROCENTDOWN, AUTOFREEZBUYTIMEDOWN, AUTOFREEZBUYPROCENTUP, AUTOFREEZBUYTIMEUP, "
              u"AUTOFREEZBUYTIMEVALUE, FREEZVALPAIROFF, FREEZVALPAIROFFPROCENT, FREEZVALPAIROFFTIME) "
              u"values ('%1', 'EXMO', '%2', 'да', '3', '30', '2', '60', '5', 'да', '1.5', '45')")
                .arg(pair, notBuyAfterSell));
    }
    // Joins the ten columns into one text so that a single comparison covers the row. In SQL,
    // joining with NULL gives NULL, so this works only because row() fills every one of them.
    QString freezeColumns(const QString& pair)
    {
        return database().scalar(
            S(u"select NOTBUYNOWAFTERSELL || '|' || AUTOFREEZBUY || '|' || AUTOFREEZBUYPROCENTDOWN || '|' || "
              u"AUTOFREEZBUYTIMEDOWN || '|' || AUTOFREEZBUYPROCENTUP || '|' || AUTOFREEZBUYTIMEUP || '|' || "
              u"AUTOFREEZBUYTIMEVALUE || '|' || FREEZVALPAIROFF || '|' || FREEZVALPAIROFFPROCENT || '|' || "
              u"FREEZVALPAIROFFTIME from VALUTNAYAPARA where VALPAIR = '%1'")
                .arg(pair));
    }
};

TEST_F(SeveralPairTexts, DepoViewTextsOfEachWindowFromTheStoreAndTheStoredPrice)
{
    // The pair splits at the slash into base BTC and quote USDT. The free amount is the balance of
    // the quote currency, because that is what a purchase spends.
    const sp::DepoView btc = sp::ViewDepoValPair(S(u"BTC/USDT"), S(u"EXMO"));
    EXPECT_EQ(btc.quote, S(u"USDT"));
    EXPECT_EQ(btc.base, S(u"BTC"));
    EXPECT_EQ(btc.buy, S(u"43000.5"));
    EXPECT_EQ(btc.free, S(u"250.5"));
    // Modes 2 and 5, 1 and 3, 0 and 4.
    EXPECT_EQ(btc.currentBuyHint(), S(u"Текущая цена покупки - 43000.5 USDT"));
    EXPECT_EQ(btc.emulationBuyHint(), S(u"Цена при которой бот купит ордер\rТекущая цена покупки - 43000.5 USDT"));
    EXPECT_EQ(btc.buyFaq(false),
              S(u"Количество средств USDT, которые будут использоваться в обороте на покупку BTC по long"));
    EXPECT_EQ(btc.buyFaq(true),
              S(u"Количество средств USDT, которые будут использоваться в обороте на покупку BTC по short"));
    // The flag decides whether the free amount is part of the caption; without it only the bare
    // word remains.
    EXPECT_EQ(btc.depoGroupCaption(true), S(u" Депо (свободное депо: 250.5 USDT) "));
    EXPECT_EQ(btc.depoGroupCaption(false), S(u" Депо "));
    EXPECT_EQ(btc.freeDepoText(), S(u"Свободное депо: 250.5 USDT"));
    EXPECT_EQ(sp::longProcentValue(S(u"25"), btc.quote), S(u"Будет использоваться депо: 25 USDT"));

    // No price row, an empty balance label and a currency the store never held all read "0".
    const sp::DepoView ltc = sp::ViewDepoValPair(S(u"LTC/ETH"), S(u"EXMO"));
    EXPECT_EQ(ltc.buy, S(u"0"));
    EXPECT_EQ(ltc.free, S(u"0"));
    EXPECT_EQ(sp::ViewDepoValPair(S(u"XRP/DOGE"), S(u"EXMO")).free, S(u"0"));
    // Missing prices and balances are ordinary input here: they read as zero and must not open an
    // error box.
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

// The amount is a share of the quote currency's balance: 10% of 250.5 USDT is 25.05. For BTC, 25%
// of 0.12345678 is 0.030864195, which rounds to 0.0308642, and 75% is 0.092592585, which rounds to
// 0.09259259. Trailing zeros are dropped. A zero, empty or unknown balance gives "0", and so does
// an empty pair.
TEST_F(SeveralPairTexts, QuickFillAmounts)
{
    struct Case
    {
        const char16_t* pair;
        int percent;
        const char16_t* amount;
    };
    const Case cases[] = {
        {u"BTC/USDT", 10, u"25.05"},    {u"BTC/USDT", 100, u"250.5"},
        {u"ETH/BTC", 25, u"0.0308642"}, {u"ETH/BTC", 75, u"0.09259259"},
        {u"XRP/RUB", 50, u"0"},         {u"XRP/ETH", 50, u"0"},
        {u"XRP/DOGE", 10, u"0"},        {u"", 10, u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.pair).toStdString() + " " + std::to_string(c.percent));
        EXPECT_EQ(sp::DepoManualProcentCalc(S(c.pair), c.percent), S(c.amount));
    }
}

TEST_F(SeveralPairTexts, FirstSellHintsNeedBothPrices)
{
    // The quantity hint takes the balance of the base currency, BTC, since that is what a first
    // sale gives away; the deposit texts above use the quote currency.
    const sp::FirstSellHints both = sp::CurrentBuySellValPairLabel(S(u"BTC/USDT"), S(u"EXMO"));
    EXPECT_TRUE(both.priceShown);
    EXPECT_EQ(both.priceHint, S(u"BTC/USDT\rТекущая покупка - 43000.5 USDT\rТекущая продажа - 43010 USDT"));
    EXPECT_TRUE(both.quantityShown);
    EXPECT_EQ(both.quantityHint, S(u"Свободное депо: 0.12345678 BTC"));

    // The buy price is 0.05 but the sell price is 0, and one zero is enough to hide the price
    // hint. The quantity hint does not depend on prices and still appears, with ETH's empty
    // balance read as 0.
    const sp::FirstSellHints oneZero = sp::CurrentBuySellValPairLabel(S(u"ETH/BTC"), S(u"EXMO"));
    EXPECT_FALSE(oneZero.priceShown);
    EXPECT_EQ(oneZero.quantityHint, S(u"Свободное депо: 0 ETH"));

    // Without a pair there is no currency to name, so both hints are hidden.
    const sp::FirstSellHints none = sp::CurrentBuySellValPairLabel(QString(), S(u"EXMO"));
    EXPECT_FALSE(none.priceShown);
    EXPECT_FALSE(none.quantityShown);
}

TEST_F(SeveralPairTexts, ShortLabelsAndThePercentDepositChecks)
{
    struct Fall
    {
        const char16_t* percent;
        int count;
        const char16_t* label;
    };
    // The label shows percent times count: 0.5 * 5 = 2.5, and 0,3 * 3 = 0.9 with the comma read as
    // a decimal point. The result keeps at most two decimals, so 1.234 becomes 1.23. An empty text
    // or a lone comma leaves the caption without a number.
    const Fall falls[] = {
        {u"0.5", 5, u"Общий % падения\r2.5%"}, {u"", 5, u"Общий % падения"},  {u"2", 5, u"Общий % падения\r10%"},
        {u"0,3", 3, u"Общий % падения\r0.9%"}, {u",", 5, u"Общий % падения"}, {u"1.234", 1, u"Общий % падения\r1.23%"},
    };
    for (const Fall& f : falls) {
        SCOPED_TRACE(S(f.percent).toStdString());
        EXPECT_EQ(sp::ShortProcentDownKursAllLabel(S(f.percent), f.count), S(f.label));
    }
    // The comma that was typed appears as a point in the hint.
    EXPECT_EQ(sp::ShortMinProcentDownKursHintText(S(u"0,7")),
              S(u"Минимальное значение % падения курса составляет 0.7% для изменения этого значения\rотредактируйте "
                u"параметр \"минимальный % падения курса в short\" в настройке бота"));

    struct Percent
    {
        const char16_t* text;
        sp::DepoPercent check;
    };
    // A lone separator counts as nothing entered, as a user may still be typing. The comparison is
    // by number, not text, so "100.0" equals 100, and a comma works like a point. Zero is usable,
    // and exactly 100 has its own result apart from the values above it.
    const Percent percents[] = {
        {u"", sp::DepoPercent::Nothing},         {u",", sp::DepoPercent::Nothing},
        {u".", sp::DepoPercent::Nothing},        {u"150", sp::DepoPercent::Above100},
        {u"100,5", sp::DepoPercent::Above100},   {u"100", sp::DepoPercent::Exactly100},
        {u"100.0", sp::DepoPercent::Exactly100}, {u"99,9", sp::DepoPercent::Usable},
        {u"0", sp::DepoPercent::Usable},
    };
    for (const Percent& p : percents) {
        SCOPED_TRACE(S(p.text).toStdString());
        EXPECT_EQ(sp::checkDepoPercent(S(p.text)), p.check);
    }
}

TEST_F(SeveralPairTexts, NotBuyAfterSellWritesOnlyWhatChanges)
{
    // One pair to switch on, one to switch off, and one whose update will be refused.
    row(S(u"BTC/USDT"), S(u"нет"));
    row(S(u"ETH/BTC"), S(u"да"));
    row(S(u"LTC/BTC"), S(u"нет"));
    // A trigger that refuses the writes of one pair stands for any failure of the statement.
    database().execute(S(u"create exception NO_WRITE 'no write'"));
    // It fires only on updates of LTC/BTC, so the writes to the other two pairs go through.
    database().execute(S(u"create trigger VP_NO_WRITE for VALUTNAYAPARA before update as begin if (new.VALPAIR = "
                         u"'LTC/BTC') then exception NO_WRITE; end"));
    // The nine columns after the first, as row() stores them.
    const QString untouched = S(u"|да|3|30|2|60|5|да|1.5|45");

    // Equal stored texts: nothing written.
    EXPECT_FALSE(sp::NotBuyAfterSell(S(u"BTC/USDT"), S(u"EXMO"), false));
    // False means that no write took place; the refused write at the end returns it too, so the
    // result alone does not tell the two apart.
    EXPECT_FALSE(sp::NotBuyAfterSell(S(u"ETH/BTC"), S(u"EXMO"), true));
    EXPECT_EQ(freezeColumns(S(u"BTC/USDT")), S(u"нет") + untouched);

    // On: the automatic freezing and unfreezing go off with it; off touches only the one column.
    FormSeveralPairVisible = true;
    EXPECT_TRUE(sp::NotBuyAfterSell(S(u"BTC/USDT"), S(u"EXMO"), true));
    // Both switches turn to "нет" and all seven numbers to 0, so no old threshold stays behind in
    // the row.
    EXPECT_EQ(freezeColumns(S(u"BTC/USDT")), S(u"да|нет|0|0|0|0|0|нет|0|0"));
    // All three rows count as unfrozen; row() never sets NOTBUY.
    EXPECT_EQ(ValPairTradeCount.load(), 3) << "the shared pair lists are refreshed while the window shows";
    EXPECT_TRUE(sp::NotBuyAfterSell(S(u"ETH/BTC"), S(u"EXMO"), false));
    // Switching off does not touch the freeze settings, so the values from row() are still there.
    EXPECT_EQ(freezeColumns(S(u"ETH/BTC")), S(u"нет") + untouched);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);

    // A refused write: the box and the detail line naming the routine; the row stays.
    EXPECT_FALSE(sp::NotBuyAfterSell(S(u"LTC/BTC"), S(u"EXMO"), true));
    // The refused statement must leave no partial change: neither the new flag nor the zeroed
    // freeze columns may remain.
    EXPECT_EQ(freezeColumns(S(u"LTC/BTC")), S(u"нет") + untouched);
    EXPECT_EQ(m_ui.calls().filter(S(u"messageBox|Ошибка|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")).size(), 1);
    EXPECT_TRUE(testsupport::dayLogTexts().join(u'\n').contains(S(u"процедура: NotBuyAfterSell")));
}

} // namespace
