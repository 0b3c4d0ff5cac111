// The short-ladder checks on a real database: a ladder row without an exchange order id (Null or empty), and a
// ladder buy price above the current buy price replaced by that price, cut by exchange and logged.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "trading/booking/ShortLadderChecks.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using testsupport::S;

const QString Pair = QStringLiteral("BTC/USDT");

class ShortLadderChecks : public DatabaseTest
{
protected:
    void ladderRow(const QString& idShort, const QString& orderIdSql, const QString& birza = S(u"BINANCE"))
    {
        database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, SELL) "
                             u"values ('%1', %2, 'BTC/USDT', '%3', 'buy', 'Нет')")
                               .arg(idShort, orderIdSql, birza));
    }
};

TEST_F(ShortLadderChecks, ARowWithoutOrderIdIsFound)
{
    ladderRow(S(u"1"), S(u"'O1'"));
    ladderRow(S(u"1"), S(u"'O2'"));
    ladderRow(S(u"2"), S(u"''"));
    ladderRow(S(u"3"), S(u"NULL"));
    ladderRow(S(u"4"), S(u"'O4'"));
    ladderRow(S(u"4"), S(u"NULL"), S(u"HITBTC"));
    const struct
    {
        const char16_t* idShort;
        bool expected;
    } cases[] = {{u"1", false}, {u"2", true}, {u"3", true}, {u"4", false}, {u"5", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.idShort).toStdString());
        EXPECT_EQ(GetExistOrderShortNotOrderID(Pair, S(c.idShort), S(u"BINANCE")), c.expected);
    }
    EXPECT_TRUE(GetExistOrderShortNotOrderID(Pair, S(u"4"), S(u"HITBTC")));

    // A failed read answers false: the pair is traded on. The column's index goes first, or the column stays.
    database().execute(S(u"drop index ORDERBUYSHORT_ORDERID_IDX"));
    database().execute(S(u"alter table ORDERBUYSHORT drop ORDERID"));
    EXPECT_FALSE(GetExistOrderShortNotOrderID(Pair, S(u"2"), S(u"BINANCE")));
    testsupport::expectFailureLines(
        dayLogTexts(DayLog::Main),
        {tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"функция: GetExistOrderShortNotOrderID"))});
}

TEST_F(ShortLadderChecks, APriceAboveTheMarketBecomesTheMarketPrice)
{
    database().execute(S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('BTC/USDT', '0.01000000')"));
    for (const char16_t* birza : {u"BINANCE", u"YOBIT"}) {
        database().execute(
            S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY) values ('BTC/USDT', '%1', '100.123456')")
                .arg(S(birza)));
    }
    const QString line = S(u"Рассчетная цена по позиции short валютной пары BTC/USDT выше чем текущая цена по бирже, "
                           u"изменение цены покупки с 101.5 USDT на 100.123456 USDT");
    const struct
    {
        const char16_t* birza;
        const char16_t* price;
        const char16_t* expected;
        bool logged;
    } cases[] = {
        {u"BINANCE", u"101.5", u"100.12", true},
        {u"YOBIT", u"101.5", u"100.12345600", true},
        {u"BINANCE", u"100.123456", u"100.123456", false}, // equal: unchanged
        {u"BINANCE", u"99,5", u"99,5", false},             // below: unchanged, as given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << S(c.birza).toStdString() << " " << S(c.price).toStdString());
        const int linesBefore = dayLogTexts(DayLog::Main).size();
        EXPECT_EQ(GetShortPriceBuyCorrection(Pair, S(c.price), S(c.birza)), S(c.expected));
        EXPECT_EQ(dayLogTexts(DayLog::Main).mid(linesBefore), c.logged ? QStringList{line} : QStringList{});
    }
}

} // namespace
