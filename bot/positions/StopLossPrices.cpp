/*
 * Computes stop-loss and trailing prices from the pair's or the pump group's percentages, writes
 * them to the ORDERBUY rows and builds the texts shown about them. A first stop loss comes from
 * the bought price; after a pair edit it is stored together with a cleared trailing price, so that
 * activation has to be reached again. A TRAILINGPRICE of zero marks a row whose trailing stop is
 * not active, and the activation price shown here follows the same formula as the trailing step.
 * Display routines answer with a neutral text when a stored amount cannot be read, while the
 * writers report a failed statement through their DbFailureSite.
 */
#include "positions/StopLoss.h"

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "database/fb/Query.h"
#include "positions/StopLossCommon.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "trading/ordercreate/OrderDescription.h"

namespace positions {

using namespace detail;

namespace {

using accessor::Definition;
using accessor::SetWise;
using Q = TDM::Q;

// A sell order's first stop loss: "0", the percent price when a percent is set, the fixed price when one is set.
QString sellStopLoss(double price, const QString& percentText, const QString& fixedText)
{
    QString result = QStringLiteral("0");
    const double percent = amount(percentText);
    // With a price of 200 and 3 percent the stop is 200 - 200 * 3 / 100 = 194.00000000. A fixed
    // price of 150 then replaces it, whatever the percent gave, because the fixed price is looked
    // at last.
    if (!isZero(percent))
        result = price8(price - price * percent / 100);
    const double fixed = amount(fixedText);
    if (!isZero(fixed))
        result = price8(fixed);
    return result;
}

// Shared by the count and the id query, so both select the same rows. The null test stands beside
// the comparison with '0' because a row that never had a trailing price may hold either.
constexpr QStringView WhereTrailing =
    u"where BIRZA=:birza AND SELLYES=:sellyes AND SELL=:sell AND (TRAILINGPRICE<>'0' AND TRAILINGPRICE IS NOT NULL)";
constexpr Definition TrailingCount{.name = u"GetActiveOrdersWithTrailingStopFormOrderBuy",
                                   .select = u"select count(ORDERIDSELL) from ORDERBUY",
                                   .where = WhereTrailing,
                                   .pair = Q::QueryFormSelect,
                                   .report = DbReport::MessageBox};
constexpr Definition TrailingIds{.name = u"GetActiveOrdersWithTrailingStopFormOrderBuy",
                                 .select = u"select ORDERIDSELL from ORDERBUY",
                                 .where = WhereTrailing,
                                 .pair = Q::QueryFormSelect,
                                 .report = DbReport::MessageBox};
constexpr Definition MarkedOpenCount{.name = u"GetActiveOrdersWithTrailingStop",
                                     .select = u"select count(ORDERID) from OPENORDERS",
                                     .where = u"where BIRZA=:birza AND VALUTNAYAPARA=:valpair AND TRAILINGSTOP<>'---' ",
                                     .report = DbReport::DetailOnly};
constexpr Definition MarkedOpenText{.name = u"GetActiveOrdersWithTrailingStop",
                                    .select = u"select TRAILINGSTOP from OPENORDERS",
                                    .where = u"where BIRZA=:birza AND VALUTNAYAPARA=:valpair AND ORDERID=:orderid ",
                                    .report = DbReport::DetailOnly};
constexpr Definition GainStopText{.name = u"GetWebServerGenereateTrailingStopExist",
                                  .select = u"select STOPLOSS from OPENORDERS",
                                  .where = u"where BIRZA=:birza AND VALUTNAYAPARA=:valpair AND ORDERID=:orderid",
                                  .pair = Q::QueryWebServer};
// The filter of GainStopCount without its pair, grouped by pair, so one query can give the counts
// of many pairs. Both filters have to change together; a pair without a matching row does not
// appear in the grouped result at all.
constexpr SetWise GainStopRows{.select = u"select VALUTNAYAPARA, count(STOPLOSS) from OPENORDERS",
                                .where = u"where upper(STOPLOSS) LIKE upper ('%+%') AND BIRZA=:birza",
                                .groupBy = u"group by VALUTNAYAPARA",
                                .keys = {u"valpair"}};
constexpr Definition GainStopCount{.name = u"GetWebServerGenereateTrailingStopExist",
                                   .select = u"select count(STOPLOSS) from OPENORDERS",
                                   .where = u"where upper(STOPLOSS) LIKE upper ('%+%') AND VALUTNAYAPARA=:valpair AND "
                                            u"BIRZA=:birza",
                                   .pair = Q::QueryWebServer,
                                   .setWise = &GainStopRows};

} // namespace

QString GetStopLossPriceOrder(const QString& type, const QString& price, const QString& pair, const QString& birza,
                              bool pump, const QString& threadName)
{
    const double buy = amount(price);
    // The pump branch stands before the pair's switch and the type test, so neither can turn a
    // pump stop loss off. With a price of 50 and a group percent of 4 the result is 48.00000000.
    if (pump) {
        const QString group = GetPumpGroupRazradnostValPair(threadName, birza, pair);
        const double percent = amount(GetStopLossPump(birza, group, threadName));
        return price8(buy - buy * percent / 100);
    }
    if (GetStopLoss(pair, birza) != u"да")
        return QStringLiteral("0");
    if (type != u"sell")
        return QStringLiteral("0");
    return sellStopLoss(buy, GetStopLossProcent(pair, birza), GetStopLossFiks(pair, birza));
}

QString GetStopLossPriceManual(const QString& price, const QString& pair, const QString& birza)
{
    // No switch and no type are asked here: the caller gets the percent or fixed price even for a
    // pair whose stop loss is off, and "0" only when neither is set.
    return sellStopLoss(amount(price), GetStopLossProcentManual(pair, birza), GetStopLossFiksManual(pair, birza));
}

void EditValPairUpdateStopLoss(const QString& type, const QString& buyPrice, const QString& orderIdSell,
                               const QString& pair, const QString& birza)
{
    double oldValue = 0;
    try {
        // The old value serves the log line alone, so a failure to read it must not stop the
        // update.
        oldValue = GetStopLossCurrentBuy(orderIdSell, pair, birza);
    } catch (const std::exception&) {
        oldValue = 0; // a stored text that is no number shows as 0; the new value replaces it
    }
    const QString oldText = price8(oldValue);
    const QString newText = GetStopLossPriceOrder(type, buyPrice, pair, birza, false, {});
    // The exact text "0" means that no stop loss applies; a computed price has eight decimals and
    // cannot equal it. In that case nothing is written, and the row keeps both its stop loss and
    // its trailing price.
    if (newText == u"0")
        return;
    const QString quote = quoteOf(pair);
    const QString figures =
        GetHoldOrderBuyExtended(pair, orderIdSell, QStringLiteral("sell"), QStringLiteral("long"), birza, {});
    DbFailureSite site;
    site.tag = procedureTag(u"EditValPairUpdateStopLoss");
    site.ownMessage = QStringLiteral("ОШИБКА! Не удалось обновить запись о изменении StopLoss");
    // Both columns go out in one statement. A new stop loss beside an old trailing price would
    // make the next trailing step treat the row as already activated and skip the activation
    // price.
    const bool stored = accessor::runStatement(
        Q::QueryUpdate, site,
        {QStringLiteral("update ORDERBUY"), QStringLiteral("set STOPLOSS=:stoploss,TRAILINGPRICE=:trailing"),
         QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERIDSELL=:orderidsell")},
        [&](fb::Query& q) {
            q.setParam(u"stoploss", newText);
            q.setParam(u"trailing", QStringLiteral("0"));
            q.setParam(u"valpair", pair);
            q.setParam(u"birza", birza);
            q.setParam(u"orderidsell", orderIdSell);
        });
    if (!stored)
        return;
    // %4 appears twice, since the quote currency follows the old and the new price alike; the list
    // therefore has five values for six places.
    AddLog(QStringLiteral("Ручное обновление. По ордеру %1%2 изменено значение StopLoss c %3 %4 на %5 %4"),
           {orderIdSell, figures, oldText, quote, newText});
}

void TrailingStopPriceUpdate(const QString& orderIdSell, const QString& price, const QString& pair,
                             const QString& birza, const QString& threadName, const HeldRow& held)
{
    // A sell order id wins over a held row when both are given; the row's IDNUMBER is used only
    // while the id is empty.
    const bool byRow = orderIdSell.isEmpty() && held.given();
    // An empty thread name selects the common update pair, a band name the pair of that band. A
    // name without a pair ends the call here, with nothing written.
    const std::optional<Q> queryPair =
        threadName.isEmpty() ? std::optional<Q>(Q::QueryUpdate) : accessor::bandPair(threadName);
    if (!queryPair)
        return;
    const bool pump = !threadName.isEmpty();
    const QString figures = byRow ? GetHoldOrderBuyExtended(pair, held.orderIdBuy, QStringLiteral("buy"),
                                                            QStringLiteral("long"), birza, threadName)
                                  : GetHoldOrderBuyExtended(pair, orderIdSell, QStringLiteral("sell"),
                                                            QStringLiteral("long"), birza, threadName);
    DbFailureSite site;
    site.tag = functionTag(u"TrailingStopPriceUpdate");
    site.report = pump ? DbReport::PumpLog : DbReport::Log;
    site.threadName = threadName;
    site.ownMessage = (pump ? threadName + QStringLiteral(" ") : QString()) +
                      QStringLiteral("ОШИБКА! не удалось обновить данные по TrailingStop по ордеру %1%2");
    site.ownOutside = {byRow ? held.orderIdBuy : orderIdSell, figures};
    // The result is not returned: a failure shows only in the log, and the trailing price stays as
    // it was. For a held row the null test keeps the update away from a row that has received a
    // sell order since it was read.
    accessor::runStatement(
        *queryPair, site,
        {QStringLiteral("update ORDERBUY"), QStringLiteral("set TRAILINGPRICE=:price"),
         byRow ? QStringLiteral("where IDNUMBER=:key AND ORDERIDSELL is null AND VALUTNAYAPARA=:valpair "
                                "AND BIRZA=:birza")
               : QStringLiteral("where ORDERIDSELL=:key AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
        [&](fb::Query& q) {
            q.setParam(u"price", price);
            q.setParam(u"key", byRow ? held.idNumber : orderIdSell);
            q.setParam(u"valpair", pair);
            q.setParam(u"birza", birza);
        });
}

QString GetTrailingStopActivationPrice(const QString& orderIdSell, const QString& pair, const QString& birza, bool pump,
                                       const QString& threadName)
{
    try {
        const double step = GetTrailingStopPorog(pair, birza, pump, threadName);
        const SellRow row = readSellRow(pair, orderIdSell, birza, threadName);
        // Not active yet: the price shown is the one that activates the trailing stop. Buy 100,
        // fee 0.1 and step 1 give 100 + 0.2 + 1 = 101.20000000; the fee counts twice, for the
        // purchase and the sale.
        if (isZero(row.trailing)) {
            if (isZero(row.buy))
                return QStringLiteral("---");
            return price8(row.buy + row.buy * 2 * row.fee / 100 + row.buy * step / 100);
        }
        // Active: the next event is a raise, one step above the present stop loss. A stop of 100.4
        // with step 1 gives 101.40400000.
        return price8(row.stop + row.stop * step / 100);
    } catch (const std::exception&) {
        return QStringLiteral("---"); // a step setting that is no number: no price to show
    }
}

void UpdateFirstTrailingStop(int mode, const QString& birza)
{
    if (mode != 0 && mode != 1)
        return;
    DbFailureSite site;
    site.tag = procedureTag(u"UpdateFirstTrailingStop");
    site.report = DbReport::MessageBox;
    accessor::runStatement(Q::QueryUpdate, site,
                           {QStringLiteral("update VALUTNAYAPARA"),
                            QStringLiteral("set TRAILINGSTOPFIRSTPROCENT=:TRAILINGSTOPFIRSTPROCENT"),
                            QStringLiteral("where BIRZA=:birza")},
                           [&](fb::Query& q) {
                               // Written to every pair of the exchange at once. A trailing step
                               // reads the pair's percent only while the common one is zero, so
                               // after mode 0 with no common percent the first stop loss covers
                               // just the purchase and the two fees.
                               q.setParam(u"TRAILINGSTOPFIRSTPROCENT",
                                          mode == 0 ? QStringLiteral("0") : QStringLiteral("0.2"));
                               q.setParam(u"birza", birza);
                           });
}

QStringList GetActiveOrdersWithTrailingStopFormOrderBuy(const QString& birza)
{
    // Count and list take the same three parameters; "Нет" for SELLYES together with "Да" for SELL
    // picks the rows that are up for sale and not sold yet.
    return accessor::readList(TrailingCount, TrailingIds, {{u"birza", birza}, {u"sellyes", u"Нет"}, {u"sell", u"Да"}});
}

QString GetActiveOrdersWithTrailingStop(const QString& orderId, const QString& pair, const QString& birza)
{
    // Stays empty when the query fails or returns no row. The caller then gets an empty text,
    // which differs from "---", the answer for a pair with no marked order.
    std::optional<int> count;
    if (!accessor::runFrame(MarkedOpenCount, {{u"birza", birza}, {u"valpair", pair}}, {},
                            [&](fb::Query& q) { count = q.asInteger(0); }) ||
        !count)
        return {};
    if (*count == 0)
        return QStringLiteral("---");
    if (*count == 2)
        return QStringLiteral("2 активных");
    if (*count >= 3)
        return QStringLiteral("более 2х активных");
    // One marked order is left at this point, but it need not be the asked one: the text is read
    // by order id, so another order of the pair gets its own value or "---".
    const QString text =
        accessor::readText(MarkedOpenText, {{u"birza", birza}, {u"valpair", pair}, {u"orderid", orderId}}, u"---");
    // These texts go out as stored: the first two hold no price to cut, and for YOBIT no tick size
    // is applied.
    if (text.isEmpty() || text == u"---" || birza == u"YOBIT")
        return text;
    // The price is cut to the pair's tick; a short note after it ("(+1)") stays beside it.
    const qsizetype blank = text.indexOf(u' ');
    // Only the part before the first blank is a number; the cutting routine must not be given the
    // rest of the text.
    const QString number = blank < 0 ? text : text.left(blank);
    QString result = numbers::cutOrFillDecimals(number, GetLimitsTickSize(pair, birza));
    if (blank >= 0) {
        const QString rest = text.mid(blank + 1);
        if (rest.size() < 4)
            result += u' ' + rest;
    }
    return result;
}

bool GetWebServerGenereateTrailingStopExist(const QString& orderId, const QString& pair, const QString& birza)
{
    // Without an order id the question is about the pair as a whole: one row with a plus sign in
    // its stop-loss text is enough.
    if (orderId.isEmpty())
        return accessor::readExists(GainStopCount, {{u"valpair", pair}, {u"birza", birza}});
    return accessor::readText(GainStopText, {{u"birza", birza}, {u"valpair", pair}, {u"orderid", orderId}})
        .contains(u'+');
}

QString GetStopLossProfitProcentView(const QString& orderIdSell, const QString& price, const QString& pair,
                                     const QString& birza)
{
    try {
        double quantity = GetQuantitySell(pair, orderIdSell, birza);
        // The exchange fee is taken from the quantity, not from the price, and only while the
        // setting is "true", which is also its default.
        if (GetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"true") == u"true")
            quantity -= quantity * KomissiyaBirza.load() / 100;
        const double spent = GetOrderSells(pair, orderIdSell, birza, QStringLiteral("sell"));
        // The amount spent is the divisor below; without it there is no percentage to show.
        if (isZero(spent))
            return QStringLiteral("0.00");
        // Quantity 10 less a fee of 0.1 percent is 9.99. At a price of 11 against 100 spent this
        // gives 11 * 9.99 * 100 / 100 - 100 = 9.89.
        return percent2(amount(price) * quantity * 100 / spent - 100);
    } catch (const std::exception&) {
        return QStringLiteral("0.00"); // a stored amount that is no number gives no estimate
    }
}

} // namespace positions
