#pragma once
// The end of the tool after a save: the monitor program "Halvert.exe" is stopped (it would keep the old proxy),
// then the tool's own process ends with exit code 0. Main thread.

namespace velmora {

// Stops every "Halvert.exe" process (bounded: a process that survives the kill rounds is logged and left).
void stopMonitor();

[[noreturn]] void KillMonitorAndExit();

} // namespace velmora
