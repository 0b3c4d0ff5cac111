#pragma once
// The rebuild of TRADEBD.FDB on a clean file: the 19 carried tables are exported into restore.backup, a
// replacement database is made in update/ (the base database of the update archive, or a fresh one when no update
// address is known), brought to the program's schema, given the exported rows, and only then renamed over
// TRADEBD.FDB. Any failure before the rename leaves TRADEBD.FDB as it was; update/ and restore.backup are
// cleaned up at the end either way.
// Main thread, inside the start-up sequence while no worker thread runs; ends with DBASELOCAL_BD detached.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

// Rebuilds the database as above. Ends the program (TerminateBot, non-zero) when TRADEBD.FDB cannot be connected.
void RebuildBD();

// Makes update/TRADEBD.FDB: downloaded inside the update archive from RemoteUpdateLink (its size checked against
// the server's, then extracted), or the base database when RemoteUpdateLink is empty. True when that file exists
// and opens; a mismatch or a failed extraction downloads again, at most MaxDownloads times in all.
bool RestoreBDFromUpdate();

namespace rebuild {

inline constexpr int MaxDownloads = 3;
inline constexpr int ConnectFailureExitStatus = 1;

// Extracts the entry `entry` of the zip archive `archive` into the file `target` (the user's alone), creating its
// folders; a file there is replaced. False with `error` set when the archive cannot be read, lacks the entry, or the
// entry's data is damaged; nothing is left at `target` then.
bool extractZipEntry(const QString& archive, const QString& entry, const QString& target, QString& error);

// The names of the entries of the zip archive, in the archive's order; none with `error` set when it cannot be read.
std::optional<QStringList> zipEntryNames(const QString& archive, QString& error);

// The size of a saved file in bytes (GetFileSize); -1 when it cannot be measured.
qint64 savedFileSize(const QString& path);

} // namespace rebuild
