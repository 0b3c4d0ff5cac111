/*
 * Keeps the links between order ids and textual ids in ORDERID_STRING. An add first asks
 * GetOpenOrdersSTRINGExist and inserts only when the link is absent; a delete goes straight to the
 * table.
 */
#include "trading/ordercreate/OrderIdStrings.h"

#include "core/Core.h"
#include "database/Accessor.h"
#include "database/fb/Query.h"

namespace {

// All four fields must match, so a known order id with another textual id counts as a new pairing.
// The order type is not compared.
constexpr accessor::Definition StringExist{
    .name = u"GetOpenOrdersSTRINGExist",
    .select = u"select count(ORDERIDSTRING) from ORDERID_STRING",
    .where = u"where ORDERID=:orderid AND ORDERIDSTRING=:orderidstring AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"};

} // namespace

bool GetOpenOrdersSTRINGExist(const QString& orderId, const QString& orderIdString, const QString& pair,
                              const QString& birza)
{
    return accessor::readExists(
        StringExist, {{u"orderid", orderId}, {u"orderidstring", orderIdString}, {u"valpair", pair}, {u"birza", birza}});
}

void OrderIDSTRINGAddORDel(const QString& orderId, const QString& orderIdString, const QString& pair,
                           const QString& typeOrder, const QString& birza, const QString& mode)
{
    // One failure site serves both statements, so either one reports under the same procedure
    // name.
    DbFailureSite site;
    site.tag = procedureTag(u"OrderIDSTRINGAddORDel");
    if (mode == u"add") {
        // A failed check also answers false, so the insert is then still attempted.
        if (GetOpenOrdersSTRINGExist(orderId, orderIdString, pair, birza))
            return;
        const QString now = QString::fromStdString(core::GetDate());
        accessor::runStatement(
            TDM::Q::QueryADD, site,
            {QStringLiteral(
                 "insert into ORDERID_STRING (DATETIMELOCAL,VALUTNAYAPARA,BIRZA,TYPEORDER,ORDERID,ORDERIDSTRING)"),
             QStringLiteral("values (:DATETIMELOCAL,:VALUTNAYAPARA,:BIRZA,:TYPEORDER,:ORDERID,:ORDERIDSTRING)")},
            [&](fb::Query& q) {
                q.setParam(u"DATETIMELOCAL", now);
                q.setParam(u"VALUTNAYAPARA", pair);
                q.setParam(u"BIRZA", birza);
                q.setParam(u"TYPEORDER", typeOrder);
                q.setParam(u"ORDERID", orderId);
                q.setParam(u"ORDERIDSTRING", orderIdString);
            });
    } else if (mode == u"del") {
        // Neither the textual id nor the order type is used here: if order 7 is paired with both
        // "a" and "b", one call removes both rows.
        accessor::runStatement(TDM::Q::QueryDEL, site,
                               {QStringLiteral("delete from ORDERID_STRING"),
                                QStringLiteral("where ORDERID=:orderid  AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
                               [&](fb::Query& q) {
                                   q.setParam(u"orderid", orderId);
                                   q.setParam(u"valpair", pair);
                                   q.setParam(u"birza", birza);
                               });
    }
}
