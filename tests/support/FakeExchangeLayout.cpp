#include "FakeExchangeLayout.h"

#include <utility>

namespace testsupport {

namespace {

// A JSON value as written: a scalar keeps its text (a string with its quotes and escapes), an object its members'
// names as written.
struct Node
{
    enum class Kind { Scalar, Object, Array };
    Kind kind = Kind::Scalar;
    std::string_view text;
    std::vector<std::pair<std::string_view, Node>> members;
    std::vector<Node> items;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the text is a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view text)
{
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at > start;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    if (at < text.size() && text[at] == '0')
        ++at;
    else if (!digits())
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == text.size();
}

class Parser
{
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<Node> whole()
    {
        std::optional<Node> value = parseValue(0);
        skipBlanks();
        if (!value || m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    // Deeper than any exchange answer; keeps a hostile text from exhausting the stack.
    static constexpr int MaxDepth = 64;

    void skipBlanks()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool take(char c)
    {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    std::optional<std::string_view> parseString()
    {
        const std::size_t start = m_at;
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return std::nullopt;
        for (++m_at; m_at < m_text.size(); ++m_at) {
            if (m_text[m_at] == '\\')
                ++m_at;
            else if (m_text[m_at] == '"')
                return m_text.substr(start, ++m_at - start);
        }
        return std::nullopt;
    }
    std::optional<Node> parseValue(int depth)
    {
        skipBlanks();
        if (m_at >= m_text.size() || depth > MaxDepth)
            return std::nullopt;
        Node node;
        const char c = m_text[m_at];
        if (c == '{' || c == '[') {
            ++m_at;
            const bool object = c == '{';
            node.kind = object ? Node::Kind::Object : Node::Kind::Array;
            if (take(object ? '}' : ']'))
                return node;
            do {
                std::string_view name;
                if (object) {
                    skipBlanks();
                    const std::optional<std::string_view> key = parseString();
                    if (!key || !take(':'))
                        return std::nullopt;
                    name = *key;
                }
                std::optional<Node> value = parseValue(depth + 1);
                if (!value)
                    return std::nullopt;
                if (object)
                    node.members.emplace_back(name, std::move(*value));
                else
                    node.items.push_back(std::move(*value));
            } while (take(','));
            return take(object ? '}' : ']') ? std::optional<Node>(std::move(node)) : std::nullopt;
        }
        if (c == '"') {
            const std::optional<std::string_view> text = parseString();
            if (!text)
                return std::nullopt;
            node.text = *text;
            return node;
        }
        // A number, true, false or null: its text up to the next delimiter.
        const std::size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '}' && m_text[m_at] != ']' &&
               m_text[m_at] != ' ' && m_text[m_at] != '\t' && m_text[m_at] != '\n' && m_text[m_at] != '\r')
            ++m_at;
        node.text = m_text.substr(start, m_at - start);
        if (!isJsonNumber(node.text) && node.text != "true" && node.text != "false" && node.text != "null")
            return std::nullopt;
        return node;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

class Writer
{
public:
    // With `everyNumber`, a quoted number goes bare under any member and as an array item.
    Writer(const FakeLayout& layout, const std::set<std::string>& bareMembers, bool everyNumber = false)
        : m_layout(layout), m_bare(bareMembers), m_everyNumber(everyNumber)
    {
    }

    void write(const Node& node, std::string_view memberName = {})
    {
        switch (node.kind) {
        case Node::Kind::Scalar:
            writeScalar(node.text, memberName);
            return;
        case Node::Kind::Array:
            m_out += '[';
            for (std::size_t i = 0; i < node.items.size(); ++i) {
                separate(i);
                write(node.items[i]);
            }
            m_out += ']';
            return;
        case Node::Kind::Object: {
            m_out += '{';
            const std::size_t count = node.members.size();
            for (std::size_t i = 0; i < count; ++i) {
                const auto& [name, value] = node.members[m_layout.reversedMembers ? count - 1 - i : i];
                separate(i);
                m_out += name;
                m_out += m_layout.blanks ? ": " : ":";
                write(value, name);
            }
            m_out += '}';
            return;
        }
        }
    }

    std::string take() { return std::move(m_out); }

private:
    void separate(std::size_t index)
    {
        if (index > 0)
            m_out += m_layout.blanks ? ", " : ",";
    }
    void writeScalar(std::string_view text, std::string_view memberName)
    {
        if (m_layout.bareNumbers && text.size() > 2 && text.front() == '"') {
            const std::string_view inner = text.substr(1, text.size() - 2);
            if (isJsonNumber(inner) && (m_everyNumber || bareMember(memberName))) {
                m_out += inner;
                return;
            }
        }
        m_out += text;
    }
    bool bareMember(std::string_view memberName) const
    {
        return memberName.size() > 2 && m_bare.count(std::string(memberName.substr(1, memberName.size() - 2))) > 0;
    }

    const FakeLayout& m_layout;
    const std::set<std::string>& m_bare;
    bool m_everyNumber;
    std::string m_out;
};

} // namespace

std::optional<std::string> relaidJson(std::string_view json, const FakeLayout& layout,
                                      const std::set<std::string>& bareMembers)
{
    std::optional<Node> root = Parser(json).whole();
    if (!root)
        return std::nullopt;
    Writer writer(layout, bareMembers);
    writer.write(*root);
    return writer.take();
}

std::vector<AnswerLayout> answerLayouts(std::string_view json)
{
    const std::optional<Node> root = Parser(json).whole();
    if (!root)
        return {{"not JSON", std::string(json)}};
    const std::set<std::string> none;
    const auto laidOut = [&](const FakeLayout& layout) {
        Writer writer(layout, none, true);
        writer.write(*root);
        return writer.take();
    };
    return {{"compact", laidOut({})},
            {"spaced", laidOut({.blanks = true})},
            {"reordered", laidOut({.reversedMembers = true})},
            {"numbers bare", laidOut({.bareNumbers = true})}};
}

} // namespace testsupport
