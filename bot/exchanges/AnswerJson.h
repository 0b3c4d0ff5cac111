#pragma once
// Exchange answers read as JSON that keeps what a text search would see: members in the order the answer gives
// them and every scalar as written (numbers keep their digits, "0.50000000" stays so). An answer that is not
// whole JSON (cut short, an error text in front) reads as nothing, so no half record is ever taken from it.
// Pure functions and plain values: any thread.

#include <QtCore/qstring.h>

#include <optional>
#include <vector>

namespace exchanges::json {

struct Member;

struct Node
{
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    QString text;                // a scalar as written: the string without quotes, "true", "12.50", "null"
    std::vector<Member> members; // an object's members in answer order
    std::vector<Node> items;     // an array's elements

    bool isObject() const { return kind == Kind::Object; }
    bool isArray() const { return kind == Kind::Array; }
    bool isScalar() const { return kind != Kind::Object && kind != Kind::Array; }
    // The first member of that name; null when absent or this is no object.
    const Node* find(QStringView key) const;
    // The text of a scalar member; none when the member is absent or not a scalar.
    std::optional<QString> scalar(QStringView key) const;
};

struct Member
{
    QString key;
    Node value;
};

// The whole answer as one value; none for anything that is not complete JSON, or nests deeper than 64 levels.
std::optional<Node> parse(const QString& answer);

// An answer that lists records as the objects of one array, read for a few fields only: per object of the top-level
// array (other elements are skipped), the first member of each name in `fields`, as `find` would give it (a member
// holding an object or array comes back as an empty one). No tree of the whole answer is built. None where `parse`
// gives none; no records when the answer is no array.
using Record = std::vector<std::optional<Node>>;
std::optional<std::vector<Record>> records(const QString& answer, const std::vector<QStringView>& fields);

// One field of a record as `records` would give it, its text a view (into the answer, or into the records it was
// taken from); `kind` Object or Array for a member holding one.
struct FieldView
{
    Node::Kind kind = Node::Kind::Null;
    QStringView text;
};

// The records of `records`, field after field in one row: field f of record r at [r * fields.size() + f]. Nothing is
// copied: the views are into `answer`, or, for an answer the quick reading does not take (an escape, a nested value),
// into `backing`, which then holds the records. Both must outlive the views.
using FieldRows = std::vector<std::optional<FieldView>>;
std::optional<FieldRows> recordViews(const QString& answer, const std::vector<QStringView>& fields,
                                     std::optional<std::vector<Record>>& backing);

} // namespace exchanges::json
