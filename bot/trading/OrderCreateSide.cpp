/*
 * Words an order price as high or low against the current exchange price, and switches a pair's
 * FIRSTSELL off in the database. The two functions share no state and can be called in either
 * order: the first only reads prices, the second writes through QueryUpdate and logs after
 * success.
 */
#include "trading/OrderCreateSide.h"

#include "database/Accessor.h"
#include "database/PriceAccessors.h"
#include "database/fb/Query.h"
#include "services/DatabaseError.h"
#include "services/Log.h"
#include "services/Numbers.h"
#include "trading/OrderDescription.h"

QString GetPriceHighLow(const QString& type, const QString& price, const QString& pair, const QString& birza)
{
    const QString reference = type == u"sell" ? GetCurrentSellBirza(pair, birza) : GetCurrentBuyBirza(pair, birza);
    // A price that cannot be read counts as 0, as the price rows write a missing price.
    const double value = numbers::tryParse(price).value_or(0);
    // The reference also counts as 0 when it cannot be read, so a price of 0.5 is then "высокая",
    // while an unreadable price against a reference of 0.4 compares 0 with 0.4 and gives "низкая".
    return value > numbers::tryParse(reference).value_or(0) ? QStringLiteral("высокая") : QStringLiteral("низкая");
}

void FirstSellDisabled(const QString& pair, const QString& birza, const QString& orderId)
{
    // Used for the log line only, yet built before the update, so it is read even when the update
    // then fails.
    const QString description =
        GetHoldOrderBuyExtended(pair, orderId, QStringLiteral("sell"), QStringLiteral("long"), birza, {});
    const DbFailureSite site{.tag = procedureTag(u"FirstSellDisabled"), .report = DbReport::DetailOnly};
    const bool done =
        accessor::runStatement(TDM::Q::QueryUpdate, site,
                               {QStringLiteral("update VALUTNAYAPARA"), QStringLiteral("set FIRSTSELL=:firstsell"),
                                QStringLiteral("where VALPAIR=:valpair AND BIRZA=:birza")},
                               [&](fb::Query& q) {
                                   q.setParam(u"firstsell", QStringLiteral("нет"));
                                   q.setParam(u"valpair", pair);
                                   q.setParam(u"birza", birza);
                               });
    // After a failed statement the success line must not appear.
    if (done)
        AddLog(QStringLiteral("По валютной паре %1 отключен параметр \"Начинать с продажи\", т.к. создан ордер на "
                              "продажу %2%3"),
               {pair, orderId, description});
}
