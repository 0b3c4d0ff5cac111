// The running-pair editor's engine side: a stored row to control states as a table of rows, the last buy's texts,
// and the two reads on a real database.

#include <gtest/gtest.h>

#include <functional>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "settings/pairs/EditValPairFly.h"

namespace {

using testsupport::S;
using C = PairColumn;
using flyeditor::FlyControls;
using flyeditor::FlyFill;

// A usable aggressive row as the pair window saves it.
PairStrategyRecord aggressiveRow()
{
    PairStrategyRecord row;
    const std::pair<C, const char16_t*> values[] = {
        {C::VALPAIR, u"BTC/USDT"},
        {C::BIRZA, u"EXMO"},
        {C::PROCENTSELL, u"0.7"},
        {C::PROCENTBUY, u"0.35"},
        {C::DEPOPROCENT, u"0"},
        {C::DEPO, u"15"},
        {C::TYPESTRATEGY, u"агрессивная"},
        {C::TIMEPRICE, u"12"},
        {C::HOLDORDERBUY, u"7"},
        {C::HOLDORDERSELL, u"0"},
        {C::NOTBUY, u"нет"},
        {C::MAXPROFITBUY, u"0"},
        {C::MAXPROFITSELL, u"0"},
        {C::MAXPOFITTIME, u"720"},
        {C::DONOTBUYIFTHEPRICEISHIGH, u"0"},
        {C::HIGHTPROFIT, u"да"},
        {C::NOTBUYNOWAFTERSELL, u"нет"},
        {C::AUTOFREEZBUY, u"нет"},
        {C::AUTOFREEZBUYPROCENTDOWN, u"0"},
        {C::AUTOFREEZBUYTIMEDOWN, u"30"},
        {C::AUTOFREEZBUYPROCENTUP, u"0"},
        {C::AUTOFREEZBUYTIMEUP, u"30"},
        {C::AUTOFREEZBUYTIMEVALUE, u"0"},
        {C::SHORTENABLE, u"нет"},
        {C::TRAILINGSTOP, u"нет"},
        {C::TRAILINGSTOPPOROG, u"0"},
        {C::VKENABLED, u"нет"},
        {C::TELENABLED, u"нет"},
    };
    for (const auto& [column, value] : values)
        row[column] = S(value);
    return row;
}

TEST(EditValPairFlyFill, EachRuleOfTheRowGivesItsControls)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<C, PairValue>> changes;
        std::function<void(const FlyFill&)> expect;
    };
    const Case cases[] = {
        {"profit 0.65 is Авто with an empty disabled edit",
         {{C::PROCENTSELL, S(u"0.65")}},
         [](const FlyFill& f) {
             EXPECT_TRUE(f.controls.chkboxRaznicaCeni);
             EXPECT_EQ(f.controls.edtRaznicaCeni, QString());
             EXPECT_FALSE(f.controls.raznicaCeniEnabled);
         }},
        {"profit 0.7 is shown and enabled",
         {},
         [](const FlyFill& f) {
             EXPECT_FALSE(f.controls.chkboxRaznicaCeni);
             EXPECT_EQ(f.controls.edtRaznicaCeni, S(u"0.7"));
             EXPECT_TRUE(f.controls.raznicaCeniEnabled);
             EXPECT_TRUE(f.controls.chkboxProcentBuy) << "0.35 is the automatic buy percent";
             EXPECT_FALSE(f.controls.procentBuyEnabled);
             EXPECT_EQ(f.controls.autoBoxesEnabled, true);
             EXPECT_EQ(f.controls.autoBuyFreezEnabled, true);
             EXPECT_EQ(f.controls.strategy, StrategyKind::Agressive);
             EXPECT_EQ(f.controls.SPPriceValueStrategyAgressive, 12);
             EXPECT_FALSE(f.controls.chkboxStategyAgressiveStakan);
             EXPECT_EQ(f.controls.edtMaxProfitBuy, S(u"35"));
             EXPECT_EQ(f.controls.edtMaxProfitSell, S(u"10"));
             EXPECT_EQ(f.controls.edtDepoProcent, QString()) << "\"0\" shows empty";
             EXPECT_EQ(f.controls.edtDepo, S(u"15"));
             EXPECT_EQ(f.controls.SpinHold, 7);
             EXPECT_FALSE(f.controls.chkboxNotHoldOrderBuy);
             EXPECT_TRUE(f.controls.chkboxAllowHighProfit);
             EXPECT_TRUE(f.bad.isEmpty());
         }},
        {"max profit: its values, the buy percent, profit and automatic freezing off",
         {{C::TYPESTRATEGY, S(u"макс.профит")},
          {C::MAXPROFITBUY, S(u"30")},
          {C::MAXPROFITSELL, S(u"15")},
          {C::MAXPOFITTIME, S(u"600")},
          {C::PROCENTBUY, S(u"0.5")},
          {C::TIMEPRICE, S(u"0")}},
         [](const FlyFill& f) {
             EXPECT_EQ(f.controls.strategy, StrategyKind::MaxProfit);
             EXPECT_EQ(f.controls.edtMaxProfitBuy, S(u"30"));
             EXPECT_EQ(f.controls.edtMaxProfitSell, S(u"15"));
             EXPECT_EQ(f.controls.SPMaxProfitTime, 600);
             EXPECT_EQ(f.controls.edtProcentBuy, QString());
             EXPECT_EQ(f.controls.edtRaznicaCeni, QString());
             EXPECT_FALSE(f.controls.procentBuyEnabled);
             EXPECT_FALSE(f.controls.raznicaCeniEnabled);
             EXPECT_EQ(f.controls.autoBoxesEnabled, false);
             EXPECT_EQ(f.controls.autoBuyFreezEnabled, false);
         }},
        {"aggressive at the order books' edges",
         {{C::TIMEPRICE, S(u"0")}},
         [](const FlyFill& f) {
             EXPECT_TRUE(f.controls.chkboxStategyAgressiveStakan);
             EXPECT_TRUE(f.bad.isEmpty());
         }},
        {"moderate",
         {{C::TYPESTRATEGY, S(u"умеренная")}, {C::TIMEPRICE, S(u"240")}},
         [](const FlyFill& f) {
             EXPECT_EQ(f.controls.strategy, StrategyKind::Umerennaya);
             EXPECT_EQ(f.controls.SPPriceValueStrategyUmerennaya, 240);
         }},
        {"an unknown strategy shows no tab and leaves the enabling",
         {{C::TYPESTRATEGY, S(u"другая")}},
         [](const FlyFill& f) {
             EXPECT_FALSE(f.controls.strategy);
             EXPECT_FALSE(f.controls.autoBoxesEnabled);
             EXPECT_FALSE(f.controls.autoBuyFreezEnabled);
         }},
        {"trailing stop off: unticked, both edits empty",
         {{C::TRAILINGSTOPPOROG, S(u"1.5")}, {C::TRAILINGSTOPFIRSTPROCENT, S(u"0.3")}},
         [](const FlyFill& f) {
             EXPECT_FALSE(f.controls.chkboxTrailingStop);
             EXPECT_EQ(f.controls.edtPorogTrailingStop, QString());
             EXPECT_EQ(f.controls.edtProcentFirstTrailingStop, QString());
             EXPECT_FALSE(f.controls.shortToLongEnabled);
         }},
        {"trailing stop on: threshold and break-even, the short switch enabled",
         {{C::TRAILINGSTOP, S(u"да")}, {C::TRAILINGSTOPPOROG, S(u"1.5")}, {C::TRAILINGSTOPFIRSTPROCENT, S(u"0.3")}},
         [](const FlyFill& f) {
             EXPECT_TRUE(f.controls.chkboxTrailingStop);
             EXPECT_EQ(f.controls.edtPorogTrailingStop, S(u"1.5"));
             EXPECT_EQ(f.controls.edtProcentFirstTrailingStop, S(u"0.3"));
             EXPECT_TRUE(f.controls.shortToLongEnabled);
             EXPECT_FALSE(f.controls.chkboxEnableTralingActivShort);
         }},
        {"trailing stop on with a threshold 0 and no break-even",
         {{C::TRAILINGSTOP, S(u"да")}, {C::TRAILINGSTOPPOROG, S(u"0")}, {C::TRAILINGSTOPFIRSTPROCENT, std::nullopt}},
         [](const FlyFill& f) {
             EXPECT_EQ(f.controls.edtPorogTrailingStop, QString());
             EXPECT_EQ(f.controls.edtProcentFirstTrailingStop, QString());
         }},
        {"short on: the switch back to long as stored",
         {{C::SHORTENABLE, S(u"да")}, {C::TRAILINGACTIVESHORT, S(u"да")}},
         [](const FlyFill& f) {
             EXPECT_TRUE(f.controls.shortToLongEnabled);
             EXPECT_TRUE(f.controls.chkboxEnableTralingActivShort);
         }},
        {"short off: the switch unticked whatever is stored",
         {{C::TRAILINGACTIVESHORT, S(u"да")}},
         [](const FlyFill& f) { EXPECT_FALSE(f.controls.chkboxEnableTralingActivShort); }},
        {"NULL in the automatic-freezing columns",
         {{C::AUTOFREEZBUY, std::nullopt},
          {C::AUTOFREEZBUYPROCENTDOWN, std::nullopt},
          {C::AUTOFREEZBUYTIMEDOWN, std::nullopt},
          {C::AUTOFREEZBUYPROCENTUP, std::nullopt},
          {C::AUTOFREEZBUYTIMEUP, std::nullopt},
          {C::AUTOFREEZBUYTIMEVALUE, std::nullopt},
          {C::NOTBUYNOWAFTERSELL, std::nullopt}},
         [](const FlyFill& f) {
             EXPECT_FALSE(f.controls.chkboxAutoBuyFreez);
             EXPECT_FALSE(f.controls.chkboxAutoBuyFreezTime);
             EXPECT_EQ(f.controls.edtAutoBuyFreezProcentDown, QString());
             EXPECT_EQ(f.controls.edtAutoBuyFreezProcentUp, QString());
             EXPECT_EQ(f.controls.SPAutoBuyFreezPeriodDown, 0) << "NULL reads as 0; the spin edit shows its minimum";
             EXPECT_FALSE(f.controls.chkboxNotBuyAfterSell);
             EXPECT_TRUE(f.bad.isEmpty());
             EXPECT_TRUE(f.errorText.isEmpty());
         }},
        {"automatic freezing with a delayed buy",
         {{C::AUTOFREEZBUY, S(u"да")},
          {C::AUTOFREEZBUYPROCENTDOWN, S(u"3")},
          {C::AUTOFREEZBUYTIMEDOWN, S(u"45")},
          {C::AUTOFREEZBUYTIMEVALUE, S(u"7")}},
         [](const FlyFill& f) {
             EXPECT_TRUE(f.controls.chkboxAutoBuyFreez);
             EXPECT_TRUE(f.controls.chkboxAutoBuyFreezTime);
             EXPECT_EQ(f.controls.SPAutoBuyFreezPeriodTime, 7);
             EXPECT_EQ(f.controls.edtAutoBuyFreezProcentDown, S(u"3"));
             EXPECT_EQ(f.controls.SPAutoBuyFreezPeriodDown, 45);
         }},
        {"\"abc\" in HOLDORDERBUY: its default and one error naming the pair and the column",
         {{C::HOLDORDERBUY, S(u"abc")}, {C::HOLDORDERSELL, S(u"xyz")}},
         [](const FlyFill& f) {
             ASSERT_EQ(f.bad.size(), 1) << "the editor does not read HOLDORDERSELL";
             EXPECT_EQ(f.bad[0].column, C::HOLDORDERBUY);
             EXPECT_EQ(f.controls.SpinHold, 1);
             EXPECT_FALSE(f.controls.chkboxNotHoldOrderBuy);
             EXPECT_TRUE(f.errorText.contains(S(u"BTC/USDT")));
             EXPECT_TRUE(f.errorText.contains(S(u"HOLDORDERBUY")));
             EXPECT_EQ(f.controls.edtDepo, S(u"15")) << "the rest is filled";
         }},
        {"NULL in TIMEPRICE loads the default without a word",
         {{C::TIMEPRICE, std::nullopt}},
         [](const FlyFill& f) {
             EXPECT_EQ(f.controls.SPPriceValueStrategyAgressive, 10);
             EXPECT_TRUE(f.errorText.isEmpty());
         }},
        {"order-book following with its minimum",
         {{C::HOLDORDERBUY, S(u"0")}, {C::STAKANCHANGEPRICEMIN, S(u"да")}, {C::STAKANCHANGEPRICEMINPROCENT, S(u"0.2")}},
         [](const FlyFill& f) {
             EXPECT_TRUE(f.controls.chkboxNotHoldOrderBuy);
             EXPECT_TRUE(f.controls.chkboxNotHoldOrderBuyMinProcent);
             EXPECT_EQ(f.controls.edtNotHoldOrderBuyProcent, S(u"0.2"));
         }},
        {"price protection off: unticked, one check",
         {{C::ZASHITACENIPROCENT, std::nullopt}, {C::ZASHITACENICOUNT, S(u"4")}},
         [](const FlyFill& f) {
             EXPECT_FALSE(f.controls.chkboxZashitaCeni);
             EXPECT_EQ(f.controls.SPEditCountZashitaCeni, 1);
         }},
        {"price protection on",
         {{C::ZASHITACENIPROCENT, S(u"2")}, {C::ZASHITACENICOUNT, S(u"4")}},
         [](const FlyFill& f) {
             EXPECT_TRUE(f.controls.chkboxZashitaCeni);
             EXPECT_EQ(f.controls.edtZashitaCeni, S(u"2"));
             EXPECT_EQ(f.controls.SPEditCountZashitaCeni, 4);
         }},
        {"price limit and the notification boxes",
         {{C::DONOTBUYIFTHEPRICEISHIGH, S(u"41000")},
          {C::VKENABLED, S(u"да")},
          {C::VKORDERSELL, S(u"да")},
          {C::TELPRICELIMIT, S(u"да")},
          {C::NOTBUY, S(u"да")},
          {C::NOTBUYNOWAFTERSELL, S(u"Да")}},
         [](const FlyFill& f) {
             EXPECT_TRUE(f.controls.chkboxPriceBuyHigh);
             EXPECT_EQ(f.controls.edtPriceBuyHigh, S(u"41000"));
             EXPECT_TRUE(f.controls.vk[0]);
             EXPECT_TRUE(f.controls.vk[2]);
             EXPECT_FALSE(f.controls.vk[1]);
             EXPECT_FALSE(f.controls.telegram[0]);
             EXPECT_TRUE(f.controls.telegram[8]);
             EXPECT_TRUE(f.controls.chkboxNotBuy);
             EXPECT_FALSE(f.controls.chkboxNotBuyAfterSell) << "only the exact \"да\" ticks a box";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairStrategyRecord row = aggressiveRow();
        for (const auto& [column, value] : c.changes)
            row[column] = value;
        c.expect(flyeditor::controlsOfRecord(row));
    }
}

TEST(EditValPairFlyLastBuy, LimitAndMarketBuysGiveTheirPriceAndHint)
{
    struct Case
    {
        const char* name;
        QString quantity, price, amount;
        QString expectedPrice;
    } cases[] = {
        {"limit buy", S(u"0.001"), S(u"43000.5"), S(u"43.0005"), S(u"43000.5")},
        {"market buy", S(u"2"), S(u"0"), S(u"10"), S(u"5.00000000")},
        {"market buy of quantity 0", S(u"0"), S(u"0"), S(u"10"), S(u"0.00000000")},
        {"market buy with no amount", S(u"2"), S(u"0"), QString(), S(u"0.00000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const flyeditor::LastOrderBuy buy =
            flyeditor::lastOrderBuyOf(S(u"LTC/USDT"), S(u"01.02.2024 9:05:00"), c.quantity, c.price, c.amount);
        EXPECT_EQ(buy.price, c.expectedPrice);
        EXPECT_EQ(buy.caption, c.expectedPrice + S(u" USDT"));
        EXPECT_EQ(buy.hint, S(u"Цена покупки последнего ордера по LTC/USDT\r\r01.02.2024 9:05:00 \u2502 Куплено ") +
                                c.quantity + S(u" LTC на сумму ") + c.amount + S(u" USDT"));
    }
}

class EditValPairFlyReads : public DatabaseTest
{
protected:
    void buy(const QString& pair, const QString& birza, const QString& when, const QString& price)
    {
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, DATETIMELOCAL, QUANTITY, PRICE, "
                             u"ORDERSELLS) values ('%1', '%2', '%3', '%4', '2', '%5', '10')")
                               .arg(when, pair, birza, when, price));
    }
};

TEST_F(EditValPairFlyReads, TheRowAndTheNewestBuyOfThePairOnTheExchange)
{
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, PROCENTSELL, ZASHITACENIPROCENT) values "
                         u"('LTC/USDT', 'EXMO', '0.7', NULL)"));
    const flyeditor::PairRowRead found = flyeditor::readPairRow(S(u"LTC/USDT"), S(u"EXMO"));
    EXPECT_EQ(found.outcome, flyeditor::PairRowRead::Outcome::Found);
    EXPECT_EQ(found.row[C::PROCENTSELL], S(u"0.7"));
    EXPECT_TRUE(found.row.isNull(C::ZASHITACENIPROCENT));
    EXPECT_EQ(flyeditor::readPairRow(S(u"LTC/USDT"), S(u"BINANCE")).outcome, flyeditor::PairRowRead::Outcome::Missing);

    flyeditor::LastOrderBuyRead none = flyeditor::readLastOrderBuy(S(u"LTC/USDT"), S(u"EXMO"));
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.found);

    buy(S(u"LTC/USDT"), S(u"EXMO"), S(u"2024-02-01 09:05:00"), S(u"0.5"));
    buy(S(u"LTC/USDT"), S(u"EXMO"), S(u"2024-02-03 10:00:00"), S(u"0"));
    buy(S(u"LTC/USDT"), S(u"BINANCE"), S(u"2024-02-05 10:00:00"), S(u"7"));
    buy(S(u"ETH/USDT"), S(u"EXMO"), S(u"2024-02-06 10:00:00"), S(u"8"));
    const flyeditor::LastOrderBuyRead last = flyeditor::readLastOrderBuy(S(u"LTC/USDT"), S(u"EXMO"));
    ASSERT_TRUE(last.ok);
    ASSERT_TRUE(last.found);
    EXPECT_EQ(last.found->price, S(u"5.00000000"));
    EXPECT_TRUE(last.found->hint.contains(S(u"03.02.2024 10:00:00 \u2502 Куплено 2 LTC на сумму 10 USDT")))
        << last.found->hint.toStdString();
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

} // namespace
