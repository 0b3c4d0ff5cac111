/*
 * Keeps the balance texts in a map under upper-cased currency names and computes from them the
 * amount asked for. The store's public methods take the one non-recursive mutex themselves,
 * directly or through find, so none may be called while it is held. Changes raise the revision
 * under that same lock, so a reader never sees a new number with old texts.
 */
#include "services/BalanceStore.h"

#include "services/Globals.h"
#include "services/Numbers.h"

BalanceStore ViewBalanceStore;

// The caller must hold m_mutex and finish writing through the reference before releasing it. A
// missing currency is inserted, and the revision rises even when the same texts are written again.
BalanceStore::Entry& BalanceStore::entryLocked(const QString& currency)
{
    Entry& entry = m_entries[currency.toUpper()];
    // The first spelling stays: after "ltc", a later "LTC" reaches the same entry and leaves its
    // currency as "ltc".
    if (entry.currency.isEmpty())
        entry.currency = currency;
    ++m_revision;
    return entry;
}

void BalanceStore::set(const QString& currency, const QString& balance, const QString& order)
{
    std::lock_guard lock(m_mutex);
    Entry& entry = entryLocked(currency);
    entry.balance = balance;
    entry.order = order;
}

void BalanceStore::setBalance(const QString& currency, const QString& balance)
{
    std::lock_guard lock(m_mutex);
    entryLocked(currency).balance = balance;
}

void BalanceStore::setOrder(const QString& currency, const QString& order)
{
    std::lock_guard lock(m_mutex);
    entryLocked(currency).order = order;
}

void BalanceStore::setAll(const QList<Entry>& entries)
{
    std::lock_guard lock(m_mutex);
    // Currencies absent from the list keep their old amounts; if one appears twice, the last entry
    // wins.
    for (const Entry& source : entries) {
        Entry& entry = entryLocked(source.currency);
        entry.balance = source.balance;
        entry.order = source.order;
    }
}

void BalanceStore::setHeld(const QList<Entry>& entries)
{
    std::lock_guard lock(m_mutex);
    for (const Entry& source : entries) {
        // Looked up with find because entryLocked would insert an unknown currency; the revision
        // is therefore raised by hand below.
        const auto it = m_entries.find(source.currency.toUpper());
        if (it == m_entries.end())
            continue;
        it->balance = source.balance;
        it->order = source.order;
        ++m_revision;
    }
}

bool BalanceStore::modify(const QString& currency, const std::function<void(Entry&)>& change)
{
    std::lock_guard lock(m_mutex);
    // Tested first, since entryLocked would create the entry.
    if (!m_entries.contains(currency.toUpper()))
        return false;
    // The callback runs with the mutex held, so it must not call back into this store.
    change(entryLocked(currency));
    return true;
}

std::optional<BalanceStore::Entry> BalanceStore::find(const QString& currency) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.constFind(currency.toUpper());
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

QString BalanceStore::balance(const QString& currency) const
{
    const std::optional<Entry> entry = find(currency);
    return entry ? entry->balance : QString();
}

QString BalanceStore::order(const QString& currency) const
{
    const std::optional<Entry> entry = find(currency);
    return entry ? entry->order : QString();
}

bool BalanceStore::contains(const QString& currency) const
{
    std::lock_guard lock(m_mutex);
    return m_entries.contains(currency.toUpper());
}

void BalanceStore::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    // Counts on instead of restarting at 0, so a remembered older number cannot match again.
    ++m_revision;
}

QList<BalanceStore::Entry> BalanceStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.values();
}

quint64 BalanceStore::revision() const
{
    std::lock_guard lock(m_mutex);
    return m_revision;
}

QString GetBalanceValue(int mode, const QString& pairOrCurrency)
{
    const bool quote = mode == 1 || mode == 3 || mode == 4;
    const bool base = mode == 2 || mode == 5 || mode == 6;
    if (!quote && !base)
        return QStringLiteral("0");

    const qsizetype slash = pairOrCurrency.indexOf(u'/');
    QString currency = pairOrCurrency;
    // For "LTC/BTC", mode 1 takes BTC and mode 5 takes LTC; text without a slash is used whole.
    if (slash >= 0)
        currency = quote ? pairOrCurrency.mid(slash + 1) : pairOrCurrency.left(slash);

    const bool known = ArrayCriptovaluta.with([&currency](const QStringList& list) {
        for (const QString& name : list) {
            if (name.compare(currency, Qt::CaseInsensitive) == 0) {
                currency = name;
                return true;
            }
        }
        return false;
    });
    if (!known)
        return QStringLiteral("0");
    // One read for both amounts: a refresh running meanwhile cannot mix its new values with old ones.
    const std::optional<BalanceStore::Entry> entry = ViewBalanceStore.find(currency);
    if (!entry)
        return QStringLiteral("0");

    const QString& first = mode == 6 ? entry->order : entry->balance;
    if (first.isEmpty())
        return QStringLiteral("0");
    double value = numbers::parse(first);
    // Free "1.5" with "0.25" in orders gives "1.75000000" in modes 1 and 2.
    if (mode == 1 || mode == 2)
        value += numbers::parse(entry->order);
    return numbers::format(value, u"0.00000000");
}
