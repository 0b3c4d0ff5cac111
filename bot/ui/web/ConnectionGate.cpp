/*
 * Reads requests from many sockets on one polling thread and hands the whole ones to a pool of
 * workers, so no worker waits for a head to arrive. A socket goes from admit to incoming, is
 * counted and put in waiting by the gate's thread, moves to ready once its request is whole, and
 * is served and closed by a worker. Counters under one mutex keep the limits on open connections
 * and on workers per address. An eventfd wakes the gate, a condition variable the workers.
 * Stopping joins the gate first, then the workers.
 */
#include "ui/web/ConnectionGate.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <string_view>
#include <system_error>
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
    // Fixed when the connection is placed; arriving bytes do not extend it, so a slow trickle
    // cannot hold a place for long.
    SteadyClock::time_point deadline;
    std::string received;
};

// A request queued for a worker. Whoever takes it out of the queue has to close its socket.
struct Ready
{
    int socket = -1;
    std::string peer;
    std::string received;
};

// Header names match whatever their case. The casts matter: std::tolower is undefined for a
// negative char.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Whether the request in `received` is whole: its head, and the body its Content-Length announces. A body announced
// longer than `bodyBytes`, chunked, or with a length that is no number is not waited for: the worker refuses it
// unread.
bool requestComplete(const std::string& received, std::size_t bodyBytes)
{
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return false;
    // The two extra bytes keep the CRLF of the last line, so each find in the loop meets a line
    // end. A request without headers leaves the loop unentered and its length 0.
    const std::string_view head(received.data(), headEnd + 2);
    std::size_t length = 0;
    for (std::size_t line = head.find("\r\n") + 2; line < head.size();) {
        const std::size_t end = head.find("\r\n", line);
        const std::string_view field = head.substr(line, end - line);
        line = end + 2;
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = field.substr(0, colon);
        if (sameName(name, "transfer-encoding"))
            return true;
        if (!sameName(name, "content-length"))
            continue;
        const std::string_view value = trimmed(field.substr(colon + 1));
        const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // The number must fill the whole value: "12a" stops at the "a" and counts as no number.
        if (error != std::errc() || last != value.data() + value.size() || length > bodyBytes)
            return true;
    }
    // With "POST / HTTP/1.1" and "Content-Length: 5" headEnd is 34, the body starts at 38 and the
    // request is whole from 43 bytes on.
    return received.size() - (headEnd + 4) >= length;
}

} // namespace

// Gives the numeric address without the port, so connections from one host share a count, and
// without a name lookup that could block the gate. Empty when the address cannot be had.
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

// State shared by the gate's thread, the workers and the callers. The mutex is not recursive and
// close() locks it, so close(), drop() and evictOldest() must be called without it.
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
    // Counts placed connections in each state: waiting, ready and being served.
    std::unordered_map<std::string, std::size_t> openPerPeer;
    std::size_t open = 0;
    std::unordered_map<std::string, int> servingPerPeer; // workers each address holds
    // Workers inside the wait of runWorker, including the one that is just testing for a request.
    int idleWorkers = 0;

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
    std::deque<Ready>::iterator nextTakeable();
};

void ConnectionGate::Impl::close(int socket, const std::string& peer)
{
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    // Undoes the counting in place(), so it must run once for each placed socket. An address is
    // erased at zero, which keeps the map to addresses with open connections.
    std::lock_guard lock(mutex);
    --open;
    const auto count = openPerPeer.find(peer);
    if (count != openPerPeer.end() && --count->second == 0)
        openPerPeer.erase(count);
}

void ConnectionGate::Impl::drop(std::list<Waiting>::iterator entry)
{
    // close() reads the peer stored in the entry, so the erase has to come second.
    close(entry->socket, entry->peer);
    waiting.erase(entry);
}

// The oldest connection whose request is not whole yet (of `peer` when given) gives way, else the oldest whole one
// that no worker has taken; false when there is none.
bool ConnectionGate::Impl::evictOldest(const std::string* peer)
{
    const auto matches = [&](const auto& entry) { return !peer || entry.peer == *peer; };
    const auto oldest = std::find_if(waiting.begin(), waiting.end(), matches);
    if (oldest != waiting.end()) {
        drop(oldest);
        return true;
    }
    // Moved out under the lock but closed after it, because close() locks the mutex itself.
    Ready unserved;
    {
        std::lock_guard lock(mutex);
        const auto queued = std::find_if(ready.begin(), ready.end(), matches);
        if (queued == ready.end())
            return false;
        unserved = std::move(*queued);
        ready.erase(queued);
    }
    close(unserved.socket, unserved.peer);
    return true;
}

// Under the mutex: the oldest whole request a free worker may take. An address holds at most its share of the
// workers, and the last free one is kept for an address that holds none.
std::deque<Ready>::iterator ConnectionGate::Impl::nextTakeable()
{
    // With workersPerPeer 2 and one idle worker, an address already holding one is passed over and
    // a later request from an address holding none goes first; with two idle workers it may go.
    return std::find_if(ready.begin(), ready.end(), [&](const Ready& entry) {
        const auto serving = servingPerPeer.find(entry.peer);
        const int held = serving == servingPerPeer.end() ? 0 : serving->second;
        return held < limits.workersPerPeer && (held == 0 || idleWorkers > 1);
    });
}

