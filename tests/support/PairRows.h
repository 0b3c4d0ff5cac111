#pragma once
// A pair settings row of the test database, for the tests of the pair windows: the columns a test names, its
// fixture's defaults for the ones it leaves out.

#include "TempDatabase.h"

#include <QtCore/qlist.h>
#include <QtCore/qpair.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <algorithm>

namespace testsupport {

using PairColumns = QList<QPair<QString, QString>>;

// Inserts the VALUTNAYAPARA row of `pair` on `exchange`: `columns`, then each of `defaults` that `columns` does not
// name. The value "NULL" stores a null.
inline void insertPairRow(TempDatabase& db, const QString& pair, const QString& exchange, PairColumns columns,
                          const PairColumns& defaults)
{
    for (const auto& [name, value] : defaults) {
        if (std::none_of(columns.begin(), columns.end(), [&](const auto& c) { return c.first == name; }))
            columns.append({name, value});
    }
    QStringList names{QStringLiteral("VALPAIR"), QStringLiteral("BIRZA")};
    QStringList values{u'\'' + pair + u'\'', u'\'' + exchange + u'\''};
    for (const auto& [name, value] : columns) {
        names.append(name);
        values.append(value == u"NULL" ? value : u'\'' + value + u'\'');
    }
    db.execute(QStringLiteral("insert into VALUTNAYAPARA (%1) values (%2)").arg(names.join(u','), values.join(u',')));
}

} // namespace testsupport
