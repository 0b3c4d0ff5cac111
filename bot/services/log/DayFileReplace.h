#pragma once
// The day file's replacement: a new file written beside it and renamed over it, so that a reader sees the old
// file or the new one and a crash leaves the old one whole; and the removal of what a crash left of one. Used by
// the day log's writer under the log folder's lock; the closing of replaced versions runs on a thread of its own.

#include <QtCore/qbytearray.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace daylog {

// Starts a thread of the log that lives as long as the process; false when the system gives no thread. A thread
// starts with its starter's name; the log's must not pass for the worker that wrote a line.
bool startDetachedThread(const char* name, std::function<void()> run);

// Writes `bytes` as a new file beside `path` and renames it over `path`: a reader sees the old file or the new one,
// never a part, and a crash leaves the old file whole. With `keepAs` the replaced file stays under that name (the
// day file's newest part) instead of being let go. `written` describes the new file; errno tells a failure.
bool replaceDayFile(const QByteArray& folder, const QByteArray& path, std::string_view bytes, mode_t mode,
                    const QByteArray& keepAs, struct stat& written);

// Removes the temporary day files a crash left in `folder` (one can be a whole day's size after a merge). Under the
// folder's lock, which every writer holds from a temporary file's making to its rename, so none is in use.
void removeCrashLeftovers(const QByteArray& folder);

// A mount as /proc/self/mountinfo describes it: its file system's type and the options of that file system.
struct MountKind
{
    std::string type;
    std::string options;
};

// The mount of the device `major`:`minor` in the text of /proc/self/mountinfo; none when no line names it.
std::optional<MountKind> mountOfDevice(std::string_view mountinfo, unsigned major, unsigned minor);

// Whether the file system writes a file's data before it commits a rename of that file over another one, so that a
// crash leaves the old file or the new one whole without a sync of the new one: ext4 in its default modes (delayed
// allocation flushed on such a rename, data ordered or journalled) and btrfs do; every other file system is synced.
bool renameOverWritesDataFirst(const MountKind& mount);

// Whether two file states name the same file.
bool sameInode(const struct stat& a, const struct stat& b);

} // namespace daylog
