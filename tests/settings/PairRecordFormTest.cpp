// The pair editors' record from a snapshot of their controls, and its writes on a real database: the insert of a new
// pair, the update of the loaded pair, and the mass edit with its one-parameter-per-pair IN list.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "RefuseRows.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "settings/pairs/PairRecordForm.h"
#include "trading/booking/RealisedDepo.h"

namespace {

using testsupport::S;
using C = PairColumn;
namespace pr = pairrecord;

// A usable snapshot: a fixed deposit on the aggressive page, everything optional off.
pr::ControlsSnapshot snapshot()
{
    pr::ControlsSnapshot c;
    c.pair = S(u"BTC/USDT");
    c.exchange = S(u"EXMO");
    c.kind = StrategyKind::Agressive;
    c.depo = S(u"10");
    c.procentSell = S(u"1");
    c.procentBuy = S(u"0.5");
    return c;
}

PairStrategyRecord formed(const pr::ControlsSnapshot& c)
{
    const pr::Formed f = pr::PairRecordFromControls(c);
    EXPECT_TRUE(f.record) << f.refusal.toStdString();
    return f.record.value_or(PairStrategyRecord{});
}

QString value(const PairStrategyRecord& r, PairColumn column)
{
    return r[column].value_or(S(u"<null>"));
}

TEST(PairRecordForm, KindsDecideTimePricePercentsAndCorridor)
{
    struct Case
    {
        StrategyKind kind;
        bool stakan;
        bool autoPercents;
        const char16_t *timePrice, *sell, *buy, *maxBuy, *maxSell;
    };
    const Case cases[] = {
        {StrategyKind::Agressive, false, false, u"7", u"1.5", u"0.25", u"0", u"0"},
        {StrategyKind::Agressive, true, false, u"0", u"1.5", u"0.25", u"0", u"0"},
        {StrategyKind::Umerennaya, false, true, u"240", u"0.65", u"0.35", u"0", u"0"},
        {StrategyKind::MaxProfit, false, false, u"0", u"0", u"0", u"35", u"10"},
        {StrategyKind::MaxProfit, false, true, u"0", u"0.65", u"0.35", u"35", u"10"},
        {StrategyKind::Pump, false, false, u"<null>", u"1.5", u"0.25", u"0", u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strategyWord(c.kind).toStdString() + (c.stakan ? " stakan" : "") +
                     (c.autoPercents ? " auto" : ""));
        pr::ControlsSnapshot s = snapshot();
        s.kind = c.kind;
        s.agressiveMinutes = 7;
        s.agressiveStakan = c.stakan;
        s.umerennayaMinutes = 240;
        s.procentSell = S(u"1,5");
        s.procentBuy = S(u"0.25");
        s.procentSellAuto = s.procentBuyAuto = c.autoPercents;
        s.maxProfitBuy = S(u"35");
        s.maxProfitSell = S(u"10");
        const PairStrategyRecord r = formed(s);
        EXPECT_EQ(value(r, C::TYPESTRATEGY), strategyWord(c.kind));
        EXPECT_EQ(value(r, C::TIMEPRICE), S(c.timePrice));
        EXPECT_EQ(value(r, C::PROCENTSELL), S(c.sell));
        EXPECT_EQ(value(r, C::PROCENTBUY), S(c.buy));
        EXPECT_EQ(value(r, C::MAXPROFITBUY), S(c.maxBuy));
        EXPECT_EQ(value(r, C::MAXPROFITSELL), S(c.maxSell));
    }
}

TEST(PairRecordForm, MaxProfitCorridorTakesWholeNumbersOnly)
{
    struct Case
    {
        const char16_t *buy, *sell;
        const char16_t* stored; // "" when refused
        const char16_t* field;  // named in the refusal
    };
    const Case cases[] = {
        {u"35", u"10", u"35|10", u""},        {u"35,0", u"10.", u"35|10", u""}, {u"35.5", u"10", u"", u"% закупки"},
        {u"35", u"10,25", u"", u"% продажи"}, {u"", u"10", u"", u"% закупки"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.buy).toStdString() + " " + QString::fromUtf16(c.sell).toStdString());
        pr::ControlsSnapshot s = snapshot();
        s.kind = StrategyKind::MaxProfit;
        s.maxProfitBuy = S(c.buy);
        s.maxProfitSell = S(c.sell);
        const pr::Formed f = pr::PairRecordFromControls(s);
        if (QString::fromUtf16(c.stored).isEmpty()) {
            EXPECT_FALSE(f.record);
            EXPECT_TRUE(f.refusal.contains(S(c.field))) << f.refusal.toStdString();
            EXPECT_TRUE(f.refusal.contains(S(u"целым"))) << f.refusal.toStdString();
        } else {
            ASSERT_TRUE(f.record);
            EXPECT_EQ(value(*f.record, C::MAXPROFITBUY) + u'|' + value(*f.record, C::MAXPROFITSELL), S(c.stored));
        }
    }
}

