#include "database/AccessorPrefetch.h"

#include "database/fb/Counters.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "services/TextKeys.h"

#include <QtCore/qhash.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qset.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace accessor {

namespace {

// Loads of one statement per scope: a refresh that writes as it goes would otherwise read the whole set per write.
constexpr int MaxLoads = 2;
// Expected values bound per statement; a shorter last chunk repeats its last value, so one prepared text serves.
constexpr int ExpectedChunk = 100;
constexpr QChar KeySeparator = u'\x1f';

using prefetch::keyView;

std::optional<QString> keyText(QStringView value)
{
    const std::optional<QStringView> key = keyView(value);
    return key ? std::optional<QString>(key->toString()) : std::nullopt;
}

using TextSet = std::unordered_set<QString, textkeys::Hash, textkeys::Equal>;

// The tables a set-wise statement reads (its sub-selects' among them) and every name its text holds (their columns
// among them): a write elsewhere leaves its rows as they are. None when a table cannot be told from the text (a
// derived table, a procedure, a select without a plain table).
struct Source
{
    QStringList tables;
    QStringList names;
};

std::optional<Source> sourceOf(const SetWise& form)
{
    constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression select(QStringLiteral(R"(\bselect\b)"), caseless);
    static const QRegularExpression from(
        QStringLiteral(R"(\b(?:from|join)\s+([A-Za-z_][A-Za-z0-9_$]*)\b(?!\s*\())"), caseless);
    static const QRegularExpression anyFrom(QStringLiteral(R"(\b(?:from|join)\b)"), caseless);
    static const QRegularExpression listed(
        QStringLiteral(R"(\bfrom\s+[A-Za-z_][A-Za-z0-9_$]*(?:\s+[A-Za-z_][A-Za-z0-9_$]*)?\s*,)"), caseless);
    static const QRegularExpression name(QStringLiteral(R"((?<![:A-Za-z0-9_$])[A-Za-z_][A-Za-z0-9_$]*)"));
    const QString text = form.select.toString().trimmed() + u' ' + form.where.toString() + u' ' +
                         form.groupBy.toString() + u' ' + form.expectedColumn.toString();
    Source source;
    qsizetype plainTables = 0;
    for (auto it = from.globalMatch(text); it.hasNext(); ++plainTables) {
        const QString table = it.next().captured(1).toUpper();
        if (!source.tables.contains(table))
            source.tables << table;
    }
    qsizetype selects = 0;
    for (auto it = select.globalMatch(text); it.hasNext(); it.next())
        ++selects;
    qsizetype froms = 0;
    for (auto it = anyFrom.globalMatch(text); it.hasNext(); it.next())
        ++froms;
    // Every select reads one plain table, and every from or join names one (no list of tables after a from).
    if (plainTables == 0 || selects != plainTables || froms != plainTables || listed.match(text).hasMatch())
        return std::nullopt;
    for (auto it = name.globalMatch(text); it.hasNext();) {
        const QString word = it.next().captured().toUpper();
        if (!source.names.contains(word))
            source.names << word;
    }
    return source;
}

// The write generation of the latest write that may have changed what `source` reads.
std::uint64_t lastWriteTo(const Source& source)
{
    std::uint64_t latest = 0;
    for (const QString& table : source.tables)
        latest = std::max(latest, fb::lastWriteTo(table, source.names));
    return latest;
}

// The rows of a kept table by key in flat arrays: a small slot array of hashes over the entries in the order they
// were read. A refresh looks up thousands of keys, mostly in about the order they were stored; the slots stay in
// the cache where hash nodes spread over the heap would cost a miss or two per look-up.
class RowIndex
{
public:
    // The rows of `key`, added empty when it has none yet.
    std::vector<Row>& rowsOf(const QString& key)
    {
        const std::size_t hash = textkeys::Hash{}(key);
        if (!m_slots.empty()) {
            if (const std::uint32_t entry = m_slots[slotOf(key, hash)].entry; entry != 0)
                return m_entries[entry - 1].rows;
        }
        if ((m_entries.size() + 1) * 2 > m_slots.size())
            rehash(std::max<std::size_t>(16, m_slots.size() * 2));
        m_entries.push_back({key, {}});
        m_slots[slotOf(key, hash)] = {std::uint32_t(hash), std::uint32_t(m_entries.size())};
        return m_entries.back().rows;
    }

