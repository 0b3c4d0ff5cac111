#include "services/log/Log.h"

#include "core/Clock.h"
#include "core/Core.h"
#include "platform/Cp1251.h"
#include "platform/Files.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/RedactUrl.h"
#include "services/log/LogText.h"
#include "services/log/StorageFailure.h"
#include "services/views/Colours.h"
#include "services/views/UiBridge.h"

#include <QtCore/qfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------------------------
// Shared pieces (LogText.h)

namespace logtext {

QString withOutside(const QString& text, const QStringList& outside, bool forHtml)
{
    if (outside.isEmpty() || !text.contains(u'%'))
        return text;
    QString result;
    result.reserve(text.size() + 64);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == u'%' && i + 1 < size) {
            const char16_t digit = text.at(i + 1).unicode();
            const qsizetype index = digit >= u'1' && digit <= u'9' ? qsizetype(digit - u'1') : -1;
            if (index >= 0 && index < outside.size()) {
                // Answers, bodies and addresses quote the account's key or a signature now and then.
                const QString fragment = http::redactSecrets(outside.at(index));
                if (!forHtml) {
                    result += fragment;
                } else {
                    for (const QChar f : fragment) {
                        switch (f.unicode()) {
                        case u'&':
                            result += u"&amp;";
                            break;
                        case u'<':
                            result += u"&lt;";
                            break;
                        case u'>':
                            result += u"&gt;";
                            break;
                        case u'"':
                            result += u"&quot;";
                            break;
                        case u'\'':
                            result += u"&#39;";
                            break;
                        case u'\r':
                        case u'\n':
                            result += u' ';
                            break;
                        default:
                            result += f;
                        }
                    }
                }
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

int parseInteger(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    qsizetype pos = 0;
    bool negative = false;
    if (pos < trimmed.size() && (trimmed.at(pos) == u'-' || trimmed.at(pos) == u'+')) {
        negative = trimmed.at(pos) == u'-';
        ++pos;
    }
    if (pos == trimmed.size())
        throw numbers::NumberFormatError("'" + text.toString().toStdString() + "' is not a valid integer value");
    std::int64_t value = 0;
    for (; pos < trimmed.size(); ++pos) {
        const char16_t c = trimmed.at(pos).unicode();
        if (c < u'0' || c > u'9' || value > 2147483648LL)
            throw numbers::NumberFormatError("'" + text.toString().toStdString() + "' is not a valid integer value");
        value = value * 10 + (c - u'0');
    }
    if (negative)
        value = -value;
    if (value < -2147483648LL || value > 2147483647LL)
        throw numbers::NumberFormatError("'" + text.toString().toStdString() + "' is not a valid integer value");
    return static_cast<int>(value);
}

QByteArray logFolder()
{
    const QString botPath = BotPath.get();
    QByteArray folder = botPath.isEmpty() ? services::nativeProgramFolder() : QFile::encodeName(botPath);
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + "log/";
}

QByteArray mainLogPath(const core::DateTime& day)
{
    return logFolder() + QByteArray::fromStdString(core::formatDateDigits(day)) + ".html";
}

QByteArray dayLogPartPath(const QByteArray& path, int part)
{
    return path + '.' + QByteArray::number(part);
}

} // namespace logtext

// ---------------------------------------------------------------------------------------------------------------

namespace {

using namespace Qt::StringLiterals;

// ------------------------------------------------------------------ styles

// A style of the log: its name and the kind whose colour, font and text style settings it takes (none: plain).
struct StyleDef
{
    QStringView name;
    std::optional<colours::LogKind> kind;
};

namespace kinds = ::colours;

constexpr StyleDef PlainSpec{logstyle::Plain, std::nullopt};

constexpr StyleDef MainStyles[] = {
    PlainSpec,
    {logstyle::Buy, kinds::LogKind::Buy},
    {logstyle::Sell, kinds::LogKind::Sell},
    {logstyle::BuyLimit, kinds::LogKind::Hight},
    {logstyle::Error, kinds::LogKind::Error},
    {logstyle::Freeze, kinds::LogKind::Freez},
    {logstyle::StopLoss, kinds::LogKind::StopLoss},
    {logstyle::TrailingStop, kinds::LogKind::TrailingStop},
};

constexpr StyleDef PumpStyles[] = {
    PlainSpec,
    {logstyle::Buy, kinds::LogKind::Buy},
    {logstyle::Error, kinds::LogKind::Error},
    {logstyle::StopLoss, kinds::LogKind::StopLoss},
    {logstyle::TrailingStop, kinds::LogKind::TrailingStop},
    {logstyle::Sell, kinds::LogKind::Sell},
    // A pair the pump strategy skipped is drawn like a frozen one.
    {logstyle::PairSkipped, kinds::LogKind::Freez},
};

struct TextStyle
{
    QStringView open;
    QStringView close;
};

// The HTML tags of a font style, by bold * 4 + italic * 2 + underline.
constexpr TextStyle StyleTags[] = {
    {u"", u""},        {u"<u>", u"</u>"},        {u"<i>", u"</i>"},        {u"<i><u>", u"</u></i>"},
    {u"<b>", u"</b>"}, {u"<b><u>", u"</u></b>"}, {u"<b><i>", u"</i></b>"}, {u"<b><i><u>", u"</u></i></b>"},
};

const TextStyle& tagsOf(const colours::FontStyle& style)
{
    return StyleTags[(style.bold ? 4 : 0) + (style.italic ? 2 : 0) + (style.underline ? 1 : 0)];
}

// A code outside the style codes is written plain.
const TextStyle& textStyle(QStringView code)
{
    return tagsOf(colours::fontStyleOfCode(code).value_or(colours::FontStyle{}));
}

// A style name the log does not know is written as a plain line.
const StyleDef& styleSpec(std::span<const StyleDef> table, QStringView name)
{
    for (const StyleDef& def : table) {
        if (def.name == name)
            return def;
    }
    return table.front();
}

struct LineLook
{
    QString colour;
    QString face;
    TextStyle tags;
};

// Reads the colour, face and text style of a line from the settings. A colour key that holds no number (a file
// edited by hand) gives the kind's default colour: the line is still written.
LineLook lineLook(const StyleDef& def, bool manualRefresh)
{
    if (!def.kind)
        return {u"000000"_s, colours::LogFontDefault.toString(), tagsOf({.bold = manualRefresh})};

    const colours::LogKindSettings& kind = colours::logKind(*def.kind);
    QString colourKey = kind.colourKey.toString();
    QStringView colourDefault = kind.colourDefault;
    if (*def.kind == kinds::LogKind::Buy || *def.kind == kinds::LogKind::Sell) {
        const QString exchange = ActiveBirzaName.get();
        colourKey += exchange;
        colourDefault = colours::exchangeColourDefault(
            exchange, *def.kind == kinds::LogKind::Buy ? colours::Side::Buy : colours::Side::Sell);
    }
    LineLook look;
    try {
        look.colour = colours::colourHex(GetConfValue(conf::section::core, colourKey, colourDefault));
    } catch (const numbers::NumberFormatError&) {
        look.colour = colours::colourHex(colourDefault);
    }
    look.face = GetConfValue(conf::section::core, kind.fontKey, colours::LogFontDefault);
    look.tags = textStyle(GetConfValue(conf::section::core, kind.styleKey, colours::LogStyleDefault));
    return look;
}

QString fontTag(const QString& colour, const QString& size, const QString& face)
{
    return u"<font color=\""_s + colour + u"\" size=\""_s + size + u"\" face=\""_s + face + u"\">"_s;
}

// ------------------------------------------------------------------ the day files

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

// Starts a thread of the log that lives as long as the process; false when the system gives no thread. A thread
// starts with its starter's name; the log's must not pass for the worker that wrote a line.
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

struct SaveOutcome
{
    bool loaded = false; // the file was read (or was missing), so the lines were put in front of its lines
    bool saved = false;
    int error = 0; // errno of the step that failed
};

// Set on the log's own thread.
thread_local bool t_onLogThread = false;

// The largest head a batch is put in front of: past it the head is kept as the day file's next part and the batch
// starts a new head, so a rewrite costs the same in a day file of 1 MB as in one of 50 MB. Tests shorten it.
std::atomic<std::size_t> g_headLimit{1024 * 1024};

// Writes `bytes` as a new file beside `path` and renames it over `path`: a reader sees the old file or the new one,
// never a part, and a crash leaves the old file whole. With `keepAs` the replaced file stays under that name (the
// day file's newest part) instead of being let go. `written` describes the new file; errno tells a failure.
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
    // The rename itself lasts once the folder is on the disk too.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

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

// Removes the temporary day files a crash left in `folder` (one can be a whole day's size after a merge). Under the
// folder's lock, which every writer holds from a temporary file's making to its rename, so none is in use.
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

// The day file's parts beside `path`, oldest first ("ddmmyyyy.html.1", ".2", ...). A part that is the head itself
// (a split that ended between its two renames, or is under way) is left out, and let go by a writer (`writer`,
// under the folder's lock): the head still holds its lines.
std::vector<QByteArray> dayFileParts(const QByteArray& path, bool writer)
{
    std::vector<QByteArray> parts;
    struct stat st = {};
    for (int n = 1; ::stat(logtext::dayLogPartPath(path, n).constData(), &st) == 0; ++n)
        parts.push_back(logtext::dayLogPartPath(path, n));
    struct stat head = {};
    if (!parts.empty() && ::stat(path.constData(), &head) == 0 && ::stat(parts.back().constData(), &st) == 0 &&
        sameInode(head, st) && (!writer || ::unlink(parts.back().constData()) == 0))
        parts.pop_back();
    return parts;
}

// Reads the whole file into `out` (appended); false when it cannot be read.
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
            const int error = errno;
            ::close(fd);
            errno = error;
            return got == 0;
        }
        out.append(buffer, got);
    }
}

