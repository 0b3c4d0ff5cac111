#pragma once
// Small file-system pieces that several writers share. Any thread.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace platform {

// Writes all `size` bytes to `fd`, going on after interruptions; false on any other error.
bool writeAll(int fd, const char* data, std::size_t size);

// conf.conf (passwords, tokens), the database, its backups and the day logs are the user's alone, and so are the
// folders the program makes for them and the lock files (another user who could open one could hold its lock and
// fail our writes).
constexpr mode_t OwnerOnlyFile = 0600;
constexpr mode_t OwnerOnlyFolder = 0700;

// Opens `path` write-only (plus `flags`, such as O_EXCL or O_TRUNC), creating it when missing, and gives it exactly
// `mode` whatever the umask and whatever rights an existing file had. The descriptor, or -1 with errno set.
int openForWrite(const char* path, int flags, mode_t mode);

// Makes the folder with exactly `mode`; a folder already there keeps its rights. True when a folder is there.
bool makeFolder(const char* path, mode_t mode);

// Gives `path` exactly `mode`: for files that another component creates (the database engine, its tools, libzip).
bool setMode(const char* path, mode_t mode);

// An exclusive advisory flock, held until the object goes (closing the descriptor drops it). It orders writers
// of this program with other processes that lock the same path: a lock file beside the guarded file (created
// when missing), or a folder. A writer never goes on without it: the wait is bounded only so that a hung holder
// fails the write (through the caller's error path) instead of freezing every writer. A wait that lasts says so
// in one line on the standard error stream, and so does the give-up.
class FileLock
{
public:
    enum class Target { LockFile, Folder };
    // Far beyond any sound holder: a rewrite of conf.conf or of a day log takes seconds at worst on a loaded disk.
    static constexpr int DefaultWaitMs = 30000;
    // One try without waiting and without a line: locked() tells whether another holder has it.
    static constexpr int SingleTry = 0;
    // The wait set by setDefaultWait (DefaultWaitMs unless a test shortened it).
    static constexpr int ConfiguredWait = -1;
    // A wait longer than this is told on the standard error stream.
    static constexpr int NoticeAfterMs = 1000;

    FileLock(const char* path, Target target, int waitMs = ConfiguredWait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the path could not be opened or locked in time: the caller writes nothing.
    bool locked() const { return m_fd >= 0; }
    // The path opened, but another holder kept the lock past the wait.
    bool timedOut() const { return m_error == ETIMEDOUT; }
    // Why it is not locked: the errno of the open or the lock, ETIMEDOUT past the wait; 0 when locked.
    int error() const { return m_error; }

    // Tests: the wait of locks made with ConfiguredWait; DefaultWaitMs again when given ConfiguredWait.
    static void setDefaultWait(int waitMs);

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace platform
