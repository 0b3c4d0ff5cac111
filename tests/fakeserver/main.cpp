// fake_exchange: the tests' fake exchange served as a process of its own, so that the program as it ships can be
// pointed at it. Test-only: built with the tests, never installed.
//
//   fake_exchange --dialect EXMO|BINANCE|YOBIT|HITBTC|KUNA --ready-file FILE [--cert-dir DIR] [--port N]
//                 [--control-port N] [--key K] [--secret S] [--layout compact|spaced|reversed|bare|documented]
//                 [--lean] [--market FILE] [--answer-delay-ms N]
//
// Once both ports listen on 127.0.0.1 it writes FILE (atomically) as
//   {"pid":…,"dialect":"BINANCE","port":…,"controlPort":…,"caFile":"/abs/ca.pem","hosts":{"BINANCE":"127.0.0.1:…"},
//    "streamHost":"127.0.0.1:…"}
// where "hosts" are the [ExchangeHosts] keys of conf.conf that must name it and "streamHost" the market stream
// (websocket over TLS, the same CA) that the pump's recorders take from [core] PumpStreamHost. --lean: Binance's conditional order
// members left out, which the fake does for every order without a stop price or iceberg quantity anyway. SIGTERM,
// SIGINT or POST /quit on the control port end it with status 0.

#include "ControlServer.h"
#include "FakeExchange.h"
#include "FakeMarketStream.h"
#include "FakeStateJson.h"
#include "TestCertificate.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using namespace testsupport;
using namespace testsupport::fakeserver;
using namespace Qt::StringLiterals;

namespace {

struct Options
{
    ExchangeDialect dialect = ExchangeDialect::Binance;
    std::string readyFile;
    std::string certDir;
    int port = 0;
    int controlPort = 0;
    std::string key = "key";
    std::string secret = "secret";
    FakeLayout layout;
    std::string market;
    int answerDelayMs = 0;
};

int usage(const std::string& problem)
{
    std::fprintf(stderr,
                 "fake_exchange: %s\n"
                 "usage: fake_exchange --dialect EXMO|BINANCE|YOBIT|HITBTC|KUNA --ready-file FILE [--cert-dir DIR]\n"
                 "       [--port N] [--control-port N] [--key K] [--secret S]\n"
                 "       [--layout compact|spaced|reversed|bare|documented] [--lean] [--market FILE]\n"
                 "       [--answer-delay-ms N]\n",
                 problem.c_str());
    return 2;
}

std::optional<int> portNumber(const std::string& text, int highest)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > highest)
        return std::nullopt;
    return int(value);
}

// The options; the problem's text when they are not usable.
std::optional<std::string> parse(int argc, char** argv, Options& options)
{
    bool dialectGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--lean")
            continue;
        if (i + 1 >= argc)
            return option + " needs a value";
        const std::string value = argv[++i];
        if (option == "--dialect") {
            const std::optional<ExchangeDialect> dialect = dialectNamed(value);
            if (!dialect)
                return "no such dialect: " + value;
            options.dialect = *dialect;
            dialectGiven = true;
        } else if (option == "--ready-file") {
            options.readyFile = value;
        } else if (option == "--cert-dir") {
            options.certDir = value;
        } else if (option == "--port" || option == "--control-port" || option == "--answer-delay-ms") {
            const std::optional<int> number = portNumber(value, option == "--answer-delay-ms" ? 3600000 : 65535);
            if (!number)
                return option + " takes a number: " + value;
            (option == "--port" ? options.port : option == "--control-port" ? options.controlPort
                                                                             : options.answerDelayMs) = *number;
        } else if (option == "--key") {
            options.key = value;
        } else if (option == "--secret") {
            options.secret = value;
        } else if (option == "--layout") {
            const std::optional<FakeLayout> layout = layoutNamed(value);
            if (!layout)
                return "no such layout: " + value;
            options.layout = *layout;
        } else if (option == "--market") {
            options.market = value;
        } else {
            return "unknown option " + option;
        }
    }
    if (!dialectGiven)
        return std::string("--dialect is needed");
    if (options.readyFile.empty())
        return std::string("--ready-file is needed");
    return std::nullopt;
}

std::optional<std::string> loadMarket(const std::string& path, FakeState& state)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "cannot read " + path;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        return path + " is no JSON object: " + error.errorString().toStdString();
    return applyMarket(document.object(), state);
}

bool writeReadyFile(const Options& options, const FakeExchange& fake, int controlPort, const std::string& caFile,
                    const FakeMarketStream& stream)
{
    QJsonObject hosts;
    for (const std::string& key : fake.hostKeys())
        hosts.insert(QString::fromStdString(key), QStringLiteral("127.0.0.1:%1").arg(fake.port()));
    const QJsonObject ready{{u"pid"_s, qint64(getpid())},
                            {u"dialect"_s, QString::fromStdString(dialectName(options.dialect))},
                            {u"port"_s, fake.port()},
                            {u"controlPort"_s, controlPort},
                            {u"caFile"_s, QString::fromStdString(std::filesystem::absolute(caFile).string())},
                            {u"hosts"_s, hosts},
                            {u"streamHost"_s, QString::fromStdString(stream.host())}};
    // A reader that sees the file sees it whole.
    const std::string temporary = options.readyFile + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << QJsonDocument(ready).toJson(QJsonDocument::Compact).toStdString() << '\n';
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), options.readyFile.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<std::string> problem = parse(argc, argv, options))
        return usage(*problem);

    // Blocked before any thread starts, so that every thread inherits it and only the wait below takes them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    FakeState state = fakeserver::startState();
    if (!options.market.empty())
        if (const std::optional<std::string> problem = loadMarket(options.market, state))
            return usage(*problem);

    if (!options.certDir.empty())
        TestCertificate::keepIn(std::filesystem::absolute(options.certDir).string());
    const std::string caFile = TestCertificate::instance().caFile();

    FakeExchange fake(options.dialect);
    fake.setCredentials(options.key, options.secret);
    fake.setLayout(options.layout);
    fake.setAnswerDelay(std::chrono::milliseconds(options.answerDelayMs));
    fake.edit([&state](FakeState& served) {
        // The dialect's own habits of its account stay (HitBTC's commission in the quote currency).
        state.commissionInQuote = served.commissionInQuote;
        served = state;
    });
    fake.runClock();
    if (!fake.serve(options.port)) {
        std::fprintf(stderr, "fake_exchange: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    FakeMarketStream stream;
    ControlServer control(fake, stream, [] { kill(getpid(), SIGTERM); });
    if (!control.start(options.controlPort)) {
        std::fprintf(stderr, "fake_exchange: cannot listen on 127.0.0.1:%d for control\n", options.controlPort);
        return 1;
    }
    if (!writeReadyFile(options, fake, control.port(), caFile, stream)) {
        std::fprintf(stderr, "fake_exchange: cannot write %s\n", options.readyFile.c_str());
        return 1;
    }
    std::printf("fake_exchange: %s on 127.0.0.1:%d, control on 127.0.0.1:%d\n", dialectName(options.dialect).c_str(),
                fake.port(), control.port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&ending, &received);
    control.stop();
    return 0;
}
