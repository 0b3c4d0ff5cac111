#pragma once
// The door of the status page: accepted connections wait here, watched by one thread, until their request has
// arrived whole (its head, and the body its Content-Length announces when the page could take one that long); only
// then does a worker take them, and the answer must be written within its own bound. A connection that sends half a
// request, or nothing, thus holds no worker: it is closed when its wait runs out, and the oldest waiting ones give
// way when a peer or the whole page reaches its limit. One address holds at most a few workers, and the last free
// worker is kept for an address that holds none, so a complete request is answered at once however many slow
// clients are open.
// Threads: admit() from the accepting thread, stop() and the destructor from the owner's; the gate's own thread
// and the workers run the rest. One mutex guards the hand-over queues and the counts.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace web {

struct ConnectionLimits
{
    std::chrono::milliseconds requestWait{5000}; // from the accept to the request whole (head and body)
    std::chrono::milliseconds answerWait{2000};  // from a worker's taking it to the last byte of the answer
    std::size_t perPeer = 64;                    // open connections of one address
    std::size_t total = 256;                     // open connections of all addresses
    std::size_t headBytes = 16384;               // a longer head is closed unanswered
    std::size_t bodyBytes = 4096;                // a body announced longer is not waited for (the worker refuses it)
    int workers = 8;
    int workersPerPeer = 2;                      // workers one address may hold at once
};

class ConnectionGate
{
public:
    // `serve` answers one connection on a worker, given the bytes received so far (the head, the body and whatever
    // followed) and the time by which the answer must be written; the gate closes the socket once it returns.
    using Serve =
        std::function<void(int socket, std::string received, std::chrono::steady_clock::time_point answerDeadline)>;

    // Throws std::system_error when the system gives no wake-up descriptor or thread: a gate that could not be woken
    // would only notice new connections at its next time-out.
    ConnectionGate(ConnectionLimits limits, Serve serve);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // Takes over an accepted socket.
    void admit(int socket);
    // Closes every connection that waits, lets the workers finish the ones they serve and joins the threads.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The numeric address of the socket's peer ("127.0.0.1", "::1"); empty when the socket has none.
std::string peerAddress(int socket);

} // namespace web
