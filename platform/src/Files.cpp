#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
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

int openForWrite(const char* path, int flags, mode_t mode)
{
    int fd = -1;
    while ((fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, mode)) < 0 && errno == EINTR) {
    }
    if (fd < 0)
        return -1;
    // The umask may have dropped bits, and an existing file keeps its rights through open.
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool makeFolder(const char* path, mode_t mode)
{
    if (::mkdir(path, mode) == 0)
        return ::chmod(path, mode) == 0; // past the umask
    if (errno != EEXIST)
        return false;
    struct stat st = {};
    if (::stat(path, &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool setMode(const char* path, mode_t mode)
{
    return ::chmod(path, mode) == 0;
}

namespace {

std::atomic<int> g_defaultWaitMs{FileLock::DefaultWaitMs};

// A blocking flock on a thread of its own, so that the owner can stop waiting: the kernel wakes a blocked waiter
// as soon as the lock is free, where polling with pauses could keep missing it behind a busy writer. A waiter the
// owner gave up on closes the descriptor (dropping the lock) once its flock returns.
struct LockWaiter
{
    std::mutex mutex;
    std::condition_variable changed;
    int fd = -1;
    bool done = false;
    int error = 0;
    bool abandoned = false;
};

} // namespace

void FileLock::setDefaultWait(int waitMs)
{
    g_defaultWaitMs = waitMs == ConfiguredWait ? DefaultWaitMs : waitMs;
}

FileLock::FileLock(const char* path, Target target, int waitMs)
    : m_fd(target == Target::Folder ? ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                    : ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, OwnerOnlyFile))
{
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    if (waitMs == ConfiguredWait)
        waitMs = g_defaultWaitMs.load();
    int taken = 0;
    while ((taken = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (taken == 0)
        return;
    if (errno != EWOULDBLOCK || waitMs <= SingleTry) {
        m_error = errno;
        ::close(m_fd);
        m_fd = -1;
        return;
    }

    auto waiter = std::make_shared<LockWaiter>();
    waiter->fd = m_fd;
    std::thread([waiter] {
        int result = 0;
        while ((result = ::flock(waiter->fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        std::lock_guard lock(waiter->mutex);
        waiter->done = true;
        waiter->error = result == 0 ? 0 : errno;
        if (waiter->abandoned)
            ::close(waiter->fd);
        waiter->changed.notify_all();
    }).detach();

    std::unique_lock lock(waiter->mutex);
    const auto finished = [&] { return waiter->done; };
    const int firstWait = std::min(waitMs, NoticeAfterMs);
    bool done = waiter->changed.wait_for(lock, std::chrono::milliseconds(firstWait), finished);
    if (!done && waitMs > firstWait) {
        std::fprintf(stderr, "korvex: %s is locked by another process; waiting up to %d ms\n", path, waitMs);
        done = waiter->changed.wait_for(lock, std::chrono::milliseconds(waitMs - firstWait), finished);
    }
    if (done) {
        if (waiter->error != 0) {
            m_error = waiter->error;
            ::close(m_fd);
            m_fd = -1;
        }
        return;
    }
    // The descriptor now belongs to the waiting thread.
    waiter->abandoned = true;
    m_fd = -1;
    m_error = ETIMEDOUT;
    std::fprintf(stderr, "korvex: %s stayed locked by another process for %d ms; gave up\n", path, waitMs);
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace platform