TEST(PairRecordForm, SwitchedOffOptionsStoreTheirOffValues)
{
    pr::ControlsSnapshot s = snapshot();
    s.shortProcentDownKurs = S(u"3");
    s.shortDepo = S(u"50");
    s.tralingActivShort = true;
    s.zashitaCeniProcent = S(u"5");
    s.procentStopLoss = S(u"3");
    s.vk = {false, true, true, true, true, true, true, true, true};
    s.telegram = {true, true, false, false, false, false, false, false, true};
    const PairStrategyRecord r = formed(s);
    const std::pair<PairColumn, const char16_t*> expected[] = {
        {C::SHORTENABLE, u"нет"},
        {C::SHORTPROCENTDOWNKURS, u"0"},
        {C::SHORTPROFIT, u"0"},
        {C::SHORTCOUNTORDERS, u"5"},
        {C::SHORTALLORDERS, u"нет"},
        {C::SHORTDEPO, u"0"},
        {C::SHORTKOEFFICIENT, u"1"},
        {C::TRAILINGACTIVESHORT, u"нет"},
        {C::ACTIVESHORTDELTA, u"0"},
        {C::ZASHITACENIPROCENT, u"<null>"},
        {C::ZASHITACENICOUNT, u"1"},
        {C::STOPLOSS, u"нет"},
        {C::STOPLOSSPROCENT, u"0"},
        {C::STOPLOSSFIKS, u"0"},
        {C::TRADE, u"0"},
        {C::MAXORDERBUY, u"1"},
        {C::TRAILINGSTOPPROCENT, u"0"},
        {C::SMSNOTIFICATIONUP, u"нет"},
        {C::SMSNOTIFICATIONUPTYPE, u""},
        {C::VKENABLED, u"нет"},
        {C::VKORDERBUY, u"нет"},
        {C::TELENABLED, u"да"},
        {C::TELORDERBUY, u"да"},
        {C::TELORDERSELL, u"нет"},
        {C::TELPRICELIMIT, u"да"},
        {C::TYPERECORDS, u"вручную"},
        {C::AUTOFREEZBUYTIME, u"<null>"},
        {C::FREEZPAIRTIME, u"<null>"},
        {C::DEPOREALISED, u"<null>"},
        {C::TYPEORDERS, u"лимит"},
    };
    for (const auto& [column, text] : expected)
        EXPECT_EQ(value(r, column), S(text)) << pairColumnName(column).toString().toStdString();

    // Switched on, the same columns carry the controls (with "," as ".") and the "Авто" values.
    s.shortEnable = true;
    s.shortProcentDownKursAuto = true;
    s.shortProfit = S(u"1,2");
    s.shortKoefficient = S(u"1,5");
    s.zashitaCeni = true;
    s.zashitaCeniCount = 4;
    s.keepAutoUnfreeze = true;
    const PairStrategyRecord on = formed(s);
    EXPECT_EQ(value(on, C::SHORTENABLE), S(u"да"));
    EXPECT_EQ(value(on, C::SHORTPROCENTDOWNKURS), S(u"2"));
    EXPECT_EQ(value(on, C::SHORTPROFIT), S(u"1.2"));
    EXPECT_EQ(value(on, C::SHORTKOEFFICIENT), S(u"1.5"));
    EXPECT_EQ(value(on, C::SHORTDEPO), S(u"50"));
    EXPECT_EQ(value(on, C::TRAILINGACTIVESHORT), S(u"да"));
    EXPECT_EQ(value(on, C::ZASHITACENIPROCENT), S(u"5"));
    EXPECT_EQ(value(on, C::ZASHITACENICOUNT), S(u"4"));
    EXPECT_EQ(value(on, C::TYPERECORDS), S(u"ботом"));
}

