/*
 * Keeps, in memory, a stamp of the latest write to each table and column, so that a reader can
 * tell whether data it read earlier may be out of date. Statements are reduced to a write target
 * by pattern matching, a transaction collects its targets, and endWrites() turns them into stamps
 * from one rising counter. Whatever cannot be recognised widens the effect: an unreadable column
 * list stamps the whole table, and an unreadable statement stamps everything. The stamp tables are
 * shared by all threads under one mutex.
 */
#include "database/fb/Internal.h"

#include <QtCore/qhash.h>
#include <QtCore/qregularexpression.h>

namespace fb {

namespace {

struct TableStamps
{
    std::uint64_t rows = 0; // an insert, a delete or a write of unknown columns
    QHash<QString, std::uint64_t> columns;
};

struct Stamps
{
    std::mutex mutex;
    std::uint64_t anything = 0;
    QHash<QString, TableStamps> tables;
};

Stamps& stamps()
{
    static Stamps s;
    return s;
}

// Upper case, quoted or not: a quoted name that differs only in case then stamps the other one too, which costs a
// read again at most.
QString identifier(QStringView text)
{
    QStringView name = text.trimmed();
    // The length test keeps a lone quote character from being taken as both ends of a name.
    if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"')
        name = name.sliced(1, name.size() - 2);
    return name.toString().toUpper();
}

// The columns an update's set clause assigns, split at its top-level commas; none when one cannot be read.
std::optional<QStringList> assignedColumns(QStringView clause)
{
    QStringList columns;
    int depth = 0;
    bool quoted = false;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        const QStringView assignment = clause.sliced(start, end - start);
        const qsizetype equals = assignment.indexOf(u'=');
        // Refuses an assignment with no "=" or with nothing before it.
        if (equals <= 0)
            return false;
        const QString name = identifier(assignment.first(equals));
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
        // One name outside the plain form, such as a quoted name with a space, makes the whole
        // clause unreadable rather than dropping a column silently.
        if (!plain.match(name).hasMatch())
            return false;
        columns << name;
        return true;
    };
    // Only commas outside literals and parentheses separate assignments: "a = f(1, 2), b = 'x,y'"
    // gives A and B. A doubled quote inside a literal flips the flag twice and so changes nothing.
    for (qsizetype i = 0; i < clause.size(); ++i) {
        const QChar c = clause[i];
        if (c == u'\'')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            if (!take(i))
                return std::nullopt;
            start = i + 1;
        }
    }
    // The last assignment has no comma after it and is taken here, once quotes and parentheses are
    // known to balance.
    if (quoted || depth != 0 || !take(clause.size()))
        return std::nullopt;
    return columns;
}

} // namespace

std::optional<WriteTarget> writeTargetOf(QStringView sql)
{
    using RE = QRegularExpression;
    constexpr auto options = RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption;
    static const RE update(
        QStringLiteral(R"(^\s*update\s+("[^"]+"|[A-Za-z_][A-Za-z0-9_$]*)\s+set\s+(.*?)(\s+where\s.*)?$)"), options);
    static const RE wholeRows(
        QStringLiteral(R"(^\s*(?:insert\s+into|update\s+or\s+insert\s+into|delete\s+from|merge\s+into)\s+)"
                       R"(("[^"]+"|[A-Za-z_][A-Za-z0-9_$]*)(?:[\s(]|$))"),
        options);
    const QString text = sql.toString();
    // Tried first, so that "update or insert into T" is read as a write of whole rows of T.
    if (const QRegularExpressionMatch m = wholeRows.match(text); m.hasMatch())
        return WriteTarget{identifier(m.captured(1)), {}};
    if (const QRegularExpressionMatch m = update.match(text); m.hasMatch()) {
        const QString table = identifier(m.captured(1));
        if (table == u"OR")
            return std::nullopt;
        // The pattern ends the clause at the first "where", even one in a subselect. For "set A =
        // (select X from U where ID = 1), B = 2" the clause is cut inside the parenthesis, the
        // depth stays at 1, and the empty column list makes it a write to the whole table.
        std::optional<QStringList> columns = assignedColumns(m.capturedView(2));
        return WriteTarget{table, columns.value_or(QStringList())};
    }
    return std::nullopt;
}

void detail::noteWrite(const WriteTarget* target)
{
    Stamps& s = stamps();
    std::lock_guard lock(s.mutex);
    // Drawn under the mutex, so stamps are stored in the order they were issued and a newer one is
    // never overwritten by an older.
    const std::uint64_t stamp = writes().fetch_add(1, std::memory_order_acq_rel) + 1;
    if (!target) {
        s.anything = stamp;
        return;
    }
    TableStamps& table = s.tables[target->table];
    if (target->columns.isEmpty())
        table.rows = stamp;
    for (const QString& column : target->columns)
        table.columns[column] = stamp;
}

// Returns the highest of three stamps: any table, the table's rows, and the columns asked for.
// With 5, 3 and 7 for column A, asking for A gives 7 and for an unstamped B gives 5. Names are
// looked up as given while stored keys are upper case, so callers pass upper case; with no
// columns, writes to single columns are not seen.
std::uint64_t lastWriteTo(QStringView table, const QStringList& columns)
{
    Stamps& s = stamps();
    std::lock_guard lock(s.mutex);
    std::uint64_t latest = s.anything;
    const auto found = s.tables.constFind(table.toString());
    if (found == s.tables.cend())
        return latest;
    latest = std::max(latest, found->rows);
    for (const QString& column : columns)
        latest = std::max(latest, found->columns.value(column, 0));
    return latest;
}

void Transaction::Impl::noteTarget(const std::optional<WriteTarget>& target)
{
    wrote = true;
    if (!target)
        wroteAnything = true;
    else if (std::find(targets.begin(), targets.end(), *target) == targets.end())
        targets.push_back(*target);
}

// Does nothing when no write was noted. Otherwise each target gets its own stamp, and the record
// is emptied for the next transaction or the next stretch of a retained one.
void Transaction::Impl::endWrites()
{
    if (!wrote)
        return;
    wrote = false;
    if (wroteAnything)
        detail::noteWrite();
    for (const WriteTarget& target : targets)
        detail::noteWrite(&target);
    targets.clear();
    wroteAnything = false;
}

} // namespace fb
