/*
 * Drives a Firebird transaction from start to end and enforces the order in which threads take
 * transaction locks. The handle is the only mark of an active transaction: starting sets it, and
 * commit, rollback, abandoning and dropping clear it, while the retaining forms leave it in place.
 * Endings that discard the handle first close the cursors of the registered queries, or unprepare
 * those queries. Writes noted while the transaction ran are published through endWrites() once the
 * engine call is over. Lock order is checked against a per-thread list that needs no
 * synchronisation of its own.
 */
#include "database/fb/Internal.h"

#include <QtCore/qglobal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace fb {

using detail::call;

namespace {

// The transactions whose locks this thread holds, in the order taken (a recursive take appears again).
thread_local std::vector<const Transaction*> t_heldLocks;

// Release builds go on after a lock-order violation (they cannot stop there), but say so once: the next hang
// of the program then has a cause in its output.
void reportLockOrderViolation(const Transaction& held, const Transaction& taken)
{
    static std::atomic<bool> reported{false};
    // The exchange lets exactly one caller through, even when several threads violate the order at
    // once.
    if (reported.exchange(true))
        return;
    std::fprintf(stderr, "korvex: transaction lock %s taken while holding %s, against the lock order\n",
                 qPrintable(taken.name()), qPrintable(held.name()));
}

} // namespace

// A lock taken recursively counts once per take, so the result can exceed the number of distinct
// transactions held.
int detail::heldTransactionLocks()
{
    return static_cast<int>(t_heldLocks.size());
}

// Without a default database the texts are taken as UTF8, so error handling still has a coding to
// work with.
detail::TextCoding Transaction::Impl::coding() const
{
    return database ? database->d->coding() : detail::TextCoding::Utf8;
}

void Transaction::Impl::closeCursors()
{
    std::lock_guard lock(registryMutex);
    for (Query* query : queries)
        query->d->closeCursor();
}

// Unprepares the queries before the rollback, then forgets the handle whatever came of it. The
// inner scope releases registryMutex before the rollback starts, so the registry is not blocked
// during that call.
void Transaction::Impl::drop()
{
    {
        std::lock_guard lock(registryMutex);
        for (Query* query : queries)
            query->d->unprepare();
    }
    detail::quietRollback(handle);
    handle = nullptr;
    endWrites();
}

Transaction::Transaction(const QString& name, TransactionOptions options) : d(std::make_unique<Impl>())
{
    d->name = name;
    d->options = options;
}

// Queries may outlive their transaction, so each has its cursor closed and its pointer back
// cleared before the handle goes. The default database is unset last, which replaces this
// transaction's link to it with none.
Transaction::~Transaction()
{
    {
        std::lock_guard lock(d->registryMutex);
        for (Query* query : d->queries) {
            query->d->closeCursor();
            query->d->transaction = nullptr;
        }
        d->queries.clear();
    }
    detail::quietRollback(d->handle);
    d->handle = nullptr;
    setDefaultDatabase(nullptr);
}

const QString& Transaction::name() const
{
    return d->name;
}

void Transaction::setOptions(TransactionOptions options)
{
    d->options = options;
}

TransactionOptions Transaction::options() const
{
    return d->options;
}

void Transaction::setDefaultDatabase(Database* database)
{
    if (d->database == database)
        return;
    detail::relink(this, d->database ? d->database->d.get() : nullptr, database ? database->d.get() : nullptr,
                   &Database::Impl::mutex, &Database::Impl::transactions);
    d->database = database;
}

Database* Transaction::defaultDatabase() const
{
    return d->database;
}

void Transaction::startTransaction()
{
    if (d->handle)
        throw detail::ownError(QStringLiteral("Transaction %1 is already active").arg(d->name));
    if (!d->database)
        throw detail::ownError(QStringLiteral("Transaction %1 has no database").arg(d->name));
    const core::TimeCounter::Scope timed(detail::databaseCounter(), 0);
    const core::TimeCounter::Scope ends(detail::transactionCounter(), 0);
    Firebird::IAttachment* attachment = d->database->d->attachmentOrThrow();
    // The handle is assigned only when the call returns. If building the block or starting fails,
    // it stays null and startTransaction() may be tried again.
    d->handle = call(d->coding(), [&](Firebird::ThrowStatusWrapper* status) {
        Firebird::IXpbBuilder* tpb = detail::util()->getXpbBuilder(status, Firebird::IXpbBuilder::TPB, nullptr, 0);
        // Frees the parameter builder on every way out, exceptions included. The return expression
        // is evaluated before the destructor runs, so the buffer is still valid while the engine
        // reads it.
        struct Disposer
        {
            Firebird::IXpbBuilder* b;
            ~Disposer() { b->dispose(); }
        } disposer{tpb};
        // Default options yield just two entries, wait and a lock time-out of 10; read with
        // readCommitted and noWait yields read, nowait and read_committed.
        const TransactionOptions& o = d->options;
        if (o.read)
            tpb->insertTag(status, isc_tpb_read);
        if (o.write)
            tpb->insertTag(status, isc_tpb_write);
        if (o.noWait) {
            tpb->insertTag(status, isc_tpb_nowait);
        } else {
            // The engine's default waits for ever; a bounded wait needs the wait mode named with its time-out.
            tpb->insertTag(status, isc_tpb_wait);
            tpb->insertInt(status, isc_tpb_lock_timeout, o.lockTimeoutSeconds);
        }
        if (o.readCommitted)
            tpb->insertTag(status, isc_tpb_read_committed);
        if (o.recVersion)
            tpb->insertTag(status, isc_tpb_rec_version);
        // Neither isolation named: the engine's snapshot ("concurrency"), as an empty block would give it.
        return attachment->startTransaction(status, tpb->getBufferLength(status), tpb->getBuffer(status));
    });
    detail::transactionCounter().add(std::chrono::nanoseconds{0}); // a start counts once it succeeded
}

