#include "FakeMarketStream.h"

#include "TestCertificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

constexpr const char* WebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string acceptKey(const std::string& key)
{
    const std::string text = key + WebSocketGuid;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    unsigned char out[64] = {};
    const int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

std::string frame(int opcode, const std::string& payload)
{
    std::string out;
    out += static_cast<char>(0x80 | opcode);
    const std::size_t n = payload.size();
    if (n < 126) {
        out += static_cast<char>(n);
    } else if (n < 65536) {
        out += static_cast<char>(126);
        out += static_cast<char>((n >> 8) & 0xff);
        out += static_cast<char>(n & 0xff);
    } else {
        out += static_cast<char>(127);
        for (int i = 7; i >= 0; --i)
            out += static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xff);
    }
    return out + payload;
}

std::vector<std::string> streamsOf(const std::string& path)
{
    std::vector<std::string> streams;
    const std::string prefix = "/stream?streams=";
    if (path.rfind(prefix, 0) != 0)
        return streams;
    std::string rest = path.substr(prefix.size());
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = rest.find('/', start);
        streams.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return streams;
}

struct Connection
{
    int fd = -1;
    SSL* ssl = nullptr;
    bool upgraded = false;
    bool closed = false;
    std::string input;
    std::vector<std::string> streams;
};

} // namespace

struct FakeMarketStream::State
{
    SSL_CTX* context = nullptr;
    int listener = -1;
    int port = 0;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stop{false};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> paths;
    std::map<std::string, std::deque<std::string>> queued; // by stream
    bool closeRequested = false;
    int open = 0;
    std::vector<std::unique_ptr<Connection>> connections; // the server thread's own

    void run();
    void accept();
    void serve(Connection& c);
    void handshake(Connection& c);
    void frames(Connection& c);
    void deliver();
    void close(Connection& c, bool sendClose);
    void write(Connection& c, const std::string& bytes);
};

void FakeMarketStream::State::write(Connection& c, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size() && !c.closed) {
        const int n = SSL_write(c.ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (n <= 0) {
            close(c, false);
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void FakeMarketStream::State::close(Connection& c, bool sendClose)
{
    if (c.closed)
        return;
    if (sendClose && c.upgraded) {
        const std::string bytes = frame(0x8, std::string("\x03\xe8", 2));
        SSL_write(c.ssl, bytes.data(), static_cast<int>(bytes.size()));
    }
    c.closed = true;
    SSL_shutdown(c.ssl);
    SSL_free(c.ssl);
    ::close(c.fd);
    c.ssl = nullptr;
    std::lock_guard lock(mutex);
    if (c.upgraded)
        --open;
    changed.notify_all();
}

void FakeMarketStream::State::accept()
{
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0)
        return;
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->ssl = SSL_new(context);
    SSL_set_fd(c->ssl, fd);
    if (SSL_accept(c->ssl) != 1) {
        SSL_free(c->ssl);
        ::close(fd);
        return;
    }
    connections.push_back(std::move(c));
}

void FakeMarketStream::State::handshake(Connection& c)
{
    const std::size_t end = c.input.find("\r\n\r\n");
    if (end == std::string::npos)
        return;
    const std::string head = c.input.substr(0, end);
    c.input.erase(0, end + 4);
    const std::size_t space = head.find(' ');
    const std::size_t space2 = head.find(' ', space + 1);
    const std::string path = head.substr(space + 1, space2 - space - 1);
    std::string key;
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        const std::size_t lineEnd = head.find("\r\n", at);
        std::string line = head.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (lower.rfind("sec-websocket-key:", 0) == 0) {
            key = line.substr(18);
            key.erase(0, key.find_first_not_of(' '));
            key.erase(key.find_last_not_of(" \r") + 1);
        }
    }
    if (head.rfind("GET ", 0) != 0 || key.empty()) {
        write(c, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        close(c, false);
        return;
    }
    write(c, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Accept: " +
                 acceptKey(key) + "\r\n\r\n");
    c.upgraded = true;
    c.streams = streamsOf(path);
    std::lock_guard lock(mutex);
    paths.push_back(path);
    ++open;
    changed.notify_all();
}

void FakeMarketStream::State::frames(Connection& c)
{
    while (c.input.size() >= 2 && !c.closed) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(c.input[i]); };
        const int opcode = byte(0) & 0x0f;
        const bool masked = (byte(1) & 0x80) != 0;
        std::uint64_t length = byte(1) & 0x7f;
        std::size_t offset = 2;
        if (length == 126) {
            if (c.input.size() < 4)
                return;
            length = (std::uint64_t(byte(2)) << 8) | byte(3);
            offset = 4;
        } else if (length == 127) {
            if (c.input.size() < 10)
                return;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | byte(2 + std::size_t(i));
            offset = 10;
        }
        const std::size_t maskAt = offset;
        if (masked)
            offset += 4;
        if (c.input.size() < offset + length)
            return;
        std::string payload = c.input.substr(offset, length);
        if (masked) {
            for (std::size_t i = 0; i < payload.size(); ++i)
                payload[i] = static_cast<char>(payload[i] ^ c.input[maskAt + i % 4]);
        }
        c.input.erase(0, offset + length);
        if (opcode == 0x9)
            write(c, frame(0xA, payload));
        else if (opcode == 0x8)
            close(c, true);
    }
}

void FakeMarketStream::State::serve(Connection& c)
{
    char buffer[16384];
    const int n = SSL_read(c.ssl, buffer, sizeof buffer);
    if (n <= 0) {
        close(c, false);
        return;
    }
    c.input.append(buffer, static_cast<std::size_t>(n));
    if (!c.upgraded)
        handshake(c);
    if (c.upgraded)
        frames(c);
}

