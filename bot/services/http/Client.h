#pragma once
// One HTTP client over libcurl. A get() goes through its thread's kept handle, whose connections stay open for the
// thread's next get() to the same server (a handle whose proxy or TLS settings differ is built anew); every other
// request (post(), del(), head(), download()) opens its own connection on a fresh handle and closes it at the end, so
// a request that places or cancels an order is never resent silently on a connection that died. HTTP/1.1 only, TLS 1.2 or newer with the peer and its host
// name verified against the system's CA store (plus the program-wide extra CA file, which tests set).
// A Client is used by one thread at a time; separate clients may run on any threads at once.

#include <QtCore/qbytearray.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "services/http/Failure.h"

namespace http {

enum class SocksVersion { Socks4, Socks5 };

struct ProxySettings
{
    QString host;
    quint16 port = 0;
    SocksVersion version = SocksVersion::Socks5;
    // User name and password (SOCKS4 sends the user name as its user id); empty login means none.
    QString login;
    QString password;
};

enum class TlsVersion { Tls1_2, Tls1_3 };

struct Response
{
    FailureKind failure = FailureKind::None;
    int status = 0;          // the HTTP status, 0 when no answer came
    QString statusLine;      // "HTTP/1.1 500 Internal Server Error"; the message of an HttpStatus failure
    QByteArray body;         // also the body of an error status
    QString message;         // what went wrong: the status line, or the network layer's message
    bool proxyFault = false; // the proxy itself failed: not resolved, not reached, or its handshake failed
    // The connection to the server stood before the call failed: the request may have reached it.
    bool connected = false;
    // The program's end cut the request or kept it from going out (EndAbortMessage): no failure of the peer, so
    // nothing is resent, paused for or logged.
    bool endAborted = false;

    // The answer's Content-Length; -1 when it gave none.
    qint64 contentLength = -1;
    // The header lines of the final answer (after any "100 Continue"), name and value trimmed, in the order given.
    QList<std::pair<QByteArray, QByteArray>> headers;

    bool ok() const { return failure == FailureKind::None; }
    // The value of the first header of that name (compared without regard to case); empty when absent.
    QByteArray header(QByteArrayView name) const;
};

class Client
{
public:
    Client();
    ~Client();
    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // No proxy by default; the environment's proxy variables are never used. SOCKS5 resolves names at the proxy.
    void setProxy(std::optional<ProxySettings> proxy);
    // Extra header lines ("Name:value"), sent in this order.
    void setHeaders(const QStringList& lines);
    QStringList headers() const;
    void setUserAgent(const QString& userAgent);
    // Zero or less: libcurl's default connect time-out. Covers the TCP connect, the SOCKS and the TLS handshake.
    void setConnectTimeout(std::chrono::milliseconds timeout);
    // The longest time without incoming data once connected; zero or less: DefaultReadTimeout. Whatever the
    // time-outs, a request ends after RequestDeadline.
    void setReadTimeout(std::chrono::milliseconds timeout);
    static constexpr std::chrono::milliseconds DefaultReadTimeout{10'000};
    static constexpr std::chrono::milliseconds RequestDeadline{180'000};
    void setMinimumTls(TlsVersion version);

    Response get(const QString& url) const;
    // A POST with the body as it is (the Content-Type comes from the header lines).
    Response post(const QString& url, const QByteArray& body) const;
    // A DELETE without a body (the cancels of some exchanges).
    Response del(const QString& url) const;

    // A HEAD request: the status and the headers' content length, no body.
    Response head(const QString& url) const;
    // A GET whose body goes into the file at `path` (created or emptied) instead of memory, so it has no size
    // limit; the file is removed when the request fails. The body of the Response stays empty.
    Response download(const QString& url, const QString& path) const;
    // Called on the requesting thread while a body arrives: the bytes so far and the expected total (0 while
    // unknown). Empty: none.
    using Progress = std::function<void(qint64 received, qint64 expected)>;
    void setProgress(Progress progress);
    // The bound of a whole request; zero or less: RequestDeadline. Downloads of archives take longer.
    void setRequestDeadline(std::chrono::milliseconds deadline);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Once the program's end has begun (ExitRequested), a request in flight ends within EndAbortPoll and a new one fails
// unsent, both as an Other failure with EndAbortMessage and Response::endAborted: an end never waits for an
// exchange's read time-out.
inline constexpr std::chrono::milliseconds EndAbortPoll{20};
inline constexpr QStringView EndAbortMessage = u"Request aborted: the program is ending";

// A PEM file of CA certificates trusted besides the system's store by every client; empty for none.
// Tests set it to their test CA. Any thread.
void setExtraCaFile(const QString& path);
QString extraCaFile();

} // namespace http