TEST(PairRecordForm, NumbersLongerThanTheirColumnAreRefusedInPlainWords)
{
    // DEPO holds 20 characters, STOPLOSSPROCENT 30, FREEZVALPAIROFFPROCENT 5.
    struct Case
    {
        const char* what;
        void (*fill)(pr::ControlsSnapshot&);
        bool fits;
    };
    const Case cases[] = {
        {"31 digits", [](pr::ControlsSnapshot& c) { c.depo = QString(31, u'9'); }, false},
        {"deposit at its column's length", [](pr::ControlsSnapshot& c) { c.depo = QString(20, u'9'); }, true},
        {"too many decimals",
         [](pr::ControlsSnapshot& c) {
             c.stopLoss = true;
             c.procentStopLoss = S(u"0,") + QString(29, u'1');
         },
         false},
        {"decimals that fit",
         [](pr::ControlsSnapshot& c) {
             c.stopLoss = true;
             c.procentStopLoss = S(u"0,") + QString(28, u'1');
         },
         true},
        {"a short column",
         [](pr::ControlsSnapshot& c) {
             c.freezOff = true;
             c.freezOffProcent = S(u"12.345");
         },
         false},
        {"an unticked option's long edit is not stored",
         [](pr::ControlsSnapshot& c) { c.procentStopLoss = QString(31, u'9'); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        pr::ControlsSnapshot c = snapshot();
        k.fill(c);
        const pr::Formed f = pr::PairRecordFromControls(c);
        EXPECT_EQ(f.record.has_value(), k.fits) << f.refusal.toStdString();
        if (!k.fits) {
            EXPECT_TRUE(f.refusal.startsWith(S(u"Слишком длинное число"))) << f.refusal.toStdString();
        }
    }
    EXPECT_EQ(pr::columnLength(C::DEPO), 20);
    EXPECT_EQ(pr::columnLength(C::FREEZVALPAIROFFPROCENT), 5);
    EXPECT_EQ(pr::columnLength(C::STOPLOSSPROCENT), 30);
}

TEST(PairRecordForm, FirstSellQuantityAlwaysHasAPointWhileTicked)
{
    struct Case
    {
        bool ticked, now;
        const char16_t *quantity, *price;
        const char16_t *storedQuantity, *storedPrice;
    };
    const Case cases[] = {
        {true, false, u"3", u"2,5", u"3.0", u"2.5"}, {true, false, u"3,5", u"7", u"3.5", u"7"},
        {true, true, u"3", u"7", u"3.0", u"0"},      {false, false, u"3,5", u"2,5", u"3,5", u"2,5"},
        {false, false, u"", u"", u"0", u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.quantity).toStdString() + (c.ticked ? " ticked" : " unticked"));
        pr::ControlsSnapshot s = snapshot();
        s.firstSell = c.ticked;
        s.firstSellNow = c.now;
        s.firstSellQuantity = S(c.quantity);
        s.firstSellPrice = S(c.price);
        const PairStrategyRecord r = formed(s);
        EXPECT_EQ(value(r, C::FIRSTSELL), c.ticked ? S(u"да") : S(u"нет"));
        EXPECT_EQ(value(r, C::FIRSTSELLQUANTITY), S(c.storedQuantity));
        EXPECT_EQ(value(r, C::FIRSTSELLPRICE), S(c.storedPrice));
    }
}

// ------------------------------------------------------------------ on a database

class PairRecordWrites : public DatabaseTest
{
protected:
    PairRecordWrites()
    {
        ArrayCriptovaluta.set({S(u"BTC"), S(u"USDT"), S(u"LTC"), S(u"ETH")});
        ViewBalanceStore.clear();
        ViewBalanceStore.setBalance(S(u"USDT"), S(u"200"));
    }
    ~PairRecordWrites() override
    {
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set({});
    }

    QString stored(const QString& column, const QString& pair)
    {
        return database().scalar(
            S(u"select coalesce(%1, '<null>') from VALUTNAYAPARA where VALPAIR = '%2'").arg(column, pair));
    }
    // A stored row that an edit is expected to change or keep.
    void storedRow(const QString& pair, const QString& notBuy)
    {
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY, PROCENTSELL, DEPOREALISED, "
                             u"DONOTBUYIFTHEPRICEISHIGH, FIRSTSELL, FIRSTSELLQUANTITY, AUTOFREEZBUYTIME, "
                             u"FREEZPAIRTIME, TRADE, MAXORDERBUY) values ('%1', 'EXMO', '%2', '9', '12.5', '77', "
                             u"'да', '4.0', '2024-01-01 10:00:00', '2024-01-01 11:00:00', '1', '3')")
                               .arg(pair, notBuy));
    }
};