// The lines of a file, each ending with its line break, as the writer keeps them.
void endWithLineBreak(QByteArray& bytes)
{
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes.append("\r\n");
}

// Makes a finished day one file again: its head, then its parts from the newest to the oldest, under the folder's
// lock. The parts go newest first once the whole is in place, so a crash between leaves only parts that the head
// ends with, which the next merge recognises and lets go.
void mergeDayFile(const QByteArray& folder, const QByteArray& path)
{
    const std::vector<QByteArray> parts = dayFileParts(path, true);
    if (parts.empty())
        return;
    QByteArray whole;
    struct stat head = {};
    const bool headThere = ::stat(path.constData(), &head) == 0;
    if (headThere && !appendFile(path, whole))
        return;
    endWithLineBreak(whole);
    QByteArray oldest;
    if (!appendFile(parts.front(), oldest))
        return;
    endWithLineBreak(oldest);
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
        const mode_t mode = headThere ? head.st_mode & 07777 : 0;
        if (!replaceDayFile(folder, path, std::string_view(whole.constData(), std::size_t(whole.size())), mode, {},
                            written))
            return;
    }
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        ::unlink(part->constData());
}

// The day files of other days than `path`'s that were left in parts (the program was not running when their day
// ended): their heads, each once.
std::vector<QByteArray> headsLeftInParts(const QByteArray& folder, const QByteArray& path)
{
    std::vector<QByteArray> heads;
    const QByteArray day = path.mid(folder.size(), 8);
    for (const std::string& name : core::GetFindFiles((folder + "*").toStdString(), ".html.1")) {
        const QByteArray part = QByteArray::fromStdString(name);
        if (!part.startsWith(day) && part.endsWith(".html.1"))
            heads.push_back(folder + part.chopped(2));
    }
    return heads;
}

