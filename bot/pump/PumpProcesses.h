#pragma once
// Stopping the pump recorders' processes and removing their files. No state of their own; any thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// Stops every running recorder process of the five pump bands that runs from this program folder, then deletes the
// bands' scripts, stream files and interpreter links in the "python" folder.
void KillPumpProcesses();

namespace pump {

// The fifteen process names of the pump recorders ("pump0_100.exe" … "pump400_500.exe", then the "_now" and the
// "_price" families), in the order Stop kills them.
QStringList pumpProcessNames();

} // namespace pump
