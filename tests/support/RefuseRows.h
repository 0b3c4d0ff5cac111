#pragma once
// A table of the test database that refuses some of its rows, for the failure paths of the routines that write it.

#include "TempDatabase.h"

#include <QtCore/qstring.h>

namespace testsupport {

// From now on `table` refuses `event` ("insert", "update", "delete") of the rows that `condition` picks (old.X or
// new.X): the statement fails with the engine's exception. The trigger is REFUSE_<table>_<event>.
inline void refuseRows(TempDatabase& db, const QString& event, const QString& table, const QString& condition)
{
    if (db.scalar(QStringLiteral("select count(*) from RDB$EXCEPTIONS where RDB$EXCEPTION_NAME = 'E_REFUSED'")) == u"0")
        db.execute(QStringLiteral("create exception E_REFUSED 'refused'"));
    db.execute(QStringLiteral("create trigger REFUSE_%1_%2 for %1 before %2 as begin if (%3) then exception E_REFUSED; "
                              "end")
                   .arg(table, event, condition));
}

} // namespace testsupport
