/*
 * Replaces or extends one database table with the rows of its section in a settings file.
 * GetLoadSeveralPairSettings finds the section, checks its rows against rules taken from the
 * schema and the format, and plans a deletion and the inserts, all before the transaction starts;
 * ImportRun then carries out the plan and commits once. The import options and the Errors flag
 * live in one shared model. Errors is set here but not cleared, so the failure of one table still
 * shows after later tables succeed.
 */
#include "settings/pairs/PairSettingsImport.h"

#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/ApiKeys.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "database/upkeep/Schema.h"
#include "platform/Seal.h"
#include "services/Globals.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "settings/pairs/PairSettingsFormat.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qregularexpression.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

// These tags name the failing step in a report. The last three differ only in the spelling of
// their first word, so that spelling is what tells a deletion, a pair insert and another insert
// apart.
const QString TagTableDelete = QStringLiteral("процедура: GetLoadSeveralPairSettings");
const QString TagDelete = QStringLiteral("процедура: LoadSeveralPairSettings");
const QString TagPairInsert = QStringLiteral("процедуда: LoadSeveralPairSettings");
const QString TagInsert = QStringLiteral("поцедура: LoadSeveralPairSettings");
constexpr QStringView ExistOrderName = u"GetExistOrderLoadData";

// How the field text "null" is stored in a column.
struct ColumnRule
{
    QString name;
    schema::ColumnType type = schema::ColumnType::Text;
    std::optional<QString> nullReplacement; // "null" becomes this text
    bool nullIsNull = false;                // "null" becomes Null (else the four letters stay)
};

// Texts that take the place of "null" in a few columns; every other column with the placeholder "null" (or
// without a placeholder, which the writer also writes as "null") reads it back as Null.
std::optional<QString> nullReplacement(QStringView table, QStringView column)
{
    if (table == u"ORDERBUY") {
        if (column == u"SUMM")
            return QStringLiteral(" ");
        if (column == u"SELLYES")
            return QStringLiteral("");
        if (column == u"PUMP")
            return QStringLiteral("Нет");
    }
    if (table == u"PUMP_SETTINGS0" && column == u"TEMPDISABLED")
        return QStringLiteral("нет");
    return std::nullopt;
}

std::vector<ColumnRule> columnRules(const QString& table)
{
    std::vector<ColumnRule> rules;
    const std::vector<schema::Column> columns = schema::tableColumns(table);
    for (const QString& name : pairsettings::sectionColumns(table)) {
        ColumnRule rule;
        rule.name = name;
        for (const schema::Column& known : columns) {
            if (known.name == name)
                rule.type = known.type;
        }
        rule.nullReplacement = nullReplacement(table, name);
        // The two ways of reading "null" exclude each other. ORDERBUY's PUMP has a replacement and
        // becomes "Нет"; a column whose placeholder is "null" becomes Null; VALUTNAYAPARA's
        // FIRSTSELL, with the placeholder "нет", has neither and would keep the four letters.
        rule.nullIsNull = !rule.nullReplacement && pairsettings::nullText(table, name) == pairsettings::NullText;
        rules.push_back(std::move(rule));
    }
    return rules;
}

// The tables name the same thing differently: the pair is VALPAIR in the pair table and
// VALUTNAYAPARA in the orders and price tables.
bool isPairColumn(QStringView column)
{
    return column == u"VALPAIR" || column == u"VALUTNAYAPARA";
}

bool isExchangeColumn(QStringView column)
{
    return column == u"BIRZA" || column == u"NAMEBIRZA";
}

bool isTimestamp(const QString& value)
{
    static const QStringList formats{QStringLiteral("d.M.yyyy H:m:s"), QStringLiteral("d.M.yyyy H:m:s.z"),
                                     QStringLiteral("d.M.yyyy")};
    return std::any_of(formats.begin(), formats.end(),
                       [&](const QString& format) { return QDateTime::fromString(value, format).isValid(); });
}

