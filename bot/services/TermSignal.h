#pragma once
// SIGTERM (and SIGINT) asks the program to end. The handler only sets ExitRequested, so that every wait the exit ends stops at
// once, and wakes the window thread through a pipe; there `onSignal` ends the program in order, also while a box
// waits in its own event loop. Installed once by the window thread, before the database is first opened: the
// embedded engine then keeps this handler in the chain of its own.

#include <functional>

class QObject;

namespace services {

void catchTermSignal(QObject* context, std::function<void()> onSignal);

} // namespace services
