#include "services/log/DayFileReplace.h"

#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace daylog {

namespace {

// Closes, on a thread of its own, the descriptors that keep the replaced versions of day files alive. Their last
// close frees the blocks of a file the rename unlinked, which costs the writer of a line hundreds of microseconds on
// a journaling file system; the new file is in place by then, so nothing a crash could lose waits here.
class ReplacedFiles
{
public:
    static ReplacedFiles& instance()
    {
        // Never destroyed: lines may be written while the program ends, and the thread holds no state of others.
        static ReplacedFiles* files = new ReplacedFiles;
        return *files;
    }

    // Takes over `fd`; closes it at once when the closing thread cannot take it.
    void close(int fd)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_waiting.size() < MaxWaiting && startThread()) {
                m_waiting.push_back(fd);
                m_wake.notify_one();
                return;
            }
        }
        ::close(fd);
    }

private:
    // Past this many the writer closes its own: the disk space of those versions is freed only by the close.
    static constexpr std::size_t MaxWaiting = 64;

    bool startThread()
    {
        if (!m_started)
            m_started = startDetachedThread("LogFiles", [this] { run(); });
        return m_started;
    }

    void run()
    {
        std::vector<int> batch;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_waiting.empty(); });
            batch.swap(m_waiting);
            lock.unlock();
            for (const int fd : batch)
                ::close(fd);
            batch.clear();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<int> m_waiting;
    bool m_started = false;
};

// Whether `name` is a temporary day file of replaceDayFile: ".<day file>.tmp.<pid>.<n>".
bool isDayFileTemp(std::string_view name)
{
    const std::size_t tmp = name.rfind(".tmp.");
    if (name.size() < 2 || name.front() != '.' || tmp == std::string_view::npos || tmp < 6 ||
        name.substr(tmp - 5, 5) != ".html")
        return false;
    const std::string_view ids = name.substr(tmp + 5);
    const std::size_t dot = ids.find('.');
    const auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dot != std::string_view::npos && digits(ids.substr(0, dot)) && digits(ids.substr(dot + 1));
}

} // namespace

bool startDetachedThread(const char* name, std::function<void()> run)
{
    try {
        std::thread thread(std::move(run));
        ::pthread_setname_np(thread.native_handle(), name);
        thread.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool replaceDayFile(const QByteArray& folder, const QByteArray& path, std::string_view bytes, mode_t mode,
                    const QByteArray& keepAs, struct stat& written)
{
    static std::atomic<unsigned> tempCounter{0};
    const QByteArray name = path.mid(folder.size());
    QByteArray tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath =
            folder + '.' + name + ".tmp." + QByteArray::number(::getpid()) + '.' + QByteArray::number(++tempCounter);
        fd = platform::openForWrite(tempPath.constData(), O_EXCL, platform::OwnerOnlyFile);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    if (mode != 0)
        ::fchmod(fd, mode);
    // The first failure's errno is what the caller is told (a full disk, a read-only mount). The bytes reach the
    // disk before the rename, so that a power loss never leaves the day file's name on an empty file.
    int error = 0;
    bool ok = platform::writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0 && ::fstat(fd, &written) == 0;
    if (!ok)
        error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // The old head gets its part name first, so that the day file's name never goes missing; a file system
    // without hard links moves it there instead, which leaves the name empty for a moment.
    bool linked = false;
    bool moved = false;
    if (ok && !keepAs.isEmpty()) {
        linked = ::link(path.constData(), keepAs.constData()) == 0;
        moved = !linked && errno != EEXIST && ::rename(path.constData(), keepAs.constData()) == 0;
        if (!linked && !moved) {
            ok = false;
            error = errno;
        }
    }
    // Held across the rename, so that the freeing of the replaced version happens on the closing thread.
    const int replaced = ok && keepAs.isEmpty() ? ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (ok && ::rename(tempPath.constData(), path.constData()) != 0) {
        ok = false;
        error = errno;
        if (linked)
            ::unlink(keepAs.constData());
        else if (moved)
            ::rename(keepAs.constData(), path.constData());
    }
    if (replaced >= 0)
        ReplacedFiles::instance().close(replaced);
    if (!ok) {
        ::unlink(tempPath.constData());
        errno = error;
        return false;
    }
    // The folder is not synced after the rename: a second sync per rewrite doubles a line's cost, and a power loss
    // then leaves the old day file whole, never an empty one.
    return true;
}

void removeCrashLeftovers(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (isDayFileTemp(entry->d_name))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

bool sameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace daylog
