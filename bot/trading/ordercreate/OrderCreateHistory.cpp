#include "trading/ordercreate/OrderCreateHistory.h"

#include "core/Core.h"
#include "database/Accessor.h"
#include "database/fb/Query.h"

void OrderCreateHistory(const QString& pair, const QString& birza, const QString& typeOrder, const QString& history)
{
    DbFailureSite site;
    site.tag = procedureTag(u"OrderCreateHistory");
    site.report = DbReport::DetailOnly;
    site.ownMessage = QStringLiteral("ОШИБКА! Не удалось добавить запись в ORDERCREATE_HISTORY");
    const QString now = QString::fromStdString(core::GetDate());
    accessor::runStatement(
        TDM::Q::QueryADD, site,
        {QStringLiteral("insert into ORDERCREATE_HISTORY (DATETIMELOCAL,VALUTNAYAPARA,BIRZA,HISTORY,TYPEORDER)"),
         QStringLiteral("values (:DATETIMELOCAL,:VALUTNAYAPARA,:BIRZA,:HISTORY,:TYPEORDER)")},
        [&](fb::Query& q) {
            q.setParam(u"DATETIMELOCAL", now);
            q.setParam(u"VALUTNAYAPARA", pair);
            q.setParam(u"BIRZA", birza);
            q.setParam(u"HISTORY", history);
            q.setParam(u"TYPEORDER", typeOrder);
        });
}
