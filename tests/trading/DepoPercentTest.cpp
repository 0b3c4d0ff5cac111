// The deposit percent helpers of the pair windows on a real database: the percents a quote currency's pairs claim
// and the test whether the free balance covers a deposit.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "trading/booking/RealisedDepo.h"

namespace {

using testsupport::S;

class DepoPercent : public DatabaseTest
{
protected:
    DepoPercent() : m_oldCurrencies(ArrayCriptovaluta.get())
    {
        ArrayCriptovaluta.set({S(u"BTC"), S(u"USDT"), S(u"USD"), S(u"LTC")});
        ViewBalanceStore.clear();
        for (const auto& [pair, percent] :
             {std::pair{u"BTC/USDT", u"10"}, std::pair{u"ETH/USDT", u"20"}, std::pair{u"XRP/USDT", u"0"},
              std::pair{u"ETH/BTC", u"30"}, std::pair{u"BTC/USD", u"5"}})
            pairRow(S(pair), S(u"EXMO"), S(percent));
        pairRow(S(u"LTC/USDT"), S(u"BINANCE"), S(u"40"));
    }
    ~DepoPercent() override
    {
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set(m_oldCurrencies);
    }
    void pairRow(const QString& pair, const QString& birza, const QString& percent)
    {
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPOPROCENT) values ('%1', '%2', '%3')")
                               .arg(pair, birza, percent));
    }

    QStringList m_oldCurrencies;
};

TEST_F(DepoPercent, PercentsOfTheSameQuoteCurrencyAddUp)
{
    const struct
    {
        const char16_t *pair, *birza;
        double sum;
    } cases[] = {
        {u"LTC/USDT", u"EXMO", 30},    {u"LTC/BTC", u"EXMO", 30},
        {u"LTC/USD", u"EXMO", 5},                                 // the USDT pairs are another balance
        {u"LTC/USDT", u"BINANCE", 40}, {u"LTC/USDT", u"KUNA", 0}, // no pairs
        {u"LTC/EUR", u"EXMO", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pair).toStdString() + " " + QString::fromUtf16(c.birza).toStdString());
        EXPECT_EQ(GetDepoProcentAllinValPair(S(c.pair), S(c.birza)), c.sum);
    }
    EXPECT_TRUE(m_ui.calls().isEmpty());
}

TEST_F(DepoPercent, AStoredPercentThatIsNoNumberReachesTheCaller)
{
    pairRow(S(u"DOGE/USDT"), S(u"EXMO"), S(u"abc"));
    EXPECT_THROW(GetDepoProcentAllinValPair(S(u"LTC/USDT"), S(u"EXMO")), numbers::NumberFormatError);
    EXPECT_EQ(GetDepoProcentAllinValPair(S(u"LTC/BTC"), S(u"EXMO")), 30) << "other quotes are read as before";
}

TEST_F(DepoPercent, AFailedReadShowsTheBoxAndGivesZero)
{
    database().execute(S(u"drop table VALUTNAYAPARA"));
    EXPECT_EQ(GetDepoProcentAllinValPair(S(u"LTC/USDT"), S(u"EXMO")), 0);
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")});
    EXPECT_EQ(testsupport::dayLogTexts().filter(S(u"функция: GetDepoProcentAllinValPair")).size(), 1);
}

TEST_F(DepoPercent, TheFreeBalanceCoversAnAmountUpToItself)
{
    ViewBalanceStore.set(S(u"USDT"), S(u"250.5"), S(u"0"));
    const struct
    {
        const char16_t *pair, *amount;
        bool covered;
    } cases[] = {
        {u"BTC/USDT", u"0", false},    {u"BTC/USDT", u"0.00000000", false},   {u"BTC/USDT", u"250.5", true},
        {u"BTC/USDT", u"250,5", true}, {u"BTC/USDT", u"250.50000001", false}, {u"BTC/USDT", u"100", true},
        {u"BTC/LTC", u"1", false}, // no balance of the quote currency
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.amount).toStdString());
        EXPECT_EQ(GetCheckBalanceDepo(S(c.pair), S(c.amount)), c.covered);
    }
    EXPECT_THROW(GetCheckBalanceDepo(S(u"BTC/USDT"), S(u"1.2.3")), numbers::NumberFormatError);
}

} // namespace