// Why a field cannot go to its column; empty when it can.
QString fieldProblem(const ColumnRule& rule, const QString& value)
{
    static const QRegularExpression pair(QStringLiteral("^[A-Za-z0-9._-]+/[A-Za-z0-9._-]+$"));
    static const QRegularExpression exchange(QStringLiteral("^[A-Z]*$"));
    // This test stands before the one for "null" on purpose: a row number may not be missing,
    // because bind adds the offset to it as a number and "null" would count as 0.
    if (rule.name == u"IDNUMBER") {
        bool ok = false;
        value.toLongLong(&ok);
        return ok ? QString() : QStringLiteral("не целое число");
    }
    if (value == pairsettings::NullText)
        return {};
    // "BTC/USDT" passes; "BTCUSDT" does not, for want of the slash. An exchange may be empty, but
    // lower-case letters are refused.
    if (isPairColumn(rule.name) && !pair.match(value).hasMatch())
        return QStringLiteral("не валютная пара");
    if (isExchangeColumn(rule.name) && !exchange.match(value).hasMatch())
        return QStringLiteral("не название биржи");
    if (rule.type == schema::ColumnType::Integer) {
        bool ok = false;
        value.toLongLong(&ok);
        if (!ok)
            return QStringLiteral("не целое число");
    }
    if (rule.type == schema::ColumnType::Timestamp && !isTimestamp(value))
        return QStringLiteral("не дата и время");
    return {};
}

void showFailureBox()
{
    uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                          QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
}

// The gauge: values outside 0..100 show as the nearest end; only a change is passed on.
class Gauge
{
public:
    void show(double value)
    {
        const int percent = std::clamp(static_cast<int>(std::lround(value)), 0, 100);
        if (percent == m_percent)
            return;
        m_percent = percent;
        uiBridge().setProgress(percent);
    }

private:
    int m_percent = 0;
};

// Missing leaves the table alone and is no error, Unfinished is an error. Complete may still hold
// no rows, and then a planned deletion runs without any insert after it.
enum class SectionState { Missing, Unfinished, Complete };

struct Section
{
    SectionState state = SectionState::Missing;
    QStringList rows;
};

// The first begin and the first end line, letter case not regarded. A begin line without an end line after it
// (the writer leaves one after a failure) and an end line without a begin line before it are unfinished.
Section findSection(const QStringList& lines, const QString& table, Gauge* gauge)
{
    const pairsettings::SectionBounds bounds = pairsettings::sectionBounds(lines, table);
    const qsizetype b = bounds.begin;
    const qsizetype e = bounds.end;
    Section section;
    if (b < 0 && e < 0)
        return section;
    if (b < 0 || e < 0 || e < b) {
        section.state = SectionState::Unfinished;
        return section;
    }
    section.state = SectionState::Complete;
    section.rows.reserve(e - b - 1);
    for (qsizetype j = b + 1; j < e; ++j) {
        if (gauge)
            gauge->show(static_cast<double>(j) * 100.0 / static_cast<double>(e) - 1.0);
        section.rows << lines[j];
    }
    return section;
}

// One row to insert, with the single-pair deletion that must go before it.
struct PlannedRow
{
    // Counts the rows of the file, not of the plan, so the gauge also moves over the rows that the
    // exchange filter or a refused question took out.
    qsizetype line = 0; // among the section's row lines, for the gauge
    QStringList fields;
    std::optional<std::pair<QString, QString>> deletePair; // pair, exchange
};

struct Statement
{
    QStringList lines;
    QString tag;
    std::vector<std::pair<QString, QString>> params;
};

// Runs the import's statements on one transaction; remembers the failing statement for the report.
class ImportRun
{
public:
    explicit ImportRun(const QString& table) : m_table(table), m_rules(columnRules(table)) {}

    const std::vector<ColumnRule>& rules() const { return m_rules; }

    // The result is used directly as an index into a row's fields, so the name must be a column
    // that the table's section carries.
    int column(QStringView name) const
    {
        for (size_t i = 0; i < m_rules.size(); ++i) {
            if (m_rules[i].name == name)
                return static_cast<int>(i);
        }
        return -1;
    }

