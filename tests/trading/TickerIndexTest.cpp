// The reading of ticker answers per exchange: the fields taken, the first entry of a key, YoBit's used-up entries,
// HitBTC's "USD" rule and empty prices, and answers cut short at every 7th byte. The record lists read as the whole
// tree of the same answer would give them.

#include <gtest/gtest.h>

#include "TextLiteral.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/TickerIndex.h"

#include <optional>

namespace {

using testsupport::S;
using ticker::Dialect;
using ticker::Index;

struct Answer
{
    Dialect dialect;
    const char16_t* text;
};

// LTC/BTC at 0.0035 / 0.0036 (average 0.00355 on EXMO), BTC/USDT at 50000.1 / 50001.2, DOGE/BTC without a bid.
const Answer Answers[] = {
    {Dialect::Exmo, u"{\"LTC_BTC\":{\"buy_price\":\"0.0035\",\"sell_price\":\"0.0036\",\"avg\":\"0.00355\"},"
                    u"\"BTC_USDT\":{\"buy_price\":\"50000.1\",\"sell_price\":\"50001.2\",\"avg\":\"50000.6\"},"
                    u"\"DOGE_BTC\":{\"buy_price\":\"\",\"sell_price\":\"0.1\",\"avg\":\"0\"}}"},
    {Dialect::Binance, u"[{\"symbol\":\"LTCBTC\",\"bidPrice\":\"0.0035\",\"bidQty\":\"1\",\"askPrice\":\"0.0036\"},"
                       u"{\"symbol\":\"BTCUSDT\",\"bidPrice\":\"50000.1\",\"askPrice\":\"50001.2\"},"
                       u"{\"symbol\":\"DOGEBTC\",\"bidPrice\":\"\",\"askPrice\":\"0.1\"}]"},
    {Dialect::Yobit, u"{\"ltc_btc\":{\"high\":1,\"buy\":0.0035,\"sell\":0.0036},"
                     u"\"btc_usdt\":{\"buy\":50000.1,\"sell\":50001.2},\"doge_btc\":{\"buy\":null,\"sell\":0.1}}"},
    {Dialect::Hitbtc,
     u"{\"LTCBTC\":{\"ask\":\"0.0036\",\"bid\":\"0.0035\"},"
     u"\"BTCUSDT\":{\"ask\":\"50001.2\",\"bid\":\"50000.1\"},\"DOGEBTC\":{\"ask\":\"0.1\",\"bid\":null}}"},
    {Dialect::Kuna, u"[[\"ltcbtc\",0.0035,1,0.0036,1],[\"btcusdt\",50000.1,1,50001.2,1],[\"dogebtc\",null,1,0.1,1]]"},
};

const QStringList Pairs = {QStringLiteral("LTC/BTC"), QStringLiteral("BTC/USDT"), QStringLiteral("DOGE/BTC"),
                           QStringLiteral("ETH/BTC")};

QString describe(const std::optional<ticker::Quote>& q)
{
    return q ? q->buy + u'|' + q->sell + u'|' + q->average : S(u"none");
}

TEST(TickerIndex, EachExchangeGivesBidAskAndAverage)
{
    for (const Answer& a : Answers) {
        SCOPED_TRACE(int(a.dialect));
        Index index(a.dialect, {S(a.text)});
        const QString average = a.dialect == Dialect::Exmo ? S(u"0.00355") : S(u"0");
        EXPECT_EQ(describe(index.take(Pairs[0])), S(u"0.0035|0.0036|") + average);
        EXPECT_EQ(describe(index.take(Pairs[1])).section(u'|', 0, 1), S(u"50000.1|50001.2"));
        EXPECT_EQ(describe(index.take(Pairs[2])), S(u"none")); // an empty or null price
        EXPECT_EQ(describe(index.take(Pairs[3])), S(u"none")); // not listed
    }
}

// A long answer of each exchange but HitBTC: 40 pairs P0/BTC.., P3 listed twice, P5 without a bid.
QString longAnswer(Dialect dialect)
{
    QStringList entries;
    const auto entry = [&](int i, const QString& buy, int sell) {
        const QString key = ticker::keyOf(dialect, QStringLiteral("P%1/BTC").arg(i));
        const QString s = QString::number(sell);
        switch (dialect) {
        case Dialect::Exmo:
            return QStringLiteral("\"%1\":{\"buy_price\":\"%2\",\"sell_price\":\"%3\",\"avg\":\"1\"}").arg(key, buy, s);
        case Dialect::Binance:
            return QStringLiteral("{\"symbol\":\"%1\",\"bidPrice\":\"%2\",\"askPrice\":\"%3\"}").arg(key, buy, s);
        case Dialect::Yobit:
            return QStringLiteral("\"%1\":{\"buy\":%2,\"sell\":%3}").arg(key, buy, s);
        default:
            return QStringLiteral("[\"%1\",%2,0,%3]").arg(key, buy, s);
        }
    };
    for (int i = 0; i < 40; ++i)
        entries << entry(i, i == 5 ? S(u"null") : QString::number(i + 100), i + 200);
    entries << entry(3, S(u"7"), 8);
    const bool array = dialect == Dialect::Binance || dialect == Dialect::Kuna;
    return (array ? S(u"[") : S(u"{")) + entries.join(u',') + (array ? S(u"]") : S(u"}"));
}

// An index of a few pairs reads for them what the index of every pair reads: the first entry (YoBit's entries in
// turn), none for a missing price or pair.
TEST(TickerIndex, AnIndexOfSomePairsReadsThemAsTheWholeOne)
{
    const QStringList asked = {S(u"P3/BTC"), S(u"P5/BTC"), S(u"P39/BTC"), S(u"P77/BTC")};
    for (Dialect dialect : {Dialect::Exmo, Dialect::Binance, Dialect::Yobit, Dialect::Kuna}) {
        SCOPED_TRACE(int(dialect));
        const QString answer = longAnswer(dialect);
        Index whole(dialect, {answer});
        Index some(dialect, {answer}, asked);
        EXPECT_EQ(whole.size(), 41);
        EXPECT_EQ(some.size(), 41);
        for (int round = 0; round < 3; ++round) {
            for (const QString& pair : asked)
                EXPECT_EQ(describe(some.take(pair)), describe(whole.take(pair))) << pair.toStdString() << round;
        }
    }
    for (const Answer& a : Answers) {
        SCOPED_TRACE(int(a.dialect));
        Index whole(a.dialect, {S(a.text)});
        Index some(a.dialect, {S(a.text)}, {Pairs[1]});
        EXPECT_EQ(describe(some.take(Pairs[1])), describe(whole.take(Pairs[1])));
    }
}

TEST(TickerIndex, FirstEntryWinsAndYobitUsesEntriesUp)
{
    const QString twice = S(u"[[\"ltcbtc\",1,0,2],[\"ltcbtc\",3,0,4]]");
    Index kuna(Dialect::Kuna, {twice});
    EXPECT_EQ(describe(kuna.take(Pairs[0])), S(u"1|2|0"));
    EXPECT_EQ(describe(kuna.take(Pairs[0])), S(u"1|2|0"));

    Index yobit(Dialect::Yobit,
                {S(u"{\"ltc_btc\":{\"buy\":1,\"sell\":2}}"), S(u"{\"ltc_btc\":{\"buy\":3,\"sell\":4}}")});
    EXPECT_EQ(describe(yobit.take(Pairs[0])), S(u"1|2|0"));
    EXPECT_EQ(describe(yobit.take(Pairs[0])), S(u"3|4|0"));
    EXPECT_EQ(describe(yobit.take(Pairs[0])), S(u"none"));
}

// Binance's keys are texts of the answer the index holds: the caller may change its answer or let it go, and a key
// written with escapes, decoded apart, is found as well.
TEST(TickerIndex, BinanceKeysStayWhileTheCallersAnswerChangesOrGoes)
{
    const auto indexOf = [](const char16_t* text) {
        std::optional<Index> index;
        QString answer = S(text);
        index.emplace(Dialect::Binance, QStringList{answer});
        // The caller's text, written over where it lies unless the index holds it too.
        answer.fill(u'x');
        return index;
    };
    std::optional<Index> plain = indexOf(u"[{\"symbol\":\"LTCBTC\",\"bidPrice\":\"0.1\",\"askPrice\":\"0.2\"}]");
    std::optional<Index> escaped = indexOf(u"[{\"symbol\":\"ETH\\u0042TC\",\"bidPrice\":\"3\",\"askPrice\":\"4\"}]");
    EXPECT_EQ(describe(plain->take(S(u"LTC/BTC"))), S(u"0.1|0.2|0"));
    EXPECT_EQ(describe(plain->take(S(u"BTC/USDT"))), S(u"none"));
    EXPECT_EQ(describe(escaped->take(S(u"ETH/BTC"))), S(u"3|4|0"));
}

// One refresh after another on the same thread: each reads its own answer's prices, whether they stand, move, go
// or come back.
TEST(TickerIndex, BinancePricesAreEachAnswersOwnFromOneRefreshToTheNext)
{
    const struct
    {
        const char16_t* bid;
        const char16_t* ask;
        const char16_t* read;
    } steps[] = {
        {u"\"1.5\"", u"\"2.5\"", u"1.5|2.5|0"}, {u"\"1.5\"", u"\"2.5\"", u"1.5|2.5|0"}, {u"1.5", u"2.5", u"1.5|2.5|0"},
        {u"\"1.5\"", u"\"2.6\"", u"1.5|2.6|0"}, {u"\"\"", u"\"2.6\"", u"none"},         {u"null", u"\"2.6\"", u"none"},
        {u"{}", u"\"2.6\"", u"none"},           {u"\"1.5\"", u"\"2.5\"", u"1.5|2.5|0"},
    };
    for (const auto& step : steps) {
        const QString answer =
            S(u"[{\"symbol\":\"LTCBTC\",\"bidPrice\":") + S(step.bid) + S(u",\"askPrice\":") + S(step.ask) + S(u"}]");
        SCOPED_TRACE(answer.toStdString());
        EXPECT_EQ(describe(Index(Dialect::Binance, {answer}).take(S(u"LTC/BTC"))), S(step.read));
    }
}

TEST(TickerIndex, BinanceReadsTheFirstFieldsOfTheListsObjectsOnly)
{
    struct Case
    {
        const char16_t* answer;
        const char16_t* ltc; // LTC/BTC as read
    };
    const Case cases[] = {
        // The first entry of a symbol wins; prices written as numbers count.
        {u"[{\"symbol\":\"LTCBTC\",\"bidPrice\":1,\"askPrice\":2.50},{\"symbol\":\"LTCBTC\",\"bidPrice\":\"3\","
         u"\"askPrice\":\"4\"}]",
         u"1|2.50|0"},
        // A field's first member decides, also when it holds an object; fields nested deeper are not the record's.
        {u"[{\"symbol\":{\"symbol\":\"LTCBTC\"},\"symbol\":\"LTCBTC\",\"bidPrice\":\"1\",\"askPrice\":\"2\"}]",
         u"none"},
        {u"[{\"symbol\":\"LTCBTC\",\"bidPrice\":\"1\",\"bidPrice\":\"5\",\"x\":{\"askPrice\":\"9\"},"
         u"\"askPrice\":\"2\"}]",
         u"1|2|0"},
        {u"[{\"symbol\":\"LTCBTC\",\"bidPrice\":[\"1\"],\"askPrice\":\"2\"}]", u"none"},
        // Elements other than objects are skipped; an object answer lists nothing.
        {u"[[\"LTCBTC\",\"1\",\"2\"],\"LTCBTC\",{\"symbol\":\"LTCBTC\",\"bidPrice\":\"3\",\"askPrice\":\"4\"}]",
         u"3|4|0"},
        {u"{\"symbol\":\"LTCBTC\",\"bidPrice\":\"1\",\"askPrice\":\"2\"}", u"none"},
        {u"[{\"symbol\":\"LTCBTC\",\"bidPrice\":\"1\",\"askPrice\":\"2\"}] x", u"none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.answer).toStdString());
        Index index(Dialect::Binance, {S(c.answer)});
        EXPECT_EQ(describe(index.take(Pairs[0])), S(c.ltc));
        EXPECT_EQ(describe(index.take(Pairs[0])), S(c.ltc)); // not used up
    }
}

// The fields of a list's records as the whole tree gives them: the oracle of the record reading.
std::optional<std::vector<exchanges::json::Record>> recordsOfTree(const QString& answer,
                                                                  const std::vector<QStringView>& fields)
{
    namespace json = exchanges::json;
    const std::optional<json::Node> root = json::parse(answer);
    if (!root)
        return std::nullopt;
    std::vector<json::Record> records;
    for (const json::Node& item : root->isArray() ? root->items : std::vector<json::Node>{}) {
        if (!item.isObject())
            continue;
        json::Record record;
        for (QStringView field : fields) {
            const json::Node* node = item.find(field);
            if (!node) {
                record.emplace_back();
                continue;
            }
            json::Node copy;
            copy.kind = node->kind;
            if (node->isScalar())
                copy.text = node->text;
            record.emplace_back(std::move(copy));
        }
        records.push_back(std::move(record));
    }
    return records;
}

QString describeRecords(const std::optional<std::vector<exchanges::json::Record>>& records)
{
    if (!records)
        return QStringLiteral("none");
    QString text;
    for (const exchanges::json::Record& record : *records) {
        text += u'{';
        for (const std::optional<exchanges::json::Node>& field : record)
            text += field ? QString::number(int(field->kind)) + u':' + field->text + u';' : QStringLiteral("-;");
        text += u'}';
    }
    return text;
}

// The views of recordViews described as describeRecords describes records.
QString describeViews(const std::optional<exchanges::json::FieldRows>& rows, std::size_t width)
{
    if (!rows)
        return QStringLiteral("none");
    QString text;
    for (std::size_t at = 0; at < rows->size(); at += width) {
        text += u'{';
        for (std::size_t i = at; i < at + width; ++i) {
            const std::optional<exchanges::json::FieldView>& field = (*rows)[i];
            const bool container = field && (field->kind == exchanges::json::Node::Kind::Object ||
                                             field->kind == exchanges::json::Node::Kind::Array);
            text += field ? QString::number(int(field->kind)) + u':' + (container ? QString() : field->text.toString()) +
                                u';'
                          : QStringLiteral("-;");
        }
        text += u'}';
    }
    return text;
}

TEST(TickerIndex, RecordListsReadAsTheirWholeTreeDoesWhateverTheirShape)
{
    const std::vector<QStringView> fields = {u"symbol", u"bidPrice", u"askPrice"};
    const char16_t* answers[] = {
        u"[{\"symbol\":\"LTCBTC\",\"bidPrice\":\"0.0035\",\"bidQty\":\"1\",\"askPrice\":\"0.0036\"},"
        u"{\"symbol\":\"BTCUSDT\",\"askPrice\":\"2\",\"bidPrice\":\"1\"}]",
        u" \r\n[ {\"symbol\" : \"A\" ,\t\"bidPrice\":\"\", \"askPrice\":\"2\" } , { } ]\n",
        u"[]",
        u"[{\"symbol\":\"A\",\"symbol\":\"B\",\"bidPrice\":\"1\",\"bidPrice\":\"5\"}]",
        // Escapes, letters beyond ASCII, numbers, literals and nested values: the general reading's own.
        u"[{\"symbol\":\"A\\\"B\",\"bidPrice\":\"1\",\"askPrice\":\"2\"}]",
        u"[{\"symbol\":\"A\\u0042\",\"bidPrice\":\"1\"}]",
        u"[{\"symbol\":\"\u00c4B\",\"bidPrice\":\"1\"}]",
        u"[{\"symbol\":\"AB\",\"bidPrice\":1.50,\"askPrice\":-0,\"x\":true}]",
        u"[{\"symbol\":\"AB\",\"bidPrice\":null,\"askPrice\":{\"p\":\"2\"}},[\"AB\"],\"AB\",7]",
        // Bare numbers and literals, as Binance writes its ids and times.
        u"[{\"symbol\":\"AB\",\"orderId\":1600000000123,\"bidPrice\":-1.5e-3,\"askPrice\":0,\"w\":true},"
        u"{\"symbol\": false ,\"bidPrice\": null, \"askPrice\":1E+2}]",
        u"[{\"symbol\":-0.0,\"bidPrice\":18446744073709551616,\"askPrice\":-9223372036854775809}]",
        u"[{\"symbol\":\"AB\",\"bidPrice\":01}]",
        u"[{\"symbol\":\"AB\",\"bidPrice\":1.}]",
        u"[{\"symbol\":\"AB\",\"bidPrice\":.5}]",
        u"[{\"symbol\":\"AB\",\"bidPrice\":1e}]",
        u"[{\"symbol\":\"AB\",\"bidPrice\":-}]",
        u"[{\"symbol\":\"AB\",\"bidPrice\":truex}]",
        u"[{\"symbol\":\"AB\",\"bidPrice\":tru}]",
        u"[{\"symbol\":\"AB\",\"bidPrice\":True}]",
        // Not whole JSON, or no list.
        u"[{\"symbol\":\"A\",}]",
        u"[{\"symbol\":\"A\"},]",
        u"[{\"symbol\" \"A\"}]",
        u"[{\"symbol\":\"A\"}] x",
        u"[{\"symbol\":\"A\"}][]",
        u"{\"code\":\"-1003\",\"msg\":\"Too many requests\"}",
        u"\"[]\"",
        u"",
    };
    for (const char16_t* text : answers) {
        const QString answer = S(text);
        SCOPED_TRACE(answer.toStdString());
        EXPECT_EQ(describeRecords(exchanges::json::records(answer, fields)),
                  describeRecords(recordsOfTree(answer, fields)));
        // The views read the same, whether into the answer or into the records of the general reading.
        std::optional<std::vector<exchanges::json::Record>> backing;
        EXPECT_EQ(describeViews(exchanges::json::recordViews(answer, fields, backing), fields.size()),
                  describeRecords(recordsOfTree(answer, fields)));
    }
    // Every beginning of a plain list and of one with bare values, a cut answer included.
    for (const char16_t* text : {answers[0], answers[9]}) {
        const QString list = S(text);
        for (qsizetype cut = 0; cut < list.size(); ++cut) {
            const QString part = list.left(cut);
            EXPECT_EQ(describeRecords(exchanges::json::records(part, fields)),
                      describeRecords(recordsOfTree(part, fields)))
                << part.toStdString();
        }
    }
}

TEST(TickerIndex, HitbtcReadsUsdAsUsdtAndTakesTheFirstPrefixMatch)
{
    // A symbol matches whole: "USD" inside another currency's name ("TUSD") is no dollar, and a longer symbol that
    // begins with the pair's is another pair's.
    Index whole(Dialect::Hitbtc, {S(u"{\"TUSDBTC\":{\"ask\":\"6\",\"bid\":\"5\"},"
                                    u"\"LTCBTCX\":{\"ask\":\"8\",\"bid\":\"7\"},"
                                    u"\"LTCBTC\":{\"ask\":\"10\",\"bid\":\"9\"}}")});
    EXPECT_EQ(describe(whole.take(S(u"TUSD/BTC"))), S(u"5|6|0"));
    EXPECT_EQ(describe(whole.take(Pairs[0])), S(u"9|10|0"));
    EXPECT_EQ(describe(whole.take(S(u"LTC/USDT"))), S(u"none"));

    Index usdFirst(Dialect::Hitbtc,
                   {S(u"{\"BTCUSD\":{\"ask\":\"2\",\"bid\":\"1\"},\"BTCUSDT\":{\"ask\":\"4\",\"bid\":\"3\"}}")});
    EXPECT_EQ(describe(usdFirst.take(Pairs[1])), S(u"1|2|0"));
    Index usdtFirst(Dialect::Hitbtc,
                    {S(u"{\"BTCUSDT\":{\"ask\":\"4\",\"bid\":\"3\"},\"BTCUSD\":{\"ask\":\"2\",\"bid\":\"1\"}}")});
    EXPECT_EQ(describe(usdtFirst.take(Pairs[1])), S(u"3|4|0"));
}

TEST(TickerIndex, AnswersCutAtEverySeventhByteGiveNoHalfEntry)
{
    for (const Answer& a : Answers) {
        SCOPED_TRACE(int(a.dialect));
        const QByteArray whole = S(a.text).toUtf8();
        Index full(a.dialect, {S(a.text)});
        QStringList expected;
        for (const QString& pair : Pairs)
            expected.append(describe(full.take(pair)));
        for (qsizetype cut = 7; cut < whole.size(); cut += 7) {
            const QString part = QString::fromUtf8(whole.left(cut));
            Index index(a.dialect, {part});
            for (qsizetype k = 0; k < Pairs.size(); ++k) {
                const QString got = describe(index.take(Pairs[k]));
                EXPECT_TRUE(got == S(u"none") || got == expected[k]) << cut << ' ' << got.toStdString();
            }
            // A cut YoBit batch leaves the whole batch before it readable.
            if (a.dialect == Dialect::Yobit) {
                Index batches(a.dialect, {S(a.text), part});
                EXPECT_EQ(describe(batches.take(Pairs[0])), expected[0]);
            }
        }
    }
}

} // namespace
