#include "services/log/LogViews.h"

#include "core/Clock.h"
#include "platform/Cp1251.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"
#include "services/views/UiBridge.h"

#include <QtCore/qfile.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------------------------------------------
// LogViewModel

bool LogViewModel::documentLoaded() const
{
    std::lock_guard lock(m_mutex);
    return m_documentLoaded;
}

void LogViewModel::setDocumentLoaded(bool loaded)
{
    std::lock_guard lock(m_mutex);
    m_documentLoaded = loaded;
}

bool LogViewModel::autoScroll() const
{
    std::lock_guard lock(m_mutex);
    return m_autoScroll;
}

void LogViewModel::setAutoScroll(bool checked)
{
    std::lock_guard lock(m_mutex);
    m_autoScroll = checked;
}

QString LogViewModel::html() const
{
    std::lock_guard lock(m_mutex);
    return m_html;
}

std::uint64_t LogViewModel::revision() const
{
    std::lock_guard lock(m_mutex);
    return m_revision;
}

void LogViewModel::setChangedHandler(ChangedHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_changed = std::move(handler);
}

void LogViewModel::change(QString html)
{
    ChangedHandler changed;
    {
        std::lock_guard lock(m_mutex);
        m_html = html;
        m_documentLoaded = true;
        ++m_revision;
        changed = m_changed;
    }
    if (changed)
        changed(html);
}

void LogViewModel::navigateBlank()
{
    change(QString());
}

void LogViewModel::rewrite(const QStringList& lines)
{
    const QString head = autoScroll() ? u"<html><body scroll=\"no\">"_s : u"<html><body scroll=\"yes\">"_s;
    change(head + lines.join(u"\r\n"_s) + u"</body></html>"_s);
}

LogViewModel& WBLog()
{
    static LogViewModel view;
    return view;
}

LogViewModel& WBLogPump()
{
    static LogViewModel view;
    return view;
}

// ---------------------------------------------------------------------------------------------------------------
// Refreshes

void CreateLogViewLists()
{
    for (Guarded<std::optional<QStringList>>* pending : {&LogViewLines, &LogPumpViewLines}) {
        pending->with([](std::optional<QStringList>& lines) {
            if (!lines)
                lines.emplace();
        });
    }
}

namespace {

struct ViewKeys
{
    QStringView autoClear;
    QStringView autoClearDefault;
    QStringView autoClearValue;
    QStringView autoClearValueDefault;
};

// One refresh. The writers only put lines in front of the pending list, so the lines shown are taken off its tail
// after the document took them: a rewrite that throws leaves the list as it was, and no line written meanwhile is
// lost. `refreshing` keeps two refreshes of one view apart.
void updateView(Guarded<std::optional<QStringList>>& pending, LogViewModel& view, std::mutex& refreshing,
                const ViewKeys& keys)
{
    std::lock_guard refreshLock(refreshing);
    const bool waiting =
        pending.with([](const std::optional<QStringList>& lines) { return lines && !lines->isEmpty(); });
    if (!waiting)
        return;
    if (!view.documentLoaded()) {
        view.navigateBlank();
        return;
    }

    const auto snapshot = [&pending] {
        return pending.with([](const std::optional<QStringList>& lines) { return lines ? *lines : QStringList(); });
    };
    const auto dropShown = [&pending](qsizetype shown) {
        pending.with([shown](std::optional<QStringList>& lines) {
            if (lines)
                lines->remove(lines->size() - std::min(shown, lines->size()), std::min(shown, lines->size()));
        });
    };

    if (GetConfValue(conf::section::core, conf::key::Log, u"true") != u"true") {
        const QStringList lines = snapshot();
        if (!lines.isEmpty())
            view.rewrite(lines);
        dropShown(lines.size());
        return;
    }
    if (GetConfValue(conf::section::core, keys.autoClear, keys.autoClearDefault) != u"true") {
        view.rewrite(snapshot());
        return;
    }
    const int limit =
        logtext::parseInteger(GetConfValue(conf::section::core, keys.autoClearValue, keys.autoClearValueDefault));
    // Below the limit the whole list is shown and kept; at the limit it is emptied and the view keeps its document.
    const std::optional<QStringList> lines = pending.with([limit](std::optional<QStringList>& list) {
        std::optional<QStringList> shown;
        if (!list)
            return shown;
        if (list->size() < limit)
            shown = *list;
        else
            list->clear();
        return shown;
    });
    if (lines)
        view.rewrite(*lines);
}

std::mutex mainRefresh;
std::mutex pumpRefresh;

} // namespace

void UpdateWBLog()
{
    updateView(LogViewLines, WBLog(), mainRefresh,
               {conf::key::AutoClearLog, u"true", conf::key::AutoClearLogValue, u"500"});
}

void UpdateWBLogPump()
{
    updateView(LogPumpViewLines, WBLogPump(), pumpRefresh,
               {conf::key::AutoClearLogPump, u"true", conf::key::AutoClearLogValuePump, u"1000"});
}

// ---------------------------------------------------------------------------------------------------------------
// Stop test

LogReadError::LogReadError(const QString& path) : std::runtime_error((u"Cannot read "_s + path).toStdString()) {}

namespace {

// The first line of the file, without its line break; empty optional when the file does not exist.
std::optional<QString> firstLine(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw LogReadError(QFile::decodeName(path));
    }
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            throw LogReadError(QFile::decodeName(path));
        }
        if (got == 0)
            break;
        const qsizetype before = bytes.size();
        bytes.append(buffer, got);
        const qsizetype newline = bytes.indexOf('\n', before);
        if (newline >= 0) {
            bytes.truncate(newline);
            break;
        }
    }
    ::close(fd);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return codec::fromCp1251(bytes);
}

} // namespace

bool BotStoppedByLog()
{
    // The answer is the newest line logged, so the lines still on their way go to the file first.
    flushLogs();
    const core::DateTime now = core::clock::localNow();
    const std::optional<QString> newest = firstLine(logtext::mainLogPath(now));
    if (!newest)
        return true;

    // The date-time and text of a plain line: after its font tag, before the closing tag.
    QString text = *newest;
    text.remove(0, text.indexOf(u'>') + 1);
    const qsizetype closing = text.indexOf(u'<');
    if (closing >= 0)
        text.truncate(closing);
    // "dd.MM.yyyy H:mm:ss": 18 characters for a one-digit hour, 19 for two; the line itself tells which.
    const QString dateTime = text.left(text.size() > 12 && text.at(12) == u':' ? 18 : 19);
    return text == dateTime + u" Бот остановлен"_s || !BotRunning.load();
}

// ---------------------------------------------------------------------------------------------------------------
// Start-up marks

void SetStartStepStatus(const QString& status, const QString& labelText, int step)
{
    uiBridge().setStartStepStatus(status, labelText, step);
}

void HideStartStepStatus()
{
    uiBridge().hideStartStepStatus();
}
