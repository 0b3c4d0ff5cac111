#include "services/SettingsFile.h"

#include "platform/Cp1251.h"
#include "services/ProgramFolder.h"

#include "platform/Files.h"

#include <QtCore/qfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

SettingsWriteError::SettingsWriteError(const QString& message, int error)
    : std::runtime_error(message.toStdString()), m_message(message), m_error(error)
{
}

namespace {

constexpr char ConfName[] = "conf.conf";
constexpr char LockSuffix[] = ".lock";

// Blanks around names and values, as the profile functions trim them.
constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Lower case of every windows-1251 byte (Latin and Cyrillic letters), so names match regardless of case.
const std::array<unsigned char, 256>& foldTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> folded{};
        for (int byte = 0; byte < 256; ++byte) {
            const char raw = static_cast<char>(byte);
            folded[byte] = static_cast<unsigned char>(byte);
            const QString lower = codec::fromCp1251(QByteArrayView(&raw, 1)).toLower();
            if (lower.size() != 1)
                continue;
            const QByteArray back = codec::toCp1251(lower);
            if (back.at(0) != '?')
                folded[byte] = static_cast<unsigned char>(back.at(0));
        }
        return folded;
    }();
    return table;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const auto& fold = foldTable();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold[static_cast<unsigned char>(a[i])] != fold[static_cast<unsigned char>(b[i])])
            return false;
    }
    return true;
}

// Where a section and a key were found in the file's bytes.
struct Match
{
    bool sectionFound = false;
    std::size_t insertAt = 0; // after the section's last key line, or after its header when it has none
    bool keyFound = false;
    std::size_t afterEquals = 0; // the key line up to here stays when its value is replaced
    std::size_t lineEnd = 0;     // before the key line's "\r\n" or "\n"
    std::size_t valueBegin = 0;  // the value with its blanks trimmed
    std::size_t valueEnd = 0;
};

// One pass over the lines. The first section of a name and the first key of a name in it win; a line without
// "=" and a ";" comment are no keys. An empty section name stands for the lines before the first section.
Match findKey(std::string_view data, std::string_view section, std::string_view key)
{
    Match match;
    bool inSection = section.empty();
    match.sectionFound = inSection;
    const char* const base = data.data();
    const std::size_t size = data.size();
    std::size_t pos = 0;
    while (pos < size) {
        const auto* newline = static_cast<const char*>(std::memchr(base + pos, '\n', size - pos));
        const std::size_t next = newline ? std::size_t(newline - base) + 1 : size;
        std::size_t end = newline ? std::size_t(newline - base) : size;
        if (end > pos && base[end - 1] == '\r')
            --end;
        std::size_t first = pos;
        while (first < end && isBlank(base[first]))
            ++first;

        if (first < end && base[first] == '[') {
            const auto* close = static_cast<const char*>(::memrchr(base + first + 1, ']', end - first - 1));
            if (close) {
                if (inSection)
                    return match; // the section ended without the key
                std::size_t nameBegin = first + 1;
                std::size_t nameEnd = std::size_t(close - base);
                while (nameBegin < nameEnd && isBlank(base[nameBegin]))
                    ++nameBegin;
                while (nameEnd > nameBegin && isBlank(base[nameEnd - 1]))
                    --nameEnd;
                if (sameName(data.substr(nameBegin, nameEnd - nameBegin), section)) {
                    inSection = true;
                    match.sectionFound = true;
                    match.insertAt = next;
                }
                pos = next;
                continue;
            }
        }

        if (inSection && first < end && base[first] != ';') {
            const auto* equals = static_cast<const char*>(std::memchr(base + first, '=', end - first));
            if (equals) {
                match.insertAt = next;
                std::size_t nameEnd = std::size_t(equals - base);
                while (nameEnd > first && isBlank(base[nameEnd - 1]))
                    --nameEnd;
                if (sameName(data.substr(first, nameEnd - first), key)) {
                    std::size_t valueBegin = std::size_t(equals - base) + 1;
                    std::size_t valueEnd = end;
                    while (valueBegin < valueEnd && isBlank(base[valueBegin]))
                        ++valueBegin;
                    while (valueEnd > valueBegin && isBlank(base[valueEnd - 1]))
                        --valueEnd;
                    match.keyFound = true;
                    match.afterEquals = std::size_t(equals - base) + 1;
                    match.lineEnd = end;
                    match.valueBegin = valueBegin;
                    match.valueEnd = valueEnd;
                    return match;
                }
            }
        }
        pos = next;
    }
    return match;
}

enum class ReadResult { Read, Missing, Failed };

