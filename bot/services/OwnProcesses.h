#pragma once
// The processes of this program folder: the helper programs and recorders it checks for and stops are found only
// where their executable or script lies in the folder (BotPath) and not in a program folder placed inside it, so
// another installation on the machine, or a copy started beside it with [core] MultiBirza, is never seen nor touched. Names in the system's "X.exe" form.
// Any thread: the remembered process ids sit behind one mutex.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace services {

// The folder whose processes are this program's: BotPath, or the executable's folder before the start-up sets it.
QString processFolder();

// Notes a process this program started (or found) under `exeName`, so that the next check tests its id first.
void rememberOwnProcess(const QString& exeName, int pid);

// Whether a process of `exeName` runs from `folder`: the remembered ids are tested first, the process list only
// when none of them still runs. The tools pass their own program folder.
bool ownProcessRunning(const QString& exeName, const QString& folder = processFolder());

// Kills the processes of `exeNames` that run from `folder`, each through a pid descriptor checked once it is held (an
// id that a new process took is never hit), and repeats while one is still found, at most 50 rounds
// about 5 ms apart. True when none is left; false when some survived, which it logs.
bool killOwnProcesses(const QStringList& exeNames, const QString& folder = processFolder());

} // namespace services
