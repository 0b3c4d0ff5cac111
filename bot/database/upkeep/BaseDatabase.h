#pragma once
// The base database an installation starts with: TRADEBD.FDB with the nine base tables, the generator
// GEN_ORDERBUY_ID with its numbering trigger on ORDERBUY, and indexes on the columns rows are looked up by. The
// upgrade adds everything else on the first start.
// Main thread (start-up, the base-database tool, test fixtures): uses its own connection.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace fb {
class Database;
}

namespace basedb {

// Every statement of the base schema, in the order it is laid down.
QStringList baseSchemaStatements();

// Lays the base schema into an attached, empty database; throws fb::Error.
void createBaseSchema(fb::Database& database);

// Creates the file at `path` (page size 8192, default character set WIN1251) with the base schema and detaches.
// Throws fb::Error, also when the file exists; a file it created is removed again when a later step fails.
void createBaseDatabase(const QString& path);

} // namespace basedb