    // False after a failure (reported): the table is as it was.
    // `total`: the section's row lines, rows left out by the exchange filter included.
    bool run(const std::optional<Statement>& deletion, const std::vector<PlannedRow>& rows, qsizetype total,
             Gauge& gauge, bool mergeOrders, qint64 idOffset)
    {
        TDM::Pair pair = DM().use(TDM::Q::QueryImport);
        fb::Query& insert = pair.query();
        fb::Transaction& transaction = pair.transaction();
        // The side statements share the import's transaction, so the insert stays prepared for the whole section.
        fb::Query side(QStringLiteral("QueryImportSide"));
        side.setTransaction(&transaction);
        // `current` and `tag` are set before each statement, since the catch block below has
        // nothing else to tell which query failed and in which step.
        fb::Query* current = &side;
        QString tag = TagDelete;
        try {
            if (!transaction.active())
                transaction.startTransaction();
            // Side statements replace the text of `side` each time and leave `insert` untouched,
            // so they can run between two inserts.
            const auto exec = [&](const Statement& statement) {
                current = &side;
                tag = statement.tag;
                side.close();
                side.clearSql();
                for (const QString& line : statement.lines)
                    side.addSql(line);
                for (const auto& [name, value] : statement.params)
                    side.setParam(name, value);
                side.execQuery();
                side.close();
            };
            // The deletion shares the transaction with the inserts, so a failure in a later row
            // also brings the deleted rows back.
            if (deletion)
                exec(*deletion);

            const QString insertTag =
                m_table == u"VALUTNAYAPARA" || m_table == u"PRICECHANGEOVERTIME" ? TagPairInsert : TagInsert;
            QStringList names;
            QStringList marks;
            // Parameters carry the column names, which lets bind address them by rule. For columns
            // A and B the text is "insert into T (A,B)" and "values (:A,:B)".
            for (const ColumnRule& rule : m_rules) {
                names << rule.name;
                marks << QChar(u':') + rule.name;
            }
            insert.close();
            insert.clearSql();
            insert.addSql(QStringLiteral("insert into ") + m_table + QStringLiteral(" (") + names.join(u',') +
                          QChar(u')'));
            insert.addSql(QStringLiteral("values (") + marks.join(u',') + QChar(u')'));

            for (const PlannedRow& row : rows) {
                // `total` cannot be 0 here, as the planned rows come from the section's rows. Row
                // 0 gives -1, which the gauge shows as 0.
                gauge.show(static_cast<double>(row.line) * 100.0 / static_cast<double>(total) - 1.0);
                // The old pair goes right before its replacement is inserted, so pairs that the
                // file does not name, or whose replacement was refused, keep their rows.
                if (row.deletePair) {
                    exec({{QStringLiteral("DELETE FROM VALUTNAYAPARA WHERE BIRZA=:birza AND VALPAIR=:valpair")},
                          TagDelete,
                          {{QStringLiteral("birza"), row.deletePair->second},
                           {QStringLiteral("valpair"), row.deletePair->first}}});
                }
                if (mergeOrders && existOrder(side, row.fields))
                    continue;
                current = &insert;
                tag = insertTag;
                insert.close();
                bind(insert, row.fields, idOffset);
                insert.execQuery();
            }
            insert.close();

            if (m_table == u"ORDERBUY" && !rows.empty()) {
                // Later orders are numbered after the largest number of the whole table, not the file's first.
                current = &side;
                tag = TagInsert;
                side.close();
                side.clearSql();
                side.addSql(QStringLiteral("select max(IDNUMBER) from ORDERBUY"));
                side.execQuery();
                // max over an empty table still returns one row, holding a Null, so the Null must
                // be tested as well as the end of the data.
                const bool any = !side.eof() && !side.isNull(0);
                const qint64 largest = any ? side.asInt64(0) : 0;
                side.close();
                if (any) {
                    // SET GENERATOR takes no parameter, so the number is written into the text.
                    // With 503 as the largest number the generator's next step of one gives 504;
                    // left at a lower value, it would hand out numbers that the imported rows
                    // already use.
                    exec({{QStringLiteral("SET GENERATOR GEN_ORDERBUY_ID TO ") + QString::number(largest)},
                          TagInsert,
                          {}});
                }
            }
            // The commit can fail too, and such a failure is then reported with the insert's text
            // and tag.
            current = &insert;
            tag = insertTag;
            transaction.commit();
            return true;
        } catch (const std::exception& error) {
            // The text is taken before the queries are closed, and the progress window is closed
            // before the failure box opens.
            const QString statement = current->sqlText();
            side.close();
            insert.close();
            uiBridge().closeProgress();
            handleDatabaseError(databaseErrorText(error),
                                {.tag = tag, .statement = statement, .report = DbReport::DetailOnly}, &transaction);
            // The error handler has been given the transaction, so it is rolled back here only if
            // it is still active after that call.
            if (transaction.active())
                transaction.rollback();
            FormSaveLoadSeveralPair().Errors = true;
            showFailureBox();
            return false;
        }
    }

private:
    void bind(fb::Query& query, const QStringList& fields, qint64 idOffset) const
    {
        for (size_t k = 0; k < m_rules.size(); ++k) {
            const ColumnRule& rule = m_rules[k];
            const QString& value = fields[static_cast<qsizetype>(k)];
            // Orders get a shifted number: with an offset of 500 the file's row 3 is stored as
            // 503. Without a merge the offset is 0 and the file's number is kept. IDNUMBER columns
            // of other tables fall through to the last branch.
            if (rule.name == u"IDNUMBER" && m_table == u"ORDERBUY") {
                query.setParam(rule.name, QString::number(value.toLongLong() + idOffset));
            } else if (value == pairsettings::NullText && rule.nullReplacement) {
                query.setParam(rule.name, *rule.nullReplacement);
            } else if (value == pairsettings::NullText && rule.nullIsNull) {
                query.setParamNull(rule.name);
            } else {
                query.setParam(rule.name, value);
            }
        }
    }

