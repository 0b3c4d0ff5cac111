#include "exchanges/AnswerJson.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace exchanges::json {

namespace {

constexpr std::size_t MaxDepth = 64;

// The parser's events as values and containers: numbers arrive with the text the answer wrote, and a value's text
// is only made when the reader asks for it.
class ValueEvents : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool null() override
    {
        return value(Node::Kind::Null, [] { return QStringLiteral("null"); });
    }
    bool boolean(bool flag) override
    {
        return value(Node::Kind::Boolean, [flag] { return flag ? QStringLiteral("true") : QStringLiteral("false"); });
    }
    bool number_integer(number_integer_t number) override
    {
        return value(Node::Kind::Number, [number] { return QString::number(number); });
    }
    bool number_unsigned(number_unsigned_t number) override
    {
        return value(Node::Kind::Number, [number] { return QString::number(number); });
    }
    bool number_float(number_float_t, const string_t& written) override
    {
        return value(Node::Kind::Number, [&written] { return QString::fromStdString(written); });
    }
    bool string(string_t& text) override
    {
        return value(Node::Kind::String, [&text] { return QString::fromStdString(text); });
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Node::Kind::Object); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Node::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

protected:
    virtual bool value(Node::Kind kind, const std::function<QString()>& text) = 0;
    virtual bool open(Node::Kind kind) = 0;
    virtual bool close() = 0;
};

// Builds the tree from the parser's events.
class TreeBuilder : public ValueEvents
{
public:
    Node root;

    bool key(string_t& name) override
    {
        // Records repeat their keys: each name is converted once per answer and shared.
        auto it = m_keys.find(name);
        if (it == m_keys.end())
            it = m_keys.emplace(name, QString::fromStdString(name)).first;
        m_key = it->second;
        return true;
    }

private:
    // Where the next value goes: the root, or a new element of the innermost open container.
    Node* place()
    {
        if (m_open.empty())
            return &root;
        Node* parent = m_open.back();
        if (parent->isObject()) {
            parent->members.push_back({m_key, {}});
            return &parent->members.back().value;
        }
        parent->items.emplace_back();
        return &parent->items.back();
    }

    bool value(Node::Kind kind, const std::function<QString()>& text) override
    {
        Node* node = place();
        node->kind = kind;
        node->text = text();
        return true;
    }

    bool open(Node::Kind kind) override
    {
        if (m_open.size() >= MaxDepth)
            return false;
        Node* node = place();
        node->kind = kind;
        // Only the innermost container gets new elements, so no pointer kept here moves.
        m_open.push_back(node);
        return true;
    }

    bool close() override
    {
        m_open.pop_back();
        return true;
    }

    std::vector<Node*> m_open;
    QString m_key;
    std::unordered_map<std::string, QString> m_keys;
};

// Collects the named fields of the top-level array's objects from the parser's events.
class RecordCollector : public ValueEvents
{
public:
    explicit RecordCollector(const std::vector<QStringView>& fields)
    {
        for (QStringView field : fields)
            m_fields.push_back(field.toString().toStdString());
    }

    std::vector<Record> records;

    bool key(string_t& name) override
    {
        if (m_depth == 2 && m_inRecord) {
            m_field = -1;
            for (std::size_t i = 0; i < m_fields.size(); ++i) {
                if (m_fields[i] == name) {
                    m_field = int(i);
                    break;
                }
            }
        }
        return true;
    }

private:
    // The field a value at this place fills: only a record's member of a wanted name not met before in it.
    std::optional<Node>* slot()
    {
        if (m_depth != 2 || !m_inRecord || m_field < 0)
            return nullptr;
        std::optional<Node>& field = m_record[std::size_t(m_field)];
        return field ? nullptr : &field;
    }

    bool value(Node::Kind kind, const std::function<QString()>& text) override
    {
        if (std::optional<Node>* field = slot()) {
            Node node;
            node.kind = kind;
            node.text = text();
            *field = std::move(node);
        }
        return true;
    }

    bool open(Node::Kind kind) override
    {
        if (m_depth >= MaxDepth)
            return false;
        if (m_depth == 0) {
            m_rootIsArray = kind == Node::Kind::Array;
        } else if (m_depth == 1 && m_rootIsArray && kind == Node::Kind::Object) {
            m_inRecord = true;
            m_record.assign(m_fields.size(), std::nullopt);
        } else if (std::optional<Node>* field = slot()) {
            Node node;
            node.kind = kind;
            *field = std::move(node);
        }
        ++m_depth;
        return true;
    }

