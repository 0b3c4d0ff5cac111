#pragma once
// SIGTERM (and SIGINT) asks the program to end. The handler only sets ExitRequested, so that every wait the exit ends stops at
// once, and wakes the window thread through a pipe; there `onSignal` ends the program in order, also while a box
// waits in its own event loop. Installed once by the window thread, before the database is first opened: the
// embedded engine then keeps this handler in the chain of its own.
// The window thread may be busy in a step that does not run events (a start-up step): when it has not taken the
// signal within 1 s, a watch thread ends the program through TerminateBot(exitStatus); whatever
// still hangs then, the process ends with exitStatus 30 s after the signal (the hard bound, endAtHardBound), the
// folder's own outside processes ended first.

#include <chrono>
#include <functional>

class QObject;

namespace services {

void catchTermSignal(QObject* context, std::function<void()> onSignal, int exitStatus);

// The time from the signal to the hard bound (30 s); tests shorten it. In the builds with the tests only.
void setHardBound(std::chrono::milliseconds bound);

// Once the signal has come, the status the program ends with, whichever path ends it (a fatal path that the end
// itself set off must not turn the signal's end into a failure); -1 before.
int termSignalExitStatus();

} // namespace services
