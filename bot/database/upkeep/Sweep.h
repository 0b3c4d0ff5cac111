#pragma once
// Upkeep of TRADEBD.FDB with the Firebird tools: the sweep (gfix), the compression by a backup and a restore
// (gbak), and the header statistics (fbstat) that tell when a sweep is due.
// gfix and gbak need the file to themselves, so they run at start-up before DBASELOCAL_BD connects (the engine
// opens a file for one process only); fbstat reads the header of a held file too.
// The tools log in as SYSDBA with the password setting through their environment, never on the command line, and
// inherit FIREBIRD_LOCK. Any thread; each call blocks its thread until its tool ends or its deadline passes.

#include "database/fb/Database.h"
#include "platform/RunProgram.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <chrono>

// A sweep of the detached database; true only when gfix ended by itself within its deadline with status 0.
bool GfixSweepBD();

// Mode "backup": TRADEBD.FBK from the database. Mode "restore": a new database from TRADEBD.FBK, restored beside
// TRADEBD.FDB and put in its place only when gbak succeeded and the file opens; else the old database stays and
// the result is false. Every call first makes a backup archive; any other mode then returns false.
bool CompressBD(const QString& mode);

// Whether the gap between the next and the oldest active transaction has reached 15000. A value that is not a
// whole number throws std::invalid_argument.
bool BDNeedSweep();

// Whether the start-up sweeps: a gap of 15000 between the next transaction and the oldest interesting one (which
// only a sweep moves on) or the oldest active one (left behind by a run that ended inside a long transaction, the
// case the running program warns of).
bool sweepDueAtStart(const fb::Database::TransactionCounters& counters);
// The same for the detached TRADEBD.FDB, its header read over a short attachment of its own. A header that cannot
// be read counts as due: then the sweep runs as it always did.
bool sweepDueAtStart();

namespace maintenance {

// How long gfix, gbak and nbackup may run (300 s) and fbstat (3.5 s) before they are killed; tests shorten them.
std::chrono::milliseconds toolDeadline();
std::chrono::milliseconds statDeadline();
void setDeadlines(std::chrono::milliseconds tool, std::chrono::milliseconds stat);

// Whether the database file at `path` opens under this engine (its own short connection, as SYSDBA).
bool databaseOpens(const QString& path);
// Puts the detached database file `fresh` in place of `database` in one rename, readable and writable by the user
// alone; false when the rename failed (both files then stay as they were).
bool replaceDatabaseFile(const QString& fresh, const QString& database);

// Runs the Firebird tool of that name (firebirdToolPath) with these arguments as SYSDBA. A tool that is not found
// comes back as not started.
platform::ProgramResult runFirebirdTool(QStringView tool, const QStringList& arguments,
                                        std::chrono::milliseconds deadline, bool captureOutput = false);

} // namespace maintenance
