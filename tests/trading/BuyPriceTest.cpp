// The buy price, the quantity an amount pays for and the re-purchase quantity on a real database: the base price by
// TIMEPRICE, the cut by exchange, the quantity counted down in units of 0.00000001 (also where a double no longer
// changes by that step), and the deposit rules shared with the next buy.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/ordercreate/BuyPrice.h"

namespace {

using testsupport::S;

class BuyPrice : public DatabaseTest
{
protected:
    BuyPrice() : m_oldCurrencies(ArrayCriptovaluta.get()), m_oldProcentBuy(ValPairProcentBuy.get())
    {
        ArrayCriptovaluta.set({S(u"BTC"), S(u"USDT")});
        ViewBalanceStore.clear();
        // Two price decimals for BTC/USDT, none for ETH/USDT.
        for (const char16_t* table : {u"BINANCE_LIMITS", u"EXMO_LIMITS"}) {
            database().execute(
                S(u"insert into %1 (VALUTNAYAPARA, TICKSIZE) values ('BTC/USDT', '0.01000000')").arg(S(table)));
            database().execute(
                S(u"insert into %1 (VALUTNAYAPARA, TICKSIZE) values ('ETH/USDT', '1.00000000')").arg(S(table)));
        }
    }
    ~BuyPrice() override
    {
        setUpdateDepoProcentFiksHook({});
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set(m_oldCurrencies);
        ValPairProcentBuy.set(m_oldProcentBuy);
        ValPairDepoReleased.store(0);
    }

    void pairRow(const QString& pair, const QString& birza, const QString& timePrice)
    {
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, TIMEPRICE) values ('%1', '%2', '%3')")
                               .arg(pair, birza, timePrice));
    }
    // DEPOREALISED, DEPO, DEPOPROCENT, DEPOPROCENTFIKS, DEPOPROCENTFIRSTBALANCE of BTC/USDT on BINANCE.
    void depoRow(const QStringList& depo)
    {
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPOREALISED, DEPO, DEPOPROCENT, "
                             u"DEPOPROCENTFIKS, DEPOPROCENTFIRSTBALANCE) values ('BTC/USDT', 'BINANCE', '%1', '%2', "
                             u"'%3', '%4', '%5')")
                               .arg(depo.value(0), depo.value(1, S(u"0")), depo.value(2, S(u"0")),
                                    depo.value(3, S(u"0")), depo.value(4, S(u"0"))));
    }

    QStringList m_oldCurrencies;
    QString m_oldProcentBuy;
};

