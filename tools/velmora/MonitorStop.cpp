#include "MonitorStop.h"

#include <cstdio>
#include <cstdlib>

#include <QtCore/qstring.h>

#include "services/OwnProcesses.h"
#include "services/ProgramFolder.h"

namespace velmora {

void stopMonitor()
{
    services::killOwnProcesses({QStringLiteral("Halvert.exe")}, services::programFolder());
}

void KillMonitorAndExit()
{
    stopMonitor();
    std::fflush(nullptr);
    // The windows are not taken down one by one: the tool has nothing left to save, and ends as a whole.
    std::_Exit(0);
}

} // namespace velmora