// One log (main or pump): the newest lines go in front of the day file's lines. Used by the log thread (or a
// flushing caller, see LogQueue); m_mutex guards the copy of the file's bytes kept from our last write.
class DayLog
{
public:
    // Puts `block` (lines newest first, each with its CR LF) in front of the file. A failed save of an existing
    // file is retried once after 3 s when `retrySave`.
    SaveOutcome prepend(const QByteArray& folder, const QByteArray& path, std::string_view block, bool retrySave)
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
            if (!existed || !retrySave || attempt > 0)
                return outcome;
            // Other writers go on meanwhile; the retry puts the lines in front of whatever the file holds then.
            folderLock.reset();
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
            lock.lock();
        }
    }

private:
    // A day that ended is made one file again when its log moves on to the next day, and at the first write into
    // a folder those of earlier days that were left in parts; then too, a crash's temporary files go. Under the
    // folder's lock.
    void mergeFinishedDays(const QByteArray& folder, const QByteArray& path)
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

    void forget()
    {
        m_valid = false;
        m_content.reset(0);
    }

    // Makes m_content the file's bytes (empty for a missing file); false when the file exists but cannot be read.
    bool load(const QByteArray& path, bool& existed)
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

    // Puts `bytes` in place of the day file (see replaceDayFile). On success m_content is trusted as the file's
    // bytes until the file's identity changes.
    bool save(const QByteArray& folder, const QByteArray& path, std::string_view bytes, const QByteArray& keepAs)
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

    std::mutex m_mutex;
    QByteArray m_path;       // the file m_content belongs to
    FrontBuffer m_content;   // its bytes: after our last write when m_valid, else as just read (or empty)
    FileIdentity m_identity; // the file as our last write left it
    mode_t m_mode = 0;       // rights of the existing file, kept by the rewrite; 0 for a new file
    bool m_valid = false;
    QByteArray m_lastPath;      // the day file of the last write, merged when the log moves on to another
    QByteArray m_scannedFolder; // the folder whose earlier days left in parts were looked for
};

