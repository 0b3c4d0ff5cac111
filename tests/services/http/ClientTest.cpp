/*
 * Drives http::Client against servers on the loopback address and checks what goes over the wire
 * and how each outcome is reported. A raw socket server keeps the exact request bytes, a TLS
 * server with a test certificate supplies replies, errors and stalls, and a SOCKS peer stands
 * between client and target for the proxy cases. The extra CA file and the request counters are
 * state of the whole process, so the fixture sets and clears the first and the counter test resets
 * the second. Handlers run on the server's threads and share locals with the test, so these are
 * guarded by a mutex.
 */
#include "services/http/Client.h"
#include "services/http/Counters.h"
#include "LoopbackHttpServer.h"
#include "SocksPeers.h"
#include "TestCertificate.h"
#include "services/http/Request.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;

// Takes one plain HTTP request on 127.0.0.1 and keeps its bytes, so the test sees the header lines in order.
class RawHttpServer
{
public:
    RawHttpServer()
    {
        // The socket listens before the thread starts, so the port is known to url() at once and a
        // client that connects before accept() runs waits in the queue.
        m_listener = testsupport::listenOnLoopback(1, &m_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: shutdown wakes a thread still blocked in accept() when no client ever
    // came, as Linux does for a listening socket, and join would hang without it. Closing comes
    // last, so the descriptor's number can't be reused while the thread still works with it.
    ~RawHttpServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // Blocks until serve() has finished, for 10 seconds at most, and then returns a copy made
    // under the lock. The text is empty if nothing arrived in that time.
    std::string request()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait_for(lock, 10s, [this] { return m_finished; });
        return m_request;
    }

private:
    // Serves a single connection and then ends, so a test needs a new object for each request. The
    // finished flag is set even if accept() fails, which lets request() return at once instead of
    // waiting out its 10 seconds.
    void serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        std::string data;
        if (client >= 0) {
            char buffer[4096];
            // The blank line ends the header. One read may bring just a part of it, so the search
            // runs over everything gathered so far; a body would not be waited for, which is
            // enough for a GET.
            while (data.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                data.append(buffer, std::size_t(got));
            }
            // Content-Length has to match the two bytes of ok, and Connection: close tells the
            // client not to keep a connection that is closed right after.
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!::write(client, reply.data(), reply.size());
            ::close(client);
        }
        // The text and the flag change under the mutex that request() waits with, so a waiter
        // can't miss the notification between its test of the flag and its sleep.
        std::lock_guard lock(m_mutex);
        m_request = data;
        m_finished = true;
        m_done.notify_all();
    }

    int m_listener = -1;
    int m_port = 0;
    // Declared before the mutex and the condition it uses, which is fine only because the thread
    // is started in the constructor's body, when all members exist. Starting it in the initializer
    // list would break that.
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::string m_request;
    bool m_finished = false;
};

// The loopback TLS server's certificate is accepted only while its CA file is set. The setting is
// global, so the destructor clears it even after a test that has changed it.
class HttpClient : public ::testing::Test
{
protected:
    HttpClient() { http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile())); }
    ~HttpClient() override { http::setExtraCaFile({}); }

    static QString q(const std::string& text) { return QString::fromStdString(text); }
};

TEST_F(HttpClient, SendsHttp11WithTheHeaderLinesInOrderAndTheUserAgent)
{
    RawHttpServer server;
    http::Client client;
    client.setHeaders(QStringList{QStringLiteral("Key:k1")} + http::standardHeaders());
    client.setUserAgent(http::UserAgent.toString());
    const http::Response response = client.get(q(server.url("/path?a=1")));
    ASSERT_TRUE(response.ok()) << response.message.toStdString();
    EXPECT_EQ(response.body, QByteArray("ok"));

    const std::string request = server.request();
    // rfind with position 0 tests the beginning of the text only, so the request line must come
    // first.
    EXPECT_EQ(request.rfind("GET /path?a=1 HTTP/1.1\r\n", 0), 0u) << request;
    const std::string lines[] = {"Key:k1", "Connection:Keep-alive", "Content-Type:application/x-www-form-urlencoded",
                                 "Accept-Charset:utf-8", "Accept:application/json, text/javascript, */*; q=0.01"};
    std::size_t previous = 0;
    for (const std::string& line : lines) {
        // The line breaks on both sides make this a match of the whole line, exactly as given,
        // with no space after the colon. The position has to grow from line to line, which proves
        // the order and not just the presence.
        const std::size_t at = request.find("\r\n" + line + "\r\n");
        ASSERT_NE(at, std::string::npos) << line << "\n" << request;
        EXPECT_GT(at, previous) << line << " is out of order";
        previous = at;
    }
    EXPECT_NE(
        request.find("\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64; rv:56.0) Gecko/20100101 Firefox/56.0\r\n"),
        std::string::npos)
        << request;
}