    const std::vector<Row>* find(QStringView key) const
    {
        if (m_slots.empty())
            return nullptr;
        // A refresh asks its keys in about the order the rows came: the entry after the last one found is tried
        // before the slots, whose look-up at a hashed place misses the cache.
        if (m_next < m_entries.size() && m_entries[m_next].key == key)
            return &m_entries[m_next++].rows;
        const std::uint32_t entry = m_slots[slotOf(key, textkeys::Hash{}(key))].entry;
        if (entry == 0)
            return nullptr;
        m_next = entry;
        return &m_entries[entry - 1].rows;
    }

    void clear()
    {
        m_slots.clear();
        m_entries.clear();
        m_next = 0;
    }

private:
    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0; // 1 + the entry's index; 0: free
    };
    struct Entry
    {
        QString key;
        std::vector<Row> rows;
    };

    // The slot holding `key`, or the free slot where it would go; there must be slots.
    std::size_t slotOf(QStringView key, std::size_t hash) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.entry == 0 || (slot.hash == std::uint32_t(hash) && m_entries[slot.entry - 1].key == key))
                return at;
        }
    }

    void rehash(std::size_t size)
    {
        m_slots.assign(size, Slot{});
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const QString& key = m_entries[i].key;
            const std::size_t hash = textkeys::Hash{}(key);
            m_slots[slotOf(key, hash)] = {std::uint32_t(hash), std::uint32_t(i + 1)};
        }
    }

    std::vector<Slot> m_slots; // a power of two, at most half used
    std::vector<Entry> m_entries;
    mutable std::size_t m_next = 0; // the entry after the last one found
};

struct Table
{
    std::optional<std::optional<Source>> source; // worked out at the first use
    std::uint64_t scope = 0;                     // the scope its loads are counted for
    std::uint64_t checked = 0;                   // the write generation its rows were last found good at
    const fb::Database* database = nullptr;      // the connection its rows were read through
    int loads = 0;
    bool usable = false;
    std::uint64_t generation = 0;
    RowIndex rows;
    TextSet held; // the expected values whose rows it holds (all of them: none, with an expecting form)
};

// Expected values held at most: order ids of a long session are let go at the next load after this many.
constexpr qsizetype MaxHeld = 20000;

} // namespace

// By the set-wise statement (its select line names the table, which may be built per exchange) and the values of its
// parameters. The tables outlive the scope on their thread: rows no write has touched since are still what the
// database holds, so the next refresh reads nothing again (an expecting table reads only the values not held yet).
thread_local std::unordered_map<QString, Table> keptTables; // hashed: the texts are long and alike

// The tables last looked up, by their form's texts as they stand in memory and the context values: a refresh asks
// the same few forms thousands of times, and this finds each without building its long name or comparing its texts.
// A form's texts live as long as the thread that reads them (constant data, or texts kept for the thread's life), so
// the same place holds the same text. The kept tables never move.
struct RecentTable
{
    QStringView select;
    QStringView where;
    QStringView groupBy;
    std::vector<std::pair<QString, QString>> context;
    Table* table = nullptr;
};
thread_local std::vector<RecentTable> recentTables;
constexpr std::size_t MaxRecent = 64;
thread_local std::uint64_t scopeSerial = 0;

struct PrefetchScope::State
{
    std::uint64_t serial = 0;
    TextSet expected; // as keyText gives them
    QStringList expectedList;
};