TEST_F(PairRecordWrites, InsertStoresTheFormedRowWithPercentDepositFigures)
{
    pr::ControlsSnapshot s = snapshot();
    s.depo.clear();
    s.depoProcent = S(u"2,5");
    s.depoAmount = GetDepoProcentSumma(s.depoProcent, s.pair);
    s.freeQuoteBalance = pr::firstBalanceOf(s.pair);
    s.kind = StrategyKind::Pump;
    s.keepAutoUnfreeze = true;
    ASSERT_TRUE(pr::insertPair(formed(s)));

    const QString pair = S(u"BTC/USDT");
    EXPECT_EQ(stored(S(u"DEPOPROCENT"), pair), S(u"2.5"));
    EXPECT_EQ(stored(S(u"DEPO"), pair), S(u"0"));
    EXPECT_EQ(stored(S(u"DEPOPROCENTFIKS"), pair), S(u"5.00000000"));
    EXPECT_EQ(stored(S(u"DEPOPROCENTFIRSTBALANCE"), pair), S(u"200.00000000"));
    EXPECT_EQ(stored(S(u"DEPOREALISED"), pair), S(u"0"));
    // A new row is always the user's own, whatever the keep-unfreeze decision.
    EXPECT_EQ(stored(S(u"TYPERECORDS"), pair), S(u"вручную"));
    EXPECT_EQ(stored(S(u"TIMEPRICE"), pair), S(u"<null>"));
    EXPECT_EQ(stored(S(u"ZASHITACENIPROCENT"), pair), S(u"<null>"));
    EXPECT_EQ(stored(S(u"BIRZA"), pair), S(u"EXMO"));
    EXPECT_EQ(stored(S(u"TYPESTRATEGY"), pair), S(u"памп"));

    // A fixed deposit stores the three percent figures as "0".
    pr::ControlsSnapshot fixed = snapshot();
    fixed.pair = S(u"LTC/USDT");
    ASSERT_TRUE(pr::insertPair(formed(fixed)));
    for (const char16_t* column : {u"DEPOPROCENT", u"DEPOPROCENTFIKS", u"DEPOPROCENTFIRSTBALANCE"})
        EXPECT_EQ(stored(S(column), fixed.pair), S(u"0")) << QString::fromUtf16(column).toStdString();
    EXPECT_EQ(stored(S(u"DEPO"), fixed.pair), S(u"10"));
}

TEST_F(PairRecordWrites, UpdateKeepsRealisedDepositAndClearsFreezeTimes)
{
    storedRow(S(u"BTC/USDT"), S(u"нет"));
    storedRow(S(u"LTC/USDT"), S(u"нет"));
    pr::ControlsSnapshot s = snapshot();
    s.priceBuyHigh = true;
    s.priceBuyHighText = S(u"50,5");
    ASSERT_TRUE(pr::updatePair(formed(s), false, {}));

    const QString pair = S(u"BTC/USDT");
    EXPECT_EQ(stored(S(u"DEPOREALISED"), pair), S(u"12.5"));
    EXPECT_EQ(stored(S(u"TRADE"), pair), S(u"0"));
    EXPECT_EQ(stored(S(u"MAXORDERBUY"), pair), S(u"1"));
    EXPECT_EQ(stored(S(u"AUTOFREEZBUYTIME"), pair), S(u"<null>"));
    EXPECT_EQ(stored(S(u"FREEZPAIRTIME"), pair), S(u"<null>"));
    EXPECT_EQ(stored(S(u"PROCENTSELL"), pair), S(u"1"));
    EXPECT_EQ(stored(S(u"DONOTBUYIFTHEPRICEISHIGH"), pair), S(u"50.5"));
    EXPECT_EQ(stored(S(u"FIRSTSELL"), pair), S(u"нет"));
    // Only the edited pair changed.
    EXPECT_EQ(stored(S(u"PROCENTSELL"), S(u"LTC/USDT")), S(u"9"));
}

