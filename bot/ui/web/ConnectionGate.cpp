#include "ui/web/ConnectionGate.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace web {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A connection whose head has not arrived whole yet; only the gate's thread touches it.
struct Waiting
{
    int socket = -1;
    std::string peer;
    SteadyClock::time_point deadline;
    std::string received;
};

struct Ready
{
    int socket = -1;
    std::string peer;
    std::string received;
};

bool headComplete(const std::string& received)
{
    return received.find("\r\n\r\n") != std::string::npos;
}

} // namespace

std::string peerAddress(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) !=
        0)
        return {};
    return host;
}

struct ConnectionGate::Impl
{
    ConnectionLimits limits;
    Serve serve;
    int wake = -1; // eventfd: a new socket or the stop

    std::mutex mutex; // guards the fields below
    std::condition_variable readyChanged;
    bool stopping = false;
    std::vector<int> incoming;
    std::deque<Ready> ready;
    std::unordered_map<std::string, std::size_t> openPerPeer;
    std::size_t open = 0;

    std::list<Waiting> waiting; // the gate's thread only, oldest first
    std::thread gate;
    std::vector<std::thread> workers;

    void runGate();
    void runWorker();
    void takeIncoming();
    void place(int socket);
    void readFrom(std::list<Waiting>::iterator entry, SteadyClock::time_point now);
    void close(int socket, const std::string& peer);
    void drop(std::list<Waiting>::iterator entry);
    bool evictOldest(const std::string* peer);
};

void ConnectionGate::Impl::close(int socket, const std::string& peer)
{
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    std::lock_guard lock(mutex);
    --open;
    const auto count = openPerPeer.find(peer);
    if (count != openPerPeer.end() && --count->second == 0)
        openPerPeer.erase(count);
}

void ConnectionGate::Impl::drop(std::list<Waiting>::iterator entry)
{
    close(entry->socket, entry->peer);
    waiting.erase(entry);
}

// The oldest connection still without its head (of `peer` when given) gives way; false when there is none.
bool ConnectionGate::Impl::evictOldest(const std::string* peer)
{
    const auto oldest =
        std::find_if(waiting.begin(), waiting.end(), [&](const Waiting& entry) { return !peer || entry.peer == *peer; });
    if (oldest == waiting.end())
        return false;
    drop(oldest);
    return true;
}

void ConnectionGate::Impl::place(int socket)
{
    std::string peer = peerAddress(socket);
    bool peerFull = false;
    bool allFull = false;
    {
        std::lock_guard lock(mutex);
        const auto count = openPerPeer.find(peer);
        peerFull = count != openPerPeer.end() && count->second >= limits.perPeer;
        allFull = open >= limits.total;
    }
    // Connections being served cannot give way: when only they fill the limit, the newcomer is refused.
    if ((peerFull && !evictOldest(&peer)) || (allFull && !peerFull && !evictOldest(nullptr))) {
        ::close(socket);
        return;
    }
    {
        std::lock_guard lock(mutex);
        ++open;
        ++openPerPeer[peer];
    }
    waiting.push_back({socket, std::move(peer), SteadyClock::now() + limits.headWait, {}});
}

void ConnectionGate::Impl::takeIncoming()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wake, &count, sizeof count);
    std::vector<int> sockets;
    {
        std::lock_guard lock(mutex);
        sockets.swap(incoming);
    }
    for (const int socket : sockets)
        place(socket);
}

void ConnectionGate::Impl::readFrom(std::list<Waiting>::iterator entry, SteadyClock::time_point now)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(entry->socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            entry->received.append(buffer, std::size_t(got));
            if (entry->received.size() > limits.headBytes + sizeof buffer)
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        drop(entry); // the peer closed or failed before its head was whole
        return;
    }
    if (headComplete(entry->received)) {
        {
            std::lock_guard lock(mutex);
            ready.push_back({entry->socket, entry->peer, std::move(entry->received)});
        }
        readyChanged.notify_one();
        waiting.erase(entry);
        return;
    }
    if (entry->received.size() > limits.headBytes || now >= entry->deadline)
        drop(entry);
}

void ConnectionGate::Impl::runGate()
{
    std::vector<pollfd> watched;
    std::vector<std::list<Waiting>::iterator> entries;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping)
                break;
        }
        auto now = SteadyClock::now();
        for (auto entry = waiting.begin(); entry != waiting.end();) {
            const auto next = std::next(entry);
            if (now >= entry->deadline)
                drop(entry);
            entry = next;
        }

        watched.assign(1, pollfd{wake, POLLIN, 0});
        entries.clear();
        auto nearest = now + std::chrono::seconds(1);
        for (auto entry = waiting.begin(); entry != waiting.end(); ++entry) {
            watched.push_back({entry->socket, POLLIN, 0});
            entries.push_back(entry);
            nearest = std::min(nearest, entry->deadline);
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nearest - now).count();
        const int count = ::poll(watched.data(), watched.size(), int(std::max<std::int64_t>(wait, 0)));
        if (count < 0 && errno != EINTR)
            break;
        if (count <= 0)
            continue;
        now = SteadyClock::now();
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents != 0)
                readFrom(entries[i - 1], now);
        }
        // New sockets last, so that an eviction never closes one that this round's list still names.
        if (watched[0].revents != 0)
            takeIncoming();
    }
    while (!waiting.empty())
        drop(waiting.begin());
}

void ConnectionGate::Impl::runWorker()
{
    for (;;) {
        Ready next;
        {
            std::unique_lock lock(mutex);
            readyChanged.wait(lock, [&] { return stopping || !ready.empty(); });
            if (ready.empty())
                return;
            next = std::move(ready.front());
            ready.pop_front();
            // A server going down answers nobody new.
            if (stopping) {
                lock.unlock();
                close(next.socket, next.peer);
                continue;
            }
        }
        serve(next.socket, std::move(next.received));
        close(next.socket, next.peer);
    }
}

ConnectionGate::ConnectionGate(ConnectionLimits limits, Serve serve) : m(std::make_unique<Impl>())
{
    m->limits = limits;
    m->serve = std::move(serve);
    m->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m->gate = std::thread([impl = m.get()] { impl->runGate(); });
    for (int i = 0; i < limits.workers; ++i)
        m->workers.emplace_back([impl = m.get()] { impl->runWorker(); });
}

ConnectionGate::~ConnectionGate()
{
    stop();
    if (m->wake >= 0)
        ::close(m->wake);
}

void ConnectionGate::admit(int socket)
{
    {
        std::lock_guard lock(m->mutex);
        if (m->stopping) {
            ::close(socket);
            return;
        }
        m->incoming.push_back(socket);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(m->wake, &one, sizeof one);
}

void ConnectionGate::stop()
{
    {
        std::lock_guard lock(m->mutex);
        m->stopping = true;
    }
    m->readyChanged.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(m->wake, &one, sizeof one);
    if (m->gate.joinable())
        m->gate.join();
    for (std::thread& worker : m->workers) {
        if (worker.joinable())
            worker.join();
    }
    std::vector<int> left;
    {
        std::lock_guard lock(m->mutex);
        left.swap(m->incoming);
    }
    for (const int socket : left)
        ::close(socket);
}

} // namespace web
