#include "platform/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::size_t MaxOutput = 64 * 1024;

std::vector<std::string> childEnvironment(const ProgramRun& run)
{
    std::vector<std::string> result;
    for (char** item = environ; item && *item; ++item) {
        const std::string entry = *item;
        const std::string name = entry.substr(0, entry.find('='));
        const bool unset = std::any_of(run.unsetPrefixes.begin(), run.unsetPrefixes.end(),
                                       [&](const std::string& prefix) { return name.rfind(prefix, 0) == 0; });
        const bool replaced = std::any_of(run.environment.begin(), run.environment.end(), [&](const std::string& e) {
            return e.substr(0, e.find('=')) == name;
        });
        if (!unset && !replaced)
            result.push_back(entry);
    }
    result.insert(result.end(), run.environment.begin(), run.environment.end());
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

int msUntil(SteadyClock::time_point deadline, long long slice)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, slice));
}

// Starts the program with standard input from /dev/null and its output into `outFd` (-1: /dev/null), with a
// clean signal state; `newSession` puts it into a session of its own. 0 or the error number.
int spawnChild(std::vector<char*>& argv, std::vector<char*>& envp, int outFd, bool newSession, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Nothing else of ours goes along: a descriptor opened without close-on-exec (the database engine's file with
    // its lock) would stay held by the child after this process died, and keep the next start from the database.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The calling thread may block signals or ignore SIGPIPE; the child starts clean.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    const int spawnError = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawnError;
}

} // namespace

ProgramResult runProgram(const ProgramRun& run)
{
    ProgramResult result;
    if (run.arguments.empty()) {
        result.output = "no program given";
        return result;
    }
    std::vector<std::string> args = run.arguments;
    std::vector<std::string> env = childEnvironment(run);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    int pipeFds[2] = {-1, -1};
    if (run.captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.output = std::string("cannot start ") + args[0] + ": " + std::strerror(errno);
        return result;
    }
    pid_t pid = 0;
    const int spawnError = spawnChild(argv, envp, run.captureOutput ? pipeFds[1] : -1, false, pid);
    if (run.captureOutput)
        ::close(pipeFds[1]);
    if (spawnError != 0) {
        if (run.captureOutput)
            ::close(pipeFds[0]);
        result.output = std::string("cannot start ") + args[0] + ": " + std::strerror(spawnError);
        return result;
    }
    result.started = true;

    const SteadyClock::time_point deadline = SteadyClock::now() + run.timeout;
    // With a stop test the waits are cut into short slices, so that the test is asked often.
    const long long slice = run.stop ? 50 : 1000;
    bool stopped = false;
    const auto giveUp = [&] {
        if (!stopped && run.stop && run.stop())
            stopped = true;
        return stopped || SteadyClock::now() >= deadline;
    };
    int status = 0;
    bool ended = false;
    if (run.captureOutput) {
        // Read until the output ends (the program has ended or closed it), or the time is up.
        for (;;) {
            if (giveUp())
                break;
            pollfd watch{pipeFds[0], POLLIN, 0};
            const int ready = ::poll(&watch, 1, msUntil(deadline, slice));
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            if (result.output.size() < MaxOutput)
                result.output.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipeFds[0]);
    }
    // Wait for the end, looking every 10 ms, until the deadline.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ended = true;
            break;
        }
        if (done < 0 && errno != EINTR)
            return result; // reaped elsewhere: nothing known of its end
        if (giveUp())
            break;
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    if (!ended) {
        result.stopped = stopped;
        result.timedOut = !stopped;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return result;
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace platform

namespace platform {

std::optional<int> startDetached(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return std::nullopt;
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = childEnvironment(ProgramRun{});
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    pid_t pid = 0;
    if (spawnChild(argv, envp, -1, true, pid) != 0)
        return std::nullopt;
    // Nobody waits for the program; a thread of its own reaps it whenever it ends, so no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return static_cast<int>(pid);
}

} // namespace platform
