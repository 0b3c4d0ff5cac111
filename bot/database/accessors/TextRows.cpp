/*
 * Drains an open query into plain texts. A row holds one text per column, in the order of the
 * field names, so an index from field() fits it.
 */
#include "database/accessors/TextRows.h"

#include "database/fb/Query.h"

TextRows readTextRows(fb::Query& q)
{
    TextRows rows;
    const int count = q.fieldCount();
    for (int i = 0; i < count; ++i)
        rows.fields.append(q.fieldName(i));
    for (; !q.eof(); q.next()) {
        QStringList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row.append(q.asString(i)); // NULL reads as a null text
        rows.values.append(std::move(row));
    }
    return rows;
}
