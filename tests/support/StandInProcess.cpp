/*
 * Runs the system's sleep for 60 seconds under a path of the caller's choosing, which gives a live
 * process with that name. The constructor returns once the new arguments show in /proc, the wait
 * runs out or the spawn fails. running() and endSignal() both go through reap(), which records the
 * end a single time; the destructor kills and reaps what is left.
 */
#include "StandInProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace testsupport {

StandInProcess::StandInProcess(const std::filesystem::path& folder, const std::string& name, Kind kind,
                               const std::filesystem::path& startedFrom)
    : m_path((folder / name).string())
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path sleepPath = std::filesystem::canonical("/bin/sleep");
    // A file already there is used as it is, whichever kind is asked for.
    if (!std::filesystem::exists(m_path)) {
        if (kind == Kind::Copy)
            std::filesystem::copy_file(sleepPath, m_path);
        else
            std::filesystem::create_symlink(sleepPath, m_path);
    }
    std::string seconds = "60";
    std::string argv0 = m_path;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!startedFrom.empty()) {
        // With m_path "/t/bot/app", a start from "/t/bot" gives "./app" and one from "/t" gives
        // "bot/app". The child changes to that folder, so the relative name resolves there.
        const std::string relative = std::filesystem::path(m_path).lexically_relative(startedFrom).string();
        argv0 = relative.find('/') == std::string::npos ? "./" + relative : relative;
        ::posix_spawn_file_actions_addchdir_np(&actions, startedFrom.c_str());
    }
    char* argv[] = {argv0.data(), seconds.data(), nullptr};
    const int spawned = ::posix_spawn(&m_pid, m_path.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = 0;
        return;
    }
    // posix_spawn returns while the kernel may still be laying out the new program's arguments, so argv[0]
    // (the only place a symlinked copy carries its name) can read empty for a moment: wait until it shows.
    const std::string cmdline = "/proc/" + std::to_string(m_pid) + "/cmdline";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(cmdline);
        std::string shown;
        // Arguments in cmdline are separated by NUL, so this reads argv[0] alone.
        std::getline(file, shown, '\0');
        if (shown == argv0)
            break;
        std::this_thread::yield();
    }
}

StandInProcess::~StandInProcess()
{
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void StandInProcess::reap(int options)
{
    if (m_reaped || m_pid <= 0)
        return;
    int status = 0;
    if (::waitpid(m_pid, &status, options) != m_pid)
        return;
    m_reaped = true;
    // 0 stands for a process that exited by itself.
    m_endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

bool StandInProcess::running()
{
    reap(WNOHANG);
    return m_pid > 0 && !m_reaped;
}

int StandInProcess::endSignal()
{
    // Blocks until the process ends; one that nobody signals is waited for until its 60 seconds
    // are over.
    reap(0);
    return m_endSignal;
}

} // namespace testsupport