    bool close() override
    {
        --m_depth;
        if (m_depth == 1 && m_inRecord) {
            m_inRecord = false;
            records.push_back(std::move(m_record));
            m_record.clear();
        }
        return true;
    }

    std::vector<std::string> m_fields;
    std::size_t m_depth = 0;
    bool m_rootIsArray = false;
    bool m_inRecord = false;
    int m_field = -1;
    Record m_record;
};

} // namespace

const Node* Node::find(QStringView key) const
{
    for (const Member& member : members)
        if (member.key == key)
            return &member.value;
    return nullptr;
}

std::optional<QString> Node::scalar(QStringView key) const
{
    const Node* node = find(key);
    if (!node || !node->isScalar())
        return std::nullopt;
    return node->text;
}

namespace {

// Whether the whole answer is JSON, its events handed to `reader` as they come.
bool readEvents(const QString& answer, ValueEvents& reader)
{
    const std::string bytes = answer.toStdString();
    try {
        return nlohmann::json::sax_parse(bytes, &reader);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::optional<Node> parse(const QString& answer)
{
    TreeBuilder builder;
    if (!readEvents(answer, builder))
        return std::nullopt;
    return std::move(builder.root);
}

namespace {

// The common shape of a long list, read without the general parser: an array of objects whose keys are strings and
// whose values are strings, numbers, true, false or null, every string of printable ASCII without escapes. Anything
// else (an escape, a nested value, a cut answer, "-0") gives none, and the general reading decides; so the answers
// taken here read as they would there.
class FlatRecords
{
public:
    FlatRecords(QStringView text, const std::vector<QStringView>& fields) : m_text(text), m_fields(fields) {}

    // The records read: with no wanted field, the rows alone would not tell how many.
    std::size_t count() const { return m_count; }

    std::optional<FieldRows> read()
    {
        FieldRows rows;
        if (!take(u'['))
            return std::nullopt;
        if (!take(u']')) {
            // Room for a record per 256 characters: a list of orders grows no more than once or twice.
            rows.reserve(std::size_t(m_text.size() / 256 + 1) * m_fields.size());
            do {
                if (!take(u'{'))
                    return std::nullopt;
                const std::size_t record = rows.size();
                rows.resize(record + m_fields.size());
                ++m_count;
                if (!take(u'}')) {
                    do {
                        const std::optional<QStringView> key = string();
                        if (!key || !take(u':'))
                            return std::nullopt;
                        if (!value(rows, record, *key))
                            return std::nullopt;
                    } while (take(u','));
                    if (!take(u'}'))
                        return std::nullopt;
                }
            } while (take(u','));
            if (!take(u']'))
                return std::nullopt;
        }
        skipSpace();
        if (m_at != m_text.size())
            return std::nullopt;
        return rows;
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at].unicode();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                break;
            ++m_at;
        }
    }

    bool take(char16_t c)
    {
        skipSpace();
        if (m_at >= m_text.size() || m_text[m_at].unicode() != c)
            return false;
        ++m_at;
        return true;
    }

    std::optional<QStringView> string()
    {
        if (!take(u'"'))
            return std::nullopt;
        const qsizetype start = m_at;
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at].unicode();
            if (c == u'"') {
                ++m_at;
                return m_text.sliced(start, m_at - 1 - start);
            }
            if (c < 0x20 || c >= 0x7F || c == u'\\')
                return std::nullopt;
            ++m_at;
        }
        return std::nullopt;
    }

