// What follows the booked sell of a bought row: the bought-order notification and the fee remainder.

#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/fb/Query.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/ordercreate/OrderMinimal.h"

#include <optional>

namespace ordercreate {

// Announces a bought order and keeps track of the part of it that is too small to sell.
// boughtOrderNotice builds its text from the stored order, while feeRemainder works out what the
// fee and the pair's step size leave over, stores that as an unsold row, then logs and announces
// it. The insert comes before both messages, so they report only a row that was stored.
void Call::boughtOrderNotice()
{
    const QString text =
        QStringLiteral("Куплен ордер ") + InOrderIDBuy +
        GetHoldOrderBuyExtended(InValutnayaPara, InOrderIDBuy, QStringLiteral("buy"), InPosition, InNameBirza, {});
    minimal::announceBuy(text, InValutnayaPara, InNameBirza, QStringLiteral("OrderCreate"));
}

// False means only that the insert failed; having nothing to store, or no readable price, returns
// true.
bool Call::feeRemainder()
{
    // YOBIT sells the bought quantity as it is: nothing is cut, so nothing remains.
    if (InNameBirza == u"YOBIT")
        return true;
    const QString& pair = InValutnayaPara;
    const double quantity = GetQuantityBuy(pair, InOrderIDBuy, InNameBirza, false);
    const double net = quantity - feeOfBought(quantity);
    // The part of the net quantity below the sellable step. If 1 was bought, the fee took 0.001
    // and the step allows two decimals, the net 0.999 sells as 0.99 and 0.009 remains.
    const double remainder = minimal::belowStep(net, GetLimitsStepSize(pair, InNameBirza));
    if (!(remainder > 0))
        return true;

    // A failed read (reported by the reader) stores nothing rather than a row that would sell at no price.
    const std::optional<double> price = numbers::tryParse(GetOrderBuyPrice(pair, InOrderIDBuy, InNameBirza, 0));
    if (!price)
        return true;
    const minimal::UnsoldRow row = minimal::unsoldRow(InOrderIDBuy, pair, InNameBirza, remainder, *price);
    // Shared by the failure message, the log line and the notification, so the order of the
    // figures must match these placeholders; %5 is used twice.
    const QString tail = QStringLiteral("%1 (%2 %3 по цене %4 %5 на сумму %6 %5 по позиции %7)");
    const QStringList figures{InOrderIDBuy,  row.quantity, BaseCurrency, row.price,
                              QuoteCurrency, row.amount,   InPosition};
    DbFailureSite site{.tag = procedureTag(u"OrderCreate")};
    site.ownMessage = QStringLiteral("ОШИБКА! Не удалось добавить запись в БД (ордер меньше лимита) о покупке ") + tail;
    site.ownOutside = figures;
    // The commit is made inside the routine, and only while the transaction is still active.
    const bool stored = accessor::runRoutine(TDM::Q::QueryADD, site, [&](fb::Query& q, fb::Transaction& t) {
        minimal::execUnsoldInsert(q, row);
        if (t.active())
            t.commit();
        q.close();
    });
    if (!stored)
        return false;

    const QString text = QStringLiteral("В БД (ордер меньше лимита) добавлен ордер на покупку ");
    AddLog(text + tail, figures);
    minimal::announceBuy(
        (text + tail).arg(InOrderIDBuy, row.quantity, BaseCurrency, row.price, QuoteCurrency, row.amount, InPosition),
        pair, InNameBirza, QStringLiteral("OrderCreate"));
    return true;
}

} // namespace ordercreate