void FakeMarketStream::State::deliver()
{
    std::vector<std::pair<std::string, std::string>> out; // stream, message
    bool closing = false;
    {
        std::lock_guard lock(mutex);
        for (auto& [stream, messages] : queued) {
            const bool subscribed = std::any_of(connections.begin(), connections.end(), [&](const auto& c) {
                return !c->closed && c->upgraded &&
                       std::find(c->streams.begin(), c->streams.end(), stream) != c->streams.end();
            });
            while (subscribed && !messages.empty()) {
                out.emplace_back(stream, messages.front());
                messages.pop_front();
            }
        }
        closing = closeRequested;
        closeRequested = false;
    }
    for (const auto& [stream, message] : out) {
        for (auto& c : connections) {
            if (!c->closed && c->upgraded &&
                std::find(c->streams.begin(), c->streams.end(), stream) != c->streams.end())
                write(*c, frame(0x1, message));
        }
    }
    if (closing) {
        for (auto& c : connections)
            close(*c, true);
    }
    std::lock_guard lock(mutex);
    changed.notify_all();
}

void FakeMarketStream::State::run()
{
    while (!stop) {
        std::vector<pollfd> fds;
        fds.push_back({listener, POLLIN, 0});
        fds.push_back({wake[0], POLLIN, 0});
        for (auto& c : connections)
            fds.push_back({c->closed ? -1 : c->fd, POLLIN, 0});
        bool pending = false;
        for (auto& c : connections)
            pending = pending || (!c->closed && SSL_pending(c->ssl) > 0);
        ::poll(fds.data(), fds.size(), pending ? 0 : 20);
        if (fds[1].revents & POLLIN) {
            char drain[64];
            [[maybe_unused]] const ssize_t ignored = ::read(wake[0], drain, sizeof drain);
        }
        if (fds[0].revents & POLLIN)
            accept();
        for (std::size_t i = 0; i + 2 < fds.size(); ++i) {
            Connection& c = *connections[i];
            if (!c.closed && ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) || SSL_pending(c.ssl) > 0))
                serve(c);
        }
        deliver();
    }
    for (auto& c : connections)
        close(*c, false);
}

FakeMarketStream::FakeMarketStream() : m_state(std::make_unique<State>())
{
    const TestCertificate& certificate = TestCertificate::instance();
    State& s = *m_state;
    s.context = SSL_CTX_new(TLS_server_method());
    if (!s.context || SSL_CTX_use_certificate_chain_file(s.context, certificate.certFile().c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(s.context, certificate.keyFile().c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("FakeMarketStream: the test certificate does not load");
    s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s.listener, 8) != 0)
        throw std::runtime_error("FakeMarketStream: cannot listen on 127.0.0.1");
    socklen_t size = sizeof address;
    ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &size);
    s.port = ntohs(address.sin_port);
    if (::pipe2(s.wake, O_CLOEXEC) != 0)
        throw std::runtime_error("FakeMarketStream: no pipe");
    s.thread = std::thread([&s] { s.run(); });
}

FakeMarketStream::~FakeMarketStream()
{
    State& s = *m_state;
    s.stop = true;
    [[maybe_unused]] const ssize_t ignored = ::write(s.wake[1], "x", 1);
    s.thread.join();
    ::close(s.listener);
    ::close(s.wake[0]);
    ::close(s.wake[1]);
    SSL_CTX_free(s.context);
}

int FakeMarketStream::port() const
{
    return m_state->port;
}

std::string FakeMarketStream::host() const
{
    return "127.0.0.1:" + std::to_string(m_state->port);
}

std::string FakeMarketStream::caFile()
{
    return TestCertificate::instance().caFile();
}

std::vector<std::string> FakeMarketStream::paths() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->paths;
}

int FakeMarketStream::openConnections() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->open;
}

bool FakeMarketStream::waitForConnections(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout, [&] { return m_state->open >= count; });
}

bool FakeMarketStream::waitUntilSent(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout, [&] {
        return std::all_of(m_state->queued.begin(), m_state->queued.end(),
                           [](const auto& entry) { return entry.second.empty(); });
    });
}

void FakeMarketStream::send(const std::string& stream, const std::string& data)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queued[stream].push_back(R"({"stream":")" + stream + R"(","data":)" + data + "}");
    }
    [[maybe_unused]] const ssize_t ignored = ::write(m_state->wake[1], "x", 1);
}

void FakeMarketStream::closeAll()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closeRequested = true;
    }
    [[maybe_unused]] const ssize_t ignored = ::write(m_state->wake[1], "x", 1);
}

std::string FakeMarketStream::kline(const std::string& symbol, std::int64_t closeMs, const std::string& close,
                                    const std::string& volume, bool closed)
{
    const std::string t = std::to_string(closeMs);
    const std::string open = std::to_string(closeMs - 59'999);
    return R"({"e":"kline","E":)" + t + R"(,"s":")" + symbol + R"(","k":{"t":)" + open + R"(,"T":)" + t + R"(,"s":")" +
           symbol + R"(","i":"1m","f":1,"L":2,"o":")" + close + R"(","c":")" + close + R"(","h":")" + close +
           R"(","l":")" + close + R"(","v":")" + volume + R"(","n":2,"x":)" + (closed ? "true" : "false") +
           R"(,"q":"1.0","V":"0.5","Q":"0.5","B":"0"}})";
}

std::string FakeMarketStream::aggTrade(const std::string& symbol, std::int64_t timeMs, const std::string& price)
{
    const std::string t = std::to_string(timeMs);
    return R"({"e":"aggTrade","E":)" + t + R"(,"s":")" + symbol + R"(","a":1,"p":")" + price +
           R"(","q":"1.0","f":1,"l":1,"T":)" + t + R"(,"m":true,"M":true})";
}

} // namespace testsupport
