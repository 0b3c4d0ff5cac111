#pragma once
// The roll of hooks: functions that a lower layer calls and a higher layer installs at start-up. Each hook enrols
// here under the name of the routine it stands for, with a probe that tells whether it is installed. The program
// checks the roll once everything is installed and ends at once, naming each hook left out, so it never runs on a
// hook's fallback. Tests install fakes of their own and never run that check. Any thread.

#include <functional>

#include <QtCore/qstringlist.h>

namespace hookroll {

// Enrols a hook; true, so that a file-scope constant can carry the enrolment.
bool enrol(const char* name, std::function<bool()> installed);

// The names of the enrolled hooks that are not installed, in the order they enrolled.
QStringList missing();

// Writes one fatal log line (and a line on stderr) per missing hook and ends the program with status 1; nothing
// when every hook is installed.
void requireAll();

} // namespace hookroll