    // The merge's duplicate check, in the import's transaction so that a row the file repeats is found too. A
    // failure is reported here and the row counts as new.
    bool existOrder(fb::Query& side, const QStringList& fields) const
    {
        try {
            side.close();
            side.clearSql();
            side.addSql(QStringLiteral("select count(IDNUMBER) from ORDERBUY"));
            side.addSql(QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"));
            side.setParam(u"orderid", fields[column(u"ORDERID")]);
            side.setParam(u"valpair", fields[column(u"VALUTNAYAPARA")]);
            side.setParam(u"birza", fields[column(u"BIRZA")]);
            side.execQuery();
            // A count returns exactly one row even when nothing matches, so the value is read
            // without a test for the end of the data.
            const bool exists = side.asInteger(0) != 0;
            side.close();
            return exists;
        } catch (const std::exception& error) {
            const QString statement = side.sqlText();
            side.close();
            handleDatabaseError(
                databaseErrorText(error),
                {.tag = functionTag(ExistOrderName), .statement = statement, .report = DbReport::DetailOnly}, nullptr);
            showFailureBox();
            // The import goes on after this failure, so run can still commit and return true while
            // Errors is set.
            FormSaveLoadSeveralPair().Errors = true;
            return false;
        }
    }

    QString m_table;
    std::vector<ColumnRule> m_rules;
};

// Refuses a section that does not fit its table: one log line names the row and why, never the value.
bool checkSection(const QString& table, const std::vector<ColumnRule>& rules, const QStringList& rows,
                  std::vector<QStringList>& split)
{
    // All rows are checked before anything is written, those of other exchanges included, and the
    // first problem refuses the whole section. After a refusal `split` holds only the rows before
    // it and must not be used.
    split.reserve(static_cast<size_t>(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList fields = rows[r].split(pairsettings::Separator);
        QString problem;
        // Values are not quoted, so a ";" inside a value shows up as a field too many. With three
        // columns the row "a;b" is refused as 2 fields in place of 3.
        if (fields.size() != static_cast<qsizetype>(rules.size())) {
            problem = QStringLiteral("полей %1 вместо %2").arg(fields.size()).arg(rules.size());
        } else {
            for (size_t k = 0; k < rules.size() && problem.isEmpty(); ++k) {
                const QString why = fieldProblem(rules[k], fields[static_cast<qsizetype>(k)]);
                if (!why.isEmpty())
                    problem = QStringLiteral("столбец %1: %2").arg(rules[k].name, why);
            }
        }
        if (!problem.isEmpty()) {
            // The row number starts at 1 and counts from the line after the begin line, not from
            // the top of the file.
            AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: раздел таблицы %1 не импортирован, строка %2: %3, таблица не "
                                  "изменена. ")
                       .arg(table, QString::number(r + 1), problem) +
                   TagDelete);
            return false;
        }
        split.push_back(std::move(fields));
    }
    return true;
}

