#pragma once
// The fake_exchange command started by a test as a process of its own (by its pid, never by name): it waits for the
// ready file, reads its ports and CA file, and asks the exchange port (HTTPS, trusting that CA) and the control
// port. Killed and reaped when the object goes, if it has not ended before.

#include <httplib.h>

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeExchangeProcess
{
public:
    // Starts `program` (the fake_exchange binary) with --dialect, --ready-file in `folder` and `arguments`.
    FakeExchangeProcess(const std::string& program, const std::string& dialect, const std::string& folder,
                        const std::vector<std::string>& arguments = {});
    ~FakeExchangeProcess();
    FakeExchangeProcess(const FakeExchangeProcess&) = delete;
    FakeExchangeProcess& operator=(const FakeExchangeProcess&) = delete;

    // Waits (at most `bound`) until the ready file is there and reads it; false when the process ended first or
    // the file is not as it should be.
    bool waitReady(std::chrono::milliseconds bound = std::chrono::seconds(60));
    // Sends the signal and waits (at most `bound`) for the end: the exit status, or -1 when the process did not end
    // by itself (killed by a signal, or still running after the bound: then killed).
    int end(int signal, std::chrono::milliseconds bound = std::chrono::seconds(30));
    // Waits for the end without a signal (after /quit); as end().
    int waitEnd(std::chrono::milliseconds bound = std::chrono::seconds(30));

    pid_t pid() const { return m_pid; }
    int port() const { return m_port; }
    int controlPort() const { return m_controlPort; }
    const std::string& caFile() const { return m_caFile; }
    const std::string& readyText() const { return m_readyText; }
    // The ready file's pid and "hosts".
    pid_t readyPid() const { return m_readyPid; }
    const std::map<std::string, std::string>& hosts() const { return m_hosts; }

    // A client of the exchange port that trusts the fake's CA.
    std::unique_ptr<httplib::SSLClient> exchange(std::chrono::milliseconds readTimeout = std::chrono::seconds(10)) const;
    // A control request: "GET" or "POST" with `query` in the query string and, for a POST, `form` as its body; the
    // answer, or status -1 and an empty body when none came.
    struct Answer
    {
        int status = -1;
        std::string body;
    };
    Answer control(const std::string& method, const std::string& path, const std::string& query = {},
                   const std::string& form = {}) const;

private:
    pid_t m_pid = -1;
    int m_pidFd = -1;
    bool m_reaped = false;
    std::string m_readyFile;
    std::string m_readyText;
    pid_t m_readyPid = -1;
    int m_port = -1;
    int m_controlPort = -1;
    std::string m_caFile;
    std::map<std::string, std::string> m_hosts;
};

} // namespace testsupport
