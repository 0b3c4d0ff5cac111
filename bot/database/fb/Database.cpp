#include "database/fb/Internal.h"
#include "platform/Files.h"

#include <QtCore/qfile.h>
#include <QtCore/qglobal.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace fb {

using detail::call;
using detail::TextCoding;

detail::TextCoding Database::Impl::coding() const
{
    return textCoding.load(std::memory_order_relaxed);
}

Firebird::IAttachment* Database::Impl::attachmentOrThrow()
{
    {
        std::lock_guard lock(mutex);
        if (attachment)
            return attachment;
    }
    if (leader.load())
        attach();
    std::lock_guard lock(mutex);
    if (!attachment)
        throw detail::ownError(QStringLiteral("Database %1 is not connected").arg(name));
    return attachment;
}

void Database::Impl::attach()
{
    Database* leader = this->leader.load();
    if (leader && !leader->connected())
        throw detail::ownError(QStringLiteral("Database %1 is not connected").arg(leader->name()));
    const std::vector<unsigned char> parameters = dpb(false, 0, {});
    QString address;
    if (leader) {
        address = leader->databaseName();
    } else {
        std::lock_guard lock(settingsMutex);
        address = this->address;
    }
    const QByteArray path = QFile::encodeName(address);
    Firebird::IAttachment* attached = call(coding(), [&](Firebird::ThrowStatusWrapper* status) {
        return detail::provider()->attachDatabase(status, path.constData(), static_cast<unsigned>(parameters.size()),
                                                  parameters.data());
    });
    std::lock_guard lock(mutex);
    // Another thread connected meanwhile: its attachment stays, this one goes. A leader that disconnected meanwhile
    // has already closed its follower, so this attachment would outlive it.
    if (attachment || (leader && !leader->connected())) {
        detail::quietDetach(attached);
        return;
    }
    attachment = attached;
    // The file may be another one than before (a restore, a rebuild): nothing read from the last one holds. A
    // follower reads the file its leader's connect already announced.
    if (!leader)
        detail::noteWrite();
}

std::vector<unsigned char> Database::Impl::dpb(bool create, int pageSize, const QString& defaultCharacterSet) const
{
    QString user;
    QString password;
    QString characterSet;
    int dialect = 3;
    {
        std::lock_guard lock(settingsMutex);
        characterSet = this->characterSet;
    }
    {
        const Database* leader = this->leader.load();
        const Impl& source = leader ? *leader->d : *this;
        std::lock_guard lock(source.settingsMutex);
        user = source.user;
        password = source.password;
        dialect = source.dialect;
    }
    return call(coding(), [&](Firebird::ThrowStatusWrapper* status) {
        Firebird::IXpbBuilder* builder = detail::util()->getXpbBuilder(status, Firebird::IXpbBuilder::DPB, nullptr, 0);
        struct Disposer
        {
            Firebird::IXpbBuilder* b;
            ~Disposer() { b->dispose(); }
        } disposer{builder};
        const QByteArray userBytes = detail::encodeSql(coding(), user);
        const QByteArray passwordBytes = detail::encodeSql(coding(), password);
        const QByteArray charsetBytes = characterSet.toLatin1();
        builder->insertString(status, isc_dpb_user_name, userBytes.constData());
        builder->insertString(status, isc_dpb_password, passwordBytes.constData());
        builder->insertString(status, isc_dpb_lc_ctype, charsetBytes.constData());
        builder->insertInt(status, isc_dpb_sql_dialect, dialect);
        if (create) {
            builder->insertInt(status, isc_dpb_page_size, pageSize);
            const QByteArray defaultBytes = defaultCharacterSet.toLatin1();
            builder->insertString(status, isc_dpb_set_db_charset, defaultBytes.constData());
        }
        const unsigned char* buffer = builder->getBuffer(status);
        return std::vector<unsigned char>(buffer, buffer + builder->getBufferLength(status));
    });
}

Database::Database(const QString& name) : d(std::make_unique<Impl>())
{
    d->name = name;
}

Database::~Database()
{
    disconnect();
    if (Database* leader = d->leader.load()) {
        std::lock_guard lock(leader->d->mutex);
        if (leader->d->follower == this)
            leader->d->follower = nullptr;
    }
    std::lock_guard lock(d->mutex);
    if (d->follower)
        d->follower->d->leader.store(nullptr);
    for (Transaction* transaction : d->transactions)
        transaction->d->database = nullptr;
    for (Query* query : d->queries)
        query->d->database = nullptr;
}

