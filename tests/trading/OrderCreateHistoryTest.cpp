// The order-creation journal on a real database: every call appends a row, a failure is logged in its own words
// and the caller goes on.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "trading/ordercreate/OrderCreateHistory.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;

using testsupport::S;

class OrderCreateHistoryTest : public DatabaseTest
{
protected:
    QStringList rows()
    {
        return testsupport::queryRows(
            database().admin(),
            S(u"select VALUTNAYAPARA, BIRZA, coalesce(HISTORY, 'NULL'), TYPEORDER from ORDERCREATE_HISTORY "
              u"order by TYPEORDER"));
    }
};

TEST_F(OrderCreateHistoryTest, AppendsARowPerCallEvenWithoutHistory)
{
    const QString history = S(u"InNameBirza=BINANCE\rInValutnayaPara=BTC/USDT\rInQuantity=0.5\rInType=buy");
    OrderCreateHistory(S(u"BTC/USDT"), S(u"BINANCE"), S(u"buy"), history);
    OrderCreateHistory(S(u"BTC/USDT"), S(u"BINANCE"), S(u"short"), {});
    OrderCreateHistory(S(u"BTC/USDT"), S(u"BINANCE"), S(u"short"), {});
    const QStringList expected{S(u"BTC/USDT|BINANCE|") + history + S(u"|buy"), S(u"BTC/USDT|BINANCE||short"),
                               S(u"BTC/USDT|BINANCE||short")};
    EXPECT_EQ(rows(), expected);
    EXPECT_TRUE(dayLogTexts(DayLog::Main).isEmpty());
}

TEST_F(OrderCreateHistoryTest, AFailureLogsItsOwnLineAndTheDetail)
{
    database().execute(S(u"alter table ORDERCREATE_HISTORY drop HISTORY"));
    OrderCreateHistory(S(u"BTC/USDT"), S(u"BINANCE"), S(u"buy"), S(u"InType=buy"));
    testsupport::expectFailureLines(dayLogTexts(DayLog::Main),
                                    {S(u"ОШИБКА! Не удалось добавить запись в ORDERCREATE_HISTORY"),
                                     tradingtest::detailLine({}, S(u"процедура: OrderCreateHistory"))});
    // The caller goes on: the next row is written once the table is whole again.
    database().execute(S(u"alter table ORDERCREATE_HISTORY add HISTORY blob sub_type text"));
    OrderCreateHistory(S(u"BTC/USDT"), S(u"BINANCE"), S(u"sell"), S(u"InType=sell"));
    EXPECT_EQ(rows(), QStringList{S(u"BTC/USDT|BINANCE|InType=sell|sell")});
}

} // namespace
