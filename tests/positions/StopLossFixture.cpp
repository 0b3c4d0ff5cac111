/*
 * Seeds one LTC/BTC pair, its market prices and one bought row, then lets a test rewrite them
 * through small SQL helpers and read back columns, log lines and figures. The rows and the process
 * globals must name the same exchange; m_birza holds that name for later inserts and lookups. The
 * constructor sets the globals and the destructor puts them back to zero or empty, so one test's
 * fee does not reach the next.
 */
#include "StopLossFixture.h"

#include "LogAssert.h"
#include "services/Globals.h"
#include "trading/ordercreate/OrderDescription.h"

using testsupport::S;

StopLossFixture::StopLossFixture()
{
    ActiveBirzaName.set(m_birza);
    KomissiyaBirza = 0.1;
    ProcentFirstTrailingStopValue = 0;
    sql(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, STOPLOSS, STOPLOSSPROCENT, STOPLOSSFIKS, TRAILINGSTOP, "
          u"TRAILINGSTOPPOROG, TRAILINGSTOPFIRSTPROCENT, SHORTENABLE) values ('LTC/BTC', 'EXMO', 'да', '2', '0', 'да', "
          u"'1', '0.2', 'нет')"));
    sql(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) values ('LTC/BTC', 'EXMO', '100', "
          u"'100')"));
    addRow(S(u"B1"), S(u"S1"));
}

StopLossFixture::~StopLossFixture()
{
    KomissiyaBirza = 0;
    ProcentFirstTrailingStopValue = 0;
    ActiveBirzaName.set(QString());
}

void StopLossFixture::setExchange(const QString& birza)
{
    // The updates have no where clause, so every row of these three tables moves. Rows in
    // OPENORDERS or the pump settings keep the old exchange and need their own update.
    for (const QString& table : {S(u"VALUTNAYAPARA"), S(u"PRICEALLVALUTNAYAPARA"), S(u"ORDERBUY")})
        sql(S(u"update %1 set BIRZA='%2'").arg(table, birza));
    m_birza = birza;
    ActiveBirzaName.set(birza);
}

void StopLossFixture::pairSet(const QString& assignments)
{
    sql(S(u"update VALUTNAYAPARA set %1 where VALPAIR='LTC/BTC'").arg(assignments));
}

void StopLossFixture::rowSet(const QString& assignments, const QString& orderIdSell)
{
    sql(S(u"update ORDERBUY set %1 where ORDERIDSELL='%2'").arg(assignments, orderIdSell));
}

void StopLossFixture::prices(const QString& buy, const QString& sell)
{
    sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='%1', SELL='%2'").arg(buy, sell));
}

void StopLossFixture::addRow(const QString& orderId, const QString& orderIdSell)
{
    sql(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, TYPEORDER, "
          u"PRICE, QUANTITY, ORDERSELLS, KOMISSIYA, STOPLOSS, TRAILINGPRICE, SUMMASELL, SUMM, SELL, SELLYES) values "
          u"('%1', '%2', 'LTC/BTC', '%3', 'ботом', 'long', 'buy', '100', '1', '100', '0.1', '98', '0', '1000', '1000', "
          u"'Да', 'Нет')")
            .arg(orderId, orderIdSell, m_birza));
}

QString StopLossFixture::rowValue(const QString& column, const QString& orderIdSell)
{
    // coalesce turns SQL NULL into the text NULL, so a test can tell an unset column from an empty
    // string.
    return database().scalar(
        S(u"select coalesce(%1, 'NULL') from ORDERBUY where ORDERIDSELL='%2'").arg(column, orderIdSell));
}

QStringList StopLossFixture::mainLines()
{
    return testsupport::dayLogTexts(testsupport::DayLog::Main);
}

QStringList StopLossFixture::pumpLines()
{
    return testsupport::dayLogTexts(testsupport::DayLog::Pump);
}

QString StopLossFixture::figures(const QString& orderIdSell, const QString& threadName)
{
    const QString text = GetHoldOrderBuyExtended(Pair, orderIdSell, S(u"sell"), S(u"long"), m_birza, threadName);
    // An empty text would vanish unnoticed inside an expected log line built around it, so it is
    // reported here.
    EXPECT_FALSE(text.isEmpty());
    return text;
}
