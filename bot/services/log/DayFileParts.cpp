/*
 * Reads a day's log that is spread over a head file and numbered parts, and joins it into one file
 * again. Part 1 is the oldest and the highest number the newest, so the full text is the head
 * followed by the parts in falling order. Both entry points at the end take the folder's lock
 * first, because the list of parts holds only while no writer splits the file.
 */
#include "services/log/DayFileParts.h"

#include "core/Core.h"
#include "platform/Files.h"
#include "services/log/DayFileReplace.h"
#include "services/log/LogText.h"

#include <cerrno>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace daylog {

std::vector<QByteArray> dayFileParts(const QByteArray& path, bool writer)
{
    std::vector<QByteArray> parts;
    struct stat st = {};
    // Counts up to the first number that is missing, so the parts must be numbered without a gap:
    // one behind a gap would not be found.
    for (int n = 1; ::stat(logtext::dayLogPartPath(path, n).constData(), &st) == 0; ++n)
        parts.push_back(logtext::dayLogPartPath(path, n));
    struct stat head = {};
    // Only the newest part can be a hard link to the head, left by a replacement that linked it
    // but had not yet renamed. The unlink stands last, so it is reached only once the inodes match
    // and the lines survive under the head's name.
    if (!parts.empty() && ::stat(path.constData(), &head) == 0 && ::stat(parts.back().constData(), &st) == 0 &&
        sameInode(head, st) && (!writer || ::unlink(parts.back().constData()) == 0))
        parts.pop_back();
    return parts;
}

bool appendFile(const QByteArray& path, QByteArray& out)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // The close may overwrite errno, and the caller should see the read's failure.
            const int error = errno;
            ::close(fd);
            errno = error;
            return got == 0;
        }
        out.append(buffer, got);
    }
}

void endWithLineBreak(QByteArray& bytes)
{
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes.append("\r\n");
}

void mergeDayFile(const QByteArray& folder, const QByteArray& path)
{
    const std::vector<QByteArray> parts = dayFileParts(path, true);
    if (parts.empty())
        return;
    QByteArray whole;
    struct stat head = {};
    const bool headThere = ::stat(path.constData(), &head) == 0;
    // A failed read returns before anything is written or removed, so the parts stay for a later
    // merge.
    if (headThere && !appendFile(path, whole))
        return;
    endWithLineBreak(whole);
    QByteArray oldest;
    if (!appendFile(parts.front(), oldest))
        return;
    endWithLineBreak(oldest);
    // With head H and parts 2 = B and 1 = A, a merge writes HBA. If it broke off while removing
    // parts, A is still there and the head ends with it, so only the removal is left; joining
    // again would double the lines. An empty part proves nothing, as any text ends with it.
    const bool mergedBefore = !oldest.isEmpty() && whole.endsWith(oldest);
    if (!mergedBefore) {
        for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
            if (part + 1 == parts.rend()) {
                whole.append(oldest);
            } else if (!appendFile(*part, whole)) {
                return;
            }
            endWithLineBreak(whole);
        }
        struct stat written = {};
        // Keeps the permission bits without the file type; zero, for a missing head, lets
        // replaceDayFile leave the new file's own mode.
        const mode_t mode = headThere ? head.st_mode & 07777 : 0;
        if (!replaceDayFile(folder, path, std::string_view(whole.constData(), std::size_t(whole.size())), mode, {},
                            written))
            return;
    }
    // Part 1 goes last: dayFileParts starts counting at it, and the test for an earlier merge
    // compares with it.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        ::unlink(part->constData());
}

std::vector<QByteArray> headsLeftInParts(const QByteArray& folder, const QByteArray& path)
{
    std::vector<QByteArray> heads;
    const QByteArray day = path.mid(folder.size(), 8);
    // Searching for part 1 alone yields each split day once, however many parts it has.
    for (const std::string& name : core::GetFindFiles((folder + "*").toStdString(), ".html.1")) {
        const QByteArray part = QByteArray::fromStdString(name);
        if (!part.startsWith(day) && part.endsWith(".html.1"))
            heads.push_back(folder + part.chopped(2));
    }
    return heads;
}

} // namespace daylog

using daylog::appendFile;
using daylog::dayFileParts;
using daylog::endWithLineBreak;
using daylog::mergeDayFile;

std::optional<QByteArray> logtext::readDayLog(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? path.left(slash + 1) : QByteArray("./");
    // Under the writers' lock, so that a new part is not taken twice nor missed while it is made.
    const platform::FileLock lock(folder.constData(), platform::FileLock::Target::Folder);
    QByteArray whole;
    if (!appendFile(path, whole))
        return std::nullopt;
    const std::vector<QByteArray> parts = dayFileParts(path, false);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        // Keeps the last line of one piece from running into the first of the next.
        endWithLineBreak(whole);
        appendFile(*part, whole);
    }
    return whole;
}

void logtext::joinDayLog(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? path.left(slash + 1) : QByteArray("./");
    const platform::FileLock lock(folder.constData(), platform::FileLock::Target::Folder);
    // Merging replaces and deletes files, so without the lock nothing is touched.
    if (lock.locked())
        mergeDayFile(folder, path);
}
