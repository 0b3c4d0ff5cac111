#include "database/upkeep/SchemaSync.h"

#include "database/Accessor.h"

#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/upkeep/ColumnUpkeep.h"
#include "database/upkeep/Schema.h"
#include "services/log/Log.h"
#include "services/notifications/Notifications.h"
#include "services/views/UiBridge.h"

#include <QtCore/qhash.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace {

using Q = TDM::Q;

const QString& summaryText()
{
    static const QString text = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");
    return text;
}

struct Param
{
    QStringView name;
    QString value;
};

// One committed step on QueryADD: close, clear, add the lines, start the transaction when not active, run, commit
// when active, close. False after a failure, which took the standard path with `site`.
bool runAddStep(TDM& dm, const QStringList& lines, std::initializer_list<Param> params, const DbFailureSite& site)
{
    return accessor::runStatement(dm, Q::QueryADD, site, lines, [&](fb::Query& query) {
        for (const Param& param : params)
            query.setParam(param.name, param.value);
    });
}

// Reads on QuerySelect: runs `read` in a transaction of its own and commits. A failure takes the standard path
// with `site` and gives nullopt.
template <typename T>
std::optional<T> readCatalogue(TDM& dm, const DbFailureSite& site, const std::function<T(fb::Query&)>& read)
{
    std::optional<T> result;
    accessor::runRoutine(dm, Q::QuerySelect, site, [&](fb::Query& query, fb::Transaction& transaction) {
        query.close();
        // A read transaction left open would show the catalogue as it was when it began; ending it loses nothing.
        if (transaction.active())
            transaction.commit();
        transaction.startTransaction();
        T value = read(query);
        if (transaction.active())
            transaction.commit();
        query.close();
        result = std::move(value);
    });
    return result;
}

// Every value of field 0 of the statement's rows, the statement run with at most one parameter.
QStringList readNames(fb::Query& query, const QStringList& lines, std::optional<Param> param = std::nullopt)
{
    accessor::execLines(query, lines, [&](fb::Query& q) {
        if (param)
            q.setParam(param->name, param->value);
    });
    QStringList names;
    while (!query.eof()) {
        names << query.asString(0);
        query.next();
    }
    query.close();
    return names;
}

// The user tables (no system tables, no views), as the catalogue stores their names.
QStringList readTableNames(fb::Query& query)
{
    return readNames(query, {QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS"),
                             QStringLiteral("where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"),
                             QStringLiteral("order by RDB$RELATION_NAME")});
}

QStringList readColumnNames(fb::Query& query, const QString& table)
{
    return readNames(query,
                     {QStringLiteral("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS"),
                      QStringLiteral("where RDB$RELATION_NAME = :RELATION"),
                      QStringLiteral("order by RDB$FIELD_POSITION")},
                     Param{u"RELATION", table});
}

bool catalogueHas(fb::Query& query, const QString& from, const QString& nameColumn, QStringView name)
{
    return !readNames(query,
                      {QStringLiteral("select 1 from ") + from,
                       QStringLiteral("where ") + nameColumn + QStringLiteral(" = :NAME")},
                      Param{u"NAME", name.toString()})
                .isEmpty();
}

// ------------------------------------------------------------------ SyncAllBirza

const QString& birzaTag()
{
    static const QString tag = procedureTag(u"SyncAllBirza");
    return tag;
}

