#include "database/Accessor.h"
#include "database/AccessorPrefetch.h"

#include "database/fb/Error.h"
#include "database/upkeep/Schema.h"
#include "services/Numbers.h"

#include <atomic>

namespace accessor {

namespace {

constexpr TDM::Q BandPairs[] = {TDM::Q::QueryPumpPotok0_100, TDM::Q::QueryPumpPotok100_200,
                                TDM::Q::QueryPumpPotok200_300, TDM::Q::QueryPumpPotok300_400,
                                TDM::Q::QueryPumpPotok400_500};
static_assert(std::size(BandPairs) == BandNames.size());

std::atomic<std::chrono::milliseconds::rep> rereadPauseMs{250};

// The pair the thread name picks; onBand tells a band pair.
std::optional<TDM::Q> pickPair(const Definition& def, QStringView threadName, bool& onBand)
{
    onBand = def.bandPairs && !threadName.isEmpty();
    return onBand ? bandPair(threadName) : def.pair;
}

// The failure text of a table name refused: the name stands as the engine's message would.
QString refusedExchange(QStringView exchange)
{
    return QStringLiteral("Недопустимое имя биржи: %1\r\n").arg(exchange);
}

bool isPumpReport(DbReport report)
{
    return report == DbReport::PumpLog || report == DbReport::PumpDetailOnly;
}

DbFailureSite failureSite(const Definition& def, bool onBand, QStringView threadName)
{
    DbFailureSite site;
    site.tag = def.tag.isEmpty() ? functionTag(def.name) : def.tag.toString();
    site.report = onBand ? def.bandReport : def.report;
    site.separator = def.bandSeparator.toString();
    if (onBand && isPumpReport(site.report))
        site.threadName = threadName.toString();
    site.separatorWithoutName = !onBand && def.plainSeparator;
    site.restoreCursor = def.restoreCursor;
    const std::optional<DbReport> second = onBand ? def.bandSecondReport : def.secondReport;
    if (second) {
        site.second = DbFailureSite::Second{.report = *second, .separator = def.bandSeparator.toString()};
        if (onBand && isPumpReport(*second))
            site.second->threadName = threadName.toString();
    }
    return site;
}

} // namespace

struct SharedTransaction::State
{
    State(TDM::Q pair, State* outerScope) : use(DM(), pair), outer(outerScope) {}
    TDM::Pair use;
    State* outer;
    std::vector<DbFailureSite> pending; // the first write of each kind since the last commit
};

namespace {

thread_local SharedTransaction::State* innermostShared = nullptr;

// The calling thread's shared transaction when it is `t`.
SharedTransaction::State* sharedOn(const fb::Transaction& t)
{
    for (SharedTransaction::State* s = innermostShared; s; s = s->outer) {
        if (&s->use.transaction() == &t)
            return s;
    }
    return nullptr;
}

// A statement that ran in the shared transaction: a write is kept for the report of a failed commit.
void notePending(SharedTransaction::State& shared, const QString& sql, const std::function<DbFailureSite()>& siteOf)
{
    if (sql.trimmed().startsWith(u"select", Qt::CaseInsensitive))
        return;
    DbFailureSite site = siteOf();
    for (const DbFailureSite& held : shared.pending) {
        if (held.tag == site.tag)
            return;
    }
    site.statement = sql;
    shared.pending.push_back(std::move(site));
}

bool commitShared(SharedTransaction::State& shared)
{
    fb::Transaction& t = shared.use.transaction();
    const std::vector<DbFailureSite> pending = std::move(shared.pending);
    shared.pending.clear();
    if (!t.active())
        return true;
    try {
        t.commit();
        return true;
    } catch (const std::exception& error) {
        // None of the held writes is in the database: each kind says so as its own failure would.
        const QString text = databaseErrorText(error);
        for (const DbFailureSite& site : pending)
            handleDatabaseError(text, site, nullptr);
        t.abandon();
        return false;
    }
}

// A statement's failure: the standard path, or in the shared transaction its report and a commit of the writes
// before it (the engine has undone the failed statement alone).
void failStatement(fb::Transaction& t, SharedTransaction::State* shared, const QString& text, const DbFailureSite& site)
{
    if (!shared) {
        handleDatabaseError(text, site, &t);
        return;
    }
    handleDatabaseError(text, site, nullptr);
    commitShared(*shared);
}

} // namespace

SharedTransaction::SharedTransaction(TDM::Q pair)
{
    TDM::Pair probe = DM().use(pair);
    if (sharedOn(probe.transaction()))
        return;
    m_state = std::make_unique<State>(pair, innermostShared);
    innermostShared = m_state.get();
}

SharedTransaction::~SharedTransaction()
{
    if (!m_state)
        return;
    commitShared(*m_state);
    innermostShared = m_state->outer;
}

bool SharedTransaction::commit()
{
    return !m_state || commitShared(*m_state);
}

std::optional<QString> exchangeSelect(const Definition& def, QStringView threadName, QStringView selectStart,
                                      QStringView exchange, QStringView suffix)
{
    // The name becomes part of the statement: only the five names may go there.
    const QString table = schema::exchangeTableName(exchange, suffix);
    if (table.isEmpty()) {
        refuse(def, threadName, refusedExchange(exchange));
        return std::nullopt;
    }
    return selectStart.toString() + table;
}

QString exchangeTable(QStringView exchange, QStringView suffix, const DbFailureSite& site)
{
    const QString table = schema::exchangeTableName(exchange, suffix);
    if (table.isEmpty())
        handleDatabaseError(refusedExchange(exchange), site, nullptr);
    return table;
}

std::chrono::milliseconds rereadPause()
{
    return std::chrono::milliseconds(rereadPauseMs.load());
}

void setRereadPause(std::chrono::milliseconds pause)
{
    rereadPauseMs.store(pause.count());
}

void refuse(const Definition& def, QStringView threadName, const QString& message)
{
    bool onBand = false;
    if (!pickPair(def, threadName, onBand))
        return;
    handleDatabaseError(message, failureSite(def, onBand, threadName), nullptr);
}

std::optional<TDM::Q> bandPair(QStringView threadName)
{
    for (size_t i = 0; i < BandNames.size(); ++i) {
        if (BandNames[i] == threadName)
            return BandPairs[i];
    }
    return std::nullopt;
}

bool runFrame(const Definition& def, Params params, QStringView threadName, const std::function<void(fb::Query&)>& read)
{
    bool onBand = false;
    const std::optional<TDM::Q> pair = pickPair(def, threadName, onBand);
    if (!pair)
        return false;

    TDM::Pair use = DM().use(*pair);
    fb::Query& q = use.query();
    fb::Transaction& t = use.transaction();
    // A read-only read-committed transaction stays active from read to read: it has nothing to commit and each
    // statement sees the latest commits. A failure ends it, so that a lost connection is not kept.
    const bool staysOpen = t.options().readOnlyReadCommitted();
    SharedTransaction::State* shared = sharedOn(t);

    auto fail = [&](const std::exception& error) {
        DbFailureSite site = failureSite(def, onBand, threadName);
        site.statement = q.sqlText();
        failStatement(t, shared, databaseErrorText(error), site);
        if (staysOpen && !shared)
            t.abandon();
    };

    q.close();
    q.clearSql();
    for (QStringView line : {def.select, def.where, def.orderBy}) {
        if (!line.isEmpty())
            q.addSql(line.toString());
    }
    try {
        for (const Param& param : params)
            q.setParam(param.name, param.value.toString());
        if (!t.active())
            t.startTransaction();
        q.execQuery();
    } catch (const std::exception& error) {
        fail(error);
        return false;
    }

    try {
        read(q);
    } catch (const fb::Error& error) { // a fetch or BLOB read that failed; conversion failures pass on
        fail(error);
        return false;
    }

    if (shared) {
        notePending(*shared, q.sqlText(), [&] { return failureSite(def, onBand, threadName); });
        q.close();
        return true;
    }
    // A failed commit is a database failure like any other: the read value is not returned.
    try {
        if (t.active() && !staysOpen)
            t.commit();
    } catch (const std::exception& error) {
        fail(error);
        return false;
    }
    q.close();
    return true;
}

namespace {

// Field 0 of the first row the thread's prefetch holds for the call (none when it holds no row: every field reads
// Null then); nullopt when the call is not covered.
std::optional<std::optional<QString>> prefetchedField(const Definition& def, Params params, QStringView threadName)
{
    const std::vector<Row>* rows = prefetch::rowsOf(def, params, threadName);
    if (!rows)
        return std::nullopt;
    if (rows->empty() || rows->front().empty())
        return std::optional<QString>();
    return rows->front().front();
}

// An integer field as the query reads it; nullopt for a text that is no integer (the statement then decides).
std::optional<int> integerOf(const std::optional<QString>& field, int whenNull)
{
    if (!field)
        return whenNull;
    bool ok = false;
    const int value = field->toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QString readText(const Definition& def, Params params, QStringView whenNull, QStringView threadName)
{
    if (const auto field = prefetchedField(def, params, threadName))
        return *field ? **field : whenNull.toString();
    return read<QString>(def, params, threadName, QString(),
                         [&](const fb::Query& q) { return q.isNull(0) ? whenNull.toString() : q.asString(0); });
}

QString readDecimalText(const Definition& def, Params params, QStringView whenNull, QStringView threadName)
{
    return readText(def, params, whenNull, threadName).replace(u',', u'.');
}

double readNumber(const Definition& def, Params params, QStringView threadName)
{
    if (const auto field = prefetchedField(def, params, threadName)) {
        if (!*field)
            return 0.0;
        // The parse takes either decimal mark: the text is read where it lies, unless it is refused and the
        // refusal names it as the statement's read would.
        if (const std::optional<double> value = numbers::tryParse(**field))
            return *value;
        QString text = **field;
        text.replace(u'.', u',');
        return numbers::parse(text);
    }
    return read<double>(def, params, threadName, 0.0, [](const fb::Query& q) {
        if (q.isNull(0))
            return 0.0;
        QString text = q.asString(0);
        text.replace(u'.', u',');
        return numbers::parse(text);
    });
}

int readInteger(const Definition& def, Params params, int whenNull, QStringView threadName)
{
    if (const auto field = prefetchedField(def, params, threadName)) {
        if (const std::optional<int> value = integerOf(*field, whenNull))
            return *value;
    }
    return read<int>(def, params, threadName, 0,
                     [&](const fb::Query& q) { return q.isNull(0) ? whenNull : q.asInteger(0); });
}

bool readBoolean(const Definition& def, Params params, QStringView trueText, QStringView threadName)
{
    if (const auto field = prefetchedField(def, params, threadName))
        return *field && **field == trueText;
    return read<bool>(def, params, threadName, false,
                      [&](const fb::Query& q) { return !q.isNull(0) && q.asString(0) == trueText; });
}

int readCount(const Definition& def, Params params, QStringView threadName)
{
    if (const auto field = prefetchedField(def, params, threadName)) {
        if (const std::optional<int> value = integerOf(*field, 0))
            return *value;
    }
    return read<int>(def, params, threadName, 0, [](const fb::Query& q) { return q.asInteger(0); });
}

bool readExists(const Definition& def, Params params, QStringView threadName)
{
    return readCount(def, params, threadName) >= 1;
}

std::optional<std::vector<Row>> readRows(const Definition& def, Params params, int limit, QStringView threadName)
{
    const auto wanted = [limit](std::size_t size) { return limit < 0 || size < std::size_t(limit); };
    if (const std::vector<Row>* held = prefetch::rowsOf(def, params, threadName)) {
        std::vector<Row> rows;
        for (const Row& row : *held) {
            if (!wanted(rows.size()))
                break;
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<Row> rows;
    const bool ok = runFrame(def, params, threadName, [&](fb::Query& q) {
        const int fields = q.fieldCount();
        for (; wanted(rows.size()) && !q.eof(); q.next()) {
            Row row;
            row.reserve(std::size_t(fields));
            for (int i = 0; i < fields; ++i)
                row.push_back(q.isNull(i) ? std::nullopt : std::optional<QString>(q.asString(i)));
            rows.push_back(std::move(row));
        }
    });
    if (!ok)
        return std::nullopt;
    return rows;
}

std::optional<std::optional<QString>> readFirstField(const Definition& def, Params params, QStringView threadName)
{
    if (const auto field = prefetchedField(def, params, threadName))
        return field;
    std::optional<QString> first;
    if (!runFrame(def, params, threadName, [&](fb::Query& q) {
            if (!q.eof() && !q.isNull(0))
                first = q.asString(0);
        }))
        return std::nullopt;
    return first;
}

QStringList readList(const Definition& count, const Definition& select, Params params, QStringView threadName)
{
    return tryReadList(count, select, params, threadName).value_or(QStringList());
}

std::optional<QStringList> tryReadList(const Definition& count, const Definition& select, Params params,
                                       QStringView threadName)
{
    int n = 0;
    if (!runFrame(count, params, threadName, [&](fb::Query& q) { n = q.asInteger(0); }))
        return std::nullopt;
    if (n <= 0)
        return QStringList();
    QStringList list;
    const bool ok = runFrame(select, params, threadName, [&](fb::Query& q) {
        for (int i = 0; i < n && !q.eof(); ++i) {
            list.append(q.asString(0));
            q.next();
        }
    });
    if (!ok)
        return std::nullopt;
    return list;
}

QString pairText(const Definition& def, const QString& pair, const QString& birza, QStringView whenNull)
{
    return readText(def, {{u"valpair", pair}, {u"birza", birza}}, whenNull);
}

double pairNumber(const Definition& def, const QString& pair, const QString& birza)
{
    return readNumber(def, {{u"valpair", pair}, {u"birza", birza}});
}

int pairInteger(const Definition& def, const QString& pair, const QString& birza)
{
    return readInteger(def, {{u"valpair", pair}, {u"birza", birza}});
}

bool pairBoolean(const Definition& def, const QString& pair, const QString& birza)
{
    return readBoolean(def, {{u"valpair", pair}, {u"birza", birza}});
}

namespace {

// The routine frame on a held pair; `shared` takes a failure as failStatement does.
bool guarded(TDM::Pair& use, SharedTransaction::State* shared, DbFailureSite& site,
             const std::function<void(fb::Query&, fb::Transaction&)>& body)
{
    try {
        body(use.query(), use.transaction());
        return true;
    } catch (const std::exception& error) {
        site.statement = use.query().sqlText();
        failStatement(use.transaction(), shared, databaseErrorText(error), site);
        try {
            use.query().close();
        } catch (...) {
            // A query the engine cannot close is dropped with its connection; the failure is reported already.
        }
        return false;
    }
}

} // namespace

bool runRoutine(TDM& dm, TDM::Q pair, DbFailureSite site, const std::function<void(fb::Query&, fb::Transaction&)>& body)
{
    TDM::Pair use = dm.use(pair);
    // The body commits or rolls back its own statements only.
    if (SharedTransaction::State* shared = sharedOn(use.transaction()))
        commitShared(*shared);
    return guarded(use, nullptr, site, body);
}

bool runRoutine(TDM::Q pair, DbFailureSite site, const std::function<void(fb::Query&, fb::Transaction&)>& body)
{
    return runRoutine(DM(), pair, std::move(site), body);
}

void execLines(fb::Query& q, const QStringList& lines, const std::function<void(fb::Query&)>& bind)
{
    q.close();
    q.clearSql();
    for (const QString& line : lines)
        q.addSql(line);
    if (bind)
        bind(q);
    fb::Transaction* t = q.transaction();
    if (t && !t->active())
        t->startTransaction();
    q.execQuery();
}

bool runQuery(TDM& dm, TDM::Q pair, DbFailureSite site, const QStringList& lines,
              const std::function<void(fb::Query&)>& bind, const std::function<void(fb::Query&)>& read)
{
    TDM::Pair use = dm.use(pair);
    SharedTransaction::State* shared = sharedOn(use.transaction());
    return guarded(use, shared, site, [&](fb::Query& q, fb::Transaction& t) {
        execLines(q, lines, bind);
        if (read)
            read(q);
        // A read-only read-committed transaction stays active as runFrame leaves it: ending it would only make the
        // pair's next read start another.
        if (shared)
            notePending(*shared, q.sqlText(), [&] { return site; });
        else if (t.active() && !t.options().readOnlyReadCommitted())
            t.commit();
        q.close();
    });
}

bool runQuery(TDM::Q pair, DbFailureSite site, const QStringList& lines, const std::function<void(fb::Query&)>& bind,
              const std::function<void(fb::Query&)>& read)
{
    return runQuery(DM(), pair, std::move(site), lines, bind, read);
}

bool runStatement(TDM& dm, TDM::Q pair, DbFailureSite site, const QStringList& lines,
                  const std::function<void(fb::Query&)>& bind)
{
    return runQuery(dm, pair, std::move(site), lines, bind, {});
}

bool runStatement(TDM::Q pair, DbFailureSite site, const QStringList& lines,
                  const std::function<void(fb::Query&)>& bind)
{
    return runStatement(DM(), pair, std::move(site), lines, bind);
}

} // namespace accessor
