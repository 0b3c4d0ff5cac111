#include "database/upkeep/BaseDatabase.h"

#include "database/fb/Database.h"
#include "database/fb/Error.h"
#include "database/upkeep/Schema.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <QtCore/qfile.h>

namespace basedb {

namespace {

struct Index
{
    QStringView name;
    QStringView table;
    QStringView columns;
};

// Non-unique: nothing in the program relies on a row being unique, these only spare full scans.
constexpr Index Indexes[] = {
    {u"VALUTNAYAPARA_PAIR_IDX", u"VALUTNAYAPARA", u"VALPAIR, BIRZA"},
    {u"ORDERBUY_PAIR_IDX", u"ORDERBUY", u"VALUTNAYAPARA, BIRZA"},
    {schema::OrderBuyIdIndex.name, schema::OrderBuyIdIndex.table, schema::OrderBuyIdIndex.columns},
    {schema::OrderBuySellIdIndex.name, schema::OrderBuySellIdIndex.table, schema::OrderBuySellIdIndex.columns},
    {u"ORDERBUYSHORT_PAIR_IDX", u"ORDERBUYSHORT", u"VALUTNAYAPARA, BIRZA"},
    {u"ORDERBUYSHORT_IDSHORT_IDX", u"ORDERBUYSHORT", u"IDSHORT"},
    {u"ORDERSSHORTCURRENT_IDSHORT_IDX", u"ORDERSSHORTCURRENT", u"IDSHORT"},
    {u"MINIMAL_PAIR_IDX", u"MINIMAL", u"VALUTNAYAPARA, BIRZA"},
    {u"PRICEALLVALUTNAYAPARA_PAIR_IDX", u"PRICEALLVALUTNAYAPARA", u"VALUTNAYAPARA, BIRZA"},
    {schema::PriceHistoryIndex.name, schema::PriceHistoryIndex.table, schema::PriceHistoryIndex.columns},
};

} // namespace

QStringList baseSchemaStatements()
{
    const QString lineBreak = QStringLiteral("\r\n");
    QStringList statements;
    for (const schema::Table& table : schema::baseTables())
        statements << schema::createTableLines(table).join(lineBreak);
    statements << schema::orderBuyGeneratorSql();
    statements << schema::orderBuyTriggerLines().join(lineBreak);
    for (const Index& index : Indexes)
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                          .arg(index.name.toString(), index.table.toString(), index.columns.toString());
    return statements;
}

void createBaseSchema(fb::Database& database)
{
    for (const QString& statement : baseSchemaStatements())
        database.executeImmediate(statement);
}

void createBaseDatabase(const QString& path)
{
    fb::Database database(QStringLiteral("BaseDatabase"));
    database.setDatabaseName(path);
    database.setUserName(QStringLiteral("SYSDBA"));
    database.setPassword(
        GetConfValue(conf::section::core, conf::key::FirebirdPassword, conf::key::FirebirdPasswordDefault));
    database.setCharacterSet(QStringLiteral("UTF8"));
    database.setSqlDialect(3);
    database.createDatabase(8192, QStringLiteral("WIN1251"));
    try {
        createBaseSchema(database);
    } catch (...) {
        // A half-made base database would be taken for a good one next time.
        database.disconnect();
        QFile::remove(path);
        throw;
    }
    database.disconnect();
}

} // namespace basedb
