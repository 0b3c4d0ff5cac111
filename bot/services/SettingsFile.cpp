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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// One line of the file as the profile functions see it: a section header (a "[" with a "]" after it), a key (a
// line with "=" that is no ";" comment) or anything else.
struct Line
{
    enum class Kind { Header, Key, Other } kind = Kind::Other;
    std::size_t next = 0;       // the next line's first byte
    std::size_t end = 0;        // before the line's "\r\n" or "\n"
    std::size_t nameBegin = 0;  // the section's or the key's name with its blanks trimmed
    std::size_t nameEnd = 0;
    std::size_t afterEquals = 0; // a key line up to here stays when its value is replaced
    std::size_t valueBegin = 0;  // the value with its blanks trimmed
    std::size_t valueEnd = 0;
};

Line readLine(std::string_view data, std::size_t pos)
{
    const char* const base = data.data();
    const std::size_t size = data.size();
    Line line;
    const auto* newline = static_cast<const char*>(std::memchr(base + pos, '\n', size - pos));
    line.next = newline ? std::size_t(newline - base) + 1 : size;
    std::size_t end = newline ? std::size_t(newline - base) : size;
    if (end > pos && base[end - 1] == '\r')
        --end;
    line.end = end;
    std::size_t first = pos;
    while (first < end && isBlank(base[first]))
        ++first;
    if (first < end && base[first] == '[') {
        if (const auto* close = static_cast<const char*>(::memrchr(base + first + 1, ']', end - first - 1))) {
            std::size_t nameBegin = first + 1;
            std::size_t nameEnd = std::size_t(close - base);
            while (nameBegin < nameEnd && isBlank(base[nameBegin]))
                ++nameBegin;
            while (nameEnd > nameBegin && isBlank(base[nameEnd - 1]))
                --nameEnd;
            line.kind = Line::Kind::Header;
            line.nameBegin = nameBegin;
            line.nameEnd = nameEnd;
            return line;
        }
    }
    if (first >= end || base[first] == ';')
        return line;
    const auto* equals = static_cast<const char*>(std::memchr(base + first, '=', end - first));
    if (!equals)
        return line;
    std::size_t nameEnd = std::size_t(equals - base);
    while (nameEnd > first && isBlank(base[nameEnd - 1]))
        --nameEnd;
    std::size_t valueBegin = std::size_t(equals - base) + 1;
    std::size_t valueEnd = end;
    while (valueBegin < valueEnd && isBlank(base[valueBegin]))
        ++valueBegin;
    while (valueEnd > valueBegin && isBlank(base[valueEnd - 1]))
        --valueEnd;
    line.kind = Line::Kind::Key;
    line.nameBegin = first;
    line.nameEnd = nameEnd;
    line.afterEquals = std::size_t(equals - base) + 1;
    line.valueBegin = valueBegin;
    line.valueEnd = valueEnd;
    return line;
}

