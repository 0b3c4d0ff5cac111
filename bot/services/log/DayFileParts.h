#pragma once
// A day file kept in parts: the parts beside the day file, a finished day made one file again (and what a crash
// left of that repaired), and the day files of earlier days left in parts. Under the log folder's lock.

#include <QtCore/qbytearray.h>

#include <vector>

namespace daylog {

// The day file's parts beside `path`, oldest first ("ddmmyyyy.html.1", ".2", ...). A part that is the head itself
// (a split that ended between its two renames, or is under way) is left out, and let go by a writer (`writer`,
// under the folder's lock): the head still holds its lines.
std::vector<QByteArray> dayFileParts(const QByteArray& path, bool writer);

// Reads the whole file into `out` (appended); false when it cannot be read.
bool appendFile(const QByteArray& path, QByteArray& out);

// The lines of a file, each ending with its line break, as the writer keeps them.
void endWithLineBreak(QByteArray& bytes);

// Makes a finished day one file again: its head, then its parts from the newest to the oldest, under the folder's
// lock. The parts go newest first once the whole is in place, so a crash between leaves only parts that the head
// ends with, which the next merge recognises and lets go.
void mergeDayFile(const QByteArray& folder, const QByteArray& path);

// The day files of other days than `path`'s that were left in parts (the program was not running when their day
// ended): their heads, each once.
std::vector<QByteArray> headsLeftInParts(const QByteArray& folder, const QByteArray& path);

} // namespace daylog
