#pragma once
// A Firebird transaction with its option set, bound to a default database.
//
// Threads: every routine that uses the transaction (or a query bound to it) holds its lock, Transaction::Lock, for
// the whole routine; the lock is recursive, so a routine may call another routine on the same transaction. A thread
// may hold the locks of several transactions only when it took them in ascending lockOrder(): two threads taking two
// locks in opposite orders wait for each other for ever. Debug builds stop on a violation; release builds report
// the first one on the standard error stream.

#include <QtCore/qstring.h>

#include <memory>
#include <mutex>

namespace fb {

class Database;
class Query;

// How long a waiting transaction waits for a row another transaction holds before its statement fails ("lock time-out
// on wait transaction"): the routine then takes the failure path instead of blocking its thread for good.
inline constexpr int LockTimeoutSeconds = 10;

// The transaction parameters; all false is the engine's default set (write, wait, snapshot isolation), except that
// a waiting set waits at most lockTimeoutSeconds.
// "read_committed" without "rec_version" waits for (or, with "nowait", fails on) a newer uncommitted version.
// A time-out action ("commit on time-out") has no effect without a transaction time-out, which Firebird 3 lacks
// for client transactions; the layer has neither.
struct TransactionOptions
{
    bool read = false;
    bool write = false;
    bool noWait = false;
    bool recVersion = false;
    bool readCommitted = false;
    int lockTimeoutSeconds = LockTimeoutSeconds; // waiting sets only

    // Read-only and read-committed: the engine counts such a transaction as committed from its start, so it may stay
    // active between reads without holding back garbage collection, and each statement sees the latest commits.
    constexpr bool readOnlyReadCommitted() const { return read && !write && readCommitted; }

    friend bool operator==(const TransactionOptions&, const TransactionOptions&) = default;
};

class Transaction
{
public:
    explicit Transaction(const QString& name = {}, TransactionOptions options = {});
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    const QString& name() const;
    void setOptions(TransactionOptions options);
    TransactionOptions options() const;

    void setDefaultDatabase(Database* database);
    Database* defaultDatabase() const;

    // Throws Error: no connected database, already active, or the engine's refusal.
    void startTransaction();
    // commit and rollback end the transaction and close the open results of its queries; the retaining forms keep
    // it active. Throw Error when not active or refused (a refused commit leaves the transaction active).
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    // Rolls back when active and forgets the handle whatever the engine answers (a lost connection): the next use
    // starts afresh. Never throws.
    void abandon() noexcept;
    bool active() const;

    // The routine lock (see the header comment).
    std::recursive_mutex& mutex();
    void setLockOrder(int order);
    int lockOrder() const;

    // Holds the transaction's lock for a scope; checks the lock order in debug builds.
    class Lock
    {
    public:
        explicit Lock(Transaction& transaction);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        Transaction& m_transaction;
    };

    struct Impl;

private:
    std::unique_ptr<Impl> d;
    friend class Database;
    friend class Query;
};

namespace detail {
// How many transaction locks (Transaction::Lock) the calling thread holds: for debug assertions of routines that
// must not run under one (they wait for another thread that may need it).
int heldTransactionLocks();
} // namespace detail

} // namespace fb