// A line that could not be saved: errors that mean the disk takes nothing more stop trading; others (a day file
// that is a folder, an unreadable file) lose the line as before.
bool meansUnwritable(int error)
{
    return error == ENOSPC || error == EROFS || error == EACCES || error == EDQUOT || error == EPERM;
}

// A write that failed for a while only (the folder lock held past its wait, a full or read-only disk, missing
// rights): its lines are kept and written at the next chance, before any later line.
bool meansRetry(int error)
{
    return error == ETIMEDOUT || error == EIO || meansUnwritable(error);
}

bool ensureFolder(const QByteArray& folder);

enum class LogKind { Main, Pump };

// The lines on their way to the day files. Writers queue a line and go on; the log's own thread gathers the lines
// of up to BatchWindow and puts each file's lines in front of it in one rewrite, so a line's cost does not grow
// with the file. Any thread queues; m_mutex guards the queue and the counters, the day logs are written by one
// thread at a time (the log thread, or a caller that flushes when the thread could not start).
class LogQueue
{
public:
    static LogQueue& instance()
    {
        // Never destroyed: lines may be written while the program ends. The exit flush runs before the statics go.
        static LogQueue* queue = [] {
            auto* created = new LogQueue;
            std::atexit([] { LogQueue::instance().flush(); });
            ::pthread_atfork([] { LogQueue::instance().beforeFork(); }, [] { LogQueue::instance().afterFork(false); },
                             [] { LogQueue::instance().afterFork(true); });
            return created;
        }();
        return *queue;
    }

    // A child made by fork() has no log thread and must not write the parent's lines: its queue starts empty and
    // its first line starts a thread of its own. The locks are taken across the fork so the child gets them free.
    void beforeFork()
    {
        m_writeMutex.lock();
        m_mutex.lock();
    }
    void afterFork(bool child)
    {
        if (child) {
            m_pending.clear();
            m_held.clear();
            m_unwritten.clear();
            m_doneCount = m_queuedCount;
            m_flushUpTo = m_flushedCount = m_queuedCount;
            m_threadStarted = false;
        }
        m_mutex.unlock();
        m_writeMutex.unlock();
    }

