#pragma once
// One attachment to a Firebird database through the embedded engine (a local path) or the network client
// (host:path). Connection parameters are set before connect(); texts go in and come out through the coding of the
// connection character set: UTF8 (texts that windows-1251 lacks become "?" first, as the WIN1251 columns would
// refuse them) or NONE and WIN1251 (texts travel as windows-1251 bytes, the same "?" rule; WIN1251 columns then
// cross without any conversion by the engine).
//
// Threads: connect, create and disconnect run on one thread (the start-up sequence or a window); disconnect waits
// for the routines running on the database by taking every bound transaction's lock, so its caller must hold none.
// Statements of different transactions may run on different threads at once (the engine serialises calls on one
// attachment).

#include <QtCore/qstring.h>

#include <memory>

namespace fb {

class Query;
class Transaction;

class Database
{
public:
    explicit Database(const QString& name = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& name() const;

    // A local file path, or host:path for a database behind a server.
    void setDatabaseName(const QString& address);
    QString databaseName() const;
    void setUserName(const QString& user);
    QString userName() const;
    // Never logged and never put on a command line.
    void setPassword(const QString& password);
    // "UTF8", "NONE" or "WIN1251" (any other name is passed to the engine and coded like UTF8).
    void setCharacterSet(const QString& characterSet);
    QString characterSet() const;
    void setSqlDialect(int dialect);
    int sqlDialect() const;

    // Attaches; throws Error. Connecting a connected database does nothing.
    void connect();
    // Creates the database file at databaseName() and stays attached to it; throws Error (also when it exists).
    void createDatabase(int pageSize = 8192, const QString& defaultCharacterSet = QStringLiteral("WIN1251"));
    // Rolls back every bound transaction, releases every prepared statement, detaches. Never throws.
    void disconnect();
    bool connected() const;
    // Frees the statements the bound queries keep prepared; they prepare again on their next run. Prepared
    // statements hold the tables they read, so another attachment cannot drop those tables meanwhile; so does a
    // read-only read-committed transaction left active between reads, which is ended too. Waits for the running
    // routines like disconnect (the caller holds no transaction lock). Never throws.
    void releaseStatements();

    // Makes this a second attachment to `leader`'s file with a character set of its own: it attaches on its first
    // use (a transaction's start) while `leader` is connected, with `leader`'s address, user, password and dialect,
    // and detaches whenever `leader` disconnects or releases its statements, so that whatever needs the file alone
    // (a restore, a rebuild, a schema change) never meets it. Set once, before any use.
    void follow(Database& leader);

    // Runs one statement without parameters in a transaction of its own and commits it (schema statements, set-up).
    void executeImmediate(const QString& sql);

    // The transaction numbers the database's header holds; they tell how far garbage lags behind.
    struct TransactionCounters
    {
        qint64 oldest = 0; // the oldest interesting transaction, which a sweep moves on
        qint64 oldestActive = 0;
        qint64 oldestSnapshot = 0;
        qint64 next = 0;
    };
    // Read from the attached database; throws Error when not connected or when the engine refuses.
    TransactionCounters transactionCounters();

    // The database's page counters since it was opened in this process, every attachment's together. Read without a
    // statement or a transaction, so that reading them touches no page. Throws as transactionCounters does.
    struct PageCounters
    {
        qint64 fetches = 0;
        qint64 marks = 0; // pages changed
        qint64 reads = 0;
        qint64 writes = 0;
    };
    PageCounters pageCounters();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
    // disconnect() without the follower.
    void detach();
    friend class Query;
    friend class Transaction;
};

} // namespace fb
