#include "services/log/DayFileReplace.h"

#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/sysmacros.h>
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

// Whether `options` (comma-separated) holds `option` whole.
bool hasOption(std::string_view options, std::string_view option)
{
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        if (options.substr(0, comma) == option)
            return true;
        if (comma == std::string_view::npos)
            break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

// renameOverWritesDataFirst for the file system that holds `folder`, looked up once per device: the day log
// replaces its file a few times a second.
bool folderRenamesDataFirst(const QByteArray& folder)
{
    struct stat st = {};
    if (::stat(folder.constData(), &st) != 0)
        return false;
    // Never destroyed: a log writer thread may still replace a file while the process's exit runs the destructors.
    static std::mutex& mutex = *new std::mutex;
    static std::map<dev_t, bool>& known = *new std::map<dev_t, bool>;
    const std::lock_guard lock(mutex);
    if (const auto found = known.find(st.st_dev); found != known.end())
        return found->second;
    std::ifstream file("/proc/self/mountinfo", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::optional<MountKind> mount = mountOfDevice(text, ::major(st.st_dev), ::minor(st.st_dev));
    const bool ordered = mount && renameOverWritesDataFirst(*mount);
    known.emplace(st.st_dev, ordered);
    return ordered;
}

} // namespace

std::optional<MountKind> mountOfDevice(std::string_view mountinfo, unsigned major, unsigned minor)
{
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue": the device is the third
    // field; after the optional fields, " - " leads the type, the source and the file system's options.
    const std::string device = std::to_string(major) + ':' + std::to_string(minor);
    while (!mountinfo.empty()) {
        const std::size_t end = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        const std::size_t third = second == std::string_view::npos ? second : line.find(' ', second + 1);
        if (third == std::string_view::npos || line.substr(second + 1, third - second - 1) != device)
            continue;
        const std::size_t dash = line.find(" - ", third);
        if (dash == std::string_view::npos)
            continue;
        std::string_view rest = line.substr(dash + 3);
        const std::size_t typeEnd = rest.find(' ');
        MountKind mount{std::string(rest.substr(0, typeEnd)), {}};
        if (typeEnd != std::string_view::npos) {
            rest.remove_prefix(typeEnd + 1);
            const std::size_t sourceEnd = rest.find(' ');
            if (sourceEnd != std::string_view::npos)
                mount.options = std::string(rest.substr(sourceEnd + 1));
        }
        return mount;
    }
    return std::nullopt;
}

bool renameOverWritesDataFirst(const MountKind& mount)
{
    if (mount.type == "btrfs")
        return true;
    return mount.type == "ext4" && !hasOption(mount.options, "data=writeback") &&
           !hasOption(mount.options, "noauto_da_alloc");
}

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
    // The first failure's errno is what the caller is told (a full disk, a read-only mount). A power loss must never
    // leave the day file's name on an empty file: the bytes reach the disk before the rename, by a sync of their
    // own unless the file system writes them first itself (a rename over the existing day file, see
    // renameOverWritesDataFirst). That sync per rewrite doubled a line's cost.
    int error = 0;
    bool ok = platform::writeAll(fd, bytes.data(), bytes.size());
    if (!ok)
        error = errno;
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
    const bool overExisting = replaced >= 0 || linked;
    if (ok && !(overExisting && folderRenamesDataFirst(folder)) && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && ::fstat(fd, &written) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tempPath.constData(), path.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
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