TEST_F(PairRecordWrites, MassEditWritesTheChosenPairsAndLeavesTheRestAlone)
{
    const QString injected = S(u"A/B') OR ('1'='1");
    struct Case
    {
        const char* name;
        QStringList ticked;
        bool withFrozen;
        QStringList changed; // PROCENTSELL "1" afterwards
    };
    const Case cases[] = {
        {"frozen kept", {S(u"LTC/USDT"), S(u"ETH/USDT")}, false, {S(u"BTC/USDT"), S(u"LTC/USDT")}},
        {"frozen too", {S(u"LTC/USDT"), S(u"ETH/USDT")}, true, {S(u"BTC/USDT"), S(u"LTC/USDT"), S(u"ETH/USDT")}},
        {"none ticked", {}, false, {S(u"BTC/USDT")}},
        {"hostile name", {injected}, true, {S(u"BTC/USDT")}},
    };
    const QStringList all{S(u"BTC/USDT"), S(u"LTC/USDT"), S(u"ETH/USDT"), S(u"XRP/USDT")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database().execute(S(u"delete from VALUTNAYAPARA"));
        storedRow(S(u"BTC/USDT"), S(u"нет"));
        storedRow(S(u"LTC/USDT"), S(u"нет"));
        storedRow(S(u"ETH/USDT"), S(u"да"));
        storedRow(S(u"XRP/USDT"), S(u"нет"));
        const QStringList pairs = pr::massEditPairs(S(u"BTC/USDT"), c.ticked, c.withFrozen, S(u"EXMO"));
        ASSERT_TRUE(pr::updatePair(formed(snapshot()), true, pairs));
        for (const QString& pair : all) {
            SCOPED_TRACE(pair.toStdString());
            const bool changed = c.changed.contains(pair);
            EXPECT_EQ(stored(S(u"PROCENTSELL"), pair), changed ? S(u"1") : S(u"9"));
            // The mass form never writes the price limit or the first sell, the edited pair's neither.
            EXPECT_EQ(stored(S(u"DONOTBUYIFTHEPRICEISHIGH"), pair), S(u"77"));
            EXPECT_EQ(stored(S(u"FIRSTSELLQUANTITY"), pair), S(u"4.0"));
        }
    }
}

TEST_F(PairRecordWrites, MassEditOfManyPairsIsOneTransaction)
{
    // More pairs than one IN list holds, the last one refused: no row may change.
    QStringList pairs;
    for (int i = 0; i < 1200; ++i) {
        const QString pair = S(u"P%1/USDT").arg(i);
        pairs << pair;
        storedRow(pair, S(u"нет"));
    }
    testsupport::refuseRows(database(), S(u"update"), S(u"VALUTNAYAPARA"), S(u"old.VALPAIR = 'P1199/USDT'"));
    pr::ControlsSnapshot s = snapshot();
    s.pair = pairs.first();
    EXPECT_FALSE(pr::updatePair(formed(s), true, pairs));
    EXPECT_EQ(database().scalar(S(u"select count(*) from VALUTNAYAPARA where PROCENTSELL = '1'")), S(u"0"));

    database().execute(S(u"drop trigger REFUSE_VALUTNAYAPARA_update"));
    EXPECT_TRUE(pr::updatePair(formed(s), true, pairs));
    EXPECT_EQ(database().scalar(S(u"select count(*) from VALUTNAYAPARA where PROCENTSELL = '1'")), S(u"1200"));
}

} // namespace
