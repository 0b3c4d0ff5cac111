#include "OrderCreateFixture.h"

#include "LogAssert.h"

#include <QtCore/qurlquery.h>

#include "exchanges/Limits.h"
#include "exchanges/orders/OrderRequests.h"
#include "positions/shorts/FormAddDepoShort.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/InternetCheck.h"
#include "services/log/OnceLines.h"
#include "trading/ordercreate/OrderCreate.h"

using testsupport::S;

OrderCreateTest::OrderCreateTest()
{
    startFake(testsupport::ExchangeDialect::Exmo);
    ArrayValutnayaPara.set({Pair});
    ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC")});
    KomissiyaBirza = 0;
    BotRunning = true;
    ValPairTypeStrategy.set({});
    pairRows(S(u"EXMO"));
}

OrderCreateTest::~OrderCreateTest()
{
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
    // Each placement stands alone, as at the first pass of a working period: a line told once is told again.
    oncelines::beginPeriod();
    placeAgain(in);
}

void OrderCreateTest::placeAgain(const ordercreate::Inputs& in)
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
    using testsupport::ExchangeDialect;
    const auto value = [](const std::string& form, const char* name) {
        return QUrlQuery(QString::fromStdString(form)).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    // The type as the caller passed it, from a side and a market flag.
    const auto type = [](const QString& side, bool market) { return market ? S(u"market_") + side : side; };
    QStringList placed;
    for (const testsupport::RecordedRequest& r : m_fake->requests()) {
        if (r.method != "POST")
            continue;
        const QString birza = exchangeName(m_fake->dialect());
        QStringList fields;
        switch (m_fake->dialect()) {
        case ExchangeDialect::Exmo:
            if (r.path.ends_with("order_create"))
                fields = {value(r.body, "pair"), value(r.body, "type"), value(r.body, "quantity"),
                          value(r.body, "price")};
            break;
        case ExchangeDialect::Yobit:
            if (value(r.body, "method") == u"Trade")
                fields = {value(r.body, "pair"), value(r.body, "type"), value(r.body, "amount"), value(r.body, "rate")};
            break;
        case ExchangeDialect::Binance:
            if (r.path == "/api/v3/order")
                fields = {value(r.body, "symbol"), type(value(r.body, "side").toLower(), value(r.body, "type") == u"MARKET"),
                          value(r.body, "quantity"), value(r.body, "price")};
            break;
        case ExchangeDialect::Hitbtc:
            if (r.path.ends_with("spot/order"))
                fields = {value(r.query, "symbol"), type(value(r.query, "side"), value(r.query, "type") == u"market"),
                          value(r.query, "quantity"), value(r.query, "price")};
            break;
        case ExchangeDialect::Kuna:
            if (r.path.ends_with("/orders"))
                fields = {value(r.query, "market"),
                          type(value(r.query, "side"), value(r.query, "ord_type") == u"market"),
                          value(r.query, "volume"), value(r.query, "price")};
            break;
        }
        if (!fields.isEmpty())
            placed << (QStringList{birza} + fields).join(u'|');
    }
    return placed;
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
