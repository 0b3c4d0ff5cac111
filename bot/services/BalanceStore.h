#pragma once
// The balances of the active exchange per currency, as the balance window shows them: the free amount and the
// amount in orders, each a decimal text with "." (empty until the first refresh).
// Used by the balance parsers on worker threads, the trading thread and the windows; one mutex guards it.

#include <QtCore/qlist.h>
#include <QtCore/qmap.h>
#include <QtCore/qstring.h>

#include <functional>
#include <mutex>
#include <optional>

class BalanceStore
{
public:
    struct Entry
    {
        QString currency; // as it was first set
        QString balance;  // free amount
        QString order;    // amount in orders

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Both texts of a currency at once, so a reader never sees one new and one old.
    void set(const QString& currency, const QString& balance, const QString& order);
    void setBalance(const QString& currency, const QString& balance);
    void setOrder(const QString& currency, const QString& order);
    // Several currencies of one refresh in one step.
    void setAll(const QList<Entry>& entries);
    // The same for the currencies the store holds already; the others are left out.
    void setHeld(const QList<Entry>& entries);
    // Reads and changes one currency's entry under the lock in one step, so a refresh between the read and the write
    // is never overwritten with figures read before it. False, and nothing called, for a currency never set.
    bool modify(const QString& currency, const std::function<void(Entry&)>& change);

    // Lookups ignore letter case: "ltc" finds LTC. Empty texts for a currency never set.
    std::optional<Entry> find(const QString& currency) const;
    QString balance(const QString& currency) const;
    QString order(const QString& currency) const;
    bool contains(const QString& currency) const;

    void clear();
    // Every currency, in alphabetical order, as one consistent copy.
    QList<Entry> snapshot() const;
    // Grows with every change: a window redraws only when it differs from the one it last showed.
    quint64 revision() const;

private:
    Entry& entryLocked(const QString& currency);

    mutable std::mutex m_mutex;
    QMap<QString, Entry> m_entries; // by upper-case currency
    quint64 m_revision = 0;
};

// The balances of the active exchange, for the whole program.
extern BalanceStore ViewBalanceStore;

// The balance of a pair's quote or base currency, or of one currency, as "0.00000000" text:
// mode 1 quote free + in orders, 2 base free + in orders, 3 and 4 quote free, 5 base free, 6 base in orders.
// "0" when the first amount the mode reads is empty, when the currency is not one of the active exchange's
// (ArrayCriptovaluta) or has no balance yet, and for another mode. Throws numbers::NumberFormatError when an
// amount it needs is not a number (an empty amount in orders next to a free amount included).
QString GetBalanceValue(int mode, const QString& pairOrCurrency);