// The whole file with one open, read loop and close; its mode when it exists.
ReadResult readWhole(const QByteArray& path, std::string& content, struct stat* info = nullptr)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return ReadResult::Failed;
    }
    if (info)
        *info = st;
    // One byte more than the size lets the loop see the end without growing for an unchanged file.
    content.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == content.size())
            content.resize(content.size() * 2);
        const ssize_t got = ::read(fd, content.data() + length, content.size() - length);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return ReadResult::Failed;
        }
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    content.resize(length);
    return ReadResult::Read;
}

std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A line break inside a name or a value would end its line and start a forged one: it becomes a blank.
QByteArray encodedOneLine(QStringView text)
{
    QByteArray bytes = codec::toCp1251(text);
    for (char& c : bytes) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return bytes;
}

QByteArray encodedName(QStringView name)
{
    return encodedOneLine(name.trimmed());
}

// The file's bytes with the key set; lines other than the key's own stay as they were.
std::string withValue(const std::string& content, const QByteArray& section, const QByteArray& key,
                      const QByteArray& value)
{
    const Match match = findKey(content, view(section), view(key));
    std::string out;
    out.reserve(content.size() + static_cast<std::size_t>(section.size() + key.size() + value.size()) + 8);
    if (match.keyFound) {
        out.append(content, 0, match.afterEquals);
        out.append(view(value));
        out.append(content, match.lineEnd);
        return out;
    }
    const std::size_t at = match.sectionFound ? match.insertAt : content.size();
    out.append(content, 0, at);
    if (!out.empty() && out.back() != '\n')
        out.append("\r\n");
    if (!match.sectionFound) {
        out.push_back('[');
        out.append(view(section));
        out.append("]\r\n");
    }
    out.append(view(key));
    out.push_back('=');
    out.append(view(value));
    out.append("\r\n");
    out.append(content, at);
    return out;
}

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool closeChecked()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// `error`: the errno of the step that failed.
[[noreturn]] void throwWriteError(const QByteArray& path, int error = errno)
{
    throw SettingsWriteError(QStringLiteral("Unable to write to ") + QFile::decodeName(path), error);
}

// Writers of this process queue here before the flock, which orders them against other processes.
std::mutex writeMutex;
std::atomic<unsigned> tempCounter{0};

// Replaces the file by a fully written and synced copy; false when any step fails (the copy is then removed).
bool replaceFile(const QByteArray& path, const std::string& bytes, const std::optional<struct stat>& old)
{
    QByteArray tempPath;
    int tempFd = -1;
    for (int attempt = 0; attempt < 100 && tempFd < 0; ++attempt) {
        tempPath = path + ".tmp." + QByteArray::number(::getpid()) + '.' + QByteArray::number(++tempCounter);
        tempFd = platform::openForWrite(tempPath.constData(), O_EXCL, platform::OwnerOnlyFile);
        if (tempFd < 0 && errno != EEXIST)
            return false;
    }
    if (tempFd < 0)
        return false;
    Fd temp(tempFd);
    if (old) {
        // The copy keeps the file's rights and, when we may, its owner.
        ::fchmod(temp.get(), old->st_mode & 07777);
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
            if (::fchown(temp.get(), old->st_uid, old->st_gid) != 0) {
                // not allowed: the file becomes ours
            }
        }
    }
    const bool written = platform::writeAll(temp.get(), bytes.data(), bytes.size()) && ::fsync(temp.get()) == 0 &&
                         temp.closeChecked() && ::rename(tempPath.constData(), path.constData()) == 0;
    if (!written) {
        const int error = errno; // what the disk said, for the caller
        ::unlink(tempPath.constData());
        errno = error;
        return false;
    }
    // The folder is not synced after the rename: the copy's bytes were on the disk before its name took the file's
    // place, so a crash leaves the old file or the new one whole, and a second synchronous write per setting would
    // only make the newest value survive a crash of the machine in the next seconds.
    return true;
}

} // namespace

namespace {

// Settings are read at every step of a run: the file is read again only when it changed. A file written within the
// file system's timestamp tick of our read could change again unseen, so such a read is not kept (as git does).
struct ConfCache
{
    std::mutex mutex;
    QByteArray path;
    struct stat info = {};
    bool kept = false;
    std::string content;
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool writtenLongAgo(const struct stat& info)
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const struct timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return ns(now) - std::max(ns(info.st_mtim), ns(info.st_ctim)) > 1'000'000'000;
}

} // namespace

