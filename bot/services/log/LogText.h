#pragma once
// Pieces shared by the log writers, the log entry points and the log views; `withOutside` also fills the texts
// that go out as plain messages. Pure functions apart from reading BotPath under its own lock: any thread.

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include "core/DateTimeText.h"

#include <chrono>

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

// Lines whose write failed for a while (the log folder's lock held past its wait, a full or read-only disk) are kept
// and written before any later line: with the next line, at a flush, or after this pause (5 s; tests shorten it).
void setRetryPause(std::chrono::milliseconds pause);

} // namespace logtext