TEST_F(HttpClient, HttpsTrustsTheExtraCaAndRefusesAnUnknownOne)
{
    LoopbackHttpServer server;
    server.server().Get("/ok", [](const httplib::Request&, httplib::Response& reply) {
        reply.set_content("{\"result\":\"Ok\"}", "application/json");
    });
    ASSERT_NO_FATAL_FAILURE(server.start());

    http::Client client;
    http::Response response = client.get(q(server.url("/ok")));
    ASSERT_TRUE(response.ok()) << response.message.toStdString();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
    EXPECT_EQ(response.body, QByteArray("{\"result\":\"Ok\"}"));

    // Same client, same thread, same address: the GET before this one succeeded and may have left
    // a connection open. The request must still fail, so a change of the CA file has to take
    // effect on connections already made.
    http::setExtraCaFile({});
    response = client.get(q(server.url("/ok")));
    EXPECT_EQ(response.failure, http::FailureKind::Other);
    EXPECT_TRUE(response.message.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        << response.message.toStdString();
    EXPECT_FALSE(response.proxyFault);
}

TEST_F(HttpClient, GetsKeepTheirThreadsConnectionWhileOrdersOpenTheirOwn)
{
    // The client's port on the server tells the connection: a GET may ride the last GET's connection, a POST or a
    // DELETE (an order placed or cancelled) never rides a kept one, and a thread has its own.
    LoopbackHttpServer server;
    // The handler is called on the server's threads, while the test reads the list on its own.
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> seen;
    const auto record = [&](const httplib::Request& request, httplib::Response& reply) {
        std::lock_guard lock(mutex);
        seen.emplace_back(request.method, request.remote_port);
        reply.set_content("ok", "text/plain");
    };
    server.server().Get("/r", record);
    server.server().Post("/r", record);
    server.server().Delete("/r", record);
    ASSERT_NO_FATAL_FAILURE(server.start());

    // The requests go out one after another, so their order in the list is fixed: 0 and 1 are
    // GETs, 2 and 3 POSTs, 4 the DELETE, 5 a GET by a second client on this thread, 6 a GET on
    // another thread. Entry 5 shares the port of entry 0, so the kept connection belongs to the
    // thread and not to the client object.
    http::Client client;
    const QString url = q(server.url("/r"));
    ASSERT_TRUE(client.get(url).ok());
    ASSERT_TRUE(client.get(url).ok());
    ASSERT_TRUE(client.post(url, "a=1").ok());
    ASSERT_TRUE(client.post(url, "a=2").ok());
    ASSERT_TRUE(client.del(url).ok());
    ASSERT_TRUE(http::Client().get(url).ok()) << "another client on the same thread";
    std::thread([&] { EXPECT_TRUE(http::Client().get(url).ok()); }).join();

    std::lock_guard lock(mutex);
    // Guards the fixed indexes below, and also shows that none of the seven requests was sent
    // twice.
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[1].second, seen[0].second) << "the second GET on the first one's connection";
    EXPECT_EQ(seen[5].second, seen[0].second);
    // Each of these four is compared with all the others, later ones included, so its connection
    // was neither taken over from an earlier request nor left for a later one.
    for (const std::size_t own : {2, 3, 4, 6}) {
        SCOPED_TRACE(seen[own].first);
        for (std::size_t other = 0; other < seen.size(); ++other) {
            if (other != own) {
                EXPECT_NE(seen[own].second, seen[other].second) << "request " << other;
            }
        }
    }
}

