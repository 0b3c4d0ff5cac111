#pragma once
// The window side of the start-up sequence: the start-up window, the main window's completion items and the help
// window that the sequence asks for, and the run itself on the main window's thread once it was first shown.
// GUI thread only.

#include "app/StartupSequence.h"

class WindowRegistry;

namespace startup {

// `base` with its window members filled from the program's windows.
Routines windowRoutines(WindowRegistry& windows, Routines base);

// The calls of the sequence into the web server (the [core] address and port); kept beside the hooks that other
// parts install.
void installWindowHooks();

// Runs the sequence with the real routines; a refusal ends the program with status 1.
void runStartup(WindowRegistry& windows);

// A run driven by a test or a timing program that started the program as a child. Only builds with the tests
// (KORVEX_TESTS) read these switches; in others this does nothing. Off unless the environment asks:
//  KORVEX_TEST_CA_FILE        a PEM file of CA certificates trusted besides the system's store (a loopback fake
//                             exchange);
//  KORVEX_TEST_INSTANT_WAITS=1  every fixed pause takes no time;
//  KORVEX_TEST_DRIVE=1        every box and dialog is answered at once (No where there is one, else Ok or closed);
//                             lines on stderr, fields split by tabs, times in ms since BotStartTime:
//                             "KORVEX-BOX <caption> <text>", "KORVEX-CAPTION <caption> <ms>" (a step begins),
//                             "KORVEX-STEP <OK|ERR> <label> <step> <ms>" (a mark), "KORVEX-READY <ms>" (the main
//                             window ready, the start-up window closed); the end of stdin closes the main window
//                             through its exit (confirmation answered Yes), so the caller ends the program cleanly;
//  KORVEX_TEST_DRIVER=1       the windows are driven by commands on stdin, nothing is answered by itself
//                             (TestDriver.h).
void installTestDrive(WindowRegistry& windows);

} // namespace startup
