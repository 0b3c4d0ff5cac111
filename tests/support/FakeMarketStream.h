#pragma once
// A combined market stream for the pump recorders: a websocket server over TLS (the test certificate) on
// 127.0.0.1 at a port the OS chooses, on a thread of its own. It upgrades GET "/stream?streams=a/b" requests,
// records their paths, sends each queued message as one text frame {"stream":…,"data":…} to the connections that
// subscribed to its stream (a message waits until one did), answers pings and closes every connection on demand.
// Any thread: the queue and the records sit behind one mutex.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeMarketStream
{
public:
    FakeMarketStream();
    ~FakeMarketStream();
    FakeMarketStream(const FakeMarketStream&) = delete;
    FakeMarketStream& operator=(const FakeMarketStream&) = delete;

    int port() const;
    // "127.0.0.1:<port>", the host a recorder script connects to.
    std::string host() const;
    // The file a client trusts (WEBSOCKET_CLIENT_CA_BUNDLE for the recorders).
    static std::string caFile();

    // The request paths of every upgraded connection, in order.
    std::vector<std::string> paths() const;
    // Connections that are open now.
    int openConnections() const;
    bool waitForConnections(int count, std::chrono::milliseconds timeout) const;
    // Waits until every queued message was sent.
    bool waitUntilSent(std::chrono::milliseconds timeout) const;

    // Queues one message of `stream` ("btcusdt@kline_1m"); `data` is the payload's JSON text.
    void send(const std::string& stream, const std::string& data);
    // Sends a close frame to every connection and shuts them down.
    void closeAll();

    // Payloads shaped like the exchange's: a one-minute kline and an aggregate trade.
    static std::string kline(const std::string& symbol, std::int64_t closeMs, const std::string& close,
                             const std::string& volume, bool closed);
    static std::string aggTrade(const std::string& symbol, std::int64_t timeMs, const std::string& price);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace testsupport
