#include "services/SystemHelpers.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qsavefile.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "core/Clock.h"
#include "core/Core.h"
#include "core/FileNames.h"
#include "platform/RunProgram.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace {
// When this process last wrote the heartbeat (clock milliseconds) and into which program folder's settings: a
// heartbeat kept for one folder says nothing of another's file.
struct Heartbeat
{
    std::int64_t ms = std::numeric_limits<std::int64_t>::min();
    QByteArray folder;
};
std::mutex heartbeatMutex;
Heartbeat lastHeartbeat; // under heartbeatMutex
} // namespace

void SetMonitoringLastCheck()
{
    {
        const std::lock_guard lock(heartbeatMutex);
        lastHeartbeat = {core::clock::utcMsecs(), services::nativeProgramFolder()};
    }
    const QString now = QString::fromStdString(core::GetDate());
    try {
        if (GetConfValue(conf::section::core, conf::key::MultiBirza, u"false") != u"true")
            SetConfValue(conf::section::monitoring, conf::key::LastCheck, now);
        else
            SetConfValue(conf::section::monitoring, conf::key::LastCheck.toString() + ActiveBirzaName.get(), now);
    } catch (const SettingsWriteError&) {
        // The monitor sees an old heartbeat; the program itself goes on.
    }
}

void SetMonitoringLastCheckAtMostEvery(std::int64_t everyMs)
{
    Heartbeat last;
    {
        const std::lock_guard lock(heartbeatMutex);
        last = lastHeartbeat;
    }
    const std::int64_t now = core::clock::utcMsecs();
    // A clock set back writes at once.
    if (last.ms != std::numeric_limits<std::int64_t>::min() && last.folder == services::nativeProgramFolder() &&
        now >= last.ms && now - last.ms < everyMs)
        return;
    SetMonitoringLastCheck();
}

namespace {

// $XDG_CONFIG_HOME/autostart, or $HOME/.config/autostart; a relative setting counts as unset (XDG base dirs).
QString autostartFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home))
            return {};
        base = home + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/autostart");
}

// The path as one quoted argument of a desktop entry's Exec key. Two layers apply: the Exec quoting (a backslash
// before " ` $ \, "%%" for a percent sign) and then the string-value escapes (\\ \n \t \r), so a quote in the
// path is written \\" and a backslash \\\\. Other control characters have no written form: no result.
std::optional<QString> execArgument(const QString& path)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : path) {
        switch (c.unicode()) {
        case u'"':
        case u'`':
        case u'$':
            out += QStringLiteral("\\\\");
            out += c;
            break;
        case u'\\':
            out += QStringLiteral("\\\\\\\\");
            break;
        case u'%':
            out += QStringLiteral("%%");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return std::nullopt;
            out += c;
        }
    }
    out += u'"';
    return out;
}

bool writeAutorunEntry(const QString& folder, const QString& file)
{
    const QString botPath = BotPath.get();
    const QString exeName = BotExeName.get();
    if (!QDir::isAbsolutePath(botPath) || exeName.isEmpty())
        return false;
    const QString program = botPath + QString::fromStdString(core::nativeFileName(exeName.toStdString()));
    const std::optional<QString> exec = execArgument(program);
    if (!exec)
        return false;

    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Korvex Autorun\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(*exec);
    if (!QDir().mkpath(folder))
        return false;
    // Written beside the entry and renamed over it: a session starting meanwhile never reads half a file.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = entry.toUtf8();
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

bool AutorunBot(const QString& mode)
{
    const QString folder = autostartFolder();
    if (folder.isEmpty())
        return false;
    const QString file = folder + QStringLiteral("/Korvex Autorun.desktop");

    if (mode == u"add")
        return writeAutorunEntry(folder, file);
    if (mode == u"del") {
        // Like deleting a value that is not there: nothing was removed, so the answer is false.
        const QFileInfo info(file);
        if (!info.exists() && !info.isSymLink())
            return false;
        return QFile::remove(file);
    }
    if (mode == u"exist")
        return QFileInfo::exists(file);
    return false;
}

bool DecimalSeparatorNotPoint()
{
    // Numbers never go through the user's locale here (services/Numbers.h), so the locale's separator is no risk.
    return true;
}

bool SetPrivilege(bool /*enable*/, const QString& /*name*/)
{
    // What the program needs of an administrator on Linux is write access to its own folder. access() misses
    // some refusals (read-only mounts seen through ACLs, quotas), so a probe file is created and removed too.
    QByteArray folder = services::nativeProgramFolder();
    if (folder.isEmpty())
        folder = "./";
    if (!folder.endsWith('/'))
        folder.append('/');
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return false;
    QByteArray probe = folder + ".korvex-rights-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    return ::unlink(probe.constData()) == 0;
}

namespace {

// systemd unit names: letters, digits and ":_.\@-", at most 255 characters; a leading "-" would read as an option.
bool isUnitName(const QString& name)
{
    if (name.isEmpty() || name.size() > 255 || name.front() == u'-')
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                             u == u':' || u == u'_' || u == u'.' || u == u'\\' || u == u'@' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

bool ServiceRunning(const QString& name)
{
    if (!isUnitName(name))
        return false;
    platform::ProgramRun run;
    run.arguments = {"systemctl", "is-active", "--quiet", "--", name.toStdString()};
    run.timeout = std::chrono::seconds(5);
    const platform::ProgramResult result = platform::runProgram(run);
    return result.exitCode && *result.exitCode == 0;
}

bool ExcelInstalled()
{
    return true;
}

void TrimWorkingSetMemory()
{
    ::malloc_trim(0);
}