    struct Line
    {
        LogKind kind;
        QByteArray folder;
        QByteArray path;
        QByteArray bytes; // cp1251, without its CR LF
    };

    // Queues the line built by `build` (which learns whether the day file is there or will be by then, and
    // returns the line's bytes); `queued` runs under the queue's lock, so the on-screen lists and LastLogValue
    // take the lines in the order of the file. Returns the line's number for waitFor.
    std::uint64_t push(LogKind kind, const QByteArray& folder, const QByteArray& path,
                       const std::function<QByteArray(bool fileThere)>& build,
                       const std::function<void(const QByteArray&)>& queued)
    {
        std::unique_lock lock(m_mutex);
        bool fileThere = false;
        for (const auto& [unwrittenPath, count] : m_unwritten)
            fileThere = fileThere || (unwrittenPath == path && count > 0);
        if (!fileThere) {
            struct stat st = {};
            fileThere = ::stat(path.constData(), &st) == 0;
        }
        QByteArray bytes = build(fileThere);
        queued(bytes);
        m_pending.push_back({kind, folder, path, std::move(bytes)});
        addUnwritten(path, 1);
        const std::uint64_t number = ++m_queuedCount;
        if (m_pending.size() == 1)
            m_firstPending = std::chrono::steady_clock::now();
        if (startThread()) {
            m_wake.notify_one();
        } else {
            lock.unlock();
            flush();
        }
        return number;
    }

    // Waits until line `number` is written or given up; true when it is in its file.
    bool waitFor(std::uint64_t number)
    {
        // The log thread's own failure handler logs too: it must not wait for itself. Its line is not in the file.
        if (t_onLogThread)
            return false;
        std::unique_lock lock(m_mutex);
        if (!m_threadStarted) {
            lock.unlock();
            writePending();
            lock.lock();
        } else {
            m_flushUpTo = std::max(m_flushUpTo, number);
            m_wake.notify_one();
            m_done.wait(lock, [&] { return m_doneCount >= number; });
        }
        for (const auto& [first, last] : m_failed) {
            if (number >= first && number <= last)
                return false;
        }
        return true;
    }

    // Every line queued so far is written or given up; false when one of them could not be written.
    bool flush()
    {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        {
            std::lock_guard lock(m_mutex);
            first = m_flushedCount + 1;
            last = m_queuedCount;
        }
        retryHeld();
        if (last < first)
            return true;
        waitFor(last);
        std::lock_guard lock(m_mutex);
        m_flushedCount = std::max(m_flushedCount, last);
        for (const auto& [failedFirst, failedLast] : m_failed) {
            if (failedLast >= first && failedFirst <= last)
                return false;
        }
        return true;
    }

    // Called on the log thread with a write that failed: what the disk refused and the log folder.
    void setFailureHandler(std::function<void(int error, const QByteArray& folder)> handler)
    {
        std::lock_guard lock(m_mutex);
        m_failureHandler = std::move(handler);
    }

    // Tests: the pause before lines kept from a failed write are tried again.
    void setRetryPause(std::chrono::milliseconds pause)
    {
        std::lock_guard lock(m_mutex);
        m_retryPause = pause;
    }

private:
    static constexpr auto BatchWindow = std::chrono::milliseconds(100);
    // Lines kept from failed writes beyond this many: the oldest go (a disk that never returns must not take all
    // memory), said once on the standard error stream.
    static constexpr std::size_t MaxHeld = 200000;

    // A flush is a chance for the kept lines: they are tried once more before it returns.
    void retryHeld()
    {
        if (t_onLogThread)
            return;
        std::unique_lock lock(m_mutex);
        if (m_held.empty())
            return;
        if (!m_threadStarted) {
            lock.unlock();
            writePending();
            return;
        }
        const std::uint64_t attempt = m_attempts;
        m_retryNow = true;
        m_wake.notify_one();
        m_done.wait(lock, [&] { return m_attempts > attempt; });
    }
    // Failed ranges kept for waitFor; older ones are forgotten.
    static constexpr std::size_t FailedKept = 16;

