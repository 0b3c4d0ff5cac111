/*
 * Runs an X server and a window manager as child processes, waits until each shows that it is
 * ready, and reads the stacking order back through xprop. The server, the manager and the xprop
 * calls go through one spawn helper, which reports a failed start as pid 0; output adds a pipe and
 * collects what the child prints. The constructor's order is fixed: the manager needs a display
 * that already accepts clients, and the root window check needs the manager. A failed step leaves
 * its text in m_failure and returns early, and the destructor ends whatever is still running.
 */
#include "FramedDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace uitest {

namespace {

using Clock = std::chrono::steady_clock;

// Gives the first executable match in PATH order, or an empty string. The full path is needed
// because posix_spawn, unlike posix_spawnp, does not search PATH.
std::string found(const char* program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Starts `argv` with `outFd` (when >= 0) as the child's descriptor `childFd` and DISPLAY set when given.
pid_t spawn(const std::vector<std::string>& argv, int outFd, int childFd, const std::string& display)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // An inherited DISPLAY is dropped even when no new one is given, so a child cannot open its
    // windows on the screen the tests were started from.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            envText.emplace_back(*e);
    if (!display.empty())
        envText.push_back("DISPLAY=" + display);
    // These pointers borrow the strings in envText, so they are taken only after it is complete:
    // growing the vector could move its strings.
    std::vector<char*> env;
    for (std::string& text : envText)
        env.push_back(text.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    // The child carries the actions out in the order added, so the pipe is copied before the
    // standard descriptors are pointed at /dev/null.
    posix_spawn_file_actions_init(&actions);
    // The peers must hold none of the test's own output: a test runner reading it to its end would wait for them.
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, childFd);
    else
        posix_spawn_file_actions_addopen(&actions, childFd, "/dev/null", O_WRONLY, 0);
    if (childFd != 1)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (childFd != 2)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

// Reads what `fd` gives until it closes, `stopAt` is seen or the time runs out.
std::string readUntil(int fd, Clock::time_point deadline, char stopAt)
{
    std::string text;
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The wait is worked out anew each round, so interruptions and small chunks do not stretch
        // the deadline. It is kept at 0 or more because poll takes a negative timeout as no limit.
        const int ready = ::poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        // A stopAt of 0 turns this search off, and reading goes on to end of file or the deadline.
        if (stopAt && text.find(stopAt) != std::string::npos)
            break;
    }
    return text;
}

// Runs a short program on the display and gives its standard output.
std::string output(const std::vector<std::string>& argv, const std::string& display)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // The parent's copy of the write end is closed right after the start; while it stayed open,
    // the read would never see end of file.
    const pid_t pid = spawn(argv, fds[1], 1, display);
    ::close(fds[1]);
    std::string text;
    if (pid > 0)
        text = readUntil(fds[0], Clock::now() + std::chrono::seconds(10), 0);
    ::close(fds[0]);
    if (pid > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return text;
}

void end(pid_t pid)
{
    // Zero must not reach kill, which would signal the test's whole process group.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // 0 means the child still runs; its pid, once collected, or an error ends the loop.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

FramedDisplay::FramedDisplay(int width, int height)
{
    const std::string server = found("Xvfb");
    const std::string manager = found("openbox");
    const std::string xprop = found("xprop");
    if (server.empty() || manager.empty() || xprop.empty()) {
        m_failure = "Xvfb, openbox or xprop is not installed";
        return;
    }
    // A display number of its own, away from the low ones that people and scripts take by habit (and end by their
    // lock files): the first free one from a place that this process's id picks.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Process id 1234 gives 200 + 34 = 234, so the numbers 234 to 283 are tried.
    const int first = 200 + static_cast<int>(::getpid() % 400);
    for (int number = first; number < first + 50 && m_display.empty(); ++number) {
        const std::string display = ":" + std::to_string(number);
        if (::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0 ||
            ::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
            continue;
        // Without -noreset the server would reset when its last client leaves, and the xprop calls
        // come and go.
        m_server = spawn({server, display, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, -1, 1, {});
        if (m_server <= 0)
            break;
        // Up once its socket is there; a server that found the number taken ends at once.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (Clock::now() < deadline) {
            if (::waitpid(m_server, &status, WNOHANG) == m_server) {
                // The process is already collected, so its pid may be reused; clearing it keeps
                // the destructor from signalling a stranger. The outer loop then tries the next
                // number.
                m_server = 0;
                break;
            }
            if (::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) {
                m_display = display;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_display.empty() && m_server > 0) {
            end(m_server);
            m_server = 0;
        }
    }
    if (m_display.empty()) {
        m_failure = "Xvfb did not start";
        return;
    }
    m_manager = spawn({manager, "--sm-disable"}, -1, 1, m_display);
    if (m_manager <= 0) {
        // m_display stays set here, so failure() and not display() tells whether the object is
        // usable.
        m_failure = "openbox did not start";
        return;
    }
    // Managing once it names itself on the root window.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (output({xprop, "-root", "_NET_SUPPORTING_WM_CHECK"}, m_display).find("window id") == std::string::npos) {
        if (Clock::now() > deadline) {
            m_failure = "openbox did not take the display";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

FramedDisplay::~FramedDisplay()
{
    // The manager is a client of the server and so goes first, while its display still exists.
    end(m_manager);
    end(m_server);
}

std::vector<unsigned long> FramedDisplay::stacking() const
{
    std::vector<unsigned long> windows;
    const std::string xprop = found("xprop");
    if (m_display.empty() || xprop.empty())
        return windows;
    const std::string text = output({xprop, "-root", "_NET_CLIENT_LIST_STACKING"}, m_display);
    // The ids follow the '#': "window id # 0x1400003, 0x1600003" gives two entries in that order.
    // strtoul skips the leading space and accepts the 0x.
    const size_t hash = text.find('#');
    if (hash == std::string::npos)
        return windows;
    std::stringstream list(text.substr(hash + 1));
    std::string item;
    while (std::getline(list, item, ','))
        windows.push_back(std::strtoul(item.c_str(), nullptr, 16));
    return windows;
}

} // namespace uitest
