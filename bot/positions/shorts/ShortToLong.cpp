/*
 * Flags the rows of one pair on one exchange in ORDERSSHORTCURRENT with a single parameterised
 * update; the match is by pair and exchange alone, and no row count is checked, so a pair without
 * a row simply gets no mark.
 */
#include "positions/shorts/ShortToLong.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"

bool GetManualShortToLongCurrentValPair(const QString& pair, const QString& birza)
{
    return accessor::runStatement(
        TDM::Q::QueryManualEditSellOrder, DbFailureSite{.tag = functionTag(u"GetManualShortToLongCurrentValPair")},
        {QStringLiteral("update ORDERSSHORTCURRENT"), QStringLiteral("set MANUALSHORTTOLONG=:MANUALSHORTTOLONG"),
         QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
        [&](fb::Query& q) {
            q.setParam(u"MANUALSHORTTOLONG", QStringLiteral("TRUE"));
            q.setParam(u"valpair", pair);
            q.setParam(u"birza", birza);
        });
}