QString GetConfValue(QStringView section, QStringView key, QStringView defaultValue)
{
    const QByteArray path = services::nativeProgramFolder() + ConfName;
    static ConfCache cache;
    const std::lock_guard cacheLock(cache.mutex);
    struct stat now = {};
    if (!(cache.kept && cache.path == path && ::stat(path.constData(), &now) == 0 && sameFile(now, cache.info))) {
        cache.kept = false;
        if (readWhole(path, cache.content, &cache.info) != ReadResult::Read)
            return defaultValue.toString();
        cache.path = path;
        cache.kept = writtenLongAgo(cache.info);
    }
    const std::string& content = cache.content;
    const Match match = findKey(content, view(encodedName(section)), view(encodedName(key)));
    if (!match.keyFound)
        return defaultValue.toString();
    std::size_t begin = match.valueBegin;
    std::size_t end = match.valueEnd;
    const char first = content[begin];
    if (end - begin >= 2 && (first == '"' || first == '\'') && content[end - 1] == first) {
        ++begin;
        --end;
    }
    return codec::fromCp1251(QByteArrayView(content.data() + begin, qsizetype(end - begin)));
}

QString GetConfValue(const QString& section, const QString& key, const QString& defaultValue)
{
    return GetConfValue(QStringView(section), QStringView(key), QStringView(defaultValue));
}

void SetConfValue(QStringView section, QStringView key, QStringView value)
{
    const QByteArray path = services::nativeProgramFolder() + ConfName;
    const QByteArray sectionBytes = encodedName(section);
    const QByteArray keyBytes = encodedName(key);
    const QByteArray valueBytes = encodedOneLine(value);

    std::lock_guard processLock(writeMutex);
    const platform::FileLock lock((path + LockSuffix).constData(), platform::FileLock::Target::LockFile);
    // Without the lock another writer's key could be lost between our read and our rename: nothing is written.
    if (!lock.locked())
        throwWriteError(path, lock.error());

    std::string content;
    struct stat info = {};
    std::optional<struct stat> old;
    switch (readWhole(path, content, &info)) {
    case ReadResult::Read:
        old = info;
        break;
    case ReadResult::Missing:
        break;
    case ReadResult::Failed:
        throwWriteError(path); // rewriting a file we cannot read would lose its keys
    }
    const std::string updated = withValue(content, sectionBytes, keyBytes, valueBytes);
    if (old && updated == content)
        return;
    if (!replaceFile(path, updated, old))
        throwWriteError(path);
}

void SetConfValue(const QString& section, const QString& key, const QString& value)
{
    SetConfValue(QStringView(section), QStringView(key), QStringView(value));
}

std::optional<unsigned> restrictConfToOwner()
{
    const QByteArray path = services::nativeProgramFolder() + ConfName;
    struct stat info = {};
    const auto othersLetIn = [&] { return ::stat(path.constData(), &info) == 0 && (info.st_mode & 077) != 0; };
    if (!othersLetIn())
        return std::nullopt;
    // Under the lock, so that another process's rewrite, which keeps the rights it read, comes before or after.
    std::lock_guard processLock(writeMutex);
    const platform::FileLock lock((path + LockSuffix).constData(), platform::FileLock::Target::LockFile);
    if (!lock.locked() || !othersLetIn())
        return std::nullopt;
    const mode_t rights = info.st_mode & 07777;
    if (!platform::setMode(path.constData(), rights & ~mode_t(077)))
        return std::nullopt;
    return unsigned(rights);
}

std::optional<ConfDamage> findConfDamage()
{
    std::string content;
    if (readWhole(services::nativeProgramFolder() + ConfName, content) != ReadResult::Read)
        return std::nullopt;
    const std::string_view data(content);
    int number = 0;
    std::size_t pos = 0;
    while (pos < data.size()) {
        ++number;
        const std::size_t newline = data.find('\n', pos);
        const std::size_t next = newline == std::string_view::npos ? data.size() : newline + 1;
        std::string_view line = data.substr(pos, (newline == std::string_view::npos ? data.size() : newline) - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos = next;
        // Bytes of no text: windows-1251 gives every byte from 0x20 up a meaning, below it only the blanks.
        const bool binary = std::any_of(line.begin(), line.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && !isBlank(c)) || byte == 0x7F;
        });
        std::size_t first = 0;
        while (first < line.size() && isBlank(line[first]))
            ++first;
        const bool brokenSection = first < line.size() && line[first] == '[' && line.find(']', first) == line.npos;
        if (!binary && !brokenSection)
            continue;
        // The line as the box can show it: its characters of no text as "?", cut to a readable length.
        std::string shown(line.substr(0, 80));
        for (char& c : shown)
            if ((static_cast<unsigned char>(c) < 0x20 && c != ' ') || c == 0x7F)
                c = '?';
        return ConfDamage{number, codec::fromCp1251(QByteArray::fromStdString(shown))};
    }
    return std::nullopt;
}
