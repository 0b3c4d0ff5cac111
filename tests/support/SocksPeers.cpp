/*
 * Starts SOCKS proxy programs as child processes and hands them out only once their port accepts
 * connections. A start function picks a free port, builds the arguments or the configuration file
 * and calls launch(), which forks, runs the program and polls the port. A start is tried up to
 * three times, since the port is known to be free only at the moment it is picked. The peer owns
 * its child, and the destructor ends and reaps it. The loopback functions give a bare port or
 * listener without a proxy.
 */
#include "SocksPeers.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Probes with a real connection that is closed at once, so the server sees a client that sends
// nothing.
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_in address = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The program on PATH, or in the system folders that a non-root PATH may lack.
std::string findProgram(const std::string& name)
{
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string rest = path;
        std::size_t pos = 0;
        // pos may equal the size, as after a closing colon: "/a:" gives "/a" and then "", which
        // the search below skips.
        while (pos <= rest.size()) {
            const std::size_t colon = rest.find(':', pos);
            folders.push_back(rest.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos));
            if (colon == std::string::npos)
                break;
            pos = colon + 1;
        }
    }
    for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
        folders.emplace_back(folder);
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

namespace {
// A TCP socket bound to 127.0.0.1 at a port the OS chooses; -1 on failure.
int bindLoopback(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Port 0 lets the kernel choose; getsockname then overwrites the address with the port it
    // took.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}
} // namespace

// The socket is closed before returning, so another process can take the port before the caller
// uses it; 0 means that none could be bound.
int unusedLoopbackPort()
{
    int port = 0;
    const int fd = bindLoopback(&port);
    if (fd < 0)
        return 0;
    ::close(fd);
    return port;
}

int listenOnLoopback(int backlog, int* port)
{
    const int fd = bindLoopback(port);
    if (fd >= 0 && ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

SocksPeer::~SocksPeer()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // The wait has no time limit. It ends before the members are destroyed, so the child is gone
    // while m_dir still exists.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool SocksPeer::launch(const std::string& program, const std::vector<std::string>& arguments, std::string* whyNot)
{
    const std::string path = findProgram(program);
    if (path.empty()) {
        *whyNot = program + " is not installed (./test.sh installs it)";
        return false;
    }
    // All strings and the pointer array are built before the fork, because allocating memory in
    // the child is not async-signal-safe. The pointers refer into args, which must not change
    // after this.
    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string outputPath = m_dir.file("output.txt");

    // Taken before the fork so that the child can compare: if the parent died before prctl took
    // effect, no death signal would come, and the changed getppid() makes the child quit.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *whyNot = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0)
            ::dup2(in, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    m_pid = pid;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A child that has ended, also with 127 after a failed exec, is reaped here. Setting m_pid
        // to -1 then keeps the destructor from signalling an id that may belong to another
        // process.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            std::ifstream output(outputPath);
            const std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
            *whyNot = program + " ended at start: " + text;
            return false;
        }
        if (accepts(m_port))
            return true;
        std::this_thread::yield();
    }
    *whyNot = program + " did not accept connections in time";
    // The child may still be running; m_pid stays set so that the destructor stops it.
    return false;
}

std::unique_ptr<SocksPeer> SocksPeer::startMicrosocks(std::string* whyNot, const std::string& user,
                                                      const std::string& password)
{
    std::string reason;
    // Each try has its own peer and port; a failed peer is destroyed at the end of its turn, and
    // whyNot gets the last reason only.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::unique_ptr<SocksPeer> peer(new SocksPeer);
        peer->m_port = unusedLoopbackPort();
        std::vector<std::string> arguments{"-i", "127.0.0.1", "-p", std::to_string(peer->m_port), "-b", ProxiedFrom};
        // Without a user name no login options are passed, and a password given alone is ignored.
        if (!user.empty())
            arguments.insert(arguments.end(), {"-u", user, "-P", password});
        if (peer->launch("microsocks", arguments, &reason))
            return peer;
    }
    *whyNot = reason;
    return nullptr;
}

std::unique_ptr<SocksPeer> SocksPeer::startDante(std::string* whyNot)
{
    std::string reason;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::unique_ptr<SocksPeer> peer(new SocksPeer);
        peer->m_port = unusedLoopbackPort();
        const std::string config = peer->m_dir.file("danted.conf");
        {
            // The inner block closes the stream, so the text is flushed to the file before danted
            // reads it.
            std::ofstream out(config);
            out << "logoutput: " << peer->m_dir.file("danted.log") << "\n"
                << "internal: 127.0.0.1 port = " << peer->m_port << "\n"
                << "external: " << ProxiedFrom << "\n"
                << "clientmethod: none\n"
                << "socksmethod: none\n";
            // As root danted wants to know whom to run as; as another user it keeps its own rights.
            if (::geteuid() == 0)
                out << "user.privileged: root\nuser.unprivileged: nobody\n";
            out << "client pass {\n    from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                << "socks pass {\n    from: 127.0.0.0/8 to: 127.0.0.0/8\n    command: connect\n    protocol: tcp\n}\n";
        }
        // The log folder must be writable by the unprivileged user too.
        ::chmod(peer->m_dir.path().c_str(), 0777);
        if (peer->launch("danted", {"-f", config, "-p", peer->m_dir.file("danted.pid")}, &reason))
            return peer;
    }
    *whyNot = reason;
    return nullptr;
}

} // namespace testsupport
