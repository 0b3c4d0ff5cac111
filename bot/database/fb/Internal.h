#pragma once
// Private to the database layer: the Firebird OO API and the inner parts of Database, Transaction and Query.
// Never included from outside bot/database/fb/.

#include <firebird/Interface.h>

#include "database/fb/Counters.h"
#include "database/fb/Database.h"
#include "database/fb/Error.h"
#include "database/fb/Query.h"
#include "database/fb/SqlParams.h"
#include "database/fb/Transaction.h"

#include "core/TimeCounter.h"

#include <QtCore/qbytearray.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fb::detail {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// What fb::counters() reads: statements run (Query::execQuery) and the time spent in the engine.
core::TimeCounter& databaseCounter();
// Transactions started (the count) and the time of their starts and ends (for the figures of fb::counters).
core::TimeCounter& transactionCounter();
// Commits of transactions that wrote (fb::Counters::writeCommits).
std::atomic<std::uint64_t>& writeCommits();
// What fb::writeGeneration() reads; noteWrite() moves it on and stamps the target (none: a write of anything).
std::atomic<std::uint64_t>& writes();
void noteWrite(const WriteTarget* target = nullptr);

// How texts cross a connection: UTF8 (limited to what windows-1251 holds) or windows-1251 bytes (charset NONE).
enum class TextCoding { Utf8, Cp1251 };

QByteArray encodeValue(TextCoding coding, const QString& text); // parameter values: the "?" rule applies
QByteArray encodeSql(TextCoding coding, const QString& text);   // statement text: our own
QString decode(TextCoding coding, const char* bytes, qsizetype length);

// The engine's status as an Error: its lines joined by CR LF, each ended by CR LF.
Error toError(TextCoding coding, Firebird::IStatus* status);
Error ownError(const QString& message);

// Runs f(ThrowStatusWrapper*) and turns the engine's exception into Error.
template <typename F> decltype(auto) call(TextCoding coding, F&& f)
{
    Firebird::IStatus* status = master()->getStatus();
    Firebird::ThrowStatusWrapper wrapper(status);
    struct Disposer
    {
        Firebird::IStatus* s;
        ~Disposer() { s->dispose(); }
    } disposer{status};
    try {
        return f(&wrapper);
    } catch (const Firebird::FbException& e) {
        throw toError(coding, e.getStatus());
    }
}

// Ends an interface quietly: `end(handle, status)`, and release() when it fails (the handle is dead anyway).
template <typename T, typename End> void quietEnd(T* handle, End&& end)
{
    if (!handle)
        return;
    Firebird::IStatus* raw = master()->getStatus();
    Firebird::CheckStatusWrapper status(raw);
    end(handle, &status);
    if (status.getState() & Firebird::IStatus::STATE_ERRORS)
        handle->release();
    raw->dispose();
}
inline void quietFree(Firebird::IStatement* statement)
{
    quietEnd(statement, [](auto* h, auto* status) { h->free(status); });
}
inline void quietClose(Firebird::IResultSet* cursor)
{
    quietEnd(cursor, [](auto* h, auto* status) { h->close(status); });
}
inline void quietRollback(Firebird::ITransaction* transaction)
{
    quietEnd(transaction, [](auto* h, auto* status) { h->rollback(status); });
}
inline void quietDetach(Firebird::IAttachment* attachment)
{
    quietEnd(attachment, [](auto* h, auto* status) { h->detach(status); });
}

// Moves `item` from one owner's list of bound objects to another's, each under that owner's mutex; either owner
// (an Impl) may be null.
template <typename T, typename OwnerImpl>
void relink(T* item, OwnerImpl* from, OwnerImpl* to, std::mutex OwnerImpl::*mutex, std::vector<T*> OwnerImpl::*list)
{
    if (from) {
        std::lock_guard lock(from->*mutex);
        auto& items = from->*list;
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
    }
    if (to) {
        std::lock_guard lock(to->*mutex);
        (to->*list).push_back(item);
    }
}

} // namespace fb::detail

namespace fb {

struct Database::Impl
{
    QString name;
    // Connection settings: set by the owner, read when connecting; guarded by settingsMutex, since another thread
    // may connect a shared connection while its owner sets it up.
    mutable std::mutex settingsMutex;
    QString address;
    QString user;
    QString password;
    QString characterSet = QStringLiteral("UTF8");
    int dialect = 3;
    std::atomic<detail::TextCoding> textCoding{detail::TextCoding::Utf8};

