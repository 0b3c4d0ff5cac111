#pragma once
// The main window's two log views as the engine sees them, the stop test read from the day log, and the step
// marks of the start-up window. Qt Core only: the window shows a LogViewModel and sets its properties.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>

// One log browser (WBLog or WBLogPump) with its auto-scroll check box. UpdateWBLog / UpdateWBLogPump rewrite its
// document on the GUI thread; the window sets the properties and hooks the change. One mutex guards the state,
// so any thread may read it; the change handler runs on the rewriting thread, outside the lock.
class LogViewModel
{
public:
    using ChangedHandler = std::function<void(const QString& html)>;

    // Whether the browser holds a document. False at first: the first refresh with lines waiting navigates to an
    // empty page (which loads it) and leaves the lines for the next refresh. The window may clear it again.
    bool documentLoaded() const;
    void setDocumentLoaded(bool loaded);

    // The check box "Автоматическая прокрутка лога" (chkboxAutoScroll, chkboxAutoScrollPump).
    bool autoScroll() const;
    void setAutoScroll(bool checked);

    // The document: empty after navigating to the blank page; after a rewrite
    // "<html><body scroll=\"no|yes\">" + the lines, newest first, joined by CR LF + "</body></html>"
    // (scroll "no" while auto-scroll is checked, "yes" otherwise).
    QString html() const;
    // Grows by one with every change of the document.
    std::uint64_t revision() const;
    // Called with the new document after every change.
    void setChangedHandler(ChangedHandler handler);

    // Navigates to the empty page ("about:blank").
    void navigateBlank();
    // Clears the document, writes the lines into it, sets the body's scroll attribute and closes it.
    void rewrite(const QStringList& lines);

private:
    void change(QString html);

    mutable std::mutex m_mutex;
    bool m_documentLoaded = false;
    bool m_autoScroll = true;
    QString m_html;
    std::uint64_t m_revision = 0;
    ChangedHandler m_changed;
};

// The models of the main window's browsers WBLog and WBLogPump.
LogViewModel& WBLog();
LogViewModel& WBLogPump();

// What the Start button does for the views: creates the pending lists LogViewLines and LogPumpViewLines when they
// do not exist yet (lines written before are only on disk).
void CreateLogViewLists();

// One refresh of a browser from its pending list, on the GUI thread each second; the timer's handler drops what
// they throw (numbers::NumberFormatError for an AutoClearLogValue that is not a number, leaving the list as it was).
void UpdateWBLog();
void UpdateWBLogPump();

// Raised by BotStoppedByLog when today's main log exists but cannot be read.
class LogReadError : public std::runtime_error
{
public:
    explicit LogReadError(const QString& path);
};

// True when the bot has finished stopping: BotRunning is off, today's main log does not exist, or its newest line
// is a plain "Бот остановлен" line. Throws LogReadError when the file exists but cannot be read.
bool BotStoppedByLog();

// The OK/ERR mark after the start-up window's step caption and the gauge at step x 5 %; hiding both marks.
// The window pauses and processes its messages itself.
void SetStartStepStatus(const QString& status, const QString& labelText, int step);
void HideStartStepStatus();
