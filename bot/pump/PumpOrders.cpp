/*
 * Reads one exchange's pump buys as text rows in a single query, keeping an empty table apart from
 * a failed read.
 */
#include "pump/PumpOrders.h"

#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "services/views/WindowDataError.h"

std::optional<TextRows> readPumpOrders(const QString& exchange)
{
    TextRows rows;
    // The exchange is bound: its name never becomes statement text.
    const bool ok = accessor::runQuery(
        TDM::Q::FIBDSOrderBuyPump, {.tag = QStringLiteral("форма: FormPumpOrder"), .report = DbReport::DetailOnly},
        {QStringLiteral("select * from ORDERBUYPUMP WHERE BIRZA=:birza"), QStringLiteral(" order by DATETIME DESC")},
        [&](fb::Query& q) { q.setParam(u"birza", exchange); }, [&](fb::Query& q) { rows = readTextRows(q); });
    // No matching rows is still a success and returns a value; only a failed query returns none.
    if (!ok) {
        showWindowDataError();
        return std::nullopt;
    }
    return rows;
}
