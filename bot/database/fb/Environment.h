#pragma once
// Process-wide set-up of the embedded engine. Called from main on the main thread before any other thread starts.

#include <QtCore/qstring.h>

namespace fb {

// Points the engine's lock folder (FIREBIRD_LOCK) at a folder of this user before the first database call: the
// engine's default folder belongs to whoever opened a database first on the machine. A value already in the
// environment is kept (the user's own choice, inherited by the tools we start). Returns the folder in use.
QString prepareEnvironment();

// Stops the engine's threads and closes what is still open; the last database call of the process.
void shutdownEngine();

// On SIGTERM or SIGINT the engine's own handler would close every attachment under the threads still using them,
// and the process would live on without its database: it is told not to, and the program ends in its own order.
void keepAttachmentsOnSignals();

} // namespace fb
