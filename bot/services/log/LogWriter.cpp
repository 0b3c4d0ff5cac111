// The day logs' writer: lines are queued by any thread and written by the log's own thread, each day file's lines of
// a batch in one rewrite (DayLog); a fork's child starts with an empty queue, and a disk that takes nothing more
// stops trading once.

#include "services/log/Log.h"
#include "services/log/LeadLines.h"

#include "core/Clock.h"
#include "platform/Cp1251.h"
#include "platform/Files.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/TermSignal.h"
#include "services/log/DayFileReplace.h"
#include "services/log/DayLog.h"
#include "services/log/LogLine.h"
#include "services/log/LogText.h"
#include "services/log/StorageFailure.h"
#include "services/views/Colours.h"
#include "services/views/UiBridge.h"

#include <QtCore/qfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;
using daylog::DayLog;
using daylog::SaveOutcome;
using daylog::startDetachedThread;
using logline::LineLook;
using logline::StyleDef;
using logline::fontTag;
using logline::lineLook;
using logline::styleSpec;

// Set on the log's own thread.
thread_local bool t_onLogThread = false;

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
        styleSpec(main ? logline::mainStyles() : logline::pumpStyles(), style);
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
    // through this writer again, so the process ends here, with a status that tells the system it failed. Once an
    // end has begun, that end goes on: a box here would hold it until the user answers.
    if (!saved && startingUp && !ExitRequested.load()) {
        const QString box = u"Не удается записать лог в папку "_s + QFile::decodeName(folder) +
                            u"\r\rДальнейшая инициализация невозможна"_s;
        std::fprintf(stderr, "%s\n", box.toLocal8Bit().constData());
        std::fflush(stderr);
        uiBridge().messageBox(box, u"Ошибка записи"_s, UiBridge::Icon::Error);
        // A signal that closed the box ends the program as the signal does: its end is no failure of the start.
        const int signalled = services::termSignalExitStatus();
        ::_exit(signalled >= 0 ? signalled : 1);
    }
    if (saved && namesModule)
        uiBridge().showCriticalError();
}

} // namespace

namespace {

// The lead lines of this thread that wait for a line to head, each with the scope it was set in.
struct LeadLine
{
    std::uint64_t scope = 0;
    std::function<void()> write;
};
thread_local std::vector<LeadLine> t_leadLines;
thread_local std::uint64_t t_scopesOpened = 0;
thread_local std::uint64_t t_innermostScope = 0;

void writeLeadLines()
{
    if (t_leadLines.empty())
        return;
    // Taken first: each writes through here again.
    const std::vector<LeadLine> leads = std::exchange(t_leadLines, {});
    for (const LeadLine& lead : leads)
        lead.write();
}

} // namespace

void setLeadLine(std::function<void()> write)
{
    t_leadLines.push_back({t_innermostScope, std::move(write)});
}

LeadLineScope::LeadLineScope() : m_scope(++t_scopesOpened), m_outer(t_innermostScope)
{
    t_innermostScope = m_scope;
}

LeadLineScope::~LeadLineScope()
{
    // Scopes nest: whatever was set since this one opened belongs to it or to a scope within it.
    std::erase_if(t_leadLines, [this](const LeadLine& lead) { return lead.scope >= m_scope; });
    t_innermostScope = m_outer;
}

void WriteLogHTML(const QString& text, QStringView style, const QStringList& outside)
{
    writeLeadLines();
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
