/*
 * Spawns a program as a child process, waits for the JSON ready file it writes, then reaches it
 * over HTTP on the ports named there. waitReady has to succeed before exchange or control is of
 * use, because the ports stay -1 until the file is read. The child is reaped once, in waitEnd or
 * in the destructor, and m_reaped keeps its pid from being signalled after that.
 */
#include "FakeExchangeProcess.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace testsupport {

namespace {

// Clamped at 0 because poll takes a negative time-out as no limit: 3 ms past the deadline gives 0,
// and poll returns at once.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

} // namespace

FakeExchangeProcess::FakeExchangeProcess(const std::string& program, const std::string& dialect,
                                         const std::string& folder, const std::vector<std::string>& arguments)
    : m_readyFile((std::filesystem::path(folder) / "fake-ready.json").string())
{
    // The file of an earlier process in the folder would be taken for this one's.
    std::filesystem::remove(m_readyFile);
    std::vector<std::string> texts{program, "--dialect", dialect, "--ready-file", m_readyFile};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // These pointers go into the strings of texts, so texts has to be complete first: a later
    // insert could move the strings and leave the pointers dangling.
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        // The other methods test for -1 before they signal, since kill with pid -1 reaches every
        // process this one may signal.
        m_pid = -1;
        return;
    }
    // The process's own descriptor: a wait on it ends when that process ends, whatever reuses its pid later.
    m_pidFd = int(syscall(SYS_pidfd_open, m_pid, 0));
}

FakeExchangeProcess::~FakeExchangeProcess()
{
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_pidFd >= 0)
        close(m_pidFd);
}

bool FakeExchangeProcess::waitReady(std::chrono::milliseconds bound)
{
    if (m_pid <= 0 || m_pidFd < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The file comes by a rename into its folder: watched there, together with the process's end.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return false;
    // Watching starts before the first look, so a file that arrives in between still leaves an
    // event. Other files wake the loop too (the writer closes its .tmp file before the rename),
    // hence the fresh look in each round.
    inotify_add_watch(watch, std::filesystem::path(m_readyFile).parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    bool there = std::filesystem::exists(m_readyFile);
    while (!there) {
        pollfd waits[2] = {{watch, POLLIN, 0}, {m_pidFd, POLLIN, 0}};
        // A time-out, a poll error or the child's end leaves the loop with `there` still false,
        // even if the file arrived in the same round.
        if (poll(waits, 2, millisecondsLeft(deadline)) <= 0 || (waits[1].revents & POLLIN))
            break;
        char events[4096];
        // Left-over events would make the next poll return at once. The descriptor is
        // non-blocking, so read fails when the queue is empty.
        while (read(watch, events, sizeof events) > 0) {
        }
        there = std::filesystem::exists(m_readyFile);
    }
    close(watch);
    if (!there)
        return false;
    QFile file(QString::fromStdString(m_readyFile));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    m_readyText = text.toStdString();
    const QJsonObject ready = QJsonDocument::fromJson(text).object();
    m_readyPid = pid_t(ready.value(QLatin1String("pid")).toInteger(-1));
    m_port = ready.value(QLatin1String("port")).toInt(-1);
    m_controlPort = ready.value(QLatin1String("controlPort")).toInt(-1);
    m_caFile = ready.value(QLatin1String("caFile")).toString().toStdString();
    const QJsonObject hosts = ready.value(QLatin1String("hosts")).toObject();
    for (auto it = hosts.begin(); it != hosts.end(); ++it)
        m_hosts[it.key().toStdString()] = it.value().toString().toStdString();
    // Text that does not parse gives an empty object, so the ports get their -1 defaults and fail
    // here; pid and hosts are not checked.
    return m_port > 0 && m_controlPort > 0 && !m_caFile.empty();
}

int FakeExchangeProcess::waitEnd(std::chrono::milliseconds bound)
{
    if (m_pid <= 0 || m_reaped)
        return -1;
    pollfd ended{m_pidFd, POLLIN, 0};
    if (m_pidFd >= 0 && poll(&ended, 1, int(bound.count())) <= 0)
        kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_reaped = true;
    // A child that exits with 3 gives 3; one ended by a signal, the SIGKILL above included, gives
    // -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FakeExchangeProcess::end(int signal, std::chrono::milliseconds bound)
{
    if (m_pid <= 0 || m_reaped)
        return -1;
    kill(m_pid, signal);
    return waitEnd(bound);
}

std::unique_ptr<httplib::SSLClient> FakeExchangeProcess::exchange(std::chrono::milliseconds readTimeout) const
{
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", m_port);
    client->set_ca_cert_path(m_caFile.c_str());
    client->enable_server_certificate_verification(true);
    // The TLS handshake counts against the connection time-out: a port that hears nothing fails as soon.
    client->set_connection_timeout(readTimeout);
    client->set_read_timeout(readTimeout);
    return client;
}

FakeExchangeProcess::Answer FakeExchangeProcess::control(const std::string& method, const std::string& path,
                                                         const std::string& query, const std::string& form) const
{
    httplib::Client client("127.0.0.1", m_controlPort);
    client.set_read_timeout(std::chrono::seconds(30));
    const std::string target = query.empty() ? path : path + '?' + query;
    // Any method other than "GET" is sent as a POST; `form` is not used for a GET.
    const httplib::Result result = method == "GET" ? client.Get(target)
                                                   : client.Post(target, form, "application/x-www-form-urlencoded");
    if (!result)
        return {};
    return {result->status, result->body};
}

} // namespace testsupport
