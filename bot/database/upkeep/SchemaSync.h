#pragma once
// Brings whatever TRADEBD.FDB an installation has to the program's schema, on every start and after a rebuild:
// SyncAllBirza gives every known exchange its BIRZA row and its three tables, SyncAllTable creates every missing
// table, the generator, the trigger and the domain, and adds every missing column. Each statement is its own
// committed step guarded by what the database already holds, so a second call changes nothing.
// Main thread, before any worker thread runs; the data module's pair locks are held step by step.

#include <QtCore/qstringlist.h>

#include <optional>

class TDM;
struct DbFailureSite;

// On the installed data module (DM()).
void SyncAllBirza();
void SyncAllTable();

// On a given data module whose local database is connected (the start-up passes none; fixtures pass their own).
void SyncAllBirza(TDM& dm);
void SyncAllTable(TDM& dm);

namespace schema {

// The user tables of the database (no system tables, no views) as its catalogue names them, in name order, read on
// QuerySelect in a fresh transaction; none after a failure, which took the standard path with `site`.
std::optional<QStringList> readUserTables(TDM& dm, const DbFailureSite& site);

} // namespace schema