// The number of BIRZA rows of the exchange; nullopt after a failure, which is reported here.
std::optional<int> countBirzaRows(TDM& dm, const QString& name)
{
    std::optional<int> count;
    const bool ok = accessor::runQuery(
        dm, Q::QuerySelect, {.tag = birzaTag(), .report = DbReport::DetailOnly},
        {QStringLiteral("select count(NAMEBIRZA) from BIRZA where NAMEBIRZA=:NAMEBIRZA")},
        [&](fb::Query& query) { query.setParam(u"NAMEBIRZA", name); },
        [&](fb::Query& query) { count = query.asInteger(0); });
    if (!ok)
        uiBridge().messageBox(summaryText(), QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
    return ok ? count : std::nullopt;
}

// A failed insert or table creation of SyncAllBirza: the standard path with the step's own line.
DbFailureSite birzaFailure(const QString& message)
{
    return {.tag = birzaTag(), .ownMessage = message};
}

// ------------------------------------------------------------------ SyncAllTable

const QString& tableTag()
{
    static const QString tag = procedureTag(u"SyncAllTable");
    return tag;
}

// A failed step of SyncAllTable: the repair check, the step's own line, then the rest of the standard path.
DbFailureSite tableFailure(const QString& message)
{
    return {.tag = tableTag(), .ownMessage = message};
}

// What SyncAllTable reads before its first step.
struct Catalogue
{
    QStringList tables;
    QHash<QString, QStringList> columns; // the tables that have column steps; a missing table has none
    bool openOrdersGenerator = false;
    bool openOrdersTrigger = false;
    bool domain = false;
    bool virtualOrdersIndex = false;
    QStringList pairIndexes;            // those of schema::PairIndexes that exist
    bool priceHistoryPairIndex = false; // the one the price history's window index replaces
    bool priceHistoryView = false;
};

Catalogue readCatalogueForTables(fb::Query& query)
{
    Catalogue catalogue;
    catalogue.tables = readTableNames(query);
    for (const QString& table : schema::columnStepTables())
        catalogue.columns.insert(table,
                                 catalogue.tables.contains(table) ? readColumnNames(query, table) : QStringList());
    catalogue.openOrdersGenerator = catalogueHas(query, QStringLiteral("RDB$GENERATORS"),
                                                 QStringLiteral("RDB$GENERATOR_NAME"), schema::OpenOrdersGenerator);
    catalogue.openOrdersTrigger = catalogueHas(query, QStringLiteral("RDB$TRIGGERS"),
                                               QStringLiteral("RDB$TRIGGER_NAME"), schema::OpenOrdersTrigger);
    catalogue.domain =
        catalogueHas(query, QStringLiteral("RDB$FIELDS"), QStringLiteral("RDB$FIELD_NAME"), schema::DomainName);
    catalogue.virtualOrdersIndex = catalogueHas(query, QStringLiteral("RDB$INDICES"), QStringLiteral("RDB$INDEX_NAME"),
                                                schema::VirtualOrdersIndex);
    for (const schema::PairIndex& index : schema::PairIndexes) {
        if (catalogueHas(query, QStringLiteral("RDB$INDICES"), QStringLiteral("RDB$INDEX_NAME"), index.name))
            catalogue.pairIndexes << index.name.toString();
    }
    catalogue.priceHistoryPairIndex = catalogueHas(query, QStringLiteral("RDB$INDICES"),
                                                   QStringLiteral("RDB$INDEX_NAME"), schema::PriceHistoryPairIndex);
    catalogue.priceHistoryView = catalogueHas(query, QStringLiteral("RDB$RELATIONS"),
                                              QStringLiteral("RDB$RELATION_NAME"), schema::PriceHistoryView);
    return catalogue;
}

} // namespace

std::optional<QStringList> schema::readUserTables(TDM& dm, const DbFailureSite& site)
{
    return readCatalogue<QStringList>(dm, site, [](fb::Query& query) { return readTableNames(query); });
}

void SyncAllBirza()
{
    SyncAllBirza(DM());
}

void SyncAllTable()
{
    SyncAllTable(DM());
}

void SyncAllBirza(TDM& dm)
{
    const std::optional<QStringList> tables =
        readCatalogue<QStringList>(dm, {.tag = birzaTag()}, [](fb::Query& query) { return readTableNames(query); });
    if (!tables)
        return;

    for (const QString& slot : schema::BirzaList()) {
        // Table names are built from this name: only the five known exchanges pass.
        const QString name = schema::checkedExchangeName(slot);
        if (name.isEmpty())
            continue;

        const std::optional<int> count = countBirzaRows(dm, name);
        if (!count)
            return;
        if (*count != 0)
            continue;

        if (!runAddStep(dm,
                        {QStringLiteral("insert into BIRZA (NAMEBIRZA,ENABLEDBIRZA)"),
                         QStringLiteral("values (:NAMEBIRZA,:ENABLEDBIRZA)")},
                        {{u"NAMEBIRZA", name}, {u"ENABLEDBIRZA", QStringLiteral("Нет")}},
                        birzaFailure(QStringLiteral("ОШИБКА! Не удалось добавить новую запись в БД -") + name)))
            return;

        for (const schema::ExchangeTable& kind : schema::exchangeTables()) {
            const QString table = schema::exchangeTableName(name, kind.suffix);
            if (tables->contains(table))
                continue;
            const QStringList lines = schema::createExchangeTableLines(name, kind);
            if (!runAddStep(dm, lines, {},
                            birzaFailure(QStringLiteral("ОШИБКА! Не удалось добавить новую таблицу в БД - ") + table)))
                return;
        }

        AddLog(QStringLiteral("<b>Добавлена новая биржа - ") + name + QStringLiteral("</b>"));
        SendNotification(QStringLiteral("Добавлена новая биржа - ") + name);
    }
}

