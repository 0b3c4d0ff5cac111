/*
 * Cuts the link between a cancelled sell order and the rows it was to sell, first in ORDERBUY and
 * then, for a pump order, in ORDERBUYPUMP. Both updates run on one query pair, chosen by the
 * thread name, and the second is tried only when the first succeeded.
 */
#include "trading/booking/StopLossBookkeeping.h"

#include "database/Accessor.h"
#include "database/fb/Query.h"

#include <optional>

void StopLossUpdateHystoryOrder(const QString& orderIdSell, const QString& birza, bool isPump,
                                const QString& threadName)
{
    std::optional<TDM::Q> pair;
    if (threadName.isEmpty())
        pair = TDM::Q::QueryUpdate;
    else
        pair = accessor::bandPair(threadName);
    if (!pair)
        return;

    DbFailureSite site;
    site.tag = procedureTag(u"StopLossUpdateHystoryOrder");
    // The || is taken before the ?:, so either a pump order or a band thread is enough for the
    // pump log.
    site.report = isPump || !threadName.isEmpty() ? DbReport::PumpLog : DbReport::Log;
    site.threadName = threadName;
    const bool detached = accessor::runStatement(
        *pair, site,
        {QStringLiteral("update ORDERBUY"), QStringLiteral("set SELL=:sell,SUMM=:summ,ORDERIDSELL=:newid"),
         QStringLiteral("where ORDERIDSELL=:id AND TYPERECORDS=:typerecors AND BIRZA=:birza")},
        [&](fb::Query& q) {
            q.setParam(u"sell", QStringLiteral("Нет"));
            q.setParam(u"summ", QString());
            // ORDERIDSELL is both searched and set: :id holds the old order, :newid the Null. Once
            // this has run, a repeat finds no row to change.
            q.setParamNull(u"newid");
            q.setParam(u"id", orderIdSell);
            q.setParam(u"typerecors", QStringLiteral("ботом"));
            q.setParam(u"birza", birza);
        });
    if (!detached || !isPump)
        return;

    // The pump row's failure lines carry ". " after the thread name.
    site.separator = QStringLiteral(". ");
    // Unlike the first update this one has no TYPERECORDS condition: the order id and the exchange
    // alone pick the rows.
    accessor::runStatement(*pair, site,
                           {QStringLiteral("update ORDERBUYPUMP"),
                            QStringLiteral("set PRICE=:price,ORDERSELLS=:sells,ORDERIDSELL=:newid"),
                            QStringLiteral("where ORDERIDSELL=:id AND BIRZA=:birza")},
                           [&](fb::Query& q) {
                               q.setParam(u"price", QStringLiteral("0"));
                               q.setParam(u"sells", QStringLiteral("0"));
                               q.setParamNull(u"newid");
                               q.setParam(u"id", orderIdSell);
                               q.setParam(u"birza", birza);
                           });
}
