#pragma once
// Reads today's main or pump day log of the program folder back into lines, for assertions on what was logged.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <gtest/gtest.h>

#include <vector>

namespace testsupport {

enum class DayLog { Main, Pump };

struct LogLine
{
    QString color; // RRGGBB of the font tag ("BB0004" is the default error style)
    QString text;  // without the font and style tags and the date-time; HTML entities decoded
};

// The day file of the program's clock date in <program folder>log/; lines in the order of writing (oldest first),
// read after every line logged so far is written (flushLogs). Empty when there is no file.
QString dayLogPath(DayLog log = DayLog::Main);
std::vector<LogLine> dayLogLines(DayLog log = DayLog::Main);
QStringList dayLogTexts(DayLog log = DayLog::Main);

// Success when the day log holds exactly `expected` texts in the order of writing; on failure the message shows
// both lists.
::testing::AssertionResult dayLogIs(DayLog log, const QStringList& expected);

// The log lines of failed statements, line by line: an expected text with "|" is a detail line, given by its
// beginning up to the engine's message and the tag that follows the message (the message itself varies).
void expectFailureLines(const QStringList& actual, const QStringList& expected);

} // namespace testsupport
