#pragma once
// How a failed network call is classified and which log line each class gets. Every request routine of the
// program (this layer, the exchange requests, the messengers, the Internet check) logs its failures through this
// one table. Pure functions and constant tables: any thread.

#include <QtCore/qstring.h>

namespace http {

enum class FailureKind {
    None,        // the call succeeded
    HttpStatus,  // the server answered with a status outside 200..299; its line is logged per routine
    SocketDns,   // a host or proxy name could not be resolved
    Socket,      // refused, reset, unreachable, SOCKS handshake failed
    NotASocket,  // the server closed the connection: no reply at all, or a reply cut off (libcurl's
                 // CURLE_GOT_NOTHING and CURLE_PARTIAL_FILE)
    ReadTimeout, // connected, but no data came within the read time-out
    Other,       // any other failure of the network layer (a connect time-out, TLS, a setting that is no number)
};

// The help page named in the read time-out line.
inline constexpr QStringView ReadTimeoutHelpUrl = u"https://everything.curl.dev/usingcurl/timeouts";

// The program's own text of the log line for a failure of this kind, with %1 where the failure message goes
// (as an outside fragment). `routineLabel` names the caller in the line of other failures, as
// "функция GetResponceToServer" or "процедура InternetConnected". Empty for None and HttpStatus.
QString failureLogText(FailureKind kind, QStringView routineLabel);

// The line for a failure of a request a window makes for the user, which names no routine: `words` says what the
// request was for ("Тех анализ валютных пар: ..."), followed by what happened in words and %1. Empty for None and
// HttpStatus.
QString failureLogTextInWords(FailureKind kind, QStringView words);
// The words of the calling thread's window command (services::WindowCommandScope); empty outside one or when it
// gave none. logFailure writes the line in words while they are given.
QString windowWords();
// That line in the main log, as logFailure writes its own.
void logFailureInWords(FailureKind kind, const QString& message, QStringView words);

// Writes that line to the main log through AddLog, with LogErrorWriting set while it is written.
// Nothing is written for None and HttpStatus, nor once the program's end has begun (ExitRequested).
void logFailure(FailureKind kind, const QString& message, QStringView routineLabel);
// The same line in the pump log (AddLogPump), for requests made in pump mode.
void logFailurePump(FailureKind kind, const QString& message, QStringView routineLabel);

} // namespace http
