#pragma once
// Small file-system pieces that several writers share. Any thread.

#include <cstddef>

namespace platform {

// Writes all `size` bytes to `fd`, going on after interruptions; false on any other error.
bool writeAll(int fd, const char* data, std::size_t size);

// An exclusive advisory flock, held until the object goes (closing the descriptor drops it). It orders writers
// of this program with other processes that lock the same path: a lock file beside the guarded file (created
// when missing), or a folder. The wait is bounded: a hung process holding the lock must not freeze every writer,
// so after `wait` the object gives up, says so in one line on the standard error stream, and the caller goes on
// without the lock.
class FileLock
{
public:
    enum class Target { LockFile, Folder };
    static constexpr int DefaultWaitMs = 2000;
    // One try without waiting and without a line: locked() tells whether another holder has it.
    static constexpr int SingleTry = 0;

    FileLock(const char* path, Target target, int waitMs = DefaultWaitMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the path could not be opened or locked in time; the caller decides whether to go on without it.
    bool locked() const { return m_fd >= 0; }
    // The path opened, but another holder kept the lock past the wait.
    bool timedOut() const { return m_timedOut; }

private:
    int m_fd = -1;
    bool m_timedOut = false;
};

} // namespace platform
