#pragma once
// One exchange answer in the layouts its documentation allows, for tables that feed a reader each of them: as
// written (compact), with a blank after every ':' and ',' (the documentation's own examples), with every object's
// members in the reverse order, and with every number written bare (EXMO's and YoBit's examples). A reader that
// goes by member names gives the same values for all four. Header only: any test.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "exchanges/AnswerJson.h"

namespace testsupport {

struct AnswerLayout
{
    const char* name;
    QString answer;
};

namespace layoutdetail {

enum class Form { Compact, Spaced, Reordered, BareNumbers };

inline QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

// A text that JSON may write as a number: digits with at most one point, a sign in front.
inline bool numberText(const QString& text)
{
    static const QString digits = QStringLiteral("0123456789");
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    bool point = false;
    bool any = false;
    if (i < text.size() && text[i] == u'0' && i + 1 < text.size() && text[i + 1] != u'.')
        return false; // a leading zero ("007") is no JSON number
    for (; i < text.size(); ++i) {
        if (text[i] == u'.' && !point && any) {
            point = true;
            continue;
        }
        if (!digits.contains(text[i]))
            return false;
        any = true;
    }
    return any && !text.endsWith(u'.');
}

inline QString write(const exchanges::json::Node& node, Form form)
{
    using Kind = exchanges::json::Node::Kind;
    const QString colon = form == Form::Spaced ? QStringLiteral(": ") : QStringLiteral(":");
    const QString comma = form == Form::Spaced ? QStringLiteral(", ") : QStringLiteral(",");
    switch (node.kind) {
    case Kind::Object: {
        QStringList parts;
        for (const exchanges::json::Member& member : node.members)
            parts << quoted(member.key) + colon + write(member.value, form);
        if (form == Form::Reordered)
            std::reverse(parts.begin(), parts.end());
        return u'{' + parts.join(comma) + u'}';
    }
    case Kind::Array: {
        QStringList parts;
        for (const exchanges::json::Node& item : node.items)
            parts << write(item, form);
        return u'[' + parts.join(comma) + u']';
    }
    case Kind::String:
        return form == Form::BareNumbers && numberText(node.text) ? node.text : quoted(node.text);
    default:
        return node.text;
    }
}

} // namespace layoutdetail

// The four layouts of `compact` (which must be whole JSON): "compact", "spaced", "reordered", "numbers bare".
inline std::vector<AnswerLayout> answerLayouts(const QString& compact)
{
    using layoutdetail::Form;
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(compact);
    if (!root)
        return {{"not JSON", compact}};
    return {{"compact", layoutdetail::write(*root, Form::Compact)},
            {"spaced", layoutdetail::write(*root, Form::Spaced)},
            {"reordered", layoutdetail::write(*root, Form::Reordered)},
            {"numbers bare", layoutdetail::write(*root, Form::BareNumbers)}};
}

} // namespace testsupport
