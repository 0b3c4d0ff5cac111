#pragma once
// Whether the machine reaches the Internet, by ICMP echo requests ([core] checkinternet switches the check on,
// [core] checkinternetTime is each echo's wait in ms, [core] checkinternetHost the address, a public DNS server
// by default). Any thread may call; the hooks below sit behind their own locks.

#include <QtCore/qstring.h>

#include <functional>
#include <memory>

#include "services/http/Echo.h"
#include "services/http/Waits.h"

namespace http {

inline constexpr QStringView DefaultEchoAddress = u"8.8.8.8";

// Makes the echo of one check for the address; empty restores the ping echo. Tests install a fake.
using EchoFactory = std::function<std::unique_ptr<Echo>(const QString& address)>;
void setEchoFactory(EchoFactory factory);

// Whether the pump strategy is on for an exchange (GetPumpEnabled of the pump settings); false until installed.
using PumpEnabledHook = bool (*)(const QString& exchange);
void setPumpEnabledHook(PumpEnabledHook hook);

// One series of echoes without waiting, logging or touching any state: true when the check is switched on and
// found no reply (or its echo failed). False when the check is off.
bool offlineByInternetCheck();

} // namespace http

// Clears RequestError, then, when the check is on, sends up to ten echoes until one is answered and sets
// HomeForm.InetConnected and OnlineStatus. Offline at start-up (start-up window shown) it marks the step "ERR",
// logs and asks whether to check again; "No" ends the program (exit status 1). Offline later it logs, waits
// waits().offline and checks again until the Internet is back. An echo that fails with an error sets RequestError,
// RequestErrorPump and their texts, logs it by class and returns after waits().echoError (within a re-check it
// logs the resend line and checks again). `stop`, the caller's stop test (none by default), ends either wait: the
// call then returns at once with RequestError and RequestErrorPump set, and the caller, asking its own test, gives up.
// Inside a window's command (services/views/WindowCommand.h) its pauses let the windows paint, and the scope's number
// of offline results ends it the same way, with the offline line as the error text.
void InternetConnected(const http::StopTest& stop = {});
