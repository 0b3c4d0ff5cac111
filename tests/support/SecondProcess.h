#pragma once
// This test binary started again as a second process that runs one disabled test of its own, so that two processes
// can work on the same files at once. posix_spawn, not fork: nothing of this process's state is copied. The child
// finds its instructions in one environment variable and says on ReadyFd when it begins its work. Reaped (killed
// first if still running) when the object goes.

#include <sys/types.h>

#include <string>

namespace testsupport {

class SecondProcess
{
public:
    static constexpr int ReadyFd = 100;

    // Runs `test` (a DISABLED_ test's full name) with `variable`=`value` added to the environment.
    SecondProcess(const std::string& test, const std::string& variable, const std::string& value);
    ~SecondProcess();
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // Waits for the child's ready byte; false when the child ended without sending it.
    bool waitReady();
    // Waits for the end; true when the child exited by itself with status 0.
    bool succeeded();
    // The wait status succeeded() saw, for messages.
    int status() const { return m_status; }

    // In the child: tells the parent that the work begins.
    static bool signalReady();

private:
    pid_t m_pid = 0;
    int m_ready = -1;
    bool m_reaped = false;
    int m_status = 0;
};

} // namespace testsupport
