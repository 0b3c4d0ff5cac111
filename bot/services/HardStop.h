#pragma once

// Ends the whole program at once from any thread: stops the outside monitor, the exchange-switch tool and the
// pump recorder processes, closes the day's log with a rule line and exits with `exitStatus` (0 for the user's
// Exit and the hand-over to the updater, non-zero for fatal paths). Closes and saves nothing else: callers save
// first.
[[noreturn]] void TerminateBot(int exitStatus);
