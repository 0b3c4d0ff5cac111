#pragma once
// conf.conf in the program folder: GetConfValue reads one value, SetConfValue writes one. A value written by any
// thread, window or the companion tool is seen by the next read: reads come from a copy of the file kept while the
// file shows the inode, size and times it had, read again once it changed.
// Any thread. Writers are serialised by a process mutex and an flock on "conf.conf.lock" (which other processes
// writing the file take too) and replace the file by rename; readers take no file lock.

#include <QtCore/qstring.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

// Raised by SetConfValue when the file cannot be written: "Unable to write to <full path of conf.conf>".
class SettingsWriteError : public std::runtime_error
{
public:
    explicit SettingsWriteError(const QString& message, int error = 0);
    const QString& message() const noexcept { return m_message; }
    // errno of the step that failed; 0 when unknown.
    int error() const noexcept { return m_error; }

private:
    QString m_message;
    int m_error = 0;
};

// The value of the key in the section; the default when the file, the section or the key does not exist.
// A key present with nothing after "=" reads as "". Section and key names ignore letter case. Never creates anything.
QString GetConfValue(const QString& section, const QString& key, const QString& defaultValue);
QString GetConfValue(QStringView section, QStringView key, QStringView defaultValue);

// While one lives on a thread, that thread looks at the file once: its reads take the copy found then, a write of
// this process being seen at once still. A refresh reads a dozen settings per call, each a look at the file else.
class ConfReadScope
{
public:
    ConfReadScope();
    ~ConfReadScope();
    ConfReadScope(const ConfReadScope&) = delete;
    ConfReadScope& operator=(const ConfReadScope&) = delete;
};

// A wait on this thread longer than a moment: a ConfReadScope alive on it looks at the file again at its next read,
// so a scope never holds an edit back across a resend's pause.
void confReadScopeWaited();

// Writes the key, creating the file, the section or the key when missing; "" keeps the key with an empty value.
// Throws SettingsWriteError when the file cannot be written.
void SetConfValue(const QString& section, const QString& key, const QString& value);
void SetConfValue(QStringView section, QStringView key, QStringView value);

// conf.conf holds passwords and tokens: rights that let others in are cut to the user's own, under the writers'
// lock. The rights it had, when they were cut; nothing when the file is missing, was the user's alone already, or
// could not be changed.
std::optional<unsigned> restrictConfToOwner();

// The first line of conf.conf that neither the program nor the settings tool writes: one with bytes of no text
// (control characters other than blanks), or a section header without its "]". The keys from there on may read as
// their defaults. None when the file is whole or missing. The line's value is never given: it may be a password.
struct ConfDamage
{
    int line = 0;    // from 1
    QString key;     // the part before "=", its bytes of no text as "?", cut to 80 characters
    QString section; // a line without "=": the header cut short, shown as the key is; empty for any other line
};
std::optional<ConfDamage> findConfDamage();

// conf.conf holds a few kilobytes; a file past this size is named at start-up (it is still read whole).
inline constexpr std::int64_t ConfSaneSize = 1024 * 1024;
// The size of conf.conf as the settings read it; -1 when it is missing or cannot be read.
std::int64_t confSize();

// How often the file was read whole since the program began (the copy taken again).
std::uint64_t confFileReads();
