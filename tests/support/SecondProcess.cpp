/*
 * Runs this same test binary as a child with a filter for one test and ties the two together by a
 * pipe. The constructor spawns, waitReady() blocks on the pipe for the child's byte, and
 * succeeded() then blocks for its exit. In the child, signalReady() writes that byte. The
 * destructor closes the read end and ends a child not yet reaped.
 */
#include "SecondProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace testsupport {

SecondProcess::SecondProcess(const std::string& test, const std::string& variable, const std::string& value)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    std::string assignment = variable + '=' + value;
    std::vector<char*> env;
    for (char** var = environ; *var; ++var) {
        if (std::strncmp(*var, "GTEST_", 6) != 0) // no sharding or output file of ours for the child
            env.push_back(*var);
    }
    env.push_back(assignment.data());
    env.push_back(nullptr);
    std::string program = self;
    char* argv[] = {program.data(), filter.data(), alsoDisabled.data(), nullptr};

    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The descriptor made by dup2 has no close-on-exec flag, so the child keeps the write end as
    // ReadyFd alone while both original ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, ready[1], ReadyFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&m_pid, self.c_str(), &actions, nullptr, argv, env.data()) != 0)
        m_pid = 0;
    // The parent must also drop its own write end: while that is open, a read could not report the
    // end of file that tells waitReady() the child is gone.
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    m_ready = ready[0];
}

SecondProcess::~SecondProcess()
{
    if (m_ready >= 0)
        ::close(m_ready);
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool SecondProcess::waitReady()
{
    if (m_pid <= 0 || m_ready < 0)
        return false;
    char byte = 0;
    ssize_t got = 0;
    while ((got = ::read(m_ready, &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1;
}

bool SecondProcess::succeeded()
{
    if (m_pid <= 0 || m_reaped)
        return false;
    if (::waitpid(m_pid, &m_status, 0) != m_pid)
        return false;
    // From here the process id may be reused, so the destructor must not signal it.
    m_reaped = true;
    return WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
}

bool SecondProcess::signalReady()
{
    const bool sent = ::write(ReadyFd, "r", 1) == 1;
    ::close(ReadyFd);
    return sent;
}

} // namespace testsupport
