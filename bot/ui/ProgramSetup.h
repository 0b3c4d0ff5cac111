#pragma once
// What the program installs before its main window runs: the calls between parts that are wired at start (hooks of
// the trading, positions, notifications and pump parts) and the start-up's window hooks bound to `windows`.
// bot's main() and the end-to-end tests call this one function, so both run the same program. It ends the program
// (status 1, one log line per hook) when a hook of the engine was left out.
// Main window's thread, once, before the start-up sequence.

class WindowRegistry;

namespace ui {

void installProgram(WindowRegistry& windows);
// The pump settings routines behind Start's refilling of PUMP and the pair window's pump switch and deletion (part
// of installProgram).
void installPumpSettingsHooks();
// The recorders' side: the emulated pump price of the order routine, the pair window's "Скачать" and Start's test
// that the interpreter runs with its websocket module (part of installProgram).
void installPumpStreamHooks();
// Start's pump threads: whether a band's thread exists, the pump start; the exit stops the band threads with the
// other worker threads of `windows`' main window (part of installProgram).
void installPumpThreadHooks(WindowRegistry& windows);

} // namespace ui
