#include "services/log/DayLog.h"

#include "platform/Files.h"
#include "services/Globals.h"
#include "services/log/DayFileParts.h"
#include "services/log/DayFileReplace.h"
#include "services/log/LogText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace daylog {

namespace {

// The largest head a batch is put in front of: past it the head is kept as the day file's next part and the batch
// starts a new head, so a rewrite costs the same in a day file of 1 MB as in one of 50 MB. Tests shorten it.
std::atomic<std::size_t> g_headLimit{1024 * 1024};

// A failed save of an existing file is tried again after this pause, which looks at the program's end this often.
constexpr auto RetryPause = std::chrono::milliseconds(3000);
constexpr auto EndLook = std::chrono::milliseconds(50);
std::atomic<std::uint64_t> g_retryWaitsBegun{0};
std::atomic<std::uint64_t> g_retryWaitsWaitedOut{0};

} // namespace

SaveOutcome DayLog::prepend(const QByteArray& folder, const QByteArray& path, std::string_view block, bool retrySave)
{
    SaveOutcome outcome;
    std::unique_lock lock(m_mutex);
    for (int attempt = 0;; ++attempt) {
        // Other processes running from the same folder (one per exchange) write the day files in turn too:
        // without the lock our rewrite could drop the lines another one just put in front.
        std::optional<platform::FileLock> folderLock(std::in_place, folder.constData(),
                                                     platform::FileLock::Target::Folder);
        if (!folderLock->locked()) {
            outcome.error = folderLock->error();
            return outcome;
        }
        mergeFinishedDays(folder, path);
        const std::vector<QByteArray> parts = dayFileParts(path, true);
        bool existed = false;
        if (!load(path, existed)) {
            outcome.error = errno;
            return outcome;
        }
        outcome.loaded = true;
        // A full head is kept as it is, under its part name; the block alone is the new head.
        const bool split = existed && m_content.size() > 0 && m_content.size() + block.size() > g_headLimit;
        if (split) {
            if (save(folder, path, block, logtext::dayLogPartPath(path, int(parts.size()) + 1))) {
                m_content = FrontBuffer(); // a head read whole after a join lets its memory go
                m_content.reset(block.size());
                m_content.append(block);
                outcome.saved = true;
                return outcome;
            }
        } else {
            m_content.prepend(block);
            if (save(folder, path, std::string_view(m_content.data(), m_content.size()), {})) {
                outcome.saved = true;
                return outcome;
            }
            m_content.dropFront(block.size()); // the file did not change
        }
        outcome.error = errno;
        // The program's end does not wait for the retry: the lines are kept for the next chance, as after a retry
        // that failed too.
        if (!existed || !retrySave || attempt > 0 || ExitRequested.load())
            return outcome;
        // Other writers go on meanwhile; the retry puts the lines in front of whatever the file holds then.
        folderLock.reset();
        lock.unlock();
        const bool waited = waitForRetry();
        lock.lock();
        if (!waited)
            return outcome;
    }
}

bool DayLog::waitForRetry()
{
    ++g_retryWaitsBegun;
    const auto until = std::chrono::steady_clock::now() + RetryPause;
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        if (ExitRequested.load())
            return false;
        std::this_thread::sleep_until(std::min(until, now + EndLook));
    }
    if (ExitRequested.load())
        return false;
    ++g_retryWaitsWaitedOut;
    return true;
}

void DayLog::mergeFinishedDays(const QByteArray& folder, const QByteArray& path)
{
    if (m_scannedFolder != folder) {
        m_scannedFolder = folder;
        removeCrashLeftovers(folder);
        for (const QByteArray& head : headsLeftInParts(folder, path)) {
            const bool pump = head.endsWith("_pump.html");
            if (pump == path.endsWith("_pump.html"))
                mergeDayFile(folder, head);
        }
    }
    if (!m_lastPath.isEmpty() && m_lastPath != path && m_lastPath.startsWith(folder))
        mergeDayFile(folder, m_lastPath);
    m_lastPath = path;
}

void DayLog::forget()
{
    m_valid = false;
    m_content.reset(0);
}

bool DayLog::load(const QByteArray& path, bool& existed)
{
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0) {
        forget();
        m_mode = 0;
        existed = false;
        return errno == ENOENT;
    }
    existed = true;
    if (m_valid && m_path == path && m_identity == FileIdentity::of(st)) {
        m_mode = st.st_mode & 07777; // rights may change without the content
        return true;
    }

    forget();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // One byte of room more than the size lets the loop see the end without growing.
        m_content.reset(static_cast<std::size_t>(st.st_size) + 1);
        for (;;) {
            const auto [room, free] = m_content.backRoom(1);
            const ssize_t got = ::read(fd, room, free);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            m_content.commit(static_cast<std::size_t>(got));
        }
    }
    const int error = S_ISREG(st.st_mode) ? errno : EISDIR;
    ::close(fd);
    if (!ok) {
        forget();
        errno = error;
        return false;
    }
    // The last line keeps its line break, as it does when we write the file.
    if (m_content.size() > 0 && m_content.data()[m_content.size() - 1] != '\n')
        m_content.append("\r\n");
    m_mode = st.st_mode & 07777;
    return true;
}

bool DayLog::save(const QByteArray& folder, const QByteArray& path, std::string_view bytes, const QByteArray& keepAs)
{
    struct stat written = {};
    if (!replaceDayFile(folder, path, bytes, m_mode, keepAs, written))
        return false;
    // The rename moves the file's change time, so its identity is taken after it; the file is ours while it
    // is still the inode we wrote with the size we wrote.
    struct stat st = {};
    m_valid = ::stat(path.constData(), &st) == 0 && sameInode(st, written) && st.st_size == written.st_size;
    m_path = path;
    m_identity = FileIdentity::of(st);
    m_mode = written.st_mode & 07777;
    return true;
}

} // namespace daylog

daylog::RetryWaits daylog::retryWaits()
{
    return {g_retryWaitsBegun.load(), g_retryWaitsWaitedOut.load()};
}

void logtext::setDayFilePartSize(std::size_t bytes)
{
    daylog::g_headLimit = bytes;
}
