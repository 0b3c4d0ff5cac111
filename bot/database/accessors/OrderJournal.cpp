#include "database/accessors/OrderJournal.h"

#include "core/Core.h"
#include "database/Accessor.h"
#include "database/fb/Query.h"

#include <QtCore/qstringlist.h>

bool AddOrderJournal(const OrderJournalRow& row, const QString& failureLine, const QStringList& outside)
{
    const DbFailureSite site{.tag = procedureTag(u"AddOrderJournal"), .ownMessage = failureLine, .ownOutside = outside};
    const QString now = QString::fromStdString(core::GetDate());
    return accessor::runStatement(
        TDM::Q::QueryADD, site,
        {QStringLiteral(
             "insert into ORDERCREATE_JOURNAL (ID,DATETIMELOCAL,BIRZA,VALUTNAYAPARA,TYPEORDER,SENTAT,RECORD)"),
         QStringLiteral("values (:ID,:DATETIMELOCAL,:BIRZA,:VALUTNAYAPARA,:TYPEORDER,:SENTAT,:RECORD)")},
        [&](fb::Query& q) {
            q.setParam(u"ID", row.id);
            q.setParam(u"DATETIMELOCAL", now);
            q.setParam(u"BIRZA", row.birza);
            q.setParam(u"VALUTNAYAPARA", row.pair);
            q.setParam(u"TYPEORDER", row.type);
            q.setParam(u"SENTAT", row.sentAt);
            q.setParam(u"RECORD", row.record);
        });
}

namespace {

const QString DeleteLine = QStringLiteral("delete from ORDERCREATE_JOURNAL where ID=:ID");

} // namespace

bool DeleteOrderJournal(const QString& id)
{
    return accessor::runStatement(TDM::Q::QueryDEL, {.tag = procedureTag(u"DeleteOrderJournal")}, {DeleteLine},
                                  [&](fb::Query& q) { q.setParam(u"ID", id); });
}

void execDeleteOrderJournal(fb::Query& q, const QString& id)
{
    accessor::execLines(q, {DeleteLine}, [&](fb::Query& b) { b.setParam(u"ID", id); });
}

std::optional<std::vector<OrderJournalRow>> GetOrderJournal(const QString& birza, const QString& pair)
{
    std::vector<OrderJournalRow> rows;
    const bool ok = accessor::runQuery(
        TDM::Q::QuerySelect, {.tag = procedureTag(u"GetOrderJournal")},
        {QStringLiteral("select ID,BIRZA,VALUTNAYAPARA,TYPEORDER,SENTAT,RECORD from ORDERCREATE_JOURNAL"),
         pair.isEmpty() ? QStringLiteral("where BIRZA=:BIRZA")
                        : QStringLiteral("where BIRZA=:BIRZA AND VALUTNAYAPARA=:VALUTNAYAPARA"),
         QStringLiteral("order by DATETIMELOCAL")},
        [&](fb::Query& q) {
            q.setParam(u"BIRZA", birza);
            if (!pair.isEmpty())
                q.setParam(u"VALUTNAYAPARA", pair);
        },
        [&](fb::Query& q) {
            for (; !q.eof(); q.next())
                rows.push_back(
                    {q.asString(0), q.asString(1), q.asString(2), q.asString(3), q.asString(4), q.asString(5)});
        });
    if (!ok)
        return std::nullopt;
    return rows;
}
