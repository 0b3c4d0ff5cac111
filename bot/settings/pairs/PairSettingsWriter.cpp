#include "settings/pairs/PairSettingsWriter.h"

#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/fb/Error.h"
#include "database/upkeep/Schema.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "settings/pairs/PairSettingsFormat.h"

#include <functional>
#include <vector>

namespace {

constexpr QStringView RoutineName = u"GetSaveSeveralPairSettings";

// How one column of a section is read from the row statement and written.
struct SectionColumn
{
    QString name;
    QString nullText;
    bool emptyIsNull = false;
    bool timestamp = false;
    int index = -1; // the field of the current row statement
};

std::vector<SectionColumn> sectionLayout(const QString& table)
{
    std::vector<SectionColumn> layout;
    const std::vector<schema::Column> columns = schema::tableColumns(table);
    for (const QString& name : pairsettings::sectionColumns(table)) {
        SectionColumn column{name, pairsettings::nullText(table, name), pairsettings::emptyIsNull(table, name)};
        for (const schema::Column& known : columns) {
            if (known.name == name)
                column.timestamp = known.type == schema::ColumnType::Timestamp;
        }
        layout.push_back(std::move(column));
    }
    return layout;
}

bool cannotBeCarried(const QString& value)
{
    return value.contains(pairsettings::Separator) || value.contains(u'\r') || value.contains(u'\n');
}

// Reads the rows of the table's statements into the section; stops at the first value the format cannot carry.
class SectionReader
{
public:
    SectionReader(const QString& table, QStringList& section)
        : m_table(table), m_section(section), m_layout(sectionLayout(table))
    {
    }

    // Finds the section's columns among the fields of the row statement just run.
    void bind(const fb::Query& query)
    {
        for (SectionColumn& column : m_layout) {
            column.index = query.fieldIndex(column.name);
            if (column.index < 0)
                throw fb::Error(QStringLiteral("Query %1 has no field \"%2\"").arg(query.name(), column.name));
        }
    }

    // Writes up to `limit` rows of the open result; false when a value stopped the section.
    bool writeRows(fb::Query& query, int limit)
    {
        bind(query);
        QStringList values;
        values.reserve(static_cast<qsizetype>(m_layout.size()));
        for (int written = 0; written < limit && !query.eof(); ++written) {
            values.clear();
            for (const SectionColumn& column : m_layout) {
                QString value = valueText(query, column);
                if (cannotBeCarried(value)) {
                    refuse(column.name);
                    return false;
                }
                values << std::move(value);
            }
            m_section << values.join(pairsettings::Separator);
            ++m_rows;
            query.next();
        }
        return true;
    }

    int rows() const { return m_rows; }

private:
    static QString valueText(const fb::Query& query, const SectionColumn& column)
    {
        if (query.isNull(column.index))
            return column.nullText;
        QString value = query.asString(column.index);
        if (column.emptyIsNull && value.isEmpty())
            return column.nullText;
        // Exactly midnight is written as the date alone.
        if (column.timestamp && value.endsWith(u" 0:00:00"))
            value.chop(8);
        return value;
    }

    void refuse(const QString& column) const
    {
        // The value itself may be a key or a secret: only its place is logged.
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: значение таблицы %1, строка %2, столбец %3 содержит \";\" или "
                              "перевод строки, раздел таблицы не записан до конца. функция: ")
                   .arg(m_table, QString::number(m_rows + 1), column) +
               RoutineName.toString());
    }

    QString m_table;
    QStringList& m_section;
    std::vector<SectionColumn> m_layout;
    int m_rows = 0;
};

// The count a statement gives, in the routine's transaction (started when needed).
int count(fb::Query& query, const QStringList& lines, const std::function<void(fb::Query&)>& bind = {})
{
    accessor::execLines(query, lines, bind);
    const int n = query.asInteger(0);
    query.close();
    return n;
}

QString pairParam(qsizetype index)
{
    return QStringLiteral("valpair%1").arg(index);
}

// The rows of the chosen pairs on the exchange. Each name is one parameter; the names go in groups, as the
// engine takes at most 1500 values in one IN list.
int countChosenPairs(fb::Query& query, QStringList pairs, const QString& birza)
{
    constexpr qsizetype GroupSize = 1000;
    pairs.removeDuplicates();
    int n = 0;
    for (qsizetype first = 0; first < pairs.size(); first += GroupSize) {
        const QStringList group = pairs.mid(first, GroupSize);
        QStringList marks;
        for (qsizetype i = 0; i < group.size(); ++i)
            marks << QChar(u':') + pairParam(i);
        n += count(query,
                   {QStringLiteral("select count(*) from VALUTNAYAPARA"), QStringLiteral("where BIRZA=:birza AND "),
                    QStringLiteral("VALPAIR IN (") + marks.join(u',') + QChar(u')')},
                   [&](fb::Query& q) {
                       q.setParam(u"birza", birza);
                       for (qsizetype i = 0; i < group.size(); ++i)
                           q.setParam(pairParam(i), group[i]);
                   });
    }
    return n;
}