namespace {

thread_local PrefetchScope::State* activeScope = nullptr;
thread_local int heldRowsOnly = 0; // HeldRowsOnly guards alive on the thread

// The set-wise rows into `table`; false after a failure (nothing is reported: the accessor's own statement runs and
// takes the failure path if the failure lasts).
bool load(Table& table, const Definition& def, const SetWise& form, const std::vector<Param>& context,
          const QStringList& expected)
{
    ++table.loads;
    // Rows held stay when only values not held yet are read.
    const bool adding = table.usable && !form.expectedColumn.isEmpty();
    QStringList missing;
    if (!adding) {
        table.rows.clear();
        table.held.clear();
    }
    for (const QString& value : expected) {
        if (!table.held.contains(value))
            missing << value;
    }
    table.usable = false;
    TDM::Pair use = DM().use(*def.pair);
    fb::Query& q = use.query();
    fb::Transaction& t = use.transaction();
    const bool staysOpen = t.options().readOnlyReadCommitted();
    const bool startedHere = !t.active();
    const std::uint64_t generation = fb::writeGeneration();
    const int keyCount = form.keys[1].isEmpty() ? 1 : 2;
    const auto run = [&](const QStringList& chunk) {
        q.close();
        q.clearSql();
        q.addSql(form.select.toString());
        QString where = form.where.toString();
        if (!form.expectedColumn.isEmpty()) {
            QStringList marks;
            for (qsizetype i = 0; i < chunk.size(); ++i)
                marks << QStringLiteral(":expected%1").arg(i);
            where += (where.isEmpty() ? QStringLiteral("where ") : QStringLiteral(" AND ")) +
                     form.expectedColumn.toString() + QStringLiteral(" in (") + marks.join(u',') + u')';
        }
        if (!where.isEmpty())
            q.addSql(where);
        if (!form.groupBy.isEmpty())
            q.addSql(form.groupBy.toString());
        for (const Param& param : context)
            q.setParam(param.name, param.value.toString());
        for (qsizetype i = 0; i < chunk.size(); ++i)
            q.setParam(QStringLiteral("expected%1").arg(i), chunk[i]);
        if (!t.active())
            t.startTransaction();
        q.execQuery();
        const int fields = q.fieldCount();
        for (; !q.eof(); q.next()) {
            QString key;
            bool keyed = true;
            for (int k = 0; k < keyCount; ++k) {
                const std::optional<QString> part = q.isNull(k) ? std::nullopt : keyText(q.asString(k));
                if (!part) {
                    keyed = false; // a Null key equals no parameter; one outside ASCII is not served
                    break;
                }
                if (k > 0)
                    key += KeySeparator;
                key += *part;
            }
            if (!keyed)
                continue;
            Row row;
            row.reserve(std::size_t(fields - keyCount));
            for (int i = keyCount; i < fields; ++i)
                row.push_back(q.isNull(i) ? std::nullopt : std::optional<QString>(q.asString(i)));
            table.rows.rowsOf(key).push_back(std::move(row));
        }
        q.close();
    };
    try {
        if (form.expectedColumn.isEmpty()) {
            run({});
        } else {
            for (qsizetype at = 0; at < missing.size(); at += ExpectedChunk) {
                QStringList chunk = missing.mid(at, ExpectedChunk);
                while (chunk.size() < ExpectedChunk)
                    chunk << chunk.back();
                run(chunk);
            }
        }
        if (t.active() && !staysOpen)
            t.commit();
    } catch (const std::exception&) {
        q.close();
        table.rows.clear();
        table.held.clear();
        // Only a transaction this load began, or one that holds nothing to lose, is ended here.
        if (staysOpen || startedHere)
            t.abandon();
        return false;
    }
    if (!adding)
        table.generation = generation;
    for (const QString& value : missing)
        table.held.insert(value);
    table.usable = true;
    return true;
}

} // namespace

PrefetchScope::PrefetchScope()
{
    if (activeScope)
        return;
    m_state = std::make_unique<State>();
    m_state->serial = ++scopeSerial;
    activeScope = m_state.get();
}

PrefetchScope::~PrefetchScope()
{
    if (m_state)
        activeScope = nullptr;
}

HeldRowsOnly::HeldRowsOnly()
{
    ++heldRowsOnly;
}

HeldRowsOnly::~HeldRowsOnly()
{
    --heldRowsOnly;
}

void PrefetchScope::expect(const QStringList& values)
{
    if (!m_state)
        return;
    for (const QString& value : values) {
        const std::optional<QStringView> key = keyView(value);
        if (!key || m_state->expected.contains(*key))
            continue;
        // A key that is the whole value shares its text: hundreds of order ids cost no copy.
        const QString text = key->size() == value.size() ? value : key->toString();
        m_state->expected.insert(text);
        m_state->expectedList << text;
    }
}

namespace {

bool sameContext(const std::vector<std::pair<QString, QString>>& held, const std::array<const Param*, 8>& context,
                 std::size_t count)
{
    if (held.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (held[i].first != context[i]->name || held[i].second != context[i]->value)
            return false;
    }
    return true;
}

Table& tableOf(const SetWise& form, const std::array<const Param*, 8>& context, std::size_t count)
{
    // Two forms may read the same columns under other conditions: the statement is the select with its where.
    const auto same = [](QStringView a, QStringView b) { return a.data() == b.data() && a.size() == b.size(); };
    for (const RecentTable& recent : recentTables) {
        if (same(recent.select, form.select) && same(recent.where, form.where) && same(recent.groupBy, form.groupBy) &&
            sameContext(recent.context, context, count))
            return *recent.table;
    }
    QString contextKey;
    RecentTable recent;
    for (std::size_t i = 0; i < count; ++i) {
        const Param& param = *context[i];
        contextKey += param.name;
        contextKey += u'=';
        contextKey += param.value;
        contextKey += KeySeparator;
        recent.context.emplace_back(param.name.toString(), param.value.toString());
    }
    const auto kept = keptTables
                          .try_emplace(form.select.toString() + u' ' + form.where.toString() + u' ' +
                                       form.groupBy.toString() + KeySeparator + KeySeparator + contextKey)
                          .first;
    if (recentTables.size() >= MaxRecent)
        recentTables.clear();
    recent.select = form.select;
    recent.where = form.where;
    recent.groupBy = form.groupBy;
    recent.table = &kept->second;
    recentTables.push_back(std::move(recent));
    return kept->second;
}

} // namespace

