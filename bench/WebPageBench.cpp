// The status page's answer time to an authorised GET while idle connections, each holding half a request head, are
// open: none, 200 from one address (its oldest give way at the per-address limit) and 200 from four addresses (all
// stay open). The idle connections are opened again before each GET where the server closed them.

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

void PageAnswerBesideIdleConnections(benchmark::State& state)
{
    const int idle = int(state.range(0));
    const int addresses = int(state.range(1));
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
        std::vector<int> connections;
        std::vector<std::string> sources;
        for (int i = 0; i < idle; ++i)
            sources.push_back("127.0.0." + std::to_string(1 + i % std::max(addresses, 1)));
        const std::string half = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        double longest = 0;
        for (auto _ : state) {
            connections.resize(sources.size(), -1);
            for (std::size_t i = 0; i < sources.size(); ++i) {
                if (connections[i] >= 0 && !testsupport::closedByServer(connections[i]))
                    continue;
                if (connections[i] >= 0)
                    ::close(connections[i]);
                connections[i] = testsupport::connectFrom(sources[i], server.port());
                if (connections[i] >= 0)
                    ::send(connections[i], half.data(), half.size(), MSG_NOSIGNAL);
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
BENCHMARK(PageAnswerBesideIdleConnections)
    ->ArgNames({"idle", "addresses"})
    ->Args({0, 1})
    ->Args({200, 1})
    ->Args({200, 4})
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
