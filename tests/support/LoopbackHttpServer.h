#pragma once
// A cpp-httplib server on 127.0.0.1 at a port the OS chooses, plain or HTTPS with the test certificate, running
// on its own thread from start() until stop() or its end. Handlers are registered on server() before start();
// they run on the server's worker threads.

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace testsupport {

class LoopbackHttpServer
{
public:
    enum class Scheme { Http, Https };

    explicit LoopbackHttpServer(Scheme scheme = Scheme::Https);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    httplib::Server& server() { return *m_server; }
    // Binds (to `port`, 0: one the OS chooses), starts serving and returns once requests are accepted. Fails the
    // test when it cannot bind. Again after stop(): the port given, or the one of before.
    void start(int port = 0);
    void stop();

    int port() const { return m_port; }
    // "https://127.0.0.1:<port>" + path
    std::string url(const std::string& path) const;

private:
    Scheme m_scheme;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
};

} // namespace testsupport
