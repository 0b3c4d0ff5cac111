/*
 * Sets or clears the price-jump counter with one update statement on QueryUpdate, for a single
 * pair or for a whole exchange. The callbacks bind the parameters that the statement text names,
 * so both have to change together. Cleared means Null, which GetZashitaCeniCount in mode 1 reads
 * as 0.
 */
#include "database/accessors/PriceRows.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"

void ZashitaCeniValPair(const QString& pair, const QString& exchange, const QString& mode, quint16 count)
{
    accessor::runStatement(TDM::Q::QueryUpdate, {.tag = procedureTag(u"ZashitaCeniValPair")},
                           {QStringLiteral("update PRICEALLVALUTNAYAPARA"),
                            QStringLiteral("set ZASHITACENICOUNT=:count"),
                            QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
                           [&](fb::Query& q) {
                               // The comparison is exact: "Update" would clear the counter too,
                               // and `count` is then ignored.
                               if (mode == u"update")
                                   q.setParam(u"count", QString::number(count));
                               else
                                   q.setParamNull(u"count");
                               q.setParam(u"valpair", pair);
                               q.setParam(u"birza", exchange);
                           });
}

void ZashitaCeniValPairAll(const QString& exchange)
{
    accessor::runStatement(TDM::Q::QueryUpdate, {.tag = procedureTag(u"ZashitaCeniValPairAll")},
                           {QStringLiteral("update PRICEALLVALUTNAYAPARA"),
                            QStringLiteral("set ZASHITACENICOUNT=:count"), QStringLiteral("where BIRZA=:birza")},
                           [&](fb::Query& q) {
                               // No pair is bound, as the where clause covers the whole exchange.
                               q.setParamNull(u"count");
                               q.setParam(u"birza", exchange);
                           });
}
