#pragma once
// One day log (main or pump): the newest lines go in front of the day file's lines, which are kept in memory from
// our last write so that a line's cost does not grow with the file. Used by the log thread (or a flushing caller);
// m_mutex guards the copy of the file's bytes.

#include <QtCore/qbytearray.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include <sys/stat.h>

namespace daylog {

// The bytes of a day file with free room in front of them, so a new first line is copied in without moving the
// rest. The block is kept when the bytes are read again, so a re-read does not fault in fresh memory.
// Used under its DayLog's mutex only.
class FrontBuffer
{
public:
    std::size_t size() const { return m_end - m_begin; }
    const char* data() const { return m_data.get() + m_begin; }

    // Empties the buffer, keeping room for about `expected` bytes.
    void reset(std::size_t expected)
    {
        const std::size_t room = frontRoom(expected);
        if (m_capacity < room + expected + Slack) {
            m_data = std::make_unique_for_overwrite<char[]>(room + expected + Slack);
            m_capacity = room + expected + Slack;
        }
        m_begin = m_end = room;
    }

    // Free bytes after the content, at least `wanted` of them; commit() takes what was written there.
    std::pair<char*, std::size_t> backRoom(std::size_t wanted)
    {
        if (m_capacity - m_end < wanted)
            regrow(0, std::max(wanted, size()));
        return {m_data.get() + m_end, m_capacity - m_end};
    }
    void commit(std::size_t count) { m_end += count; }

    void append(std::string_view bytes)
    {
        std::memcpy(backRoom(bytes.size()).first, bytes.data(), bytes.size());
        commit(bytes.size());
    }

    void prepend(std::string_view bytes)
    {
        if (m_begin < bytes.size())
            regrow(bytes.size(), Slack);
        m_begin -= bytes.size();
        std::memcpy(m_data.get() + m_begin, bytes.data(), bytes.size());
    }

    // Takes back the last `count` bytes prepended.
    void dropFront(std::size_t count) { m_begin += count; }

private:
    static constexpr std::size_t Slack = 64;

    // The free room in front grows with the file, so the copies of a growing file become rarer.
    static std::size_t frontRoom(std::size_t size) { return std::max<std::size_t>(size / 4, 64 * 1024); }

    // Moves the bytes into a new block with at least `front` and `back` bytes free around them.
    void regrow(std::size_t front, std::size_t back)
    {
        const std::size_t size = this->size();
        const std::size_t room = front + frontRoom(size);
        const std::size_t capacity = room + size + back + Slack;
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size > 0)
            std::memcpy(data.get() + room, this->data(), size);
        m_data = std::move(data);
        m_capacity = capacity;
        m_begin = room;
        m_end = room + size;
    }

    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// Size, times and inode of a file as we last wrote it: while the file still shows them, our copy in memory is its
// content. The change time counts too: any write moves it, and no program can set it back.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    static FileIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct SaveOutcome
{
    bool loaded = false; // the file was read (or was missing), so the lines were put in front of its lines
    bool saved = false;
    int error = 0; // errno of the step that failed
};

// One log (main or pump): the newest lines go in front of the day file's lines. Used by the log thread (or a
// flushing caller, see LogQueue); m_mutex guards the copy of the file's bytes kept from our last write.
class DayLog
{
public:
    // Puts `block` (lines newest first, each with its CR LF) in front of the file. A failed save of an existing
    // file is retried once after 3 s when `retrySave`, unless the program's end (ExitRequested) comes first.
    SaveOutcome prepend(const QByteArray& folder, const QByteArray& path, std::string_view block, bool retrySave);

private:
    // A day that ended is made one file again when its log moves on to the next day, and at the first write into
    // a folder those of earlier days that were left in parts; then too, a crash's temporary files go. Under the
    // folder's lock.
    void mergeFinishedDays(const QByteArray& folder, const QByteArray& path);
    void forget();
    // The pause before the retry; false when the program's end cut it.
    static bool waitForRetry();
    // Makes m_content the file's bytes (empty for a missing file); false when the file exists but cannot be read.
    bool load(const QByteArray& path, bool& existed);
    // Puts `bytes` in place of the day file (see replaceDayFile). On success m_content is trusted as the file's
    // bytes until the file's identity changes.
    bool save(const QByteArray& folder, const QByteArray& path, std::string_view bytes, const QByteArray& keepAs);

    std::mutex m_mutex;
    QByteArray m_path;       // the file m_content belongs to
    FrontBuffer m_content;   // its bytes: after our last write when m_valid, else as just read (or empty)
    FileIdentity m_identity; // the file as our last write left it
    mode_t m_mode = 0;       // rights of the existing file, kept by the rewrite; 0 for a new file
    bool m_valid = false;
    QByteArray m_lastPath;      // the day file of the last write, merged when the log moves on to another
    QByteArray m_scannedFolder; // the folder whose earlier days left in parts were looked for
};

// The pauses before a retry since the program began: begun, and waited to their end.
struct RetryWaits
{
    std::uint64_t begun = 0;
    std::uint64_t waitedOut = 0;
};
RetryWaits retryWaits();

} // namespace daylog