    void addUnwritten(const QByteArray& path, int change)
    {
        for (auto& [unwrittenPath, count] : m_unwritten) {
            if (unwrittenPath == path) {
                count += change;
                return;
            }
        }
        m_unwritten.emplace_back(path, change);
    }

    bool startThread()
    {
        if (m_threadStarted)
            return true;
        if (m_threadFailed)
            return false;
        m_threadStarted = startDetachedThread("LogWriter", [this] { run(); });
        m_threadFailed = !m_threadStarted;
        return m_threadStarted;
    }

    void run()
    {
        t_onLogThread = true;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_held.empty()) {
                m_wake.wait(lock, [&] { return !m_pending.empty(); });
            } else {
                // Kept lines go with the next line, at a flush, or after the pause.
                const auto retryAt = m_heldSince + m_retryPause;
                m_wake.wait_until(lock, retryAt, [&] { return !m_pending.empty() || m_retryNow; });
            }
            if (!m_pending.empty()) {
                // Gathers lines for up to BatchWindow after the first one; a flush ends the wait at once.
                const auto due = m_firstPending + BatchWindow;
                m_wake.wait_until(lock, due, [&] { return m_flushUpTo > m_doneCount || m_retryNow; });
            }
            lock.unlock();
            writePending();
            lock.lock();
        }
    }

    // Takes the queued lines and writes them, one rewrite per day file; a write the disk refused is handed to
    // the failure handler once the writing is over (the handler may log).
    // The lines count as done once the handler has run, so that a flush also waits for the stop it asks for.
    void writePending()
    {
        std::function<void(int, const QByteArray&)> handler;
        QByteArray unwritableFolder;
        std::uint64_t last = 0;
        const int unwritableError = writeBatch(handler, unwritableFolder, last);
        if (unwritableError != 0 && handler)
            handler(unwritableError, unwritableFolder);
        {
            std::lock_guard lock(m_mutex);
            m_doneCount = std::max(m_doneCount, last);
            ++m_attempts;
        }
        m_done.notify_all();
    }

    int writeBatch(std::function<void(int, const QByteArray&)>& handler, QByteArray& unwritableFolder,
                   std::uint64_t& last)
    {
        std::lock_guard writing(m_writeMutex);
        // The lines kept from an earlier failed write come first: they are older than any queued since.
        std::vector<Line> lines;
        std::size_t fresh = 0;
        {
            std::lock_guard lock(m_mutex);
            lines.swap(m_held);
            fresh = m_pending.size();
            std::move(m_pending.begin(), m_pending.end(), std::back_inserter(lines));
            m_pending.clear();
            m_retryNow = false;
            last = m_queuedCount;
        }
        if (lines.empty())
            return 0;
        const std::uint64_t first = last - fresh + 1;

        bool failed = false;
        int unwritableError = 0;
        std::vector<bool> done(lines.size(), false);
        std::vector<bool> keep(lines.size(), false);
        std::vector<std::size_t> group;
        std::string block;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (done[i])
                continue;
            // This file's lines of the batch, newest first.
            group.clear();
            block.clear();
            for (std::size_t j = lines.size(); j-- > i;) {
                if (done[j] || lines[j].path != lines[i].path)
                    continue;
                block.append(lines[j].bytes.constData(), static_cast<std::size_t>(lines[j].bytes.size()));
                block.append("\r\n");
                done[j] = true;
                group.push_back(j);
            }
            const bool main = lines[i].kind == LogKind::Main;
            SaveOutcome outcome;
            if (!ensureFolder(lines[i].folder))
                outcome.error = errno;
            else
                outcome = (main ? mainLog() : pumpLog()).prepend(lines[i].folder, lines[i].path, block, main);
            if (!outcome.saved) {
                failed = true;
                if (meansUnwritable(outcome.error)) {
                    unwritableError = outcome.error;
                    unwritableFolder = lines[i].folder;
                }
                if (meansRetry(outcome.error)) {
                    for (const std::size_t j : group)
                        keep[j] = true;
                }
            }
        }

        {
            std::lock_guard lock(m_mutex);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (keep[i])
                    m_held.push_back(std::move(lines[i]));
                else
                    addUnwritten(lines[i].path, -1);
            }
            if (m_held.size() > MaxHeld) {
                const auto dropped = static_cast<std::ptrdiff_t>(m_held.size() - MaxHeld);
                for (auto line = m_held.begin(); line != m_held.begin() + dropped; ++line)
                    addUnwritten(line->path, -1);
                m_held.erase(m_held.begin(), m_held.begin() + dropped);
                if (!m_heldOverflowTold) {
                    m_heldOverflowTold = true;
                    std::fprintf(stderr, "day log: more than %zu lines wait for the disk, the oldest are dropped\n",
                                 MaxHeld);
                }
            }
            if (!m_held.empty())
                m_heldSince = std::chrono::steady_clock::now();
            std::erase_if(m_unwritten, [](const auto& entry) { return entry.second <= 0; });
            if (failed && fresh > 0) {
                m_failed.emplace_back(first, last);
                if (m_failed.size() > FailedKept)
                    m_failed.erase(m_failed.begin());
            }
            handler = m_failureHandler;
        }
        return unwritableError;
    }

    // Never destroyed, like the queue: the exit flush and late lines write through them after the statics go.
    static DayLog& mainLog()
    {
        static DayLog* log = new DayLog;
        return *log;
    }
    static DayLog& pumpLog()
    {
        static DayLog* log = new DayLog;
        return *log;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<Line> m_pending;
    // Lines of failed writes kept for the next chance, oldest first; the log thread tries them again once
    // m_retryPause has passed since m_heldSince, with the next queued line, or when a flush asks (m_retryNow).
    std::vector<Line> m_held;
    std::chrono::steady_clock::time_point m_heldSince;
    std::chrono::milliseconds m_retryPause{5000};
    bool m_retryNow = false;
    bool m_heldOverflowTold = false;
    // Write attempts made, for a flush that waits for one.
    std::uint64_t m_attempts = 0;
    // Lines queued or being written, per day file: the file is there for them, whatever the disk shows yet.
    std::vector<std::pair<QByteArray, int>> m_unwritten;
    std::chrono::steady_clock::time_point m_firstPending;
    std::uint64_t m_queuedCount = 0;
    std::uint64_t m_doneCount = 0;
    std::uint64_t m_flushUpTo = 0;
    std::uint64_t m_flushedCount = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_failed;
    std::function<void(int, const QByteArray&)> m_failureHandler;
    bool m_threadStarted = false;
    bool m_threadFailed = false;
    // One writer of the day logs at a time.
    std::mutex m_writeMutex;
};

