#pragma once
// SOCKS proxies for tests: microsocks (SOCKS5, with or without login) and danted (SOCKS4 and SOCKS5), started as
// child processes on free ports of 127.0.0.1 and stopped by their process id when the object goes. They are test
// peers installed by ./test.sh only; when one is missing or does not start, start() gives nothing and says why.
// Their outgoing connections leave from ProxiedFrom, so a loopback server tells proxied requests from direct ones.

#include "TempDir.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

inline constexpr const char* ProxiedFrom = "127.0.0.2";

class SocksPeer
{
public:
    ~SocksPeer();
    SocksPeer(const SocksPeer&) = delete;
    SocksPeer& operator=(const SocksPeer&) = delete;

    // microsocks; with a user name it accepts only that user and password.
    static std::unique_ptr<SocksPeer> startMicrosocks(std::string* whyNot, const std::string& user = {},
                                                      const std::string& password = {});
    // danted without authentication, letting 127.0.0.0/8 reach 127.0.0.0/8.
    static std::unique_ptr<SocksPeer> startDante(std::string* whyNot);

    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }

private:
    SocksPeer() = default;
    // Starts the program and waits until the port accepts connections; false with the reason otherwise.
    bool launch(const std::string& program, const std::vector<std::string>& arguments, std::string* whyNot);

    TempDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A loopback port that nobody listens on at the moment of the call.
int unusedLoopbackPort();

// A TCP socket listening on 127.0.0.1 at a port the OS chooses (written to `port`); -1 when it cannot be made.
// The caller closes it.
int listenOnLoopback(int backlog, int* port);

} // namespace testsupport
