// The status page's answer time to an authorised GET while other connections are open: none; 200 idle ones, each
// holding half a request head, from one address (its oldest give way at the per-address limit) and from four
// addresses (all stay open); and authorised slow POSTs, whole heads whose 64-byte bodies come one byte every 2 s,
// 64 from the asking address and 256 from four others (127.0.0.2..5). The other connections are opened again before
// each GET where the server closed them. Loopback only; each case is 30 GETs, a few seconds at most.

#include "Brief.h"
#include "LoopbackConnection.h"
#include "TempDir.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "ui/web/WebServer.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qfile.h>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

const std::string Password = "bench-pass";

// The whole answer to one GET with the password; false when none came.
bool getPage(int port)
{
    const int fd = testsupport::connectFrom("127.0.0.1", port);
    if (fd < 0)
        return false;
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " +
                                QByteArray(("user:" + Password).c_str()).toBase64().toStdString() + "\r\n\r\n";
    std::string answer;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[8192];
        for (;;) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 30000) <= 0)
                break;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            answer.append(buffer, std::size_t(got));
        }
    }
    ::close(fd);
    return answer.rfind("HTTP/1.1 200 ", 0) == 0;
}

enum Flood { IdleHeads, SlowPosts };

void PageAnswerBesideOtherConnections(benchmark::State& state)
{
    const int idle = int(state.range(0));
    const int addresses = int(state.range(1));
    const auto flood = Flood(state.range(2));
    const int firstAddress = int(state.range(3));
    testsupport::TempDir dir;
    services::setProgramFolderOverride(QFile::decodeName(QByteArray::fromStdString(dir.path().string())) + u'/');
    SetConfValue(conf::section::core, conf::key::WebServerPassword, QString::fromStdString(Password));
    {
        WebServer server;
        if (!server.activate(QStringLiteral("127.0.0.1"), QStringLiteral("0"))) {
            state.SkipWithError("the server did not start");
            services::clearProgramFolderOverride();
            return;
        }
        using Clock = std::chrono::steady_clock;
        std::vector<int> connections;
        std::vector<Clock::time_point> lastByte;
        std::vector<std::string> sources;
        for (int i = 0; i < idle; ++i)
            sources.push_back("127.0.0." + std::to_string(firstAddress + i % std::max(addresses, 1)));
        const std::string opening =
            flood == IdleHeads
                ? "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                : "POST /botstopstart HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " +
                      QByteArray(("user:" + Password).c_str()).toBase64().toStdString() +
                      "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 64\r\n\r\n";
        double longest = 0;
        for (auto _ : state) {
            connections.resize(sources.size(), -1);
            lastByte.resize(sources.size());
            const auto now = Clock::now();
            for (std::size_t i = 0; i < sources.size(); ++i) {
                if (connections[i] >= 0 && !testsupport::closedByServer(connections[i])) {
                    if (flood == SlowPosts && now - lastByte[i] >= std::chrono::seconds(2)) {
                        ::send(connections[i], "c", 1, MSG_NOSIGNAL);
                        lastByte[i] = now;
                    }
                    continue;
                }
                if (connections[i] >= 0)
                    ::close(connections[i]);
                connections[i] = testsupport::connectFrom(sources[i], server.port());
                if (connections[i] >= 0)
                    ::send(connections[i], opening.data(), opening.size(), MSG_NOSIGNAL);
                lastByte[i] = now;
            }
            const auto start = std::chrono::steady_clock::now();
            const bool answered = getPage(server.port());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!answered) {
                state.SkipWithError("the page was not answered");
                break;
            }
            longest = std::max(longest, seconds);
            state.SetIterationTime(seconds);
        }
        state.counters["longest_ms"] = longest * 1000;
        for (const int fd : connections) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    services::clearProgramFolderOverride();
}
BENCHMARK(PageAnswerBesideOtherConnections)
    ->ArgNames({"others", "addresses", "slow_posts", "first_address"})
    ->Args({0, 1, IdleHeads, 1})
    ->Args({200, 1, IdleHeads, 1})
    ->Args({200, 4, IdleHeads, 1})
    ->Args({64, 1, SlowPosts, 1})
    ->Args({256, 4, SlowPosts, 2})
    ->UseManualTime()
    ->Iterations(korvexbench::iterations(30))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
