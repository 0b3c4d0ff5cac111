#pragma once
// Pieces shared by the log writers, the log entry points and the log views; `withOutside` also fills the texts
// that go out as plain messages. Pure functions apart from reading BotPath under its own lock and the day-file
// parts, which are read and joined under the log folder's lock, as the writers take it: any thread.

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include "core/DateTimeText.h"

#include <chrono>
#include <cstddef>
#include <optional>

namespace logtext {

// `text` with each %1 .. %9 replaced, in one pass, by the matching outside fragment; a %n without a fragment
// stays. Each fragment passes http::redactSecrets first. `forHtml`: the fragments are HTML-escaped (& < > " ') and
// their line breaks become blanks, so a fragment can neither add markup nor split the line in the day file.
QString withOutside(const QString& text, const QStringList& outside, bool forHtml);

// A whole decimal integer of 32 bits ("-12", "+7"); anything else throws numbers::NumberFormatError.
int parseInteger(QStringView text);

// The log folder "log/" in the program folder (BotPath, or the executable's folder while BotPath is empty), and the
// main log's day file in it, "ddmmyyyy.html" (the pump log's is "ddmmyyyy_pump.html"). File system bytes.
QByteArray logFolder();
QByteArray mainLogPath(const core::DateTime& day);

// A long day is kept in parts, so that a new line does not rewrite all of the day's lines: the day file holds the
// newest lines, "<day file>.1" the oldest, ".2" the next and so on; each newest first. A finished day is made one
// file again. dayLogPartPath names part `part`; readDayLog gives the whole day, newest first, as one file would
// hold it (nothing when the day file does not exist); joinDayLog makes the day one file again before it is opened
// outside the program (its next line starts a new part); setDayFilePartSize (tests) sets the size past which the
// day file becomes a part (1 MB).
QByteArray dayLogPartPath(const QByteArray& path, int part);
std::optional<QByteArray> readDayLog(const QByteArray& path);
void joinDayLog(const QByteArray& path);
void setDayFilePartSize(std::size_t bytes);

// Lines whose write failed for a while (the log folder's lock held past its wait, a full or read-only disk) are kept
// and written before any later line: with the next line, at a flush, or after this pause (5 s; tests shorten it).
void setRetryPause(std::chrono::milliseconds pause);

} // namespace logtext