    // The scalar at the place, kept in the record from `record` on when `key` is a wanted name met for the first
    // time there.
    bool value(FieldRows& rows, std::size_t record, QStringView key)
    {
        skipSpace();
        if (m_at >= m_text.size())
            return false;
        Node::Kind kind = Node::Kind::String;
        QStringView text;
        const char16_t first = m_text[m_at].unicode();
        if (first == u'"') {
            const std::optional<QStringView> quoted = string();
            if (!quoted)
                return false;
            text = *quoted;
        } else if (first == u'-' || (first >= u'0' && first <= u'9')) {
            kind = Node::Kind::Number;
            const std::optional<QStringView> number = this->number();
            if (!number)
                return false;
            text = *number;
        } else {
            for (const auto& [word, wordKind] : {std::pair{u"true", Node::Kind::Boolean},
                                                 std::pair{u"false", Node::Kind::Boolean},
                                                 std::pair{u"null", Node::Kind::Null}}) {
                const QStringView literal(word);
                if (m_text.sliced(m_at).startsWith(literal)) {
                    kind = wordKind;
                    text = m_text.sliced(m_at, literal.size());
                    break;
                }
            }
            if (text.isEmpty())
                return false;
            m_at += text.size();
        }
        fill(rows, record, key, kind, text);
        return true;
    }

    // A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<QStringView> number()
    {
        const qsizetype start = m_at;
        const auto digits = [this] {
            const qsizetype from = m_at;
            while (m_at < m_text.size() && m_text[m_at].unicode() >= u'0' && m_text[m_at].unicode() <= u'9')
                ++m_at;
            return m_at - from;
        };
        const auto at = [this](char16_t c) { return m_at < m_text.size() && m_text[m_at].unicode() == c; };
        if (at(u'-'))
            ++m_at;
        const qsizetype intStart = m_at;
        const qsizetype intDigits = digits();
        if (intDigits == 0 || (intDigits > 1 && m_text[intStart].unicode() == u'0'))
            return std::nullopt;
        bool integer = true;
        if (at(u'.')) {
            ++m_at;
            integer = false;
            if (digits() == 0)
                return std::nullopt;
        }
        if (at(u'e') || at(u'E')) {
            ++m_at;
            integer = false;
            if (at(u'+') || at(u'-'))
                ++m_at;
            if (digits() == 0)
                return std::nullopt;
        }
        const QStringView text = m_text.sliced(start, m_at - start);
        // The general reading writes an integer as its value, and -0 as 0.
        if (integer && text == u"-0")
            return std::nullopt;
        return text;
    }

    // The first member of each wanted name.
    void fill(FieldRows& rows, std::size_t record, QStringView key, Node::Kind kind, QStringView value) const
    {
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i] != key)
                continue;
            std::optional<FieldView>& field = rows[record + i];
            if (!field)
                field = FieldView{kind, value};
            return;
        }
    }

    QStringView m_text;
    const std::vector<QStringView>& m_fields;
    qsizetype m_at = 0;
    std::size_t m_count = 0;
};

} // namespace

namespace {

std::optional<std::vector<Record>> collectedRecords(const QString& answer, const std::vector<QStringView>& fields)
{
    RecordCollector collector(fields);
    if (!readEvents(answer, collector))
        return std::nullopt;
    return std::move(collector.records);
}

} // namespace

std::optional<std::vector<Record>> records(const QString& answer, const std::vector<QStringView>& fields)
{
    FlatRecords reader(answer, fields);
    const std::optional<FieldRows> flat = reader.read();
    if (!flat)
        return collectedRecords(answer, fields);
    std::vector<Record> result;
    const std::size_t width = fields.size();
    result.reserve(reader.count());
    for (std::size_t r = 0; r < reader.count(); ++r) {
        Record record(width);
        for (std::size_t i = 0; i < width; ++i)
            if (const std::optional<FieldView>& field = (*flat)[r * width + i]) {
                Node node;
                node.kind = field->kind;
                node.text = field->text.toString();
                record[i] = std::move(node);
            }
        result.push_back(std::move(record));
    }
    return result;
}

std::optional<FieldRows> recordViews(const QString& answer, const std::vector<QStringView>& fields,
                                     std::optional<std::vector<Record>>& backing)
{
    backing.reset();
    if (std::optional<FieldRows> flat = FlatRecords(answer, fields).read())
        return flat;
    backing = collectedRecords(answer, fields);
    if (!backing)
        return std::nullopt;
    FieldRows rows;
    rows.reserve(backing->size() * fields.size());
    for (const Record& record : *backing)
        for (const std::optional<Node>& node : record) {
            if (node)
                rows.push_back(FieldView{node->kind, node->text});
            else
                rows.emplace_back();
        }
    return rows;
}

} // namespace exchanges::json
