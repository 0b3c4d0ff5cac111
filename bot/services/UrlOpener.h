#pragma once
// Opening web addresses in the user's browser, and the program's own files with the desktop's default program. The
// window library installs the real opener at start; tests install one that records. Addresses may come from
// outside (the remote service database), so only http and https open.
// Any thread; the installed opener sits behind a mutex and is called outside it.

#include <QString>
#include <functional>

class QUrl;

// Answers whether the address was opened. An empty opener (the state before the windows exist) opens nothing.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);

// Opens the local file `path` with the desktop's default program for its type, through the same opener. True when
// the opener reports it opened; a failure logs a line.
bool openLocalFile(const QString& path);

// Opens `address` when it is an http or https URL with a host; anything else opens nothing and logs a line.
// True when the opener reports the address opened.
bool openWebAddress(const QString& address);