void ConnectionGate::Impl::place(int socket)
{
    std::string peer = peerAddress(socket);
    bool peerFull = false;
    // When both limits are reached, evicting one of the peer's own connections lowers both counts,
    // so a second eviction is not needed.
    bool allFull = false;
    {
        // The lock can be released before evicting: only the gate's thread raises these counts,
        // and others just lower them.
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
    // Appending keeps the list oldest first, which evictOldest relies on.
    waiting.push_back({socket, std::move(peer), SteadyClock::now() + limits.requestWait, {}});
}

void ConnectionGate::Impl::takeIncoming()
{
    std::uint64_t count = 0;
    // Resets the eventfd, or poll would return at once again. Several admits may share one wake,
    // so the whole list is taken; a socket added after the swap brings a wake of its own.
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
        // MSG_DONTWAIT keeps one silent peer from blocking the gate for all the others.
        const ssize_t got = ::recv(entry->socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            entry->received.append(buffer, std::size_t(got));
            // Bounds what one connection may store, and how long a fast sender can keep the gate
            // in this loop.
            if (entry->received.size() > limits.headBytes + limits.bodyBytes + sizeof buffer)
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        drop(entry); // the peer closed or failed before its request was whole
        return;
    }
    // Tested before the deadline, so a request completed by this very read still goes through.
    if (requestComplete(entry->received, limits.bodyBytes)) {
        {
            std::lock_guard lock(mutex);
            ready.push_back({entry->socket, entry->peer, std::move(entry->received)});
        }
        readyChanged.notify_all();
        // Erased, not dropped: the socket now belongs to the ready queue and stays counted as
        // open.
        waiting.erase(entry);
        return;
    }
    // headBytes limits only a head that is still unfinished; after that a body may keep arriving
    // until the deadline.
    const bool headWhole = entry->received.find("\r\n\r\n") != std::string::npos;
    if ((!headWhole && entry->received.size() > limits.headBytes) || now >= entry->deadline)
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
            // Taken first because drop() erases the entry; erasing from a list leaves the other
            // iterators valid.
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
        // Rounded up: with 0.4 ms left, poll waits 1 ms, where rounding down to 0 would spin until
        // the deadline.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nearest - now).count();
        const int count = ::poll(watched.data(), watched.size(), int(std::max<std::int64_t>(wait, 0)));
        if (count < 0 && errno != EINTR)
            break;
        if (count <= 0)
            continue;
        now = SteadyClock::now();
        for (std::size_t i = 1; i < watched.size(); ++i) {
            // The eventfd is at index 0, so entries lag by one. Any event is read, hang-ups and
            // errors too, as recv then reports them; readFrom erases at most its own entry.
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
            auto chosen = ready.end();
            ++idleWorkers;
            // The test sets `chosen` under the lock, which is still held when wait returns, so the
            // iterator stays valid below.
            readyChanged.wait(lock, [&] { return stopping || (chosen = nextTakeable()) != ready.end(); });
            --idleWorkers;
            // A server going down answers nobody new.
            if (stopping) {
                if (ready.empty())
                    return;
                next = std::move(ready.front());
                ready.pop_front();
                lock.unlock();
                close(next.socket, next.peer);
                continue;
            }
            next = std::move(*chosen);
            ready.erase(chosen);
            // Counted before the lock is released, so that the next worker's choice already sees
            // this one.
            ++servingPerPeer[next.peer];
        }
        // Runs without the lock, its time counted from now and not from the arrival. The callback
        // must leave the socket open, since this loop closes it, and must not throw, which would
        // end the program.
        serve(next.socket, std::move(next.received), SteadyClock::now() + limits.answerWait);
        {
            std::lock_guard lock(mutex);
            if (const auto serving = servingPerPeer.find(next.peer); --serving->second == 0)
                servingPerPeer.erase(serving);
        }
        // A request held back for its address's share may go now.
        readyChanged.notify_all();
        close(next.socket, next.peer);
    }
}

ConnectionGate::ConnectionGate(ConnectionLimits limits, Serve serve) : m(std::make_unique<Impl>())
{
    m->limits = limits;
    m->serve = std::move(serve);
    // Non-blocking, so neither the gate's read nor a caller's write can hang on it.
    m->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m->wake < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    try {
        m->gate = std::thread([impl = m.get()] { impl->runGate(); });
        for (int i = 0; i < limits.workers; ++i)
            m->workers.emplace_back([impl = m.get()] { impl->runWorker(); });
    } catch (...) {
        // The destructor does not run when the constructor throws, so threads already started are
        // joined and the eventfd is closed here.
        stop();
        ::close(m->wake);
        throw;
    }
}

ConnectionGate::~ConnectionGate()
{
    stop();
    if (m->wake >= 0)
        ::close(m->wake);
}

// Takes over the socket in either case: it is queued for the gate, or closed at once after a stop.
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
    // Written after the push; the other way round the gate could wake, find nothing and sleep up
    // to a second.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(m->wake, &one, sizeof one);
}

void ConnectionGate::stop()
{
    {
        std::lock_guard lock(m->mutex);
        // Set under the mutex so that a worker between its test and its sleep cannot miss the
        // notification.
        m->stopping = true;
    }
    m->readyChanged.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(m->wake, &one, sizeof one);
    // The joinable tests let stop() run again, as when the destructor follows an explicit call.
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
    // These were never placed, hence never counted, so the plain close is right here.
    for (const int socket : left)
        ::close(socket);
}

} // namespace web