// A name's hash regardless of letter case (FNV-1a over the folded bytes), continued from `hash`.
std::uint64_t foldedHash(std::string_view name, std::uint64_t hash = 14695981039346656037ull)
{
    const auto& fold = foldTable();
    for (const char c : name) {
        hash ^= fold[static_cast<unsigned char>(c)];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::uint64_t keyHash(std::string_view section, std::string_view key)
{
    return foldedHash(key, foldedHash(section) * 1099511628211ull);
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

// The file's bytes with where each key and section lies, found in one pass, so that a read costs the same in a
// file of any size. The first section of a name and the first key of a name in it win; an empty section name
// stands for the lines before the first section.
class ConfText
{
public:
    explicit ConfText(std::string bytes) : m_content(std::move(bytes))
    {
        const std::string_view data(m_content);
        m_keys.reserve(static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')) + 1);
        std::optional<std::size_t> section = addSection({}, 0); // the lines before the first header
        for (std::size_t pos = 0; pos < data.size();) {
            const Line line = readLine(data, pos);
            if (line.kind == Line::Kind::Header) {
                section = addSection(data.substr(line.nameBegin, line.nameEnd - line.nameBegin), line.next);
            } else if (line.kind == Line::Kind::Key && section) {
                m_sections[*section].insertAt = line.next;
                const std::string_view name = data.substr(line.nameBegin, line.nameEnd - line.nameBegin);
                m_keys.push_back({keyHash(m_sections[*section].name, name), pos, std::uint32_t(*section)});
            }
            pos = line.next;
        }
        // Equal hashes keep the file's order: the first key of a name comes first.
        std::stable_sort(m_keys.begin(), m_keys.end(), [](const Key& a, const Key& b) { return a.hash < b.hash; });
    }

    ConfText(const ConfText&) = delete; // the names are views into the content
    ConfText& operator=(const ConfText&) = delete;

    const std::string& content() const { return m_content; }

    Match find(std::string_view section, std::string_view key) const
    {
        Match match;
        const std::optional<std::size_t> named = sectionNamed(section);
        if (!named)
            return match;
        match.sectionFound = true;
        match.insertAt = m_sections[*named].insertAt;
        const std::uint64_t hash = keyHash(section, key);
        const std::string_view data(m_content);
        auto it = std::lower_bound(m_keys.begin(), m_keys.end(), hash,
                                   [](const Key& entry, std::uint64_t h) { return entry.hash < h; });
        for (; it != m_keys.end() && it->hash == hash; ++it) {
            if (it->section != *named)
                continue;
            const Line line = readLine(data, it->line);
            if (!sameName(data.substr(line.nameBegin, line.nameEnd - line.nameBegin), key))
                continue;
            match.keyFound = true;
            match.afterEquals = line.afterEquals;
            match.lineEnd = line.end;
            match.valueBegin = line.valueBegin;
            match.valueEnd = line.valueEnd;
            break;
        }
        return match;
    }

private:
    struct Section
    {
        std::string_view name; // in m_content
        std::size_t insertAt;
    };
    struct Key
    {
        std::uint64_t hash; // of the section's and the key's names
        std::size_t line;   // the key line's first byte
        std::uint32_t section;
    };

    std::optional<std::size_t> sectionNamed(std::string_view name) const
    {
        const auto same = m_sectionByHash.equal_range(foldedHash(name));
        for (auto it = same.first; it != same.second; ++it) {
            if (sameName(m_sections[it->second].name, name))
                return it->second;
        }
        return std::nullopt;
    }

    // A section's first header starts it; a later one of the same name holds no key that counts (none).
    std::optional<std::size_t> addSection(std::string_view name, std::size_t insertAt)
    {
        if (sectionNamed(name))
            return std::nullopt;
        m_sectionByHash.emplace(foldedHash(name), m_sections.size());
        m_sections.push_back({name, insertAt});
        return m_sections.size() - 1;
    }

    std::string m_content;
    std::vector<Section> m_sections;
    std::unordered_multimap<std::uint64_t, std::size_t> m_sectionByHash;
    std::vector<Key> m_keys;
};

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

// The file's bytes with the key set; lines other than the key's own stay as they were. Nothing when the key holds
// that value already.
std::optional<std::string> withValue(const ConfText& text, const QByteArray& section, const QByteArray& key,
                                     const QByteArray& value)
{
    const std::string& content = text.content();
    const Match match = text.find(view(section), view(key));
    std::string out;
    if (match.keyFound) {
        const std::size_t oldLength = match.lineEnd - match.afterEquals;
        if (std::string_view(content).substr(match.afterEquals, oldLength) == view(value))
            return std::nullopt;
        out.reserve(content.size() - oldLength + static_cast<std::size_t>(value.size()));
        out.append(content, 0, match.afterEquals);
        out.append(view(value));
        out.append(content, match.lineEnd);
        return out;
    }
    out.reserve(content.size() + static_cast<std::size_t>(section.size() + key.size() + value.size()) + 8);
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
// `written`: the copy as its last write left it.
bool replaceFile(const QByteArray& path, const std::string& bytes, const std::optional<struct stat>& old,
                 struct stat& written)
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
    const bool done = platform::writeAll(temp.get(), bytes.data(), bytes.size()) && ::fsync(temp.get()) == 0 &&
                      ::fstat(temp.get(), &written) == 0 && temp.closeChecked() &&
                      ::rename(tempPath.constData(), path.constData()) == 0;
    if (!done) {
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

// Settings are read at every step of a run: they come from a copy of the file, kept while the file shows the
// inode, size and times it had. A file changed within the file system's timestamp tick of the copy could change
// again unseen (same size, same times): such a copy is taken again at the next read (as git does). The program's
// own write becomes the copy.
struct ConfCopy
{
    QByteArray path;
    struct stat info = {};
    bool settled = false;
    std::shared_ptr<const ConfText> text;
};

std::mutex copyMutex;
ConfCopy copy;                 // under copyMutex
std::uint64_t copyVersion = 0; // under copyMutex: raised at each change of `copy`
// The ConfReadScopes alive on this thread, and 1 + the version of the copy found good under them (0: none yet).
thread_local int readScopes = 0;
thread_local std::uint64_t scopeFound = 0;
std::atomic<std::uint64_t> wholeReads{0};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The clock the file system stamps changes with, read before the copy is taken.
struct timespec fileClock()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// Whether any change after `taken` shows in the file's modification time: the file system's clock has moved on
// by a unit of its times since the change the copy holds. The unit is the finest the time shows (whole seconds
// mean up to 2 s on some file systems).
bool settledBy(const struct stat& info, const struct timespec& taken)
{
    const auto ns = [](const struct timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    std::int64_t unit = 1;
    if (info.st_mtim.tv_nsec == 0)
        unit = 2'000'000'000;
    else
        while (info.st_mtim.tv_nsec % (unit * 10) == 0)
            unit *= 10;
    return ns(taken) - ns(info.st_mtim) >= unit;
}

struct Current
{
    ReadResult result = ReadResult::Missing;
    std::shared_ptr<const ConfText> text; // when Read
    struct stat info = {};
};

// The file as it is now: the kept copy while the file is unchanged, else the file read again (and kept).
// `scoped`: a read of one value, which a ConfReadScope of the thread may answer from the copy it found good. A
// writer always looks: its rewrite must keep every other program's edit.
Current currentConf(const QByteArray& path, bool scoped = false)
{
    const std::lock_guard lock(copyMutex);
    scoped = scoped && readScopes > 0;
    if (scoped && scopeFound == copyVersion + 1 && copy.text && copy.path == path)
        return {ReadResult::Read, copy.text, copy.info};
    struct stat now = {};
    if (::stat(path.constData(), &now) != 0)
        return {errno == ENOENT ? ReadResult::Missing : ReadResult::Failed, nullptr, {}};
    if (copy.settled && copy.text && copy.path == path && sameFile(now, copy.info)) {
        if (scoped)
            scopeFound = copyVersion + 1;
        return {ReadResult::Read, copy.text, copy.info};
    }
    const struct timespec taken = fileClock();
    std::string content;
    struct stat info = {};
    const ReadResult result = readWhole(path, content, &info);
    if (result != ReadResult::Read)
        return {result, nullptr, {}};
    ++wholeReads;
    copy = {path, info, settledBy(info, taken), std::make_shared<const ConfText>(std::move(content))};
    ++copyVersion;
    if (scoped)
        scopeFound = copyVersion + 1;
    return {ReadResult::Read, copy.text, info};
}

// After our rename the file holds `text` while it is still the inode we wrote, with the size and time we wrote;
// the rename moved its change time, so its identity is taken after it.
void keepWritten(const QByteArray& path, std::shared_ptr<const ConfText> text, const struct stat& written)
{
    const struct timespec taken = fileClock();
    struct stat now = {};
    if (::stat(path.constData(), &now) != 0 || now.st_dev != written.st_dev || now.st_ino != written.st_ino ||
        now.st_size != written.st_size || now.st_mtim.tv_sec != written.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != written.st_mtim.tv_nsec)
        return;
    const std::lock_guard lock(copyMutex);
    copy = {path, now, settledBy(now, taken), std::move(text)};
    ++copyVersion;
}

} // namespace

ConfReadScope::ConfReadScope()
{
    if (readScopes++ == 0)
        scopeFound = 0;
}

ConfReadScope::~ConfReadScope()
{
    --readScopes;
}

void confReadScopeWaited()
{
    scopeFound = 0;
}

QString GetConfValue(QStringView section, QStringView key, QStringView defaultValue)
{
    const Current conf = currentConf(services::nativeProgramFolder() + ConfName, true);
    if (!conf.text)
        return defaultValue.toString();
    const std::string& content = conf.text->content();
    const Match match = conf.text->find(view(encodedName(section)), view(encodedName(key)));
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

    const Current conf = currentConf(path);
    // Rewriting a file we cannot read would lose its keys.
    if (conf.result == ReadResult::Failed)
        throwWriteError(path);
    static const ConfText noFile{std::string()};
    std::optional<std::string> updated = withValue(conf.text ? *conf.text : noFile, sectionBytes, keyBytes, valueBytes);
    if (!updated)
        return;
    // Indexed before the rename, so that readers meanwhile keep the copy of the file as it still is.
    auto text = std::make_shared<const ConfText>(std::move(*updated));
    struct stat written = {};
    if (!replaceFile(path, text->content(), conf.text ? std::optional(conf.info) : std::nullopt, written))
        throwWriteError(path);
    keepWritten(path, std::move(text), written);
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
    const Current conf = currentConf(services::nativeProgramFolder() + ConfName);
    if (!conf.text)
        return std::nullopt;
    const std::string_view data(conf.text->content());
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
        const auto noText = [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && !isBlank(c)) || byte == 0x7F;
        };
        const bool binary = std::any_of(line.begin(), line.end(), noText);
        std::size_t first = 0;
        while (first < line.size() && isBlank(line[first]))
            ++first;
        const bool header = first < line.size() && line[first] == '[';
        const bool brokenSection = header && line.find(']', first) == line.npos;
        if (!binary && !brokenSection)
            continue;
        // The line may hold a password or a token: only its name is shown, the part before "=" (or a header cut
        // short), its characters of no text as "?", cut to a readable length.
        ConfDamage damage{number, {}, {}};
        const std::size_t equals = line.find('=');
        std::string_view name = line.substr(first, equals == line.npos ? (header ? line.npos : 0) : equals - first);
        while (!name.empty() && isBlank(name.back()))
            name.remove_suffix(1);
        std::string shown(name.substr(0, 80));
        std::replace_if(
            shown.begin(), shown.end(),
            [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != ' ') || c == 0x7F; }, '?');
        (equals == line.npos ? damage.section : damage.key) = codec::fromCp1251(QByteArray::fromStdString(shown));
        return damage;
    }
    return std::nullopt;
}

std::int64_t confSize()
{
    const Current conf = currentConf(services::nativeProgramFolder() + ConfName);
    return conf.text ? std::int64_t(conf.text->content().size()) : -1;
}

std::uint64_t confFileReads()
{
    return wholeReads.load();
}
