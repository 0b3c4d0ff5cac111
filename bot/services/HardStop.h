#pragma once

#include <functional>

class QString;

// Ends the whole program at once from any thread: stops the outside monitor, the exchange-switch tool and the
// pump recorder processes, closes the day's log with a rule line and exits with `exitStatus` (0 for the user's
// Exit and the hand-over to the updater, non-zero for fatal paths). Closes and saves nothing else: callers save
// first.
[[noreturn]] void TerminateBot(int exitStatus);

// Kills every process named `exeName` (the system's "X.exe" form) and repeats while one of that name is still
// found, at most 50 rounds about 5 ms apart. True when none is left; false when some survived, which it logs.
bool killProcessesByName(const QString& exeName);

// Stops the pump recorders and removes their files (installed by the pump strategy at start-up); TerminateBot calls
// it. Until installed, TerminateBot writes a log line naming the missing stop instead.
void setPumpProcessesStop(std::function<void()> stop);
