#include "ui/web/WebServer.h"

#include "core/Clock.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "ui/web/ConnectionGate.h"
#include "ui/web/WebPage.h"
#include "ui/web/WebRouter.h"

#include "platform/Cp1251.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qobject.h>
#include <QtCore/qpointer.h>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

// Only the page's own sources; inline style attributes stay allowed because the page colours its status words with
// them, while scripts of any origin stay refused.
constexpr std::string_view ContentSecurityPolicy = "default-src 'self'; style-src 'self' 'unsafe-inline'";

constexpr char ContentType[] = "text/html; charset=windows-1251";
const QString DefaultAddress = QStringLiteral("127.0.0.1");
constexpr auto StartWait = std::chrono::seconds(5);
// The only body the page sends is the Start/Stop form with its 32-character token.
constexpr std::size_t PayloadLimit = 4096;
// After a wrong password a peer waits 1 s, then 2, 4 ... up to 60 s between tries; its record is forgotten once it
// has kept quiet for the longest wait after its last one.
constexpr std::int64_t FirstDelayMs = 1000;
constexpr std::int64_t LongestDelayMs = 60000;
constexpr std::size_t PeersBeforePruning = 1024;

QString randomHex(int bytes)
{
    QByteArray buffer(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), bytes) != 1)
        throw std::runtime_error("no random bytes");
    return QString::fromLatin1(buffer.toHex());
}

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

Digest digestOf(const QByteArray& bytes)
{
    Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()), digest.data());
    return digest;
}

// Equal texts, compared without revealing where they differ.
bool sameDigest(const Digest& a, const Digest& b)
{
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool isIpAddress(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    unsigned char buffer[16];
    return inet_pton(AF_INET, bytes.constData(), buffer) == 1 || inet_pton(AF_INET6, bytes.constData(), buffer) == 1;
}

std::optional<int> portOf(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 0 || port > 65535 || text.trimmed() != text || text.startsWith(u'+'))
        return std::nullopt;
    return port;
}

// The password of a basic Authorization header; none for another scheme.
std::optional<QByteArray> basicPassword(const httplib::Request& request)
{
    const std::string header = request.get_header_value("Authorization");
    constexpr std::string_view Scheme = "Basic ";
    if (header.size() < Scheme.size() || header.compare(0, Scheme.size(), Scheme) != 0)
        return std::nullopt;
    const QByteArray decoded =
        QByteArray::fromBase64(QByteArray::fromStdString(header.substr(Scheme.size())).trimmed());
    const qsizetype colon = decoded.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    return decoded.mid(colon + 1);
}

bool isLoopback(const QString& address)
{
    const QByteArray bytes = address.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, bytes.constData(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

// A Content-Length header that is absent or a whole number of at most PayloadLimit.
bool lengthWithin(const std::string& header)
{
    if (header.empty())
        return true;
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), length);
    return error == std::errc() && end == header.data() + header.size() && length <= PayloadLimit;
}

// The accept queue holds a burst of connections until the accepting thread hands them to the gate.
constexpr int ListenBacklog = 128;

// A connection's stream for cpp-httplib: the bytes the gate already read, then the socket itself; every wait ends at
// the answer's deadline, so a client that reads a few bytes now and then holds its worker no longer than that.
class GateStream final : public httplib::Stream
{
public:
    GateStream(int socket, std::string received, std::chrono::steady_clock::time_point deadline)
        : m_socket(socket), m_received(std::move(received)), m_deadline(deadline)
    {
    }

    bool is_readable() const override { return m_offset < m_received.size() || ready(POLLIN, m_deadline); }
    bool is_writable() const override { return ready(POLLOUT, m_deadline); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_offset < m_received.size()) {
            const std::size_t count = std::min(size, m_received.size() - m_offset);
            std::memcpy(ptr, m_received.data() + m_offset, count);
            m_offset += count;
            return ssize_t(count);
        }
        if (!ready(POLLIN, m_deadline))
            return -1;
        ssize_t got;
        do
            got = ::recv(m_socket, ptr, size, MSG_DONTWAIT);
        while (got < 0 && errno == EINTR);
        return got;
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t put;
        do
            put = ::send(m_socket, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        while (put < 0 && errno == EINTR);
        return put;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        addressOf(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(::getsockname, ip, port); }
    socket_t socket() const override { return m_socket; }

private:
    bool ready(short events, std::chrono::steady_clock::time_point deadline) const
    {
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            pollfd wait{m_socket, events, 0};
            const int count = ::poll(&wait, 1, int(std::max<std::int64_t>(left, 0)));
            if (count > 0)
                return true;
            if (count == 0 || errno != EINTR)
                return false;
        }
    }

