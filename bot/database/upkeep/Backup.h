#pragma once
// The backup archive: a copy of TRADEBD.FDB, conf.conf and the day logs in backup/backup_<stamp>.zip, and the
// sizes of the database and of the archives in megabytes.
// The database copy is taken whole: while the program holds the file, inside ALTER DATABASE BEGIN/END BACKUP (the
// main file stays still meanwhile) and fixed up by nbackup afterwards; a plain file copy otherwise.
// Any thread (start-up and exit on the main thread, the backup thread): one mutex serialises the backups and the
// backup-state check of the connection, which share the copy and the database's backup state.

#include <QtCore/qstring.h>

// Writes the archive at `path` (full path); true when it holds its entries. The archive is written under a
// temporary name and takes `path` only when complete, so a failure leaves an earlier archive of that name as it was.
bool GetZipFile(const QString& path);

// Makes one archive under the current date-time stamp and reports the outcome (status bar and log, or a message
// box, as [backup] backup_type2 says).
void BotBackupCreate();

// The size of TRADEBD.FDB in megabytes (bytes / 1024 / 1000, a half to the even neighbour): mode 0 "27", mode 1
// "27 Mb", any other mode "". A missing file counts as 0.
QString GetSizeBD(int mode);
// The archives of the backup folder together, in megabytes as above, followed by " Mb".
QString GetSizeBackup();

namespace backup {

// The archive name's stamp: the date-time text of GetDate without blanks, ":" and ".".
QString stampNow();

// Whether the program's local connection (DBASELOCAL_BD of the installed data module) is attached.
bool programHoldsDatabase();

// A whole copy of TRADEBD.FDB at `copy` (replaced when present) that opens as a database of its own, taken as the
// archives take theirs. False, with the reason in the log, when it failed; no half copy stays.
bool copyDatabaseFile(const QString& copy);

// Ends a backup state that a crash left on the local database (MON$DATABASE.MON$BACKUP_STATE 1), so that its
// changes stop piling up in the .delta file; the start-up calls it once DBASELOCAL_BD is connected. False when
// the state could not be read or ended (the failure took the database-error path).
bool endLeftBackupState();

} // namespace backup
