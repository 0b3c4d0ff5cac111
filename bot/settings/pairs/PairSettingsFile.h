#pragma once
// The one writer and the one reader of pair-settings files ("botvalpair", "bothistory", "restore.backup"): lines in
// windows-1251 without a byte-order mark, each ended by CR LF, the last one included. The reader also takes LF
// alone, and a file that starts with the UTF-8 byte-order mark as UTF-8 (a file an editor saved so).
// Any thread; a file is written whole or not at all.

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

namespace pairsettings {

QByteArray encodeLines(const QStringList& lines);
QStringList decodeLines(QByteArrayView bytes);

// Replaces the file with the lines; false when it cannot be written (the old file then stays).
bool saveLinesToFile(const QString& path, const QStringList& lines);
// The file's lines; none when it cannot be read.
std::optional<QStringList> loadLinesFromFile(const QString& path);

} // namespace pairsettings