    template <typename Name>
    void addressOf(Name name, std::string& ip, int& port) const
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        char host[NI_MAXHOST];
        char service[NI_MAXSERV];
        ip.clear();
        port = 0;
        if (name(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            ::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                          NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    int m_socket;
    std::string m_received;
    std::size_t m_offset = 0;
    std::chrono::steady_clock::time_point m_deadline;
};

// cpp-httplib's accepting loop with its connections handed to the gate instead of its pool: the pool's workers
// would each sit out an idle connection's read time-out while complete requests queue behind them.
class PageServer final : public httplib::Server
{
public:
    // Throws std::system_error when the gate cannot start.
    PageServer()
        : m_gate(gateLimits(), [this](int socket, std::string received, std::chrono::steady_clock::time_point deadline) {
              serve(socket, std::move(received), deadline);
          })
    {
        new_task_queue = [] { return new InlineQueue; };
        // The library's default also sets SO_REUSEPORT, which lets a second program share the port and take turns
        // with this one at answering: only the rebind after a restart is allowed.
        set_socket_options([](socket_t socket) {
            const int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
    }
    ~PageServer() override { m_gate.stop(); }

    // A longer accept queue than the library's, once the port is bound.
    void widenBacklog() { ::listen(svr_sock_, ListenBacklog); }

private:
    // The accepting thread runs each hand-over at once: it only passes the socket to the gate.
    class InlineQueue final : public httplib::TaskQueue
    {
    public:
        void enqueue(std::function<void()> fn) override { fn(); }
        void shutdown() override {}
    };

    bool process_and_close_socket(socket_t socket) override
    {
        m_gate.admit(socket);
        return true;
    }

    static web::ConnectionLimits gateLimits()
    {
        web::ConnectionLimits limits;
        limits.bodyBytes = PayloadLimit;
        return limits;
    }

    // One request per connection: a refused request's unread body is never taken for the next request.
    void serve(int socket, std::string received, std::chrono::steady_clock::time_point deadline)
    {
        GateStream stream(socket, std::move(received), deadline);
        bool closed = false;
        process_request(stream, true, closed, nullptr);
    }

    web::ConnectionGate m_gate;
};

// Why the port could not be bound, for the log line.
QString bindFailure(int error)
{
    if (error == EADDRINUSE)
        return QStringLiteral("порт занят другой программой");
    if (error == EACCES)
        return QStringLiteral("нет прав на этот порт");
    if (error == EADDRNOTAVAIL)
        return QStringLiteral("адрес не принадлежит этому компьютеру");
    return QStringLiteral("системная ошибка ") + QString::number(error);
}

// Failed passwords of one peer: how many in a row, and until when its next try is answered 429 unread.
struct PeerFailures
{
    int count = 0;
    std::int64_t waitUntil = 0;
};

// A press handed to the window thread: the request's thread waits until it ran or was dropped.
struct Press
{
    enum State { Waiting, Running, Done, Dropped };
    std::mutex mutex;
    std::condition_variable changed;
    State state = Waiting;
};

} // namespace

struct WebServer::Impl
{
    QObject context; // lives on the window thread; the presses run in its thread
    std::unique_ptr<PageServer> server;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<int> boundPort{0};

    mutable std::mutex mutex; // guards the fields below and the list of presses
    QString boundAddress;
    QString csrfToken;
    Digest passwordDigest{};
    bool closing = true;
    std::list<std::shared_ptr<Press>> presses;

    std::mutex peersMutex; // guards `peers`; held for a whole admission, so a peer's parallel tries count one by one
    std::unordered_map<std::string, PeerFailures> peers;

    httplib::Server::HandlerResponse admit(const httplib::Request& request, httplib::Response& response);
    void handle(const httplib::Request& request, httplib::Response& response);
    bool authorised(const httplib::Request& request) const;
    bool commandAllowed(const httplib::Request& request) const;
    void press(bool start);
    void dropPresses();
};

bool WebServer::Impl::authorised(const httplib::Request& request) const
{
    const std::optional<QByteArray> password = basicPassword(request);
    Digest expected;
    {
        std::lock_guard lock(mutex);
        expected = passwordDigest;
    }
    // A missing header is compared too, so that the time taken tells nothing.
    const bool same = sameDigest(digestOf(password.value_or(QByteArray())), expected);
    return password && same;
}

bool WebServer::Impl::commandAllowed(const httplib::Request& request) const
{
    if (request.method != "POST" || !request.has_param("csrf"))
        return false;
    QString token;
    {
        std::lock_guard lock(mutex);
        token = csrfToken;
    }
    const QByteArray given = QByteArray::fromStdString(request.get_param_value("csrf"));
    return !token.isEmpty() && sameDigest(digestOf(given), digestOf(token.toLatin1()));
}

void WebServer::Impl::press(bool start)
{
    auto job = std::make_shared<Press>();
    {
        std::lock_guard lock(mutex);
        if (closing)
            return;
        presses.push_back(job);
    }
    QMetaObject::invokeMethod(
        &context,
        [job, start] {
            {
                std::lock_guard lock(job->mutex);
                if (job->state != Press::Waiting)
                    return;
                job->state = Press::Running;
            }
            if (start && !BotRunning.load())
                RemoteStartBot.store(true);
            uiBridge().pressStartStop(start);
            {
                std::lock_guard lock(job->mutex);
                job->state = Press::Done;
            }
            job->changed.notify_all();
        },
        Qt::QueuedConnection);
    {
        std::unique_lock lock(job->mutex);
        job->changed.wait(lock, [&] { return job->state == Press::Done || job->state == Press::Dropped; });
    }
    std::lock_guard lock(mutex);
    presses.remove(job);
}

void WebServer::Impl::dropPresses()
{
    std::list<std::shared_ptr<Press>> pending;
    {
        std::lock_guard lock(mutex);
        closing = true;
        pending = presses;
    }
    for (const std::shared_ptr<Press>& job : pending) {
        {
            std::lock_guard lock(job->mutex);
            // One that already runs on the window thread finishes there; only a deactivation from another thread
            // can see that state, and it may wait for it.
            if (job->state != Press::Waiting)
                continue;
            job->state = Press::Dropped;
        }
        job->changed.notify_all();
    }
}

// Runs before cpp-httplib reads a body: a request without the password, from a peer in its wait after wrong ones, or
// with a body larger than the page's form is answered here and its body is never read.
httplib::Server::HandlerResponse WebServer::Impl::admit(const httplib::Request& request, httplib::Response& response)
{
    const auto answer = [&](int status) {
        response.status = status;
        response.set_content("", ContentType);
        return httplib::Server::HandlerResponse::Handled;
    };
    const std::int64_t now = core::clock::utcMsecs();
    std::int64_t waitLeft = 0;
    bool passed = false;
    bool burstBegins = false;
    {
        std::lock_guard lock(peersMutex);
        auto peer = peers.find(request.remote_addr);
        if (peer != peers.end() && now >= peer->second.waitUntil + LongestDelayMs) {
            peers.erase(peer);
            peer = peers.end();
        }
        if (peer != peers.end() && now < peer->second.waitUntil) {
            waitLeft = peer->second.waitUntil - now;
        } else if (authorised(request)) {
            passed = true;
            if (peer != peers.end())
                peers.erase(peer);
        } else if (basicPassword(request)) { // a browser asks first without one: only a wrong password counts
            if (peer == peers.end()) {
                if (peers.size() >= PeersBeforePruning)
                    std::erase_if(peers,
                                  [&](const auto& entry) { return now >= entry.second.waitUntil + LongestDelayMs; });
                peer = peers.emplace(request.remote_addr, PeerFailures{}).first;
                burstBegins = true;
            }
            PeerFailures& failures = peer->second;
            failures.waitUntil = now + std::min(FirstDelayMs << std::min(failures.count, 6), LongestDelayMs);
            ++failures.count;
        }
    }
    if (waitLeft > 0) {
        response.set_header("Retry-After", std::to_string((waitLeft + 999) / 1000));
        return answer(429);
    }
    if (burstBegins)
        AddLog(QStringLiteral("Web сервер: неверный пароль (адрес %1), следующие попытки с этого адреса принимаются "
                              "с нарастающей задержкой до 60 с"),
               {QString::fromStdString(request.remote_addr)});
    if (!passed) {
        response.set_header("WWW-Authenticate", "Basic realm=\"Korvex\"");
        return answer(401);
    }
    // A chunked body has no length to check before it is read: the page's own form never sends one.
    if (request.has_header("Transfer-Encoding") || !lengthWithin(request.get_header_value("Content-Length")))
        return answer(413);
    return httplib::Server::HandlerResponse::Unhandled;
}

void WebServer::Impl::handle(const httplib::Request& request, httplib::Response& response)
{
    const web::Route route = web::routeOf(QString::fromStdString(request.path));
    if (route.startStop) {
        // The press means what the page showed when it was pressed: a second press of a shown Stop stops no more.
        const std::string shown = request.get_param_value("press");
        if (commandAllowed(request) && (shown == "start" || shown == "stop"))
            press(shown == "start");
        else
            AddLog(QStringLiteral("Web сервер: запуск/остановка бота не выполнены, запрос без POST-формы с верным "
                                  "полем csrf (адрес %1)"),
                   {QString::fromStdString(request.remote_addr)});
        // The page comes by a GET of its own, so that a reload of it never sends the form again.
        if (request.method == "POST") {
            response.status = 303;
            response.set_header("Location", "/");
            response.set_content("", ContentType);
            return;
        }
    }
    QString csrf;
    {
        std::lock_guard lock(mutex);
        csrf = csrfToken;
    }
    try {
        const QByteArray body = codec::toCp1251(GetWebServerGenerate(route.page, csrf));
        response.set_content(body.constData(), std::size_t(body.size()), ContentType);
    } catch (const std::exception& error) {
        response.status = 500;
        response.set_content("", ContentType);
        AddLog(QStringLiteral("Web сервер: ошибка при построении страницы %1: %2"),
               {QString::number(route.page), QString::fromUtf8(error.what())});
    } catch (...) {
        response.status = 500;
        response.set_content("", ContentType);
        AddLog(QStringLiteral("Web сервер: ошибка при построении страницы %1"), {QString::number(route.page)});
    }
}

WebServer::WebServer() : m(std::make_unique<Impl>()) {}

WebServer::~WebServer()
{
    deactivate();
}

bool WebServer::activate(const QString& address, const QString& port)
{
    deactivate();
    const std::optional<int> number = portOf(port);
    if (!number) {
        AddLog(QStringLiteral("Web сервер не запущен: порт %1 не является целым числом от 0 до 65535"), {port});
        return false;
    }
    QString host = address;
    if (!isIpAddress(host)) {
        AddLog(QStringLiteral("Web сервер: %1 не является IP-адресом, сервер открыт на адресе 127.0.0.1"), {address});
        host = DefaultAddress;
    }

    QString password = GetConfValue(conf::section::core, conf::key::WebServerPassword, u"");
    if (password.isEmpty()) {
        password = randomHex(16);
        SetConfValue(conf::section::core, conf::key::WebServerPassword, password);
    }

    std::unique_ptr<PageServer> server;
    try {
        server = std::make_unique<PageServer>();
    } catch (const std::system_error& error) {
        AddLog(QStringLiteral("Web сервер не запущен: %1"), {bindFailure(error.code().value())});
        return false;
    }
    server->set_tcp_nodelay(true);
    server->set_payload_max_length(PayloadLimit);
    server->set_default_headers(
        {{"X-Frame-Options", "DENY"}, {"Content-Security-Policy", std::string(ContentSecurityPolicy)}});
    server->set_pre_routing_handler([impl = m.get()](const httplib::Request& request, httplib::Response& response) {
        return impl->admit(request, response);
    });
    const auto handler = [impl = m.get()](const httplib::Request& request, httplib::Response& response) {
        impl->handle(request, response);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);

    const std::string hostBytes = host.toStdString();
    int bound = *number;
    errno = 0;
    const bool ok = bound == 0 ? (bound = server->bind_to_any_port(hostBytes)) > 0
                               : server->bind_to_port(hostBytes, bound);
    if (!ok) {
        const int error = errno;
        AddLog(QStringLiteral("Web сервер не запущен: не удается открыть порт %1 на адресе %2 (%3)"),
               {port, host, bindFailure(error)});
        return false;
    }
    server->widenBacklog();
    {
        std::lock_guard lock(m->mutex);
        m->boundAddress = host;
        m->csrfToken = randomHex(16);
        m->passwordDigest = digestOf(password.toUtf8());
        m->closing = false;
    }
    if (!isLoopback(host))
        AddLog(QStringLiteral("Web сервер открыт на адресе %1, доступном из сети: ") + webServerAddressNote(host),
               {host});
    m->server = std::move(server);
    m->thread = std::thread([server = m->server.get()] { server->listen_after_bind(); });
    // stop() before the listening loop has begun would be lost: wait until it runs.
    const auto deadline = std::chrono::steady_clock::now() + StartWait;
    while (!m->server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m->boundPort.store(bound);
    m->running.store(true);
    return true;
}

void WebServer::deactivate()
{
    m->running.store(false);
    m->dropPresses();
    if (m->server)
        m->server->stop();
    if (m->thread.joinable())
        m->thread.join();
    m->server.reset();
    m->boundPort.store(0);
    std::lock_guard lock(m->mutex);
    m->boundAddress.clear();
    m->csrfToken.clear();
    m->passwordDigest = {};
}

bool WebServer::active() const
{
    return m->running.load();
}

int WebServer::port() const
{
    return m->boundPort.load();
}

QString WebServer::address() const
{
    std::lock_guard lock(m->mutex);
    return m->boundAddress;
}

QString WebServer::csrf() const
{
    std::lock_guard lock(m->mutex);
    return m->csrfToken;
}

int WebServer::pressesWaiting() const
{
    std::lock_guard lock(m->mutex);
    return int(m->presses.size());
}

QString webServerAddressNote(const QString& address)
{
    if (!isIpAddress(address) || isLoopback(address))
        return {};
    return QStringLiteral("пароль Web сервера передается по сети в открытом виде (HTTP без шифрования)");
}

WebServer& HTTPServer()
{
    static WebServer server;
    return server;
}