// Reads the section's rows; false when a value stopped it. Count and rows are read in one transaction, so the
// count always matches the rows it was taken from.
bool readSection(const QString& table, const QStringList& pairs, const QString& birza, bool allRows,
                 SectionReader& reader, fb::Query& query)
{
    const auto withBirza = [&](fb::Query& q) { q.setParam(u"birza", birza); };

    if (table == u"VALUTNAYAPARA") {
        if (allRows) {
            const int n = count(query, {QStringLiteral("select count(*) from VALUTNAYAPARA")});
            if (n <= 0)
                return true;
            accessor::execLines(query, {QStringLiteral("select * from VALUTNAYAPARA")});
            return reader.writeRows(query, n);
        }
        // An empty choice is no statement at all: "VALPAIR IN ()" is no valid statement.
        if (pairs.isEmpty())
            return true;
        const int n = countChosenPairs(query, pairs, birza);
        // Pair by pair in the order of the choice; a chosen pair without a row adds nothing.
        for (const QString& pair : pairs) {
            if (reader.rows() >= n)
                break;
            accessor::execLines(query,
                                {QStringLiteral("select * from VALUTNAYAPARA"),
                                 QStringLiteral("where BIRZA=:birza AND VALPAIR=:valpair")},
                                [&](fb::Query& q) {
                                    withBirza(q);
                                    q.setParam(u"valpair", pair);
                                });
            if (!reader.writeRows(query, n - reader.rows()))
                return false;
        }
        return true;
    }

    if (table == u"PRICECHANGEOVERTIME") {
        for (const QString& pair : pairs) {
            const auto bind = [&](fb::Query& q) {
                if (!allRows) {
                    withBirza(q);
                    q.setParam(u"valpair", pair);
                }
            };
            QStringList countLines{QStringLiteral("select count(VALUTNAYAPARA) from PRICEHISTORY ")};
            QStringList rowLines{QStringLiteral("select * from PRICEHISTORY ")};
            if (!allRows) {
                countLines << QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza");
                rowLines << QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza")
                         << QStringLiteral("order by DATETIME DESC");
            }
            const int n = count(query, countLines, bind);
            if (n <= 0)
                continue;
            accessor::execLines(query, rowLines, bind);
            if (!reader.writeRows(query, n))
                return false;
        }
        return true;
    }

    QStringList countLines{QStringLiteral("select count(*) from ") + table};
    QStringList rowLines{QStringLiteral("select * from ") + table};
    std::function<void(fb::Query&)> bind;
    if (table == u"ORDERBUY") {
        if (!allRows) {
            countLines << QStringLiteral("where BIRZA=:birza");
            rowLines << QStringLiteral("where BIRZA=:birza");
            bind = withBirza;
        }
        rowLines << QStringLiteral("order by DATETIME DESC");
    }
    const int n = count(query, countLines, bind);
    if (n <= 0)
        return true;
    accessor::execLines(query, rowLines, bind);
    return reader.writeRows(query, n);
}

void showFailureBox()
{
    uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                          QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
}

} // namespace

QStringList GetSaveSeveralPairSettings(const QString& TableName, const QStringList& Pairs, const QString& Birza,
                                       bool AllRows, bool WithApiKeys)
{
    QStringList section;
    if (!pairsettings::isSectionTable(TableName))
        return section;
    if (pairsettings::isKeyTable(TableName) && !WithApiKeys)
        return section;
    section << pairsettings::beginLine(TableName);
    // PUMP's rows are never carried: the database is not read.
    if (TableName == u"PUMP") {
        section << pairsettings::endLine(TableName);
        return section;
    }

    SectionReader reader(TableName, section);
    bool complete = false;
    const bool ran = accessor::runRoutine(TDM::Q::QueryExportExcel,
                                          {.tag = functionTag(RoutineName), .report = DbReport::DetailOnly},
                                          [&](fb::Query& query, fb::Transaction& transaction) {
                                              complete = readSection(TableName, Pairs, Birza, AllRows, reader, query);
                                              query.close();
                                              if (transaction.active())
                                                  transaction.commit();
                                          });
    if (!ran || !complete) {
        showFailureBox();
        return section;
    }
    section << pairsettings::endLine(TableName);
    return section;
}
