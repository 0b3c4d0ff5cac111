#pragma once
// The rows of an open select as the windows' grids show them: every column as text, NULL as an empty text, with the
// column names of the select. Whatever thread holds the query's pair.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace fb {
class Query;
}

struct TextRows
{
    QStringList fields;
    QList<QStringList> values;

    // The index of a column, -1 when the select has none of that name.
    int field(QStringView name) const { return int(fields.indexOf(name.toString())); }
    int size() const { return int(values.size()); }
};

// Reads the open result from its current row to the end.
TextRows readTextRows(fb::Query& q);
