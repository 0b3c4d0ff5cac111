#pragma once
// Stopping outside processes by their executable name. No state of their own; any thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// Kills every process named `exeName` (the system's "X.exe" form) and repeats while one of that name is still
// found, at most 50 rounds about 5 ms apart. True when none is left; false when some survived, which it logs.
bool killProcessesByName(const QString& exeName);

// Stops every running recorder process of the five pump bands, in the order of pumpProcessNames(), then deletes the
// bands' scripts, stream files and interpreter links in the "python" folder.
void KillPumpProcesses();

namespace pump {

// The fifteen process names of the pump recorders ("pump0_100.exe" … "pump400_500.exe", then the "_now" and the
// "_price" families), in the order Stop kills them.
QStringList pumpProcessNames();

} // namespace pump
