#pragma once
// The reading of a ticker answer: each pair's best bid, best ask and (EXMO) average, found by the key the exchange
// writes for the pair. The answer is read once into an index (the first entry of a key wins), so reading every pair
// of a list is linear in the answer's size. An answer that is not whole JSON gives no entry at all, so no price is
// ever taken from half an entry. Plain values: any thread; one index per call.

#include <QtCore/qhash.h>
#include <QtCore/qset.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <deque>
#include <optional>

namespace ticker {

enum class Dialect { Exmo, Binance, Yobit, Hitbtc, Kuna };

// The dialect of an exchange name; none outside the five.
std::optional<Dialect> dialectOf(QStringView exchange);

// The key of a pair "BASE/QUOTE": LTC_BTC (EXMO), LTCBTC (Binance, HitBTC), ltc_btc (YoBit), ltcbtc (Kuna).
QString keyOf(Dialect dialect, const QString& pair);

struct Quote
{
    QString buy;
    QString sell;
    QString average = QStringLiteral("0"); // EXMO's "avg"; "0" elsewhere
};

class Index
{
public:
    // `answers`: the answer, or on YoBit the answers of the batches in their order.
    Index(Dialect dialect, const QStringList& answers);
    // The same for `pairs` alone: a refresh of a few pairs keeps no other entry of a long answer. HitBTC keeps every
    // entry, as its look-up tries two symbols.
    Index(Dialect dialect, const QStringList& answers, const QStringList& pairs);

    // The pair's prices; none when the answer lacks the pair or a price is empty, null or no number. On YoBit the
    // entry found is used up, so the same key then finds its next entry. HitBTC takes the earlier entry of the
    // symbol and of the symbol that writes a currency "USDT" as HitBTC's "USD"; symbols match whole.
    std::optional<Quote> take(const QString& pair);

    // Entries read from the answers.
    qsizetype size() const { return m_count; }

private:
    struct Entry
    {
        qsizetype position = 0;
        std::optional<Quote> quote; // none: a price missing or unusable
    };
    void read(const QStringList& answers, const QStringList* pairs);
    // Keeps only the entries of `pairs` from an answer of `entries` entries, where they are few against it: for
    // many, the look-up of each key costs more than keeping it.
    void keepOnly(const QStringList* pairs, std::size_t entries);
    // Whether the entry of `key` is kept (it is counted either way).
    bool kept(const QString& key);
    void add(const QString& key, std::optional<Quote> quote);

    Dialect m_dialect;
    QStringList m_answers; // held while the index lives: Binance's keys are texts of them, not copies
    qsizetype m_count = 0;
    QHash<QString, std::deque<Entry>> m_byKey; // YoBit: every entry of a key, used up in turn
    QHash<QString, Entry> m_first;             // EXMO, Binance, HitBTC, Kuna: the first entry of each key
    std::optional<QSet<QString>> m_wanted;     // the keys of the pairs asked for; none: every key
};

} // namespace ticker
