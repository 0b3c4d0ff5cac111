#pragma once
// Private to the database layer: the Firebird OO API and the inner parts of Database, Transaction and Query.
// Never included from outside bot/database/fb/.

#include <firebird/Interface.h>

#include "database/fb/Database.h"
#include "database/fb/Error.h"
#include "database/fb/Query.h"
#include "database/fb/SqlParams.h"
#include "database/fb/Transaction.h"

#include <QtCore/qbytearray.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace fb::detail {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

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

// How many transaction locks (Transaction::Lock) the calling thread holds.
int heldTransactionLocks();

// Ends an interface quietly: the given call, and release() when it fails (the handle is dead anyway).
void quietFree(Firebird::IStatement* statement);
void quietClose(Firebird::IResultSet* cursor);
void quietRollback(Firebird::ITransaction* transaction);
void quietDetach(Firebird::IAttachment* attachment);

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

    // Guards the attachment pointer and the lists of bound transactions and queries.
    mutable std::mutex mutex;
    Firebird::IAttachment* attachment = nullptr;
    std::vector<Transaction*> transactions;
    std::vector<Query*> queries;

    detail::TextCoding coding() const;
    // The attachment, or Error when not connected.
    Firebird::IAttachment* attachmentOrThrow() const;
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

    std::mutex registryMutex; // guards queries
    std::vector<Query*> queries;

    detail::TextCoding coding() const;
    void closeCursors();
    // Rolls back quietly and forgets the handle; queries lose their results.
    void drop();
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
    std::optional<PositionalSql> positional;       // parsed on demand
    std::vector<std::pair<QString, Value>> values; // one per distinct name

    Firebird::IStatement* statement = nullptr;
    Database* preparedOn = nullptr;
    unsigned statementFlags = 0;
    Firebird::IMessageMetadata* inputMetadata = nullptr;
    Firebird::IMessageMetadata* outputMetadata = nullptr;
    std::vector<Field> fields;
    std::vector<unsigned char> row;
    Firebird::IResultSet* cursor = nullptr;
    bool hasRow = false;
    bool open = false;
    qint64 rowsAffected = 0;

    Database* effectiveDatabase() const;
    detail::TextCoding coding() const;
    const PositionalSql& parsed();
    void unprepare();
    void closeCursor();
    QString blobText(const Field& field) const;
};

} // namespace fb
