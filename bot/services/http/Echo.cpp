#include "services/http/Echo.h"

#include <QtCore/qfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace http {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Name resolution of a host name as echo target may take a while besides the echo wait.
constexpr std::chrono::seconds ExtraTime{10};
constexpr qint64 MaxWaitMs = 2147483000;

struct Run
{
    std::optional<int> exitCode;
    QString output; // stdout and stderr together, or why it did not run
};

int remainingMs(SteadyClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return int(std::clamp<qint64>(left, 0, 1000));
}

// Runs ping with the arguments (no shell), its output read through one pipe, killed when it outlives the deadline.
Run runPing(const QStringList& arguments, SteadyClock::time_point deadline)
{
    Run run;
    std::vector<std::string> args{"ping"};
    for (const QString& argument : arguments)
        args.push_back(QFile::encodeName(argument).toStdString());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The C locale keeps ping's messages in English whatever the user's locale.
    std::vector<std::string> env;
    for (char** item = environ; item && *item; ++item) {
        if (std::strncmp(*item, "LC_", 3) != 0 && std::strncmp(*item, "LANG", 4) != 0)
            env.emplace_back(*item);
    }
    env.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    for (std::string& item : env)
        envp.push_back(item.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.output = QStringLiteral("ping could not be started: ") + QString::fromLocal8Bit(std::strerror(errno));
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t childSignals;
    sigemptyset(&childSignals);
    posix_spawnattr_setsigmask(&attributes, &childSignals);
    sigaddset(&childSignals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &childSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawnError = ::posix_spawnp(&pid, "ping", &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        run.output = QStringLiteral("ping could not be started: ") + QString::fromLocal8Bit(std::strerror(spawnError));
        return run;
    }

    QByteArray output;
    bool hung = false;
    for (;;) {
        if (SteadyClock::now() >= deadline) {
            hung = true;
            break;
        }
        pollfd watch{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&watch, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the end of its output: ping has ended or is about to
        if (output.size() < 65536)
            output.append(buffer, got);
    }
    ::close(pipeFds[0]);
    if (hung)
        ::kill(pid, SIGKILL);
    int status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);

    run.output = QString::fromLocal8Bit(output);
    if (hung) {
        run.output = QStringLiteral("ping did not end in time");
        return run;
    }
    if (done == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (run.output.trimmed().isEmpty())
        run.output = QStringLiteral("ping ended abnormally");
    return run;
}

QString lastLine(const QString& output)
{
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

} // namespace

Echo::~Echo() = default;

PingEcho::PingEcho(QString address) : m_address(std::move(address)) {}

QStringList PingEcho::arguments(const QString& address, std::chrono::milliseconds wait)
{
    const qint64 ms = std::clamp<qint64>(wait.count(), 1, MaxWaitMs);
    const QString seconds = QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return {QStringLiteral("-n"), QStringLiteral("-q"),
            QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("-s"), QStringLiteral("16"),
            QStringLiteral("-W"), seconds,
            QStringLiteral("--"), address};
}

EchoResult PingEcho::interpret(std::optional<int> exitCode, const QString& output)
{
    EchoResult result;
    if (exitCode && *exitCode == 0) {
        result.reply = EchoReply::Answered;
        return result;
    }
    if (exitCode && *exitCode == 1)
        return result;
    result.reply = EchoReply::Failed;
    if (!exitCode) {
        result.failure = FailureKind::Other;
        result.message = output.trimmed();
        return result;
    }
    result.message = lastLine(output);
    if (result.message.isEmpty())
        result.message = QStringLiteral("ping ended with exit code %1").arg(*exitCode);
    static const QLatin1String DnsTexts[] = {QLatin1String("Name or service not known"),
                                             QLatin1String("Temporary failure in name resolution"),
                                             QLatin1String("No address associated with hostname")};
    result.failure = FailureKind::Socket;
    for (const QLatin1String& text : DnsTexts) {
        if (result.message.contains(text, Qt::CaseInsensitive))
            result.failure = FailureKind::SocketDns;
    }
    return result;
}

EchoResult PingEcho::send(std::chrono::milliseconds wait)
{
    const qint64 ms = std::clamp<qint64>(wait.count(), 1, MaxWaitMs);
    const Run run = runPing(arguments(m_address, wait), SteadyClock::now() + std::chrono::milliseconds(ms) + ExtraTime);
    return interpret(run.exitCode, run.output);
}

} // namespace http