// The keys at rest are sealed: a marked value is stored as it came, an unmarked one is sealed first.
bool sealKeys(const ImportRun& run, std::vector<QStringList>& rows)
{
    // Both indexes are valid for the API table only, which is why the caller tests the table name
    // first.
    const int columns[] = {run.column(u"K"), run.column(u"S")};
    for (QStringList& fields : rows) {
        for (const int k : columns) {
            // A reference into the row: the sealed text replaces the field in place, and the later
            // insert binds it like any other value. "null" is passed over because bind stores it
            // as Null or as text by the column's rule.
            QString& value = fields[k];
            if (value == pairsettings::NullText || platform::isSealed(value))
                continue;
            const std::optional<QString> sealed = SealApiValue(value);
            if (!sealed) {
                AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: ключи API не импортированы: ключ не удалось "
                                      "зашифровать, таблица не изменена. ") +
                       TagDelete);
                return false;
            }
            value = *sealed;
        }
    }
    return true;
}

// The end of every import without a database or file error, also when nothing was imported. The
// pump status is read anew because the tables it depends on may just have been replaced.
void finish()
{
    refreshPumpStatus();
    uiBridge().closeProgress();
}

// For refusals before the transaction. The pump status is not refreshed, as no table has changed.
void fail()
{
    uiBridge().closeProgress();
    FormSaveLoadSeveralPair().Errors = true;
}

} // namespace

void refreshPumpStatus()
{
    // For any other exchange the status goes out with its default fields, so the stored switches
    // are asked for BINANCE alone, and the temporary stop only when the pump is enabled.
    const QString active = ActiveBirzaName.get();
    UiBridge::PumpStatus status;
    status.pumpExchange = active == u"BINANCE";
    if (status.pumpExchange) {
        // The stored switch, not the start gate: a strategy saved while the bot is stopped is configured.
        status.enabled = pumpEnabledStored(active);
        status.tempDisabled = status.enabled && GetPumpTempDisabled(active);
    }
    uiBridge().refreshPumpStatus(status);
}

SaveLoadSeveralPairModel& FormSaveLoadSeveralPair()
{
    // Created at the first call and shared by all callers, which is how the import options get in
    // and Errors gets out.
    static SaveLoadSeveralPairModel model;
    return model;
}

