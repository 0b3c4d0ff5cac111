/*
 * Sets or clears ZASHITACENICOUNT in PRICEALLVALUTNAYAPARA, for one currency pair of an exchange
 * or for every row of the exchange. Both functions work on QueryUpdate through
 * accessor::runRoutine in the same order: reset the query, build the text, bind the parameters,
 * start a transaction if none is active, execute, commit and close. Rows are only updated, so a
 * pair without a row stays without one. Neither function returns a result, so a caller cannot tell
 * from the call whether the change was stored.
 */
#include "database/PriceRows.h"

#include "database/Accessor.h"
#include "services/DataModule.h"
#include "services/DatabaseError.h"

void ZashitaCeniValPair(const QString& pair, const QString& exchange, const QString& mode, quint16 count)
{
    accessor::runRoutine(TDM::Q::QueryUpdate, {.tag = procedureTag(u"ZashitaCeniValPair")},
                         [&](fb::Query& q, fb::Transaction& t) {
                             q.close();
                             // Both functions use this one query, and addSql appends, so the text
                             // of the preceding statement has to go first.
                             q.clearSql();
                             q.addSql(QStringLiteral("update PRICEALLVALUTNAYAPARA"));
                             q.addSql(QStringLiteral("set ZASHITACENICOUNT=:count"));
                             q.addSql(QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza"));
                             // Any mode other than "update" clears the column, and count is then
                             // ignored. "update" with a count of 0 stores 0, which is not the same
                             // as NULL.
                             if (mode == u"update")
                                 q.setParam(u"count", QString::number(count));
                             else
                                 q.setParamNull(u"count");
                             q.setParam(u"valpair", pair);
                             q.setParam(u"birza", exchange);
                             if (!t.active())
                                 t.startTransaction();
                             q.execQuery();
                             if (t.active())
                                 t.commit();
                             q.close();
                         });
}

void ZashitaCeniValPairAll(const QString& exchange)
{
    accessor::runRoutine(TDM::Q::QueryUpdate, {.tag = procedureTag(u"ZashitaCeniValPairAll")},
                         [&](fb::Query& q, fb::Transaction& t) {
                             q.close();
                             q.clearSql();
                             q.addSql(QStringLiteral("update PRICEALLVALUTNAYAPARA"));
                             q.addSql(QStringLiteral("set ZASHITACENICOUNT=:count"));
                             q.addSql(QStringLiteral("where BIRZA=:birza"));
                             q.setParamNull(u"count");
                             q.setParam(u"birza", exchange);
                             if (!t.active())
                                 t.startTransaction();
                             q.execQuery();
                             if (t.active())
                                 t.commit();
                             q.close();
                         });
}
