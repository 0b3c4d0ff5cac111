#include "LoopbackHttpServer.h"

#include "TestCertificate.h"

#include <gtest/gtest.h>

#include <chrono>

namespace testsupport {

LoopbackHttpServer::LoopbackHttpServer(Scheme scheme) : m_scheme(scheme)
{
    if (scheme == Scheme::Https) {
        const TestCertificate& certificate = TestCertificate::instance();
        m_server = std::make_unique<httplib::SSLServer>(certificate.certFile().c_str(), certificate.keyFile().c_str());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    m_server->set_tcp_nodelay(true);
    // stop() waits for every connection's worker, and a worker waits out the idle time of a connection that the
    // program keeps open for its next GET: the library's default of 5 s made each stop that long.
    m_server->set_keep_alive_timeout(1);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop();
}

void LoopbackHttpServer::start(int port)
{
    ASSERT_TRUE(m_server->is_valid()) << "the test server could not load its certificate";
    if (m_thread.joinable())
        return; // serving already
    if (port == 0 && m_port > 0)
        port = m_port;
    const int bound = port == 0 ? m_server->bind_to_any_port("127.0.0.1")
                                : (m_server->bind_to_port("127.0.0.1", port) ? port : -1);
    ASSERT_GT(bound, 0) << "the test server could not bind to 127.0.0.1";
    m_port = bound;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() before the accept loop runs would be lost, so wait until it does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(m_server->is_running()) << "the test server did not start";
}

void LoopbackHttpServer::stop()
{
    if (!m_thread.joinable())
        return;
    m_server->stop();
    m_thread.join();
}

std::string LoopbackHttpServer::url(const std::string& path) const
{
    return std::string(m_scheme == Scheme::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace testsupport