// With `AllRows` rows of all exchanges are taken and the old ones of all exchanges deleted;
// otherwise `Birza` limits the deletion of pairs and orders. The row filter by `Birza` applies
// only to the two pair tables; rows of other tables are taken as the section holds them.
void GetLoadSeveralPairSettings(const QString& TableName, const QStringList& Lines, const QString& Birza, bool AllRows,
                                bool WithApiKeys)
{
    uiBridge().showProgress(AllRows ? QString() : QStringLiteral("Процесс импорта, подождите..."));
    uiBridge().setProgress(0);

    // PUMP has no columns in the format, and the key tables need the caller's consent. Such a call
    // ends as a success without a look at the lines.
    const bool hasRule = pairsettings::isSectionTable(TableName) && TableName != u"PUMP" &&
                         (WithApiKeys || !pairsettings::isKeyTable(TableName));
    if (!hasRule) {
        finish();
        return;
    }

    Gauge gauge;
    const Section section = findSection(Lines, TableName, TableName == u"PRICECHANGEOVERTIME" ? &gauge : nullptr);
    if (section.state == SectionState::Missing) {
        AddLog(QStringLiteral("Импорт: в файле нет раздела таблицы %1, таблица не изменена").arg(TableName));
        finish();
        return;
    }
    if (section.state == SectionState::Unfinished) {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: раздел таблицы %1 в файле не закончен, таблица не изменена. ")
                   .arg(TableName) +
               TagDelete);
        fail();
        return;
    }

    // The rules are built once here and used for the check, for the column indexes and for the
    // binding, so all three agree on the field order.
    ImportRun run(TableName);
    std::vector<QStringList> rows;
    if (!checkSection(TableName, run.rules(), section.rows, rows)) {
        fail();
        return;
    }
    if (TableName == u"API" && !sealKeys(run, rows)) {
        fail();
        return;
    }

    SaveLoadSeveralPairModel& model = FormSaveLoadSeveralPair();
    std::optional<Statement> deletion;
    std::vector<PlannedRow> planned;
    bool mergeOrders = false;
    qint64 idOffset = 0;

    if (TableName == u"VALUTNAYAPARA" || TableName == u"PRICECHANGEOVERTIME") {
        const bool pairs = TableName == u"VALUTNAYAPARA";
        const bool keepPairs = pairs && model.chkboxImportNotDeleteValPair;
        // Only the pair table gets a deletion in this branch. With the keep option there is none
        // at all, and single pairs are deleted row by row after a yes.
        if (pairs && !keepPairs) {
            deletion = AllRows ? Statement{{QStringLiteral("DELETE FROM VALUTNAYAPARA")}, TagTableDelete, {}}
                               : Statement{{QStringLiteral("DELETE FROM VALUTNAYAPARA WHERE BIRZA=:birza")},
                                           TagTableDelete,
                                           {{QStringLiteral("birza"), Birza}}};
        }
        const int birzaColumn = run.column(u"BIRZA");
        const int pairColumn = run.column(pairs ? u"VALPAIR" : u"VALUTNAYAPARA");
        // The questions come before the import's transaction, so no lock is held while one waits.
        const QStringList stored = keepPairs ? SLValutnayaParaTrade.get() : QStringList();
        for (size_t i = 0; i < rows.size(); ++i) {
            QStringList& fields = rows[i];
            // The filter tests the row's own exchange, not a substring of the whole line.
            if (!AllRows && fields[birzaColumn] != Birza)
                continue;
            // The fields are moved out of `rows`, so from here on they are read through `row`
            // only. The index i is kept as the row's place in the section.
            PlannedRow row{static_cast<qsizetype>(i), std::move(fields), std::nullopt};
            if (pairs) {
                // The lists are optional. They are filled before the question is asked, so a pair
                // whose replacement is refused is in them as well.
                if (model.SLBirzaLoad)
                    model.SLBirzaLoad->append(row.fields[birzaColumn]);
                if (model.SLValPairLoad)
                    model.SLValPairLoad->append(row.fields[pairColumn]);
            }
            // `stored` was read once before the loop: a pair that is new to the database raises no
            // question, even if the file names it twice.
            if (keepPairs && stored.contains(row.fields[pairColumn])) {
                const QString& pair = row.fields[pairColumn];
                if (!uiBridge().askYesNo(QStringLiteral("В БД уже есть валютная пара ") + pair +
                                             QStringLiteral("\r\rЗаменить ее?"),
                                         QStringLiteral("Уточнение импорта"), UiBridge::Icon::Question))
                    continue;
                // The pair is replaced under the exchange the row names.
                row.deletePair = std::make_pair(pair, row.fields[birzaColumn]);
            }
            planned.push_back(std::move(row));
        }
    } else {
        if (TableName == u"ORDERBUY") {
            mergeOrders = model.chkboxImportNoDeleteOrderHistory;
            if (mergeOrders) {
                // The file's numbers start again from low values, so they are moved up by the last
                // number in use to keep clear of the stored orders.
                idOffset = GetLastOrderBuyID();
            } else {
                deletion = AllRows ? Statement{{QStringLiteral("DELETE FROM ORDERBUY")}, TagDelete, {}}
                                   : Statement{{QStringLiteral("DELETE FROM ORDERBUY WHERE BIRZA=:birza")},
                                               TagDelete,
                                               {{QStringLiteral("birza"), Birza}}};
            }
        } else if (TableName != u"API") {
            // The remaining tables are emptied whole, whatever `Birza` and `AllRows` say. API gets
            // no deletion, so its rows are added to the stored ones.
            deletion = Statement{{QStringLiteral("DELETE FROM ") + TableName}, TagDelete, {}};
        }
        planned.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            planned.push_back({static_cast<qsizetype>(i), std::move(rows[i]), std::nullopt});
    }

    // A failed run has already closed the progress window, set Errors and shown its box, so
    // neither fail nor finish follows.
    if (!run.run(deletion, planned, section.rows.size(), gauge, mergeOrders, idOffset))
        return;
    finish();
}
