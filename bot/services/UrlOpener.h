#pragma once
// Opening web addresses in the user's browser. The window library installs the real opener at start; tests install
// one that records. Addresses may come from outside (the remote service database), so only http and https open.
// Any thread; the installed opener sits behind a mutex and is called outside it.

#include <QString>
#include <functional>

class QUrl;

// Answers whether the address was opened. An empty opener (the state before the windows exist) opens nothing.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);

// Opens `address` when it is an http or https URL with a host; anything else opens nothing and logs a line.
// True when the opener reports the address opened.
bool openWebAddress(const QString& address);