TEST_F(HttpClient, ClassifiesStatusRefusalAndStall)
{
    // The stalled handler holds references to these locals. They are declared before the server
    // and so are destroyed after it.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    LoopbackHttpServer server;
    server.server().Get("/boom", [](const httplib::Request&, httplib::Response& reply) {
        reply.status = 500;
        reply.set_content("oops", "text/plain");
    });
    server.server().Get("/stall", [&](const httplib::Request&, httplib::Response& reply) {
        std::unique_lock lock(mutex);
        released.wait_for(lock, 30s, [&] { return release; });
        reply.set_content("late", "text/plain");
    });
    ASSERT_NO_FATAL_FAILURE(server.start());

    http::Client client;
    // Short enough to keep the test quick, and far below the handler's 30 seconds, so the client
    // gives up first.
    client.setReadTimeout(150ms);
    http::Response response = client.get(q(server.url("/boom")));
    EXPECT_EQ(response.failure, http::FailureKind::HttpStatus);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.message, QStringLiteral("HTTP/1.1 500 Internal Server Error"));
    // A status error still carries the body, so a caller can read the server's explanation.
    EXPECT_EQ(response.body, QByteArray("oops"));

    response = client.get(q(server.url("/stall")));
    EXPECT_EQ(response.failure, http::FailureKind::ReadTimeout) << response.message.toStdString();
    {
        // Lets the handler go as soon as the client has given up; otherwise its thread would sit
        // out the rest of its 30 seconds.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();

    // No one listens on this port, so the connection is refused before TLS or HTTP begin. Without
    // a proxy such a failure must not be blamed on one.
    const int deadPort = testsupport::unusedLoopbackPort();
    response = client.get(QStringLiteral("https://127.0.0.1:%1/").arg(deadPort));
    EXPECT_EQ(response.failure, http::FailureKind::Socket) << response.message.toStdString();
    EXPECT_FALSE(response.message.isEmpty());
    EXPECT_FALSE(response.proxyFault);
}

// The stall outlasts the default limit, so a zero taken as no limit would end in the late reply
// and not in ReadTimeout. The handler's 60 seconds must therefore stay above DefaultReadTimeout,
// and this test takes at least that default to run.
TEST_F(HttpClient, AReadTimeOutOfZeroMeansTheDefaultNotNone)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    LoopbackHttpServer server;
    server.server().Get("/stall", [&](const httplib::Request&, httplib::Response& reply) {
        std::unique_lock lock(mutex);
        released.wait_for(lock, 60s, [&] { return release; });
        reply.set_content("late", "text/plain");
    });
    ASSERT_NO_FATAL_FAILURE(server.start());

    http::Client client;
    client.setReadTimeout(0ms);
    const auto started = std::chrono::steady_clock::now();
    const http::Response response = client.get(q(server.url("/stall")));
    const auto waited = std::chrono::steady_clock::now() - started;
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_EQ(response.failure, http::FailureKind::ReadTimeout) << response.message.toStdString();
    // The lower bound rules out the other misreading, a zero that expires at once.
    EXPECT_GE(waited, http::Client::DefaultReadTimeout);
}

TEST_F(HttpClient, TheReadTimeOutCountsSilenceNotTheWholeReply)
{
    LoopbackHttpServer server;
    server.server().Get("/trickle", [](const httplib::Request&, httplib::Response& reply) {
        reply.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // The offset is the number of bytes sent so far, so the reply ends after six calls
            // that write one byte each.
            if (offset >= 6) {
                sink.done();
                return true;
            }
            // The fake server's own pace: a byte every 60 ms, 360 ms in all.
            std::this_thread::sleep_for(60ms);
            sink.write("x", 1);
            return true;
        });
    });
    ASSERT_NO_FATAL_FAILURE(server.start());
    http::Client client;
    // Lies between the 60 ms gap and the 360 ms total: a limit on the whole reply would fail here,
    // while one on silence starts anew with each byte.
    client.setReadTimeout(250ms);
    const http::Response response = client.get(q(server.url("/trickle")));
    ASSERT_TRUE(response.ok()) << response.message.toStdString();
    EXPECT_EQ(response.body, QByteArray("xxxxxx"));
}

