#pragma once
// The control port of the fake_exchange command: plain HTTP on 127.0.0.1, every answer JSON ({"ok":true,...}, or
// status 400 {"error":"..."} for a bad or missing parameter). It moves the fake's market, fills orders, arms faults
// and holds, takes the exchange port down and up, reads the request log, and sends the market stream's messages.
// Parameters come in the query string or a form body.

#include "FakeExchange.h"
#include "FakeMarketStream.h"
#include "LoopbackHttpServer.h"

#include <functional>
#include <mutex>

namespace testsupport::fakeserver {

class ControlServer
{
public:
    // `quit` is called (from a server thread) when /quit asks the process to end.
    ControlServer(FakeExchange& fake, FakeMarketStream& stream, std::function<void()> quit);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool start(int port);
    int port() const { return m_server.port(); }
    void stop();

private:
    enum class Down { No, Refusing, Silent };

    void route();
    // /down and /up: the exchange port refused, silent (a socket that listens and is never read) or served.
    void takeDown(Down mode);
    bool bringUp();

    FakeExchange& m_fake;
    FakeMarketStream& m_stream;
    std::function<void()> m_quit;
    LoopbackHttpServer m_server{LoopbackHttpServer::Scheme::Http};
    std::mutex m_mutex; // /down and /up come on server threads
    Down m_down = Down::No;
    int m_silentSocket = -1;
};

} // namespace testsupport::fakeserver
