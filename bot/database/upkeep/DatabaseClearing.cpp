#include "database/upkeep/DatabaseClearing.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/PendingPrices.h"
#include "database/upkeep/Schema.h"
#include "database/upkeep/SchemaSync.h"
#include "services/log/Log.h"

namespace dbclearing {

namespace {

DbFailureSite clearSite(const QString& table)
{
    return {.tag = QStringLiteral("форма: SettingUnit.btnClaerBD.") + table, .report = DbReport::Log};
}

DbFailureSite priceSite()
{
    return {.tag = QStringLiteral("форма: SettingUnit.btnClearDynamicPrice"), .report = DbReport::Log};
}

} // namespace

QStringList sparedTables(bool keepPairs, bool keepPump)
{
    QStringList spared{QStringLiteral("API"), QStringLiteral("BIRZA")};
    if (keepPairs)
        spared << QStringLiteral("VALUTNAYAPARA");
    if (keepPump) {
        for (QStringView table : PumpSettingsTables)
            spared << table.toString();
    }
    return spared;
}

bool clearUserTables(const QStringList& spared)
{
    const std::optional<QStringList> tables = schema::readUserTables(DM(), clearSite(QString()));
    if (!tables)
        return false;
    bool cleared = false;
    for (const QString& table : *tables) {
        if (spared.contains(table, Qt::CaseInsensitive))
            continue;
        // The name comes from the catalogue, but it becomes statement text: only a plain name may.
        if (!schema::isSafeIdentifier(table)) {
            AddLog(QStringLiteral("Таблица пропущена при обнулении БД: недопустимое имя %1"), {table});
            continue;
        }
        if (!accessor::runStatement(TDM::Q::QueryDEL, clearSite(table), {QStringLiteral("DELETE from ") + table}))
            return false;
        cleared = true;
    }
    return cleared;
}

bool clearPriceHistory()
{
    // The newest price rows wait in a table of their own until they move into the history: they are history too.
    for (QStringView table : {schema::PriceHistoryTable, schema::PriceHistoryRecentTable}) {
        if (!accessor::runStatement(
                TDM::Q::QueryDEL, priceSite(),
                {QStringLiteral("DELETE from ") + table.toString(), QStringLiteral("where NOT_DELETE='FALSE'")}))
            return false;
    }
    // Prices waiting for the mover's commit belong to the rows deleted here.
    pendingprices::clear();
    return accessor::runStatement(TDM::Q::QueryDEL, priceSite(), {QStringLiteral("DELETE from PRICEALLVALUTNAYAPARA")});
}

std::optional<qint64> panelRecordCount(const QString& panelText)
{
    const qsizetype bar = panelText.indexOf(QStringLiteral(" |"));
    if (bar < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 count = panelText.left(bar).trimmed().toLongLong(&ok);
    if (!ok || count < 0)
        return std::nullopt;
    return count;
}

} // namespace dbclearing
