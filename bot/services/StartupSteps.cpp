/*
 * Holds the start-up decisions that need no window of their own, and the state that start-up code
 * shares across threads. Installed hooks and the out-of-reach finding sit in guarded globals, and
 * callers get copies of them. The monitor launch checks the file, then the process list, then
 * starts the program and polls until it shows up or the wait ends.
 */
#include "services/StartupSteps.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimeZone>
#include <atomic>
#include <thread>
#include <utility>

#include "core/Core.h"
#include "core/FileNames.h"
#include "services/Hooks.h"
#include "services/OwnProcesses.h"
#include "services/ProgramFolder.h"

#include "services/Guarded.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"

namespace startup {

namespace {
Guarded<Hooks> g_hooks;
Guarded<QString> g_outOfReach;
constexpr qint64 MsPerDay = 24LL * 60 * 60 * 1000;
std::atomic<std::int64_t> g_monitorWaitMs{30000};
} // namespace

QString connectedBirzaText(const QStringList& names)
{
    QStringList present;
    for (const QString& name : names)
        if (!name.isEmpty())
            present << name;
    return present.join(QStringLiteral(", "));
}

bool newYearNear(const QDateTime& now)
{
    // Midnight is taken in the zone of `now`, so the user's own New Year counts. On 1 January the
    // target is already next year's, and the answer turns false.
    const QDateTime midnight(QDate(now.date().year() + 1, 1, 1), QTime(0, 0), now.timeZone());
    // The division drops the part day: noon on 19 December is 12.5 days away, gives 12 and passes,
    // while midnight starting that day gives 13 and fails.
    return now.msecsTo(midnight) / MsPerDay <= 12;
}

bool dateTextAllowed(const QString& text)
{
    static const char16_t* const forbidden[] = {u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб", u"Вс", u"AM", u"PM", u"/"};
    for (const char16_t* part : forbidden)
        if (text.contains(QString::fromUtf16(part)))
            return false;
    return true;
}

qint64 coreNumber(QStringView key, qint64 defaultValue)
{
    const QString text = GetConfValue(conf::section::core, key, QString::number(defaultValue));
    bool ok = false;
    // Spaces around the number are accepted; "1.5", an empty text or a value beyond 64 bits clears
    // ok and leads to the default.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (ok)
        return value;
    AddLog(QStringLiteral("ОШИБКА! Значение настройки [core] %1 не является целым числом (%2), используется %3"),
           {key.toString(), text, QString::number(defaultValue)});
    return defaultValue;
}

void setHooks(Hooks hooks)
{
    g_hooks.set(std::move(hooks));
}

Hooks hooks()
{
    return g_hooks.get();
}

void noteExchangeOutOfReach(const QString& reason)
{
    g_outOfReach.set(reason);
}

QString exchangeOutOfReach()
{
    return g_outOfReach.get();
}

QString takeExchangeOutOfReach()
{
    // Read and cleared in one with() call; a get() followed by a set() could wipe out a finding
    // noted in between.
    return g_outOfReach.with([](QString& reason) { return std::exchange(reason, QString()); });
}

MonitorStart startMonitor(const QString& exeName)
{
    const QString folder = services::programFolder();
    // Joined without a separator, so the folder text must already end in one.
    const QString path = folder + QString::fromStdString(core::nativeFileName(exeName.toStdString()));
    if (!QFile::exists(path))
        return MonitorStart::Missing;
    if (services::ownProcessRunning(exeName, folder))
        return MonitorStart::AlreadyRunning;
    qint64 pid = 0;
    // A launch that fails outright gives the same result as a monitor that never appears in time.
    if (!QProcess::startDetached(path, {}, folder, &pid))
        return MonitorStart::NotSeen;
    services::rememberOwnProcess(exeName, int(pid));
    // Events may be pumped only for the window thread; without an application object this is false
    // and the loop just sleeps.
    const bool windowThread =
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    // The steady clock keeps the deadline fixed when the system time is changed. The wait is read
    // once, so a later setMonitorWait() does not affect a running loop.
    const auto end = std::chrono::steady_clock::now() + monitorWait();
    for (;;) {
        // Looked up before the deadline test, so even a wait of 0 gets one look.
        if (services::ownProcessRunning(exeName, folder))
            return MonitorStart::Started;
        if (std::chrono::steady_clock::now() >= end)
            return MonitorStart::NotSeen;
        // Clicks and keys stay queued until the wait is over, so the user cannot set off another
        // action in the middle of this step.
        if (windowThread)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void setMonitorWait(std::chrono::milliseconds wait)
{
    g_monitorWaitMs = wait.count();
}

std::chrono::milliseconds monitorWait()
{
    return std::chrono::milliseconds(g_monitorWaitMs.load());
}

} // namespace startup

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("PressStart", [] { return static_cast<bool>(startup::g_hooks.get().pressStart); }) &&
    hookroll::enrol("StartWebServer", [] { return static_cast<bool>(startup::g_hooks.get().startWebServer); }) &&
    hookroll::enrol("StartClockThread", [] { return static_cast<bool>(startup::g_hooks.get().startClockThread); }) &&
    hookroll::enrol("ShowActiveBirzaDialog",
                    [] { return static_cast<bool>(startup::g_hooks.get().showActiveBirzaDialog); }) &&
    hookroll::enrol("ShowSettingUnit", [] { return static_cast<bool>(startup::g_hooks.get().showSettingUnit); });

} // namespace
