#pragma once
// The window side of the start-up sequence: the start-up window, the main window's completion items and the help
// window that the sequence asks for, and the run itself on the main window's thread once it was first shown.
// GUI thread only.

#include "services/StartupSequence.h"

class WindowRegistry;

namespace startup {

// `base` with its window members filled from the program's windows.
Routines windowRoutines(WindowRegistry& windows, Routines base);

// The calls of the sequence into the web server (the [core] address and port); kept beside the hooks that other
// parts install.
void installWindowHooks();

// Runs the sequence with the real routines; a refusal ends the program with status 1.
void runStartup(WindowRegistry& windows);

} // namespace startup