namespace {

// API keys are stored sealed, longer than the text(100) older tables give them; rows and column order are kept.
void widenApiColumns(TDM& dm)
{
    for (const QString& column : {QStringLiteral("K"), QStringLiteral("S")}) {
        QString length;
        GetFiledsLenghtORSourse(dm, QStringLiteral("API"), column, 0, length);
        bool ok = false;
        if (const int characters = length.toInt(&ok); ok && characters < 255)
            GetUpdateLenghtVarCharFields(dm, QStringLiteral("API"), column, QStringLiteral("255"));
    }
}

} // namespace

void SyncAllTable(TDM& dm)
{
    const std::optional<Catalogue> catalogue =
        readCatalogue<Catalogue>(dm, {.tag = tableTag()}, readCatalogueForTables);
    if (!catalogue)
        return;

    for (const schema::Table& table : schema::upgradeTables()) {
        const QString name = table.name.toString();
        if (!catalogue->tables.contains(name)) {
            if (!runAddStep(dm, schema::createTableLines(table), {},
                            tableFailure(QStringLiteral("ОШИБКА! Не удалось добавить новую таблицу в БД - ") + name)))
                return;
        }
        // Two placements must never share a virtual order's id: the index refuses the second.
        if (table.name == schema::VirtualOrdersTable && !catalogue->virtualOrdersIndex &&
            !runAddStep(dm, schema::virtualOrdersIndexLines(), {},
                        tableFailure(QStringLiteral("ОШИБКА! Не удалось добавить индекс в таблицу - ") + name)))
            return;
        if (table.name != schema::OpenOrdersTable)
            continue;
        // Without its generator and trigger every insert into OPENORDERS fails (IDNUMBER is NOT NULL), so they
        // are made whenever they are missing, also for a table made earlier.
        if (!catalogue->openOrdersGenerator &&
            !runAddStep(dm, {schema::openOrdersGeneratorSql()}, {},
                        tableFailure(QStringLiteral("ОШИБКА! Не удалось добавить генератор в таблицу - OPENORDERS"))))
            return;
        if (!catalogue->openOrdersTrigger &&
            !runAddStep(dm, schema::openOrdersTriggerLines(), {},
                        tableFailure(QStringLiteral("ОШИБКА! Не удалось добавить триггер в таблицу - OPENORDERS"))))
            return;
    }

    for (const schema::ColumnStep& step : schema::columnSteps()) {
        const QString table = step.table.toString();
        const QString column = step.column.name.toString();
        if (catalogue->columns.value(table).contains(column))
            continue;
        // The domain comes with its first column; a database that has it already (made by other means) only
        // lacks the column.
        if (step.table == schema::DomainStepTable && step.column.name == schema::DomainStepColumn &&
            !catalogue->domain &&
            !runAddStep(dm, schema::domainLines(), {},
                        tableFailure(QStringLiteral("ОШИБКА! Не удалось добавить новый домен - T_BOOLEAN"))))
            return;
        if (!runAddStep(dm, schema::addColumnLines(step), {},
                        tableFailure(QStringLiteral("ОШИБКА! Не удалось добавить новое поле в БД - ") + table + u'(' +
                                     column + u')')))
            return;
    }

    // Every upgrade table stands by now; a base table may be missing from a database made by other means.
    const auto tableStands = [&](QStringView table) {
        const auto upgrade = schema::upgradeTables();
        return catalogue->tables.contains(table.toString()) ||
               std::any_of(upgrade.begin(), upgrade.end(), [&](const schema::Table& t) { return t.name == table; });
    };
    for (const schema::PairIndex& index : schema::PairIndexes) {
        const QString table = index.table.toString();
        if (tableStands(index.table) && !catalogue->pairIndexes.contains(index.name.toString()) &&
            !runAddStep(dm, schema::pairIndexLines(index), {},
                        tableFailure(QStringLiteral("ОШИБКА! Не удалось добавить индекс в таблицу - ") + table)))
            return;
    }
    // Dropped only after the loop above made the window index that replaces it.
    if (catalogue->priceHistoryPairIndex &&
        !runAddStep(dm, {QStringLiteral("DROP INDEX ") + schema::PriceHistoryPairIndex.toString()}, {},
                    tableFailure(QStringLiteral("ОШИБКА! Не удалось добавить индекс в таблицу - ") +
                                 schema::PriceHistoryTable.toString())))
        return;
    // Last: the view names both tables' columns, NOT_DELETE included.
    if (!catalogue->priceHistoryView && tableStands(schema::PriceHistoryTable) &&
        !runAddStep(dm, schema::priceHistoryViewLines(), {},
                    tableFailure(QStringLiteral("ОШИБКА! Не удалось добавить новую таблицу в БД - ") +
                                 schema::PriceHistoryView.toString())))
        return;

    widenApiColumns(dm);
}
