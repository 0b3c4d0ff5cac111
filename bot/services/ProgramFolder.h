#pragma once
// The program folder: where the running executable lies, with a trailing "/". conf.conf and the program's other
// files live there, wherever the program was started from. Any thread; the test override sits behind a mutex.

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>

namespace services {

// Read from /proc/self/exe on every call (no QCoreApplication needed), unless a test override is set.
QString programFolder();

// The same folder as the file system's bytes, for POSIX calls (no round trip through QString).
QByteArray nativeProgramFolder();

// Tests point the program at a folder of their own; a missing trailing "/" is added.
void setProgramFolderOverride(const QString& folder);
void clearProgramFolderOverride();

} // namespace services
