#pragma once
// The GET request of the program with its one resend, the request-error state and the classified log lines.
// Any thread. Each call builds its own client and reads the settings anew. The program-wide request-error state
// (RequestError, RequestErrorText, RequestErrorURL) is kept for the callers that read it; since another thread
// may overwrite it at any time, each call also returns its own outcome.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>
#include <optional>

#include "services/http/Client.h"
#include "services/http/Failure.h"
#include "services/http/Proxy.h"
#include "services/http/RateLimit.h"

namespace http {

inline constexpr QStringView UserAgent = u"Mozilla/5.0 (Windows NT 10.0; WOW64; rv:56.0) Gecko/20100101 Firefox/56.0";

// "Connection:Keep-alive", "Content-Type:application/x-www-form-urlencoded", "Accept-Charset:utf-8",
// "Accept:application/json, text/javascript, */*; q=0.01", in this order.
QStringList standardHeaders();

struct PreparedClient
{
    Client client;
    std::optional<ChosenProxy> proxy;
};

// A client set up as every request of the program is: the proxy choice, TLS 1.2 or newer, `authHeaders` followed
// by the standard headers, the user agent, [core] BirzaConnectTimeout and BirzaReadTimeout (seconds).
// Throws SettingError when a time-out or the proxy port is not a number.
PreparedClient makeClient(ProxyUse use, const QStringList& authHeaders = {});

// Sets only the two time-outs of a client from [core] BirzaConnectTimeout and BirzaReadTimeout (seconds), for the
// requests that send no headers of their own. Throws SettingError when one is not a number.
void setSettingsTimeouts(Client& client);

// One call's own result.
struct RequestOutcome
{
    FailureKind failure = FailureKind::None;
    int status = 0;            // HTTP status of the last attempt; 0 when none came
    QString statusLine;        // of the last attempt
    QString body;              // the reply body (of an error status too), UTF-8
    QString errorText;         // what RequestErrorText was set to; empty on success
    QString errorUrl;          // what RequestErrorURL was set to (secrets masked); empty unless an error status
    bool proxyRemoved = false; // the list proxy failed and was removed from proxy.list
    bool stopped = false;      // the caller's stop test ended the call before a request was sent
    bool connected = false;    // the connection stood before the call failed: the request may have arrived
    bool endAborted = false;   // the program's end cut it (Response::endAborted): no failure, nothing logged

    bool ok() const { return failure == FailureKind::None; }
};

// What an error status of the last attempt leaves: `ApiLine` sets RequestErrorText to the status line + " / " +
// the body and writes "ОШИБКА API: " (not for an "Internal Server Error"); `ProtocolException` sets it to the
// status line alone and logs "EIdHTTPProtocolException: " + it.
enum class StatusReport { ApiLine, ProtocolException };

struct GetCall
{
    QString url;
    QString routine;   // the routine's name in the log lines, e.g. "GetResponceToServer"
    QString reportUrl; // the address for RequestErrorURL and the API line (masked before use); empty: url
    ProxyUse proxyUse = ProxyUse::Exchange;
    StatusReport statusReport = StatusReport::ApiLine;
    bool bodyInCp1251 = false; // the reply is windows-1251 text (else UTF-8)
    RequestWeight weight = {}; // what the request counts against its server's published limit
    // A window's request for the user: what it is for, in words ("Тех анализ валютных пар: ..."). When given, the
    // failure lines say it and what happened in words (failureLogTextInWords), naming no routine.
    QString words = {};
    // Runs on the calling thread after each attempt that went out, before any resend pause: what follows every
    // single try (the exchange's link shown in the status bar) must not wait for the call's last try. Not after a
    // try the program's end cut: that says nothing of the server.
    std::function<void()> afterTry = {};
    // Asked before the line of a failure without an answer is written: false leaves it out (a lasting outage the
    // caller already told). Empty: always written.
    std::function<bool(FailureKind)> tellFailure = {};
};

// GET with one resend after the Resend wait (none after no answer beneath a window that counts its own tries,
// http::NoAnswerNotResent, nor after the user's cancel); sets the request-error state, logs the failure of the second
// attempt by its class and removes a failed list proxy (pruneFailedListProxy). A request the program's end cut (or
// whose resend pause it cut) fails `endAborted` with the request-error state set and nothing resent, removed or
// logged. Each attempt waits its turn under the server's
// limits (awaitTurn); a stop of the bot or the program's exit during that wait fails the call unsent (`stopped`). A setting that is not a number fails the
// call at once as an "other" failure, without a request.
RequestOutcome getWithResend(const GetCall& call);

// Marks the request-error state: RequestErrorText `text`, RequestErrorURL `url` (masked already), RequestError set.
void setRequestError(const QString& text, const QString& url);

// The body of a successful result, "" otherwise; `outcome`, when given, receives the result.
QString bodyOf(RequestOutcome result, RequestOutcome* outcome);

// After a failed request through a proxy of proxy.list: removes that proxy from the list, with the log line
// "ОШИБКА! Прокси сервер host:port недоступен, удаление из прокси-листа", when the proxy itself failed (it could
// not be resolved or reached, or its handshake failed) and the Internet check does not find the machine offline.
// Answers from the server behind the proxy never remove it. True when it was removed.
// `pump`: the line goes to the pump log.
bool pruneFailedListProxy(const Response& response, const std::optional<ChosenProxy>& proxy, bool pump = false);

} // namespace http

// The reply body of an HTTPS GET of URL; "" after a failure, which sets RequestError, RequestErrorText and
// RequestErrorURL. `outcome`, when given, receives this call's own result.
QString GetResponceToServer(const QString& URL, http::RequestOutcome* outcome = nullptr);
