#pragma once
// The door of the status page: accepted connections wait here, watched by one thread, until their request head has
// arrived whole; only then does a worker take them. A connection that sends half a head, or nothing, thus holds no
// worker: it is closed when its head wait runs out, and the oldest waiting ones give way when a peer or the whole
// page reaches its limit, so a complete request is answered at once however many idle connections are open.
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
    std::chrono::milliseconds headWait{5000}; // from the accept to the blank line that ends the head
    std::size_t perPeer = 64;                 // open connections of one address
    std::size_t total = 256;                  // open connections of all addresses
    std::size_t headBytes = 16384;            // a longer head is closed unanswered
    int workers = 8;
};

class ConnectionGate
{
public:
    // `serve` answers one connection on a worker, given the bytes received so far (the head and whatever followed
    // it); the gate closes the socket once it returns.
    using Serve = std::function<void(int socket, std::string received)>;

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
