#pragma once
// Named parameters of an SQL text: ":name" marks turned into "?" positions. Pure functions: any thread.

#include <QtCore/qhash.h>
#include <QtCore/qstring.h>

#include <vector>

namespace fb {

struct PositionalSql
{
    QString sql;                    // the text with every mark replaced by "?"
    std::vector<QString> positions; // the upper-case name at each "?", in order
    std::vector<QString> names;     // each name once, in the order of first use
    std::vector<int> nameAt;        // per "?", its name's place in `names`
    QHash<QString, int> index;      // a name's place in `names`
};

// Marks are ":" followed by a letter or "_" and then letters, digits, "_" or "$" ("::" is no mark). Text inside '...'
// (with ''), q'<delim>...<delim>' literals, "quoted names", -- line comments and /* block comments */ is left alone.
// With paramCheck false the text is returned unchanged and without positions.
PositionalSql toPositional(QStringView sql, bool paramCheck = true);

} // namespace fb