std::optional<QStringView> prefetch::keyView(QStringView value)
{
    qsizetype end = value.size();
    while (end > 0 && value[end - 1] == u' ')
        --end;
    for (qsizetype i = 0; i < end; ++i) {
        if (value[i].unicode() > 0x7f)
            return std::nullopt;
    }
    return value.first(end);
}

const std::vector<Row>* prefetch::rowsOf(const Definition& def, Params params, QStringView threadName)
{
    PrefetchScope::State* const scope = activeScope;
    if (!scope || !def.setWise || !def.pair || (def.bandPairs && !threadName.isEmpty()))
        return nullptr;
    const SetWise& form = *def.setWise;
    const int keyCount = form.keys[1].isEmpty() ? 1 : 2;
    // The key parts in the form's order; every other parameter binds the set-wise statement and names its rows.
    std::array<std::optional<QStringView>, 2> parts;
    std::array<const Param*, 8> context{};
    std::size_t contextCount = 0;
    for (const Param& param : params) {
        int k = 0;
        while (k < keyCount && form.keys[std::size_t(k)] != param.name)
            ++k;
        if (k == keyCount) {
            if (contextCount == context.size())
                return nullptr;
            context[contextCount++] = &param;
            continue;
        }
        parts[std::size_t(k)] = keyView(param.value);
        if (!parts[std::size_t(k)])
            return nullptr;
    }
    for (int k = 0; k < keyCount; ++k) {
        if (!parts[std::size_t(k)])
            return nullptr;
    }
    const QStringView last = *parts[std::size_t(keyCount - 1)];
    thread_local QString twoKeys;
    QStringView key = *parts[0];
    if (keyCount == 2) {
        twoKeys.resize(0);
        twoKeys += *parts[0];
        twoKeys += KeySeparator;
        twoKeys += *parts[1];
        key = twoKeys;
    }
    // The expected column stands for the last key: held rows serve it whether or not this scope expects it, a value
    // held by none is read only when expected.
    const bool expects = !form.expectedColumn.isEmpty();
    Table& table = tableOf(form, context, contextCount);
    if (table.scope != scope->serial) {
        table.scope = scope->serial;
        table.loads = 0;
    }
    if (!table.source)
        table.source = sourceOf(form);
    // A write since the load that cannot have touched what the statement reads leaves the rows as they are. No write
    // at all since the last look spares the look.
    const std::uint64_t now = fb::writeGeneration();
    if (table.usable && table.checked != now) {
        const std::optional<Source>& source = *table.source;
        if (source ? lastWriteTo(*source) > table.generation : now != table.generation)
            table.usable = false;
    }
    table.checked = now;
    // Rows read through another connection may be another file's, which no write stamp tells apart (a second
    // database open beside the first). A connection's attach is stamped as a write of anything.
    const fb::Database* database = &DM().database(TDM::transactionOf(*def.pair));
    if (table.database != database) {
        table.usable = false;
        table.database = database;
    }
    if (expects && table.held.size() > MaxHeld)
        table.usable = false;
    static const std::vector<Row> none;
    if (table.usable) {
        // Rows are kept only for held values: a key found spares the look at them.
        if (const std::vector<Row>* rows = table.rows.find(key))
            return rows;
        if (!expects || table.held.contains(last))
            return &none;
    }
    if (expects && !scope->expected.contains(last))
        return nullptr;
    if (heldRowsOnly > 0)
        return nullptr;
    // An expecting table reads the values it does not hold yet.
    std::vector<Param> bound;
    bound.reserve(contextCount);
    for (std::size_t i = 0; i < contextCount; ++i)
        bound.push_back(*context[i]);
    if (table.loads >= MaxLoads || !load(table, def, form, bound, scope->expectedList))
        return nullptr;
    const std::vector<Row>* rows = table.rows.find(key);
    return rows ? rows : &none;
}

} // namespace accessor
