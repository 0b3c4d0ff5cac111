#include "exchanges/TickerIndex.h"

#include "exchanges/AnswerJson.h"
#include "services/Numbers.h"

#include <utility>

namespace ticker {

namespace json = exchanges::json;

namespace {

// A price as the answer writes it: a string or a number that reads as a number; none for anything else.
std::optional<QString> priceText(json::Node::Kind kind, QStringView text)
{
    if (kind != json::Node::Kind::String && kind != json::Node::Kind::Number)
        return std::nullopt;
    // HitBTC writes a missing price as null, which is no string or number.
    if (text.isEmpty() || !numbers::tryParse(text))
        return std::nullopt;
    return text.toString();
}

std::optional<QString> priceOf(const json::Node* node)
{
    return node ? priceText(node->kind, node->text) : std::nullopt;
}

std::optional<QString> priceOf(const std::optional<json::FieldView>& field)
{
    return field ? priceText(field->kind, field->text) : std::nullopt;
}

std::optional<Quote> quoteOf(std::optional<QString> buy, std::optional<QString> sell)
{
    if (!buy || !sell)
        return std::nullopt;
    return Quote{std::move(*buy), std::move(*sell), QStringLiteral("0")};
}

std::optional<Quote> quoteOf(const json::Node* buy, const json::Node* sell)
{
    return quoteOf(priceOf(buy), priceOf(sell));
}

// The quotes this thread's Binance answers gave by symbol, texts that passed as prices: most prices stand between two
// refreshes, and an equal text is taken from here, not made and read anew. A symbol no longer listed stays; its texts
// serve only a price equal to them.
thread_local QHash<QString, Quote> lastBinanceQuotes;

std::optional<Quote> binanceQuote(const QString& key, const std::optional<json::FieldView>& buy,
                                  const std::optional<json::FieldView>& sell)
{
    const auto plain = [](const std::optional<json::FieldView>& field) {
        return field && (field->kind == json::Node::Kind::String || field->kind == json::Node::Kind::Number);
    };
    const auto last = lastBinanceQuotes.find(key);
    if (last != lastBinanceQuotes.end() && plain(buy) && plain(sell) && last->buy == buy->text &&
        last->sell == sell->text)
        return *last;
    std::optional<Quote> quote = quoteOf(priceOf(buy), priceOf(sell));
    if (quote) {
        if (last != lastBinanceQuotes.end())
            *last = *quote;
        else
            lastBinanceQuotes.insert(QString(key.constData(), key.size()), *quote); // its own text: the answer goes
    }
    return quote;
}

} // namespace

std::optional<Dialect> dialectOf(QStringView exchange)
{
    if (exchange == u"EXMO")
        return Dialect::Exmo;
    if (exchange == u"BINANCE")
        return Dialect::Binance;
    if (exchange == u"YOBIT")
        return Dialect::Yobit;
    if (exchange == u"HITBTC")
        return Dialect::Hitbtc;
    if (exchange == u"KUNA")
        return Dialect::Kuna;
    return std::nullopt;
}

QString keyOf(Dialect dialect, const QString& pair)
{
    QString key = pair;
    switch (dialect) {
    case Dialect::Exmo:
        return key.replace(u'/', u'_');
    case Dialect::Binance:
    case Dialect::Hitbtc:
        return key.remove(u'/');
    case Dialect::Yobit:
        return key.toLower().replace(u'/', u'_');
    case Dialect::Kuna:
        return key.toLower().remove(u'/');
    }
    return key;
}

void Index::add(const QString& key, std::optional<Quote> quote)
{
    Entry entry{m_count++, std::move(quote)};
    if (m_dialect == Dialect::Yobit) {
        m_byKey[key].push_back(std::move(entry));
        return;
    }
    if (!m_first.contains(key))
        m_first.emplace(key, std::move(entry));
}

bool Index::kept(const QString& key)
{
    if (!m_wanted || m_wanted->contains(key))
        return true;
    ++m_count;
    return false;
}

void Index::keepOnly(const QStringList* pairs, std::size_t entries)
{
    if (!pairs || m_wanted || m_dialect == Dialect::Hitbtc || std::size_t(pairs->size()) * 4 > entries)
        return;
    m_wanted.emplace();
    m_wanted->reserve(pairs->size());
    for (const QString& pair : *pairs)
        m_wanted->insert(keyOf(m_dialect, pair));
}

Index::Index(Dialect dialect, const QStringList& answers) : m_dialect(dialect)
{
    read(answers, nullptr);
}

Index::Index(Dialect dialect, const QStringList& answers, const QStringList& pairs) : m_dialect(dialect)
{
    read(answers, &pairs);
}

void Index::read(const QStringList& answers, const QStringList* pairs)
{
    const Dialect dialect = m_dialect;
    m_answers = answers;
    for (const QString& answer : std::as_const(m_answers)) {
        if (dialect == Dialect::Binance) {
            // A list of flat records, long on a big exchange: the three fields read are views into the answer, and
            // texts are made only for the entries kept.
            constexpr std::size_t Fields = 3;
            std::optional<std::vector<json::Record>> backing;
            const std::optional<json::FieldRows> rows =
                json::recordViews(answer, {u"symbol", u"bidPrice", u"askPrice"}, backing);
            if (!rows)
                continue;
            const std::size_t count = rows->size() / Fields;
            keepOnly(pairs, count);
            m_first.reserve(m_wanted ? m_wanted->size() : qsizetype(count));
            for (std::size_t r = 0; r < count; ++r) {
                const std::optional<json::FieldView>& symbol = (*rows)[r * Fields];
                if (!symbol || symbol->kind == json::Node::Kind::Object || symbol->kind == json::Node::Kind::Array)
                    continue;
                // An entry left out is looked up where it lies in the answer, without a copy of its key.
                if (m_wanted && !kept(QString::fromRawData(symbol->text.constData(), symbol->text.size())))
                    continue;
                // A key that lies in the answer as written is a text of it; one with escapes was decoded apart.
                const QChar* key = symbol->text.constData();
                const bool inAnswer =
                    key >= answer.constData() && key + symbol->text.size() <= answer.constData() + answer.size();
                const QString keyText =
                    inAnswer ? QString::fromRawData(key, symbol->text.size()) : symbol->text.toString();
                add(keyText, binanceQuote(keyText, (*rows)[r * Fields + 1], (*rows)[r * Fields + 2]));
            }
            continue;
        }
        const std::optional<json::Node> root = json::parse(answer);
        if (!root)
            continue;
        keepOnly(pairs, root->members.size() + root->items.size());
        switch (dialect) {
        case Dialect::Exmo:
            if (!root->isObject())
                break;
            for (const json::Member& m : root->members) {
                if (!m.value.isObject() || !kept(m.key))
                    continue;
                std::optional<Quote> quote = quoteOf(m.value.find(u"buy_price"), m.value.find(u"sell_price"));
                if (quote) {
                    const json::Node* avg = m.value.find(u"avg");
                    if (avg && avg->isScalar() && avg->kind != json::Node::Kind::Null && !avg->text.isEmpty())
                        quote->average = avg->text;
                }
                add(m.key, std::move(quote));
            }
            break;
        case Dialect::Binance: // read above
            break;
        case Dialect::Yobit:
        case Dialect::Hitbtc: {
            if (!root->isObject())
                break;
            const QStringView buyField = dialect == Dialect::Yobit ? QStringView(u"buy") : QStringView(u"bid");
            const QStringView sellField = dialect == Dialect::Yobit ? QStringView(u"sell") : QStringView(u"ask");
            for (const json::Member& m : root->members) {
                if (m.value.isObject() && kept(m.key))
                    add(m.key, quoteOf(m.value.find(buyField), m.value.find(sellField)));
            }
            break;
        }
        case Dialect::Kuna:
            if (!root->isArray())
                break;
            for (const json::Node& item : root->items) {
                if (!item.isArray() || item.items.empty() || item.items[0].kind != json::Node::Kind::String)
                    continue;
                if (!kept(item.items[0].text))
                    continue;
                const json::Node* bid = item.items.size() > 1 ? &item.items[1] : nullptr;
                const json::Node* ask = item.items.size() > 3 ? &item.items[3] : nullptr;
                add(item.items[0].text, quoteOf(bid, ask));
            }
            break;
        }
    }
}

std::optional<Quote> Index::take(const QString& pair)
{
    if (m_dialect == Dialect::Binance || m_dialect == Dialect::Exmo) {
        // The key as keyOf writes it, in the thread's own room: a refresh looks up hundreds of pairs.
        thread_local QString room;
        room.resize(pair.size());
        QChar* out = room.data();
        qsizetype length = 0;
        for (const QChar c : pair) {
            if (c != u'/')
                out[length++] = c;
            else if (m_dialect == Dialect::Exmo)
                out[length++] = u'_';
        }
        room.resize(length);
        const auto first = m_first.constFind(room);
        return first == m_first.cend() ? std::nullopt : first->quote;
    }
    const QString key = keyOf(m_dialect, pair);
    if (m_dialect == Dialect::Hitbtc) {
        // The symbol itself, or the one with HitBTC's dollar "USD" for the stored "USDT" as a whole currency (never
        // inside another one's name, as in "TUSD"); the earlier entry of the answer where it lists both.
        const auto dollar = [](const QString& currency) {
            return currency == u"USDT" ? QStringLiteral("USD") : currency;
        };
        const Entry* first = nullptr;
        for (const QString& symbol : {key, dollar(pair.section(u'/', 0, 0)) + dollar(pair.section(u'/', 1))}) {
            const auto found = m_first.constFind(symbol);
            if (found != m_first.cend() && (!first || found->position < first->position))
                first = &*found;
        }
        return first ? first->quote : std::nullopt;
    }
    if (m_dialect == Dialect::Kuna) {
        const auto first = m_first.constFind(key);
        return first == m_first.cend() ? std::nullopt : first->quote;
    }
    const auto it = m_byKey.find(key);
    if (it == m_byKey.end() || it->empty())
        return std::nullopt;
    std::optional<Quote> quote = it->front().quote;
    it->pop_front();
    return quote;
}

} // namespace ticker
