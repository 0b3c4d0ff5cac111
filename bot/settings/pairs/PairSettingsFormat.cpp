/*
 * Answers what a table's section looks like in the text format: which columns it has, how a Null
 * is spelled, where its rows lie among a file's lines, and which sections each kind of file holds.
 * The column lists come from the database schema; two constant tables here hold the exceptions,
 * the columns left out and the placeholders. The import builds its column rules from the same
 * answers, so a change to either table also changes how existing files are read.
 */
#include "settings/pairs/PairSettingsFormat.h"

#include "core/Core.h"
#include "database/upkeep/Schema.h"

#include <algorithm>

namespace pairsettings {

namespace {

struct TableColumn
{
    QStringView table;
    QStringView column;
};

// Columns of the tables that the format does not carry.
constexpr TableColumn LeftOut[] = {
    {u"VALUTNAYAPARA", u"VKPRICELIMITTIME"},       {u"VALUTNAYAPARA", u"TELPRICELIMITTIME"},
    {u"ORDERSSHORTCURRENT", u"MANUALSHORTTOLONG"}, {u"TRASH_ORDERS", u"ORDER_EXECUTED"},
    {u"TRASH_ORDERS", u"ORDER_NOT_ADD"},           {u"BIRZA", u"VALUTNAYAPARA_START"},
};

// An entry is found by its exact table and column names. The ORDERBUY entries repeat the usual
// "null" and are listed only for `emptyToo`.
struct Placeholder
{
    QStringView table;
    QStringView column;
    QStringView text;
    bool emptyToo = false;
};

// Only the placeholder "null" can come back as Null. A Null FREEZVALPAIROFF goes out as "нет" and
// the import stores the text "нет", so listing a column here with another text gives up its Null
// on the way through a file.
constexpr Placeholder Placeholders[] = {
    {u"VALUTNAYAPARA", u"FREEZVALPAIROFF", u"нет"},
    {u"VALUTNAYAPARA", u"FREEZVALPAIROFFPROCENT", u"0"},
    {u"VALUTNAYAPARA", u"FREEZVALPAIROFFTIME", u"0"},
    {u"VALUTNAYAPARA", u"TYPERECORDS", u"вручную"},
    {u"VALUTNAYAPARA", u"TRAILINGSTOPPOROG", u"0"},
    {u"VALUTNAYAPARA", u"AUTOFREEZBUY", u"нет"},
    {u"VALUTNAYAPARA", u"AUTOFREEZBUYPROCENTDOWN", u"0"},
    {u"VALUTNAYAPARA", u"AUTOFREEZBUYTIMEDOWN", u"0"},
    {u"VALUTNAYAPARA", u"AUTOFREEZBUYPROCENTUP", u"0"},
    {u"VALUTNAYAPARA", u"AUTOFREEZBUYTIMEUP", u"0"},
    {u"VALUTNAYAPARA", u"AUTOFREEZBUYTIMEVALUE", u"0"},
    {u"VALUTNAYAPARA", u"FIRSTSELL", u"нет"},
    {u"VALUTNAYAPARA", u"FIRSTSELLQUANTITY", u"0"},
    {u"VALUTNAYAPARA", u"FIRSTSELLPRICE", u"0"},
    {u"VALUTNAYAPARA", u"FIRSTSELLNOW", u"нет"},
    {u"VALUTNAYAPARA", u"STAKANCHANGEPRICEMIN", u"нет"},
    {u"VALUTNAYAPARA", u"STAKANCHANGEPRICEMINPROCENT", u"0"},
    {u"VALUTNAYAPARA", u"TRAILINGACTIVESHORT", u"нет"},
    {u"VALUTNAYAPARA", u"VKACTIVESHORTTRAILING", u"нет"},
    {u"VALUTNAYAPARA", u"ZASHITACENICOUNT", u"1"},
    {u"VALUTNAYAPARA", u"TRAILINGSTOPFIRSTPROCENT", u"0"},
    {u"ORDERBUY", u"SELLYES", u"null", true},
    {u"ORDERBUY", u"PUMP", u"null", true},
    {u"ORDERBUY", u"STARTORDERBUYPRICE", u"null", true},
    {u"ORDERBUY", u"TYPEPUMP", u"null", true},
    {u"ORDERBUY", u"FIRSTSELL", u"null", true},
};

const Placeholder* findPlaceholder(QStringView table, QStringView column)
{
    const auto* found = std::find_if(std::begin(Placeholders), std::end(Placeholders),
                                     [&](const Placeholder& p) { return p.table == table && p.column == column; });
    // The result points into the constant array and stays valid; nullptr means the column follows
    // the general rule.
    return found == std::end(Placeholders) ? nullptr : found;
}

bool isLeftOut(QStringView table, QStringView column)
{
    return std::any_of(std::begin(LeftOut), std::end(LeftOut),
                       [&](const TableColumn& entry) { return entry.table == table && entry.column == column; });
}

} // namespace

bool isSectionTable(QStringView table)
{
    return std::find(ArraySaveLoadTables.begin(), ArraySaveLoadTables.end(), table) != ArraySaveLoadTables.end();
}

bool isKeyTable(QStringView table)
{
    return table == u"API" || table == u"BIRZA";
}

QStringList sectionColumns(QStringView table)
{
    QStringList columns;
    if (!isSectionTable(table) || table == u"PUMP")
        return columns;
    // The schema's order is the field order of the row lines, which carry no column names. A
    // column added to the schema must go into LeftOut, or rows of older files are one field short
    // and the import refuses them.
    for (const QString& column : schema::tableColumnNames(table)) {
        if (!isLeftOut(table, column))
            columns << column;
    }
    return columns;
}

QString nullText(QStringView table, QStringView column)
{
    // Every placeholder of the format not listed above is "null"; so is the choice for a column without one.
    const Placeholder* placeholder = findPlaceholder(table, column);
    return (placeholder ? placeholder->text : NullText).toString();
}

bool emptyIsNull(QStringView table, QStringView column)
{
    const Placeholder* placeholder = findPlaceholder(table, column);
    return placeholder && placeholder->emptyToo;
}

QString beginLine(QStringView table)
{
    return table.toString() + QStringLiteral(" begin");
}

QString endLine(QStringView table)
{
    return table.toString() + QStringLiteral(" end");
}

SectionBounds sectionBounds(const QStringList& lines, QStringView table)
{
    const QString begin = beginLine(table);
    const QString end = endLine(table);
    SectionBounds bounds;
    // The two lines are looked for independently, so their order is not checked: with "MINIMAL
    // end" at index 2 and "MINIMAL begin" at index 5 the result is begin 5, end 2. Callers compare
    // the two themselves.
    for (qsizetype i = 0; i < lines.size() && (bounds.begin < 0 || bounds.end < 0); ++i) {
        if (bounds.begin < 0 && lines[i].compare(begin, Qt::CaseInsensitive) == 0)
            bounds.begin = i;
        else if (bounds.end < 0 && lines[i].compare(end, Qt::CaseInsensitive) == 0)
            bounds.end = i;
    }
    return bounds;
}

QStringList sectionRows(const QStringList& lines, QStringView table)
{
    const SectionBounds bounds = sectionBounds(lines, table);
    if (bounds.begin < 0 || bounds.end <= bounds.begin)
        return {};
    return lines.mid(bounds.begin + 1, bounds.end - bounds.begin - 1);
}

QString headerLine()
{
    return QString::fromStdString(core::GetDate()) + QStringLiteral(" | v.") +
           QString::fromStdString(core::GetCurrentBotVersion()) + QStringLiteral(" bild ") +
           QString::fromStdString(core::GetCurrentBotBild());
}

std::optional<QString> headerVersion(QStringView line)
{
    if (!line.contains(u"bild"))
        return std::nullopt;
    // In "... | v.1.2 bild 3" the text after "v." is "1.2 bild 3"; the cut at "bild" and the trim
    // leave "1.2". Without a "v." the cut is made on the whole line.
    const qsizetype mark = line.indexOf(u"v.");
    QStringView version = mark < 0 ? line : line.mid(mark + 2);
    const qsizetype build = version.indexOf(u"bild");
    if (build >= 0)
        version.truncate(build);
    return version.trimmed().toString();
}

std::vector<QStringView> fileTables(FileKind kind)
{
    switch (kind) {
    case FileKind::ExportAll: {
        std::vector<QStringView> tables;
        // Filtering keeps the order of ArraySaveLoadTables, which is also the order of the
        // sections in the file.
        for (const QStringView table : ArraySaveLoadTables) {
            if (!isKeyTable(table))
                tables.push_back(table);
        }
        return tables;
    }
    case FileKind::ExportPairs:
        return {u"VALUTNAYAPARA"};
    case FileKind::ExportPairsWithPrices:
        return {u"VALUTNAYAPARA", u"PRICECHANGEOVERTIME"};
    case FileKind::History:
        return {u"ORDERBUY"};
    case FileKind::Restore:
        return {ArraySaveLoadTables.begin(), ArraySaveLoadTables.end()};
    }
    return {};
}

bool hasHeaderLine(FileKind kind)
{
    return kind == FileKind::ExportAll || kind == FileKind::ExportPairs || kind == FileKind::ExportPairsWithPrices;
}

} // namespace pairsettings
