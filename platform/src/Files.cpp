#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace platform {

bool writeAll(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

FileLock::FileLock(const char* path, Target target, int waitMs)
    : m_fd(target == Target::Folder ? ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                    : ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666))
{
    if (m_fd < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::milliseconds(1);
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(m_fd);
            m_fd = -1;
            m_timedOut = error == EWOULDBLOCK;
            if (m_timedOut)
                std::fprintf(stderr, "korvex: %s stayed locked by another process for %d ms; going on without it\n",
                             path, waitMs);
            return;
        }
        // Short pauses first: the usual holder is another copy of the program writing one line.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace platform