// Cursors are closed before the engine is asked. If it refuses, the exception leaves the handle
// and the noted writes untouched, so the caller can still roll back or try again, but the open
// results are gone.
void Transaction::commit()
{
    if (!d->handle)
        throw detail::ownError(QStringLiteral("Transaction %1 is not active").arg(d->name));
    const core::TimeCounter::Scope timed(detail::databaseCounter(), 0);
    const core::TimeCounter::Scope ends(detail::transactionCounter(), 0);
    d->closeCursors();
    call(d->coding(), [&](Firebird::ThrowStatusWrapper* status) { d->handle->commit(status); });
    d->handle = nullptr; // a successful commit releases the interface
    // Counted before endWrites(), which resets the flag tested here.
    if (d->wrote)
        ++detail::writeCommits();
    // Stamps are published after the commit; published earlier, they could send a reader back to
    // rows that still hold the old values.
    d->endWrites();
}

// Keeps both the handle and the open cursors. The write record is still emptied, so a later commit
// counts and stamps only what was written after this point.
void Transaction::commitRetaining()
{
    if (!d->handle)
        throw detail::ownError(QStringLiteral("Transaction %1 is not active").arg(d->name));
    const core::TimeCounter::Scope timed(detail::databaseCounter(), 0);
    const core::TimeCounter::Scope ends(detail::transactionCounter(), 0);
    call(d->coding(), [&](Firebird::ThrowStatusWrapper* status) { d->handle->commitRetaining(status); });
    if (d->wrote)
        ++detail::writeCommits();
    d->endWrites();
}

// Publishes the noted writes as a commit does, but does not count a write commit. A table's stamp
// can therefore advance although its rows ended up unchanged.
void Transaction::rollback()
{
    if (!d->handle)
        throw detail::ownError(QStringLiteral("Transaction %1 is not active").arg(d->name));
    const core::TimeCounter::Scope timed(detail::databaseCounter(), 0);
    const core::TimeCounter::Scope ends(detail::transactionCounter(), 0);
    d->closeCursors();
    call(d->coding(), [&](Firebird::ThrowStatusWrapper* status) { d->handle->rollback(status); });
    d->handle = nullptr;
    d->endWrites();
}

void Transaction::rollbackRetaining()
{
    if (!d->handle)
        throw detail::ownError(QStringLiteral("Transaction %1 is not active").arg(d->name));
    const core::TimeCounter::Scope timed(detail::databaseCounter(), 0);
    const core::TimeCounter::Scope ends(detail::transactionCounter(), 0);
    call(d->coding(), [&](Firebird::ThrowStatusWrapper* status) { d->handle->rollbackRetaining(status); });
    d->endWrites();
}

// With no active transaction this does nothing, so it can be called on a failure path without
// testing active() first.
void Transaction::abandon() noexcept
{
    if (!d->handle)
        return;
    const core::TimeCounter::Scope timed(detail::databaseCounter(), 0);
    const core::TimeCounter::Scope ends(detail::transactionCounter(), 0);
    d->closeCursors();
    detail::quietRollback(d->handle);
    d->handle = nullptr;
    d->endWrites();
}

bool Transaction::active() const
{
    return d->handle != nullptr;
}

std::recursive_mutex& Transaction::mutex()
{
    return d->mutex;
}

void Transaction::setLockOrder(int order)
{
    d->lockOrder = order;
}

int Transaction::lockOrder() const
{
    return d->lockOrder;
}

// The order is checked before blocking, since a thread caught in a deadlock would never reach a
// later check. A transaction this thread already holds is exempt, because taking it again cannot
// block. Equal orders count as a violation too: holding orders 1 and 3 and taking 3 on another
// transaction passes the first and reports the second.
Transaction::Lock::Lock(Transaction& transaction) : m_transaction(transaction)
{
    const bool alreadyHeld = std::find(t_heldLocks.begin(), t_heldLocks.end(), &transaction) != t_heldLocks.end();
    if (!alreadyHeld) {
        for (const Transaction* held : t_heldLocks) {
            if (held->lockOrder() < transaction.lockOrder())
                continue;
            Q_ASSERT_X(false, "fb::Transaction::Lock", "transaction locks taken against the lock order");
            reportLockOrderViolation(*held, transaction);
        }
    }
    transaction.mutex().lock();
    // Recorded only once the mutex is owned, so the list never names a lock still being waited
    // for.
    t_heldLocks.push_back(&transaction);
}

Transaction::Lock::~Lock()
{
    // Searches from the back to remove the latest take: with A, B, A held, releasing A leaves A,
    // B. The step past the reverse iterator before base() makes the forward iterator point at the
    // element found, not the one after it.
    const auto it = std::find(t_heldLocks.rbegin(), t_heldLocks.rend(), &m_transaction);
    if (it != t_heldLocks.rend())
        t_heldLocks.erase(std::next(it).base());
    m_transaction.mutex().unlock();
}

} // namespace fb
