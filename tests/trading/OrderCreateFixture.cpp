#include "OrderCreateFixture.h"

#include "LogAssert.h"
#include "exchanges/Limits.h"
#include "exchanges/OrderRequests.h"
#include "positions/FormAddDepoShort.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/InternetCheck.h"
#include "trading/OrderCreate.h"

using testsupport::S;

OrderCreateTest::OrderCreateTest(testsupport::ExchangeDialect dialect)
{
    startFake(dialect);
    ArrayValutnayaPara.set({Pair});
    ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC")});
    KomissiyaBirza = 0;
    BotRunning = true;
    ValPairTypeStrategy.set({});
    ordercreate::setPreparedOrderHook([this](const QString& birza, const exchanges::OrderFields& order) {
        std::lock_guard lock(m_mutex);
        m_sent << QStringList{birza, order.symbol, order.type, order.quantity, order.price}.join(u'|');
    });
    pairRows(exchangeName(dialect));
}

OrderCreateTest::~OrderCreateTest()
{
    ordercreate::setPreparedOrderHook({});
    setQuantitySellFromBalanceHook({});
    KomissiyaBirza = 0;
    BotRunning = false;
    ValPairTypeStrategy.set({});
    TrashOrderRecancel = false;
    EmulationMode = false;
    PumpEmulationMode = false;
    MarketOrderActive = false;
    SellTypeMinimal = false;
    FormAddDepoShort.PriceShortBuy.set({});
    http::setEchoFactory({});
}

void OrderCreateTest::pairRows(const QString& birza)
{
    sql(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPO, DEPOPROCENT, DEPOREALISED, DEPOPROCENTFIKS, "
                       "NOTBUY, HIGHTPROFIT) values ('%1', '%2', '1000', '0', '0', '0', 'нет', 'нет')")
            .arg(Pair, birza));
    sql(QStringLiteral("insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL, MIN_QUANTITY, "
                       "MAX_QUANTITY, MIN_PRICE, MAX_PRICE, MIN_AMOUNT, MAX_AMOUNT) values ('%1', '%2', '1000', "
                       "'1000', '0.001', '100000', '0.00000001', '100000', '0.00000001', '10000000')")
            .arg(Pair, birza));
    if (birza != u"YOBIT")
        sql(QStringLiteral("insert into %1_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values ('%2', '0.00000100', "
                           "'0.00100000')")
                .arg(birza, Pair));
}

void OrderCreateTest::digits(int tick, int step)
{
    const auto size = [](int n) { return *exchanges::stepOfDigits(n); };
    sql(QStringLiteral("update EXMO_LIMITS set TICKSIZE = '%1', STEPSIZE = '%2'").arg(size(tick), size(step)));
}

void OrderCreateTest::conf(QStringView section, QStringView key, QStringView value)
{
    SetConfValue(section, key, value);
}

ordercreate::Inputs OrderCreateTest::order(const QString& type, const QString& quantity, const QString& price)
{
    return {.InNameBirza = S(u"EXMO"),
            .InValutnayaPara = Pair,
            .InQuantity = quantity,
            .InPrice = price,
            .InType = type,
            .InPosition = S(u"long")};
}

void OrderCreateTest::place(const ordercreate::Inputs& in)
{
    OrderCreate(in.InNameBirza, in.InValutnayaPara, in.InQuantity, in.InPrice, in.InType, in.InOrderIDBuy,
                in.InMaxProfitPriceSell, in.InNumberIDBD, in.InPosition, in.InTypeMinimal, in.InTrailingUpdate,
                in.InPumpOrder, in.InTypePumpPotok, in.UpdateTrailingStopPricePotok, in.InFirstSell,
                in.InManualAddShort, in.InActiveShortTrailing);
}

OrderCreateTest::Placed OrderCreateTest::placeAndWatch(const ordercreate::Inputs& in)
{
    const qsizetype linesBefore = logLines().size();
    const qsizetype sentBefore = sent().size();
    place(in);
    return {sent().mid(sentBefore), logLines().mid(linesBefore)};
}

QStringList OrderCreateTest::sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

int OrderCreateTest::historyRows()
{
    return database().scalar(S(u"select count(*) from ORDERCREATE_HISTORY")).toInt();
}

QStringList OrderCreateTest::pumpLines() const
{
    return testsupport::dayLogTexts(testsupport::DayLog::Pump);
}

QStringList OrderCreateTest::linesWith(const QString& text) const
{
    return logLines().filter(text);
}