// The log folder exists or was made; false (errno set) when it is missing and cannot be made.
bool ensureFolder(const QByteArray& folder)
{
    struct stat st = {};
    if (::stat(folder.constData(), &st) == 0) {
        errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    if (errno != ENOENT)
        return false; // such as a file named "log"
    return platform::makeFolder(folder.constData(), platform::OwnerOnlyFolder);
}

void logUnwritable(int error, const QByteArray& folder)
{
    services::storageWriteFailed(services::StorageFailure::DayLog, QFile::decodeName(folder),
                                 services::writeFailureReason(error));
}

void writeLog(LogKind kind, const QString& text, QStringView style, const QStringList& outside)
{
    const bool main = kind == LogKind::Main;
    const core::DateTime now = core::clock::localNow();
    const QString size = GetConfValue(conf::section::core, conf::key::LogSize, u"3");
    const QString fullText = logtext::withOutside(text, outside, false);

    const StyleDef& def =
        styleSpec(main ? std::span<const StyleDef>(MainStyles) : std::span<const StyleDef>(PumpStyles), style);
    const bool plain = !def.kind.has_value();
    const LineLook look = lineLook(def, main && plain && fullText.contains(u"Ручное обновление"));

    QString line = fontTag(look.colour, size, look.face);
    line.append(look.tags.open)
        .append(QString::fromLatin1(core::formatDateTime(now)))
        .append(u' ')
        .append(logtext::withOutside(text, outside, true))
        .append(look.tags.close)
        .append(u"</font><br>");
    QString ruleLine;
    const bool rule = main && plain && text == u"<hr>";
    if (rule)
        ruleLine = fontTag(u"000000"_s, size, colours::LogFontDefault.toString()) + u"<hr></font>"_s;

    const bool startingUp = main && uiBridge().startupWindowVisible();
    const QByteArray folder = logtext::logFolder();
    // The start-up's own checks name a program folder the program cannot write to. Outside the start-up a folder
    // that cannot be made for a while keeps the line for the writer, which makes the folder and tells the user.
    if (!ensureFolder(folder) && (startingUp || !meansRetry(errno)))
        return;

    // Whether the line goes to the on-screen list as well (when that list exists by then).
    bool toView = false;
    if (main && fullText.contains(u"ВНУТРЕННЯЯ ОШИБКА"))
        toView = true;
    else if ((main ? LogViewOn : LogPumpViewOn).load())
        toView = GetConfValue(conf::section::core, conf::key::Log, u"true") == u"true";
    Guarded<std::optional<QStringList>>& viewLines = main ? LogViewLines : LogPumpViewLines;
    // The view shows the line at once, as it stands in the file.
    const auto feedView = [&](const QByteArray& bytes) {
        const QString shown = codec::fromCp1251(bytes);
        if (main)
            HomeForm.LastLogValue.set(shown);
        if (!toView)
            return;
        viewLines.with([&](std::optional<QStringList>& lines) {
            if (lines)
                lines->prepend(shown);
        });
    };

    const QByteArray path =
        folder + QByteArray::fromStdString(core::formatDateDigits(now)) + (main ? ".html" : "_pump.html");
    LogQueue& queue = LogQueue::instance();
    static std::once_flag handlerSet;
    std::call_once(handlerSet, [&] { queue.setFailureHandler(logUnwritable); });
    const std::uint64_t number = queue.push(
        kind, folder, path, [&](bool fileThere) { return codec::toCp1251(fileThere && rule ? ruleLine : line); },
        feedView);
    if (!main)
        return;

    // A line of the program's own that names a module (not an outside text quoted in it) means a broken install:
    // the window opens once the line is in the file.
    const bool namesModule = text.contains(u".dll") || text.contains(u"bot.exe");
    // The log thread's own lines (its failure handler logs) are never waited for: the start-up's end is the
    // business of the writer that waits, and a box from this thread would wait for the window thread that waits here.
    if ((!startingUp && !namesModule) || t_onLogThread)
        return;
    const bool saved = queue.waitFor(number);
    // A log that cannot be written while the program starts ends it, with a word first; TerminateBot would log
    // through this writer again, so the process ends here, with a status that tells the system it failed.
    if (!saved && startingUp) {
        const QString box = u"Не удается записать лог в папку "_s + QFile::decodeName(folder) +
                            u"\r\rДальнейшая инициализация невозможна"_s;
        std::fprintf(stderr, "%s\n", box.toLocal8Bit().constData());
        std::fflush(stderr);
        uiBridge().messageBox(box, u"Ошибка записи"_s, UiBridge::Icon::Error);
        ::_exit(1);
    }
    if (saved && namesModule)
        uiBridge().showCriticalError();
}

} // namespace

void WriteLogHTML(const QString& text, QStringView style, const QStringList& outside)
{
    writeLog(LogKind::Main, text, style, outside);
}

void WriteLogPumpHTML(const QString& text, QStringView style, const QStringList& outside)
{
    writeLog(LogKind::Pump, text, style, outside);
}

bool flushLogs()
{
    return LogQueue::instance().flush();
}

void logtext::setRetryPause(std::chrono::milliseconds pause)
{
    LogQueue::instance().setRetryPause(pause);
}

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
    if (lock.locked())
        mergeDayFile(folder, path);
}

void logtext::setDayFilePartSize(std::size_t bytes)
{
    g_headLimit = bytes;
}
