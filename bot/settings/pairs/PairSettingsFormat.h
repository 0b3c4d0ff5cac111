#pragma once
// The one text format in which tables leave the database for a file and come back: sections of a begin line, one
// row line per row (values joined by ";", nothing quoted) and an end line, optionally after a header line. The
// pair-settings export, the purchase history and the database rebuild all write and read it through here.
// Constant data and pure functions: any thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <optional>
#include <vector>

// The tables of the format, in section order; a caller that moves every table walks it from first to last.
inline constexpr std::array<QStringView, 19> ArraySaveLoadTables = {
    u"VALUTNAYAPARA",
    u"PRICECHANGEOVERTIME",
    u"ORDERBUY",
    u"MYBALANCE",
    u"ORDERBUYSHORT",
    u"ORDERSSHORTCURRENT",
    u"MINIMAL",
    u"PUMP",
    u"PUMP_SETTINGS",
    u"PUMP_SETTINGS0",
    u"PUMP_SETTINGS_VALPAIR",
    u"PUMP_NOTIFICATION",
    u"PUMP_BLACKLIST",
    u"TRASH_ORDERS",
    u"ORDERBUYPUMP",
    u"API",
    u"BIRZA",
    u"BINANCE_KOMISSIYA_BNB",
    u"ORDERID_STRING",
};

namespace pairsettings {

// The separator of a row line; the null placeholder.
inline constexpr QChar Separator = u';';
inline constexpr QStringView NullText = u"null";

// True for an entry of ArraySaveLoadTables, compared exactly.
bool isSectionTable(QStringView table);
// The tables whose sections only exist when the API keys are asked for.
bool isKeyTable(QStringView table);

// The columns a section carries, in order: the table's columns without the ones the format leaves out. Empty for
// PUMP (whose rows are never written) and for any name outside the list.
QStringList sectionColumns(QStringView table);

// How a Null in that column is written: its placeholder ("null", "нет", "0", "1", "вручную"); "null" also for a
// column without one, so that no row is ever short of a field.
QString nullText(QStringView table, QStringView column);
// True for the placeholder columns that also write an empty text as "null" (ORDERBUY's SELLYES, PUMP,
// STARTORDERBUYPRICE, TYPEPUMP, FIRSTSELL).
bool emptyIsNull(QStringView table, QStringView column);

QString beginLine(QStringView table); // the table name + " begin"
QString endLine(QStringView table);   // the table name + " end"

// The row lines of a table's section: the lines strictly between the first line equal to its begin line and the
// first line equal to its end line, letter case not regarded. Empty without both lines.
QStringList sectionRows(const QStringList& lines, QStringView table);
// The indexes of the first begin line and the first end line found as above; -1 for a line not found.
struct SectionBounds
{
    qsizetype begin = -1;
    qsizetype end = -1;
};
SectionBounds sectionBounds(const QStringList& lines, QStringView table);

// The header line of a "botvalpair" file: GetDate, " | v.", the version, " bild ", the build.
QString headerLine();
// The version of a header line: the text after the first "v." and before "bild", trimmed. None when the line
// holds no "bild" (a file without header line).
std::optional<QString> headerVersion(QStringView line);

// The files of the format and the sections each holds, in file order.
enum class FileKind {
    ExportAll,             // "botvalpair", every table but API and BIRZA, after the header line
    ExportPairs,           // "botvalpair", chosen pairs: VALUTNAYAPARA after the header line
    ExportPairsWithPrices, // the same, followed by their PRICECHANGEOVERTIME
    History,               // "bothistory": ORDERBUY of the active exchange, no header line
    Restore,               // "restore.backup": every table, keys included, no header line
};
std::vector<QStringView> fileTables(FileKind kind);
bool hasHeaderLine(FileKind kind);

} // namespace pairsettings