const QString& Database::name() const
{
    return d->name;
}

void Database::setDatabaseName(const QString& address)
{
    std::lock_guard lock(d->settingsMutex);
    d->address = address;
}

QString Database::databaseName() const
{
    std::lock_guard lock(d->settingsMutex);
    return d->address;
}

void Database::setUserName(const QString& user)
{
    std::lock_guard lock(d->settingsMutex);
    d->user = user;
}

QString Database::userName() const
{
    std::lock_guard lock(d->settingsMutex);
    return d->user;
}

void Database::setPassword(const QString& password)
{
    std::lock_guard lock(d->settingsMutex);
    d->password = password;
}

void Database::setCharacterSet(const QString& characterSet)
{
    std::lock_guard lock(d->settingsMutex);
    d->characterSet = characterSet;
    const bool cp1251 = characterSet.compare(u"NONE", Qt::CaseInsensitive) == 0 ||
                        characterSet.compare(u"WIN1251", Qt::CaseInsensitive) == 0;
    d->textCoding.store(cp1251 ? TextCoding::Cp1251 : TextCoding::Utf8);
}

QString Database::characterSet() const
{
    std::lock_guard lock(d->settingsMutex);
    return d->characterSet;
}

void Database::setSqlDialect(int dialect)
{
    std::lock_guard lock(d->settingsMutex);
    d->dialect = dialect;
}

int Database::sqlDialect() const
{
    std::lock_guard lock(d->settingsMutex);
    return d->dialect;
}

void Database::connect()
{
    if (connected())
        return;
    d->attach();
}

void Database::follow(Database& leader)
{
    d->leader.store(&leader);
    std::lock_guard lock(leader.d->mutex);
    leader.d->follower = this;
}

void Database::createDatabase(int pageSize, const QString& defaultCharacterSet)
{
    if (connected())
        throw detail::ownError(QStringLiteral("Database %1 is already connected").arg(d->name));
    const std::vector<unsigned char> dpb = d->dpb(true, pageSize, defaultCharacterSet);
    const QByteArray path = QFile::encodeName(databaseName());
    Firebird::IAttachment* attachment = call(d->coding(), [&](Firebird::ThrowStatusWrapper* status) {
        return detail::provider()->createDatabase(status, path.constData(), static_cast<unsigned>(dpb.size()),
                                                  dpb.data());
    });
    // The engine makes the file with the umask's rights; the trading history and the keys are the user's alone.
    // A file system without rights (a FAT stick) refuses this, which must not fail a database that works.
    platform::setMode(path.constData(), platform::OwnerOnlyFile);
    {
        std::lock_guard lock(d->mutex);
        d->attachment = attachment;
    }
    // A new file: nothing read from the one before holds.
    detail::noteWrite();
}

namespace {

// Every routine on a database holds its transaction's lock: taking them all (in the lock order) waits for the
// running routines and keeps new ones out while the handles go. A caller holding one of them could meet a thread
// that holds a lower one and waits for it.
std::vector<std::unique_lock<std::recursive_mutex>> lockAll(std::vector<Transaction*> transactions)
{
    Q_ASSERT_X(detail::heldTransactionLocks() == 0, "fb::Database", "called under a transaction lock");
    std::sort(transactions.begin(), transactions.end(),
              [](const Transaction* a, const Transaction* b) { return a->lockOrder() < b->lockOrder(); });
    std::vector<std::unique_lock<std::recursive_mutex>> locks;
    locks.reserve(transactions.size());
    for (Transaction* transaction : transactions)
        locks.emplace_back(transaction->mutex());
    return locks;
}

Database* followerOf(const Database::Impl& d)
{
    std::lock_guard lock(d.mutex);
    return d.follower;
}

} // namespace

void Database::disconnect()
{
    detach();
    // After this one's detach: a follower attaching meanwhile then sees its leader gone and gives up.
    if (Database* follower = followerOf(*d))
        follower->disconnect();
}

void Database::detach()
{
    std::vector<Transaction*> transactions;
    std::vector<Query*> queries;
    {
        std::lock_guard lock(d->mutex);
        if (!d->attachment)
            return;
        transactions = d->transactions;
        queries = d->queries;
    }
    const auto locks = lockAll(transactions);
    for (Query* query : queries)
        query->d->unprepare();
    for (Transaction* transaction : transactions)
        transaction->d->drop();

    // The engine's detach runs without our mutex: it may wait on the engine's own locks, which a thread calling
    // attachmentOrThrow could hold while it waits for ours.
    Firebird::IAttachment* attachment = nullptr;
    {
        std::lock_guard lock(d->mutex);
        std::swap(attachment, d->attachment);
    }
    detail::quietDetach(attachment);
}

