#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

namespace {

// A blocking flock on a thread of its own, so that the owner can stop waiting: the kernel wakes a blocked waiter
// as soon as the lock is free, where polling with pauses could keep missing it behind a busy writer. A waiter the
// owner gave up on closes the descriptor (dropping the lock) once its flock returns.
struct LockWaiter
{
    std::mutex mutex;
    std::condition_variable changed;
    int fd = -1;
    bool done = false;
    bool locked = false;
    bool abandoned = false;
};

} // namespace

FileLock::FileLock(const char* path, Target target, int waitMs)
    : m_fd(target == Target::Folder ? ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                    : ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666))
{
    if (m_fd < 0)
        return;
    int taken = 0;
    while ((taken = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (taken == 0)
        return;
    if (errno != EWOULDBLOCK || waitMs <= SingleTry) {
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
        waiter->locked = result == 0;
        if (waiter->abandoned)
            ::close(waiter->fd);
        waiter->changed.notify_all();
    }).detach();

    std::unique_lock lock(waiter->mutex);
    if (waiter->changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return waiter->done; })) {
        if (!waiter->locked) {
            ::close(m_fd);
            m_fd = -1;
        }
        return;
    }
    // The descriptor now belongs to the waiting thread.
    waiter->abandoned = true;
    m_fd = -1;
    m_timedOut = true;
    std::fprintf(stderr, "korvex: %s stayed locked by another process for %d ms; going on without it\n", path,
                 waitMs);
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace platform