TEST_F(HttpClient, OnlyFailuresOfTheProxyItselfAreProxyFaults)
{
    std::string whyNot;
    // The peer demands this login. If it can't be started, the test is skipped with the reason
    // instead of failing.
    const auto peer = testsupport::SocksPeer::startMicrosocks(&whyNot, "user", "secret");
    if (!peer)
        GTEST_SKIP() << whyNot;
    http::ProxySettings proxy;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = quint16(peer->port());
    proxy.login = QStringLiteral("user");
    proxy.password = QStringLiteral("wrong");
    http::Client client;
    client.setProxy(proxy);
    // Nothing listens there, so no case below can succeed and all three end as Socket. Only
    // proxyFault tells them apart: a refused login and a dead proxy port set it, a target refused
    // through a working proxy does not.
    const QString deadTarget = QStringLiteral("https://127.0.0.1:%1/").arg(testsupport::unusedLoopbackPort());

    http::Response response = client.get(deadTarget);
    EXPECT_EQ(response.failure, http::FailureKind::Socket) << response.message.toStdString();
    EXPECT_TRUE(response.proxyFault) << "a refused login: " << response.message.toStdString();

    proxy.password = QStringLiteral("secret");
    // The changed settings are handed over again before each request, since the client is reused
    // for all three cases.
    client.setProxy(proxy);
    response = client.get(deadTarget);
    EXPECT_EQ(response.failure, http::FailureKind::Socket) << response.message.toStdString();
    EXPECT_FALSE(response.proxyFault) << "the target refused, the proxy works: " << response.message.toStdString();

    proxy.port = quint16(testsupport::unusedLoopbackPort());
    client.setProxy(proxy);
    response = client.get(deadTarget);
    EXPECT_EQ(response.failure, http::FailureKind::Socket) << response.message.toStdString();
    EXPECT_TRUE(response.proxyFault) << "nobody listens on the proxy's port: " << response.message.toStdString();
}

TEST_F(HttpClient, CountersTakeEveryRequestWithItsRoundTripFailuresIncluded)
{
    LoopbackHttpServer server;
    server.server().Get("/ok", [](const httplib::Request&, httplib::Response& reply) {
        reply.set_content("{}", "application/json");
    });
    server.server().Get("/boom", [](const httplib::Request&, httplib::Response& reply) { reply.status = 500; });
    ASSERT_NO_FATAL_FAILURE(server.start());
    http::Client client;
    (void)client.get(q(server.url("/ok"))); // the first connection's set-up stays out of the figures below

    // The counters are shared by the whole process and already hold the requests made so far, the
    // warm-up included.
    http::resetCounters();
    EXPECT_EQ(http::counters().requests, 0u);
    EXPECT_EQ(http::counters().roundTrips.count(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.get(q(server.url("/ok"))).ok());
    // Only a GET route exists for this path, so the POST gets an error status. Together with the
    // good GET, the 500 and the refused connection that makes the four requests counted below.
    EXPECT_TRUE(client.post(q(server.url("/ok")), "a=1").failure == http::FailureKind::HttpStatus);
    EXPECT_EQ(client.get(q(server.url("/boom"))).status, 500);
    EXPECT_EQ(client.get(QStringLiteral("https://127.0.0.1:%1/").arg(testsupport::unusedLoopbackPort())).failure,
              http::FailureKind::Socket);
    const auto wall = std::chrono::steady_clock::now() - start;
    const http::Counters read = http::counters();
    EXPECT_EQ(read.requests, 4u);
    EXPECT_GT(read.roundTrips.count(), 0);
    // The requests ran one after another between the two clock readings, so their summed round
    // trips can't exceed the wall time. Requests in parallel would break this bound.
    EXPECT_LE(read.roundTrips, wall);
}

} // namespace