TEST_F(BuyPrice, PriceBelowTheMarketByTimePriceAndExchange)
{
    for (const char16_t* birza : {u"BINANCE", u"EXMO", u"YOBIT", u"POLONIEX"}) {
        pairRow(S(u"BTC/USDT"), S(birza), S(u"180"));
        pairRow(S(u"ETH/USDT"), S(birza), S(u"180"));
        pairRow(S(u"LTC/USDT"), S(birza), S(u"0"));
    }
    const struct
    {
        const char* what;
        const char16_t* birza;
        const char16_t* pair;
        const char16_t* percent;
        const char16_t* buy;
        const char16_t* sell;
        const char16_t* expected;
    } cases[] = {
        {"mean of buy and sell, two decimals", u"BINANCE", u"BTC/USDT", u"1", u"100", u"102", u"99.99"},
        {"percent with a comma", u"BINANCE", u"BTC/USDT", u"1,0", u"100", u"102", u"99.99"},
        {"the cut truncates", u"EXMO", u"BTC/USDT", u"0", u"0.123456789", u"0.123456789", u"0.12"},
        {"no decimals", u"EXMO", u"ETH/USDT", u"0", u"0.123456789", u"0.123456789", u"0"},
        {"no decimals drop the point", u"BINANCE", u"ETH/USDT", u"1", u"100", u"102", u"99"},
        {"eight decimals on YOBIT", u"YOBIT", u"BTC/USDT", u"1", u"100", u"102", u"99.99000000"},
        {"unknown exchange", u"POLONIEX", u"BTC/USDT", u"1", u"100", u"102", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ValPairProcentBuy.set(S(c.percent));
        EXPECT_EQ(GetPriceProcentDown(S(c.buy), S(c.sell), S(c.pair), S(c.birza)), S(c.expected));
    }

    // TIMEPRICE "0": the buy price alone is the base (LTC/USDT has no limits row: no decimals).
    database().execute(S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('LTC/USDT', '0.01000000')"));
    ValPairProcentBuy.set(S(u"1"));
    EXPECT_EQ(GetPriceProcentDown(S(u"100"), S(u"102"), S(u"LTC/USDT"), S(u"BINANCE")), S(u"99.00"));
    EXPECT_EQ(GetPriceProcentDown(S(u"100"), S(u"102"), S(u"LTC/USDT"), S(u"YOBIT")), S(u"99.00000000"));
}

TEST_F(BuyPrice, QuantityIsTheLargestThatTheAmountPays)
{
    const struct
    {
        const char16_t* price;
        double amount;
        const char16_t* expected;
    } cases[] = {
        {u"3", 10, u"3.33333333"},  // the start costs 9.99999999
        {u"3", 2, u"0.66666666"},   // the start 0.66666667 costs 2.00000001: one step down
        {u"0,5", 1, u"2.00000000"}, // a comma in the price
        {u"0", 5, u"0"},            // no division
        {u"0.00", 5, u"0"},
        {u"-3", 10, u"0"},          // a price below zero: nothing, not an endless count
        {u"3", 0, u"0.00000000"},
        {u"3", -10, u"-3.33333334"}, // a negative amount: a negative quantity that "pays" it
        // Exact quotients whose cost in double lands a hair above the amount (100 * 0.0035 = 0.35000000000000003)
        {u"0.0035", 0.35, u"100.00000000"},
        {u"0.1", 0.3, u"3.00000000"},
        {u"0.07", 0.21, u"3.00000000"},
        {u"0.01", 1.13, u"113.00000000"},
        {u"123.45", 1234.5, u"10.00000000"},
        {u"0.0035", 0.3499965, u"99.99900000"},  // a true 99.999
        {u"0.0035", 0.34999999, u"99.99999714"}, // just below 100: the cut stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << S(c.price).toStdString() << " " << c.amount);
        EXPECT_EQ(GetQuantityBySumma(S(c.price), c.amount), S(c.expected));
    }
}

TEST_F(BuyPrice, QuantityBeyondTheResolutionOfADoubleStillEndsAndPays)
{
    // 200 USDT of a coin at 0.00000081: about 2.5 * 10^8 coins, where 0.00000001 is below a double's step.
    const double price = 0.00000081;
    const QString quantity = GetQuantityBySumma(S(u"0.00000081"), 200);
    const double q = numbers::parse(quantity);
    EXPECT_LE(q * price, 200.0 * (1 + 1e-12)) << quantity.toStdString(); // no more than double noise above
    EXPECT_NEAR(q, 200 / price, 0.001) << quantity.toStdString();
    EXPECT_EQ(quantity.section(u'.', 1).size(), 8) << quantity.toStdString();

    // Beyond what 64-bit units count (10^12 coins) the start comes back as it is.
    EXPECT_EQ(GetQuantityBySumma(S(u"0.000001"), 1e6), S(u"1000000000000.00000000"));
}

TEST_F(BuyPrice, RePurchaseBuysWhatTheDepositLeaves)
{
    const struct
    {
        const char* what;
        QStringList depo; // DEPOREALISED, DEPO, DEPOPROCENT, DEPOPROCENTFIKS, DEPOPROCENTFIRSTBALANCE
        const char16_t* expected;
        double realised;
        const char16_t* raise;
    } cases[] = {
        {"fixed deposit", {S(u"40"), S(u"100")}, u"20.00000000", 40, u""},
        {"deposit reached", {S(u"100"), S(u"100")}, u"0.00000000", 100, u""},
        {"deposit passed", {S(u"130"), S(u"100")}, u"-10.00000000", 130, u""},
        // The fixed percent deposit is read after the raise, which the fake makes 100.
        {"raised fixed percent deposit",
         {S(u"40"), S(u"0"), S(u"10"), S(u"40"), S(u"400")},
         u"20.00000000",
         40,
         u"BTC/USDT|BINANCE|10|1000.00000000"},
        {"fixed percent deposit without growth",
         {S(u"10"), S(u"0"), S(u"10"), S(u"40"), S(u"1000")},
         u"10.00000000",
         10,
         u""},
    };
    QStringList raises;
    setUpdateDepoProcentFiksHook(
        [&](const QString& pair, const QString& birza, const QString& procent, const QString& balance) {
            raises.append(QStringList{pair, birza, procent, balance}.join(u'|'));
            database().execute(S(u"update VALUTNAYAPARA set DEPOPROCENTFIKS='100'"));
        });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(S(u"delete from VALUTNAYAPARA"));
        depoRow(c.depo);
        ViewBalanceStore.set(S(u"USDT"), S(u"1000"), S(u"0"));
        ValPairDepoReleased.store(-1);
        raises.clear();

        EXPECT_EQ(GetDepoValPairRePurchase(S(u"BTC/USDT"), S(u"BINANCE"), S(u"3")), S(c.expected));
        EXPECT_EQ(ValPairDepoReleased.load(), c.realised);
        EXPECT_EQ(raises.join(u'\n'), S(c.raise));
    }
}

} // namespace
