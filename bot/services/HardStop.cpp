#include "services/HardStop.h"

#include <unistd.h>

#include <cstdio>

#include <QtCore/qstring.h>

#include "pump/PumpProcesses.h"
#include "services/Globals.h"
#include "services/Log.h"

void TerminateBot(int exitStatus)
{
    // The monitor and the exchange-switch tool must not outlive the program; no monitor name means none runs.
    const QString monitor = MonitorExeName.get();
    if (!monitor.isEmpty())
        killProcessesByName(monitor);
    killProcessesByName(QStringLiteral("Ostrelle.exe"));
    KillPumpProcesses();
    AddLog(QStringLiteral("<hr>"));
    flushLogs();

    // Other threads are still running: atexit handlers and static destructors would pull objects from under
    // them, so the process ends here. The day logs are flushed above; only stdio may still hold output.
    std::fflush(nullptr);
    ::_exit(exitStatus);
}
