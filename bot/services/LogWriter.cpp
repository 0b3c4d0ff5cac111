#include "services/Log.h"

#include "core/Clock.h"
#include "platform/Files.h"
#include "platform/Cp1251.h"
#include "services/Colours.h"
#include "services/Globals.h"
#include "services/LogText.h"
#include "services/Numbers.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UiBridge.h"

#include <QtCore/qfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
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
                const QString& fragment = outside.at(index);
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

} // namespace logtext

// ---------------------------------------------------------------------------------------------------------------

namespace {

using namespace Qt::StringLiterals;

constexpr QStringView TimesNewRoman = u"Times New Roman";

// ------------------------------------------------------------------ styles

enum class ExchangeColour { None, Buy, Sell };

struct StyleDef
{
    QStringView name;
    ExchangeColour exchangeColour;
    QStringView colourKey; // empty for the plain style
    QStringView colourDefault;
    QStringView fontKey;
    QStringView textStyleKey;
};

constexpr StyleDef PlainSpec{logstyle::Plain, ExchangeColour::None, {}, {}, {}, {}};
constexpr StyleDef BuySpec{logstyle::Buy,         ExchangeColour::Buy,   conf::key::LogColorBuy, {},
                           conf::key::LogFontBuy, conf::key::LogStyleBuy};
constexpr StyleDef SellSpec{logstyle::Sell,         ExchangeColour::Sell,   conf::key::LogColorSell, {},
                            conf::key::LogFontSell, conf::key::LogStyleSell};
constexpr StyleDef ErrorSpec{logstyle::Error, ExchangeColour::None,    conf::key::LogColorError,
                             u"262331",       conf::key::LogFontError, conf::key::LogStyleError};
constexpr StyleDef StopLossSpec{logstyle::StopLoss, ExchangeColour::None,       conf::key::LogColorStopLoss,
                                u"238364",          conf::key::LogFontStopLoss, conf::key::LogStyleStopLoss};
constexpr StyleDef TrailingStopSpec{logstyle::TrailingStop,          ExchangeColour::None,
                                    conf::key::LogColorTrailingStop, u"6640933",
                                    conf::key::LogFontTrailingStop,  conf::key::LogStyleTrailingStop};

constexpr StyleDef MainStyles[] = {
    PlainSpec,
    BuySpec,
    SellSpec,
    {logstyle::BuyLimit, ExchangeColour::None, conf::key::LogColorBuyHight, u"10814861", conf::key::LogFontBuyHight,
     conf::key::LogStyleHight},
    ErrorSpec,
    {logstyle::Freeze, ExchangeColour::None, conf::key::LogColorFreez, u"13669470", conf::key::LogFontFreez,
     conf::key::LogStyleFreez},
    StopLossSpec,
    TrailingStopSpec,
};

constexpr StyleDef PumpStyles[] = {
    PlainSpec,
    BuySpec,
    ErrorSpec,
    StopLossSpec,
    TrailingStopSpec,
    SellSpec,
    // A pair the pump strategy skipped is drawn like a frozen one.
    {logstyle::PairSkipped, ExchangeColour::None, conf::key::LogColorFreez, u"13669470", conf::key::LogFontFreez,
     conf::key::LogStyleFreez},
};

struct TextStyle
{
    QStringView code;
    QStringView open;
    QStringView close;
};

constexpr TextStyle TextStyles[] = {
    {u"0", u"", u""},
    {u"ж", u"<b>", u"</b>"},
    {u"к", u"<i>", u"</i>"},
    {u"ч", u"<u>", u"</u>"},
    {u"ж,к", u"<b><i>", u"</i></b>"},
    {u"ж,ч", u"<b><u>", u"</u></b>"},
    {u"ж,к,ч", u"<b><i><u>", u"</u></i></b>"},
    {u"к,ч", u"<i><u>", u"</u></i>"},
};

// A code outside the table is written plain.
const TextStyle& textStyle(QStringView code)
{
    for (const TextStyle& style : TextStyles) {
        if (style.code == code)
            return style;
    }
    return TextStyles[0];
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

// Reads the colour, face and text style of a line from the settings; throws NumberFormatError for a colour that
// is not a number, before anything is written.
LineLook lineLook(const StyleDef& def, bool manualRefresh)
{
    if (def.colourKey.isEmpty())
        return {u"000000"_s, TimesNewRoman.toString(), manualRefresh ? TextStyles[1] : TextStyles[0]};

    QString colourKey = def.colourKey.toString();
    QStringView colourDefault = def.colourDefault;
    if (def.exchangeColour != ExchangeColour::None) {
        const QString exchange = ActiveBirzaName.get();
        colourKey += exchange;
        colourDefault = colours::exchangeColourDefault(
            exchange, def.exchangeColour == ExchangeColour::Buy ? colours::Side::Buy : colours::Side::Sell);
    }
    LineLook look;
    look.colour = colours::colourHex(GetConfValue(conf::section::core, colourKey, colourDefault));
    look.face = GetConfValue(conf::section::core, def.fontKey, TimesNewRoman);
    look.tags = textStyle(GetConfValue(conf::section::core, def.textStyleKey, u"0"));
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
        if (!m_started) {
            try {
                std::thread thread([this] { run(); });
                // A thread starts with its starter's name; this one must not pass for the worker that wrote a line.
                ::pthread_setname_np(thread.native_handle(), "LogFiles");
                thread.detach();
                m_started = true;
            } catch (const std::system_error&) {
                return false;
            }
        }
        return true;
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

struct WriteOutcome
{
    bool lineBuilt = false; // a line was put in front of the file's lines (saved or not)
    bool failed = false;    // the file could not be read, or the line could not be saved
    QString line;           // the line as it stands in the file
};

// One log (main or pump): the newest line goes in front of the day file's lines. Any writing thread; m_mutex
// serialises this process's writers and guards the copy of the file's bytes kept from our last write.
class DayLog
{
public:
    // Puts `line` (or `ruleLine`, when given and the file exists) in front of the file. A failed save of an
    // existing file is retried once after 3 s when `retrySave`. `saved` runs under the lock after the save.
    WriteOutcome prepend(const QByteArray& folder, const QByteArray& path, const QString& line, const QString* ruleLine,
                         bool retrySave, const std::function<void(const QString&)>& saved)
    {
        WriteOutcome outcome;
        std::unique_lock lock(m_mutex);
        for (int attempt = 0;; ++attempt) {
            // Other processes running from the same folder (one per exchange) write the day files in turn too; a
            // folder that cannot be locked is written without it.
            std::optional<platform::FileLock> folderLock(std::in_place, folder.constData(),
                                                         platform::FileLock::Target::Folder);
            bool existed = false;
            if (!load(path, existed)) {
                outcome.failed = true;
                return outcome;
            }
            const QByteArray lineBytes = codec::toCp1251(existed && ruleLine ? *ruleLine : line);
            outcome.lineBuilt = true;
            outcome.line = codec::fromCp1251(lineBytes);

            const std::size_t added = static_cast<std::size_t>(lineBytes.size()) + 2;
            m_content.prepend("\r\n");
            m_content.prepend(std::string_view(lineBytes.constData(), static_cast<std::size_t>(lineBytes.size())));
            if (save(folder, path)) {
                outcome.failed = false;
                saved(outcome.line);
                return outcome;
            }
            m_content.dropFront(added); // the file did not change
            outcome.failed = true;
            if (!existed || !retrySave || attempt > 0)
                return outcome;
            // Other writers go on meanwhile; the retry puts the line in front of whatever the file holds then.
            folderLock.reset();
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
            lock.lock();
        }
    }

private:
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
        ::close(fd);
        if (!ok) {
            forget();
            return false;
        }
        // The last line keeps its line break, as it does when we write the file.
        if (m_content.size() > 0 && m_content.data()[m_content.size() - 1] != '\n')
            m_content.append("\r\n");
        m_mode = st.st_mode & 07777;
        return true;
    }

    // Writes a new file beside the day file and renames it over the day file: a reader sees the old file or the
    // new one, never a part, and a crash leaves the old file whole. On success m_content is trusted as the file's
    // bytes until the file's identity changes.
    bool save(const QByteArray& folder, const QByteArray& path)
    {
        const QByteArray name = path.mid(folder.size());
        QByteArray tempPath;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tempPath = folder + '.' + name + ".tmp." + QByteArray::number(::getpid()) + '.' +
                       QByteArray::number(++m_tempCounter);
            fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                return false;
        }
        if (fd < 0)
            return false;
        if (m_mode != 0)
            ::fchmod(fd, m_mode);
        struct stat written = {};
        bool ok = platform::writeAll(fd, m_content.data(), m_content.size()) && ::fstat(fd, &written) == 0;
        ok = ::close(fd) == 0 && ok;
        // Held across the rename, so that the freeing of the replaced version happens on the closing thread.
        const int replaced = ok ? ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
        ok = ok && ::rename(tempPath.constData(), path.constData()) == 0;
        if (replaced >= 0)
            ReplacedFiles::instance().close(replaced);
        if (!ok) {
            ::unlink(tempPath.constData());
            return false;
        }
        // The rename moves the file's change time, so its identity is taken after it; the file is ours while it
        // is still the inode we wrote with the size we wrote.
        struct stat st = {};
        m_valid = ::stat(path.constData(), &st) == 0 && st.st_dev == written.st_dev && st.st_ino == written.st_ino &&
                  st.st_size == written.st_size;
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
    unsigned m_tempCounter = 0;
};

DayLog& mainLog()
{
    static DayLog log;
    return log;
}

DayLog& pumpLog()
{
    static DayLog log;
    return log;
}

// The log folder exists or was made; false when it is missing and cannot be made.
bool ensureFolder(const QByteArray& folder)
{
    struct stat st = {};
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false; // such as a file named "log"
    if (::mkdir(folder.constData(), 0777) == 0)
        return true;
    return errno == EEXIST && ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class LogKind { Main, Pump };

void writeLog(LogKind kind, const QString& text, QStringView style, const QStringList& outside)
{
    const bool main = kind == LogKind::Main;
    const core::DateTime now = core::clock::localNow();
    const QString size = GetConfValue(conf::section::core, conf::key::LogSize, u"3");
    const QString fullText = logtext::withOutside(text, outside, false);

    const StyleDef& def =
        styleSpec(main ? std::span<const StyleDef>(MainStyles) : std::span<const StyleDef>(PumpStyles), style);
    const bool plain = def.colourKey.isEmpty();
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
        ruleLine = fontTag(u"000000"_s, size, TimesNewRoman.toString()) + u"<hr></font>"_s;

    const QByteArray folder = logtext::logFolder();
    if (!ensureFolder(folder))
        return;

    // Whether the line goes to the on-screen list as well (when that list exists by then).
    bool toView = false;
    if (main && fullText.contains(u"ВНУТРЕННЯЯ ОШИБКА"))
        toView = true;
    else if ((main ? LogViewOn : LogPumpViewOn).load())
        toView = GetConfValue(conf::section::core, conf::key::Log, u"true") == u"true";
    Guarded<std::optional<QStringList>>& viewLines = main ? LogViewLines : LogPumpViewLines;
    // Runs under the day log's lock, so the newest line in the file is also the one LastLogValue holds.
    const auto feedView = [&](const QString& saved) {
        if (main)
            HomeForm.LastLogValue.set(saved);
        if (!toView)
            return;
        viewLines.with([&](std::optional<QStringList>& lines) {
            if (lines)
                lines->prepend(saved);
        });
    };

    const QByteArray path =
        folder + QByteArray::fromStdString(core::formatDateDigits(now)) + (main ? ".html" : "_pump.html");
    const WriteOutcome outcome =
        (main ? mainLog() : pumpLog()).prepend(folder, path, line, rule ? &ruleLine : nullptr, main, feedView);
    if (!main)
        return;

    // A log that cannot be written while the program starts ends it; TerminateBot would log through this writer
    // again, so the process ends here, with a status that tells the system it failed.
    if (outcome.failed && uiBridge().startupWindowVisible())
        ::_exit(1);
    if (!outcome.lineBuilt)
        return;
    // A line of the program's own that names a module (not an outside text quoted in it) means a broken install.
    if (text.contains(u".dll") || text.contains(u"bot.exe"))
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