void Database::releaseStatements()
{
    // A follower's statements and transactions hold the tables as well; it has nothing to keep.
    if (Database* follower = followerOf(*d))
        follower->disconnect();
    std::vector<Transaction*> transactions;
    std::vector<Query*> queries;
    {
        std::lock_guard lock(d->mutex);
        transactions = d->transactions;
        queries = d->queries;
    }
    const auto locks = lockAll(transactions);
    for (Query* query : queries)
        query->d->unprepare();
    for (Transaction* transaction : transactions) {
        {
            std::lock_guard lock(transaction->d->registryMutex);
            for (Query* query : transaction->d->queries)
                query->d->unprepare();
        }
        // A read transaction left active between reads holds the tables it read as well; it has nothing to keep.
        if (transaction->options().readOnlyReadCommitted())
            transaction->abandon();
    }
}

bool Database::connected() const
{
    std::lock_guard lock(d->mutex);
    return d->attachment != nullptr;
}

void Database::executeImmediate(const QString& sql)
{
    Firebird::IAttachment* attachment = d->attachmentOrThrow();
    const QByteArray text = detail::encodeSql(d->coding(), sql);
    call(d->coding(), [&](Firebird::ThrowStatusWrapper* status) {
        Firebird::ITransaction* transaction = attachment->startTransaction(status, 0, nullptr);
        try {
            attachment->execute(status, transaction, static_cast<unsigned>(text.size()), text.constData(),
                                static_cast<unsigned>(d->dialect), nullptr, nullptr, nullptr, nullptr);
            transaction->commit(status);
        } catch (...) {
            detail::quietRollback(transaction);
            detail::noteWrite();
            throw;
        }
    });
    detail::noteWrite();
}

namespace {

// Reads the database info items `wanted` names into the numbers they point at; `what` names them in the error an
// unreadable answer throws.
void readInfoNumbers(Database::Impl& d, std::initializer_list<std::pair<unsigned char, qint64*>> wanted,
                     const QString& what)
{
    Firebird::IAttachment* attachment = d.attachmentOrThrow();
    std::vector<unsigned char> items;
    for (const auto& [tag, into] : wanted)
        items.push_back(tag);
    items.push_back(isc_info_end);
    unsigned char answer[128] = {};
    call(d.coding(), [&](Firebird::ThrowStatusWrapper* status) {
        attachment->getInfo(status, static_cast<unsigned>(items.size()), items.data(), sizeof answer, answer);
    });
    // Each item: its tag, a two-byte length, a little-endian number of that length.
    std::size_t at = 0;
    while (at + 3 <= sizeof answer && answer[at] != isc_info_end) {
        const unsigned char tag = answer[at];
        const std::size_t length = answer[at + 1] | (std::size_t(answer[at + 2]) << 8);
        at += 3;
        // isc_info_error, isc_info_truncated and anything unasked: not an answer to rely on
        const auto asked = std::find_if(wanted.begin(), wanted.end(), [tag](const auto& w) { return w.first == tag; });
        if (at + length > sizeof answer || length > 8 || asked == wanted.end())
            throw detail::ownError(QStringLiteral("Database %1: unreadable %2").arg(d.name, what));
        qint64 value = 0;
        for (std::size_t i = 0; i < length; ++i)
            value |= qint64(answer[at + i]) << (8 * i);
        at += length;
        *asked->second = value;
    }
}

} // namespace

Database::TransactionCounters Database::transactionCounters()
{
    TransactionCounters counters;
    readInfoNumbers(*d,
                    {{isc_info_oldest_transaction, &counters.oldest},
                     {isc_info_oldest_active, &counters.oldestActive},
                     {isc_info_oldest_snapshot, &counters.oldestSnapshot},
                     {isc_info_next_transaction, &counters.next}},
                    QStringLiteral("transaction counters"));
    return counters;
}

Database::PageCounters Database::pageCounters()
{
    PageCounters counters;
    readInfoNumbers(*d,
                    {{isc_info_fetches, &counters.fetches},
                     {isc_info_marks, &counters.marks},
                     {isc_info_reads, &counters.reads},
                     {isc_info_writes, &counters.writes}},
                    QStringLiteral("page counters"));
    return counters;
}

} // namespace fb
