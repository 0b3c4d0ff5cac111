#pragma once
// Small file-system pieces that several writers share. Any thread.

#include <cstddef>

namespace platform {

// Writes all `size` bytes to `fd`, going on after interruptions; false on any other error.
bool writeAll(int fd, const char* data, std::size_t size);

// An exclusive advisory flock, held until the object goes (closing the descriptor drops it). It orders writers
// of this program with other processes that lock the same path: a lock file beside the guarded file (created
// when missing), or a folder.
class FileLock
{
public:
    enum class Target { LockFile, Folder };

    FileLock(const char* path, Target target);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the path could not be opened or locked; the caller decides whether to go on without it.
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace platform