    // Guards the attachment pointer, the lists of bound transactions and queries, and `follower`.
    mutable std::mutex mutex;
    Firebird::IAttachment* attachment = nullptr;
    std::vector<Transaction*> transactions;
    std::vector<Query*> queries;
    // A second attachment to this one's file (Database::follow), and for that one, this.
    Database* follower = nullptr;
    std::atomic<Database*> leader{nullptr};

    detail::TextCoding coding() const;
    // The attachment, or Error when not connected; a follower attaches here on its first use.
    Firebird::IAttachment* attachmentOrThrow();
    // Attaches (Database::connect).
    void attach();
    std::vector<unsigned char> dpb(bool create, int pageSize, const QString& defaultCharacterSet) const;
};

struct Transaction::Impl
{
    QString name;
    TransactionOptions options;
    Database* database = nullptr;
    int lockOrder = 0;
    std::recursive_mutex mutex;
    Firebird::ITransaction* handle = nullptr;
    bool wrote = false; // a statement that may change data ran since the start
    // What its writes changed, stamped again at its end; wroteAnything for a statement without a target.
    std::vector<WriteTarget> targets;
    bool wroteAnything = false;
    void noteTarget(const std::optional<WriteTarget>& target);

    std::mutex registryMutex; // guards queries
    std::vector<Query*> queries;

    detail::TextCoding coding() const;
    void closeCursors();
    // Rolls back quietly and forgets the handle; queries lose their results.
    void drop();
    // The end of a transaction that wrote makes its changes seen (or undoes them): values read before are stale.
    void endWrites();
};

struct Query::Impl
{
    struct Field
    {
        QString name;
        unsigned type = 0;
        int subType = 0;
        int scale = 0;
        unsigned length = 0;
        unsigned charSet = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };
    using Value = std::variant<std::monostate, QString, qint64, double>;

    QString name;
    Database* database = nullptr;
    Transaction* transaction = nullptr;

    QStringList lines;
    bool paramCheck = true;
    // Parsed on demand; kept while the text stays the same, since routines rebuild the same text for every run.
    std::optional<PositionalSql> positional;
    QString parsedText;
    bool parsedCheck = true;
    bool textChanged = true;   // lines or the check changed since the last parse: compare before reusing it
    std::vector<Value> values; // per name of positional->names; Null until set

    // A prepared statement with what the engine told of it; freed with the entry.
    struct Prepared
    {
        QString sql; // the text it was prepared from
        Firebird::IStatement* statement = nullptr;
        unsigned flags = 0;
        bool reads = false;                // a plain select: it changes no data
        std::optional<WriteTarget> target; // what it may change, when it is no plain select
        Firebird::IMessageMetadata* inputMetadata = nullptr;
        Firebird::IMessageMetadata* outputMetadata = nullptr;
        std::vector<Field> fields;
        unsigned rowLength = 0;

        Prepared() = default;
        Prepared(const Prepared&) = delete;
        Prepared& operator=(const Prepared&) = delete;
        ~Prepared();
    };
    // The most recently used statements of this query, the newest last. One query serves many routines, each with
    // its own text, so a routine's statement stays prepared while other routines run on the pair. The bound is above
    // the number of routines that share the busiest pair (QuerySelect) in one trading step: a cycle through more
    // texts than it holds would prepare every one of them each time.
    static constexpr size_t MaxPrepared = 256;
    std::vector<std::unique_ptr<Prepared>> prepared;
    Database* preparedOn = nullptr; // the database of every statement in `prepared`
    Prepared* current = nullptr;    // the statement of the last execQuery
    std::vector<unsigned char> row;
    // Per field of the current run, the text it read last and the bytes it was read from: a column that holds the
    // same value row after row (kinds, yes and no, prices) gives that text again, shared, not a new one per row.
    struct LastText
    {
        bool read = false;
        std::string bytes;
        QString text;
    };
    mutable std::vector<LastText> lastTexts;
    Firebird::IResultSet* cursor = nullptr;
    bool hasRow = false;
    bool open = false;
    qint64 rowsAffected = 0;

    Database* effectiveDatabase() const;
    detail::TextCoding coding() const;
    const PositionalSql& parsed();
    const std::vector<Field>& fields() const;
    // Frees every prepared statement (a disconnect, another database, a dropped transaction).
    void unprepare();
    // Frees the statement of the last run only (it failed).
    void dropCurrent();
    void closeCursor();
    QString blobText(const Field& field) const;
};

} // namespace fb
