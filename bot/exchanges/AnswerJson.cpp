#include "exchanges/AnswerJson.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>

namespace exchanges::json {

namespace {

constexpr std::size_t MaxDepth = 64;

// Builds the tree from the parser's events; numbers arrive with the text the answer wrote.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json>
{
public:
    Node root;

    bool null() override { return scalar(Node::Kind::Null, QStringLiteral("null")); }
    bool boolean(bool value) override
    {
        return scalar(Node::Kind::Boolean, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    bool number_integer(number_integer_t value) override { return scalar(Node::Kind::Number, QString::number(value)); }
    bool number_unsigned(number_unsigned_t value) override
    {
        return scalar(Node::Kind::Number, QString::number(value));
    }
    bool number_float(number_float_t, const string_t& written) override
    {
        return scalar(Node::Kind::Number, QString::fromStdString(written));
    }
    bool string(string_t& value) override { return scalar(Node::Kind::String, QString::fromStdString(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Node::Kind::Object); }
    bool key(string_t& name) override
    {
        // Records repeat their keys: each name is converted once per answer and shared.
        auto it = m_keys.find(name);
        if (it == m_keys.end())
            it = m_keys.emplace(name, QString::fromStdString(name)).first;
        m_key = it->second;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Node::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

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

    bool scalar(Node::Kind kind, QString text)
    {
        Node* node = place();
        node->kind = kind;
        node->text = std::move(text);
        return true;
    }

    bool open(Node::Kind kind)
    {
        if (m_open.size() >= MaxDepth)
            return false;
        Node* node = place();
        node->kind = kind;
        // Only the innermost container gets new elements, so no pointer kept here moves.
        m_open.push_back(node);
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    std::vector<Node*> m_open;
    QString m_key;
    std::unordered_map<std::string, QString> m_keys;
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

std::optional<Node> parse(const QString& answer)
{
    const std::string bytes = answer.toStdString();
    TreeBuilder builder;
    try {
        if (!nlohmann::json::sax_parse(bytes, &builder))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return std::move(builder.root);
}

} // namespace exchanges::json
