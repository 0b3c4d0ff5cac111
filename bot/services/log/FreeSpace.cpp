/*
 * Measures the free space at a path and turns a low value into a warning text. GetFreeSpaceWarning
 * takes the measurement, then the threshold from the settings, and last the stored time of the
 * previous notification, which decides only about sending: the text is returned either way. The
 * measurement comes from a replaceable source, or from the system when none is set.
 */
#include "services/log/FreeSpace.h"

#include "core/Clock.h"
#include "core/Core.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/notifications/Notifications.h"

#include <sys/statvfs.h>

#include <mutex>

namespace services {

FreeSpaceSettingError::FreeSpaceSettingError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

std::mutex g_sourceMutex;
FreeSpaceSource g_source;

std::int64_t statvfsBytes(const QString& path)
{
    struct statvfs info
    {
    };
    if (::statvfs(path.toLocal8Bit().constData(), &info) != 0)
        return -1;
    // Both factors are widened before the product, which could overflow where the fields are 32
    // bits wide.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

} // namespace

void setFreeSpaceSource(FreeSpaceSource source)
{
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

int freeSpaceThresholdMb()
{
    const QString thresholdText = GetConfValue(conf::section::FreeSpaceDrive, conf::key::FreeSpaceCheckValue,
                                               QString::number(core::GetFreeSpaceConst()));
    bool ok = false;
    const int threshold = thresholdText.trimmed().toInt(&ok);
    if (!ok)
        throw FreeSpaceSettingError(
            QStringLiteral("'%1' is not a valid integer value ([FreeSpaceDrive] FreeSpaceCheckValue)")
                .arg(thresholdText));
    return threshold;
}

} // namespace services

std::int64_t GetDiskFreeSpaceMb(const QString& Path)
{
    if (Path.isEmpty())
        return -1;
    services::FreeSpaceSource source;
    {
        // The source is copied under the lock and called after its release, so a slow measurement
        // does not hold up setFreeSpaceSource.
        std::lock_guard lock(services::g_sourceMutex);
        source = services::g_source;
    }
    const std::int64_t bytes = source ? source(Path) : services::statvfsBytes(Path);
    // A failure is passed on before the division: -1 / 1024 is 0 and would read as a full disk.
    return bytes < 0 ? -1 : bytes / 1024 / 1024;
}

QString GetFreeSpaceWarning()
{
    using services::FreeSpaceSettingError;
    const std::int64_t free = GetDiskFreeSpaceMb(BotPath.get());
    const int threshold = services::freeSpaceThresholdMb();
    // A value equal to the threshold already warns.
    if (free == -1 || free > threshold)
        return QStringLiteral("null");

    const QString warning =
        QStringLiteral("ВНИМАНИЕ! На диске осталось мало свободного места! Осталось %1 Mb").arg(free);
    const std::int64_t now = core::toNaiveMsecs(core::clock::localNow());
    // With no time stored, one day back is assumed: the difference is then 86400, above 86399, so
    // the first warning is sent.
    const QString dayBefore = QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(now - 86'400'000)));
    const QString lastText =
        GetConfValue(conf::section::FreeSpaceDrive, conf::key::LastDateTimeSendNotification, dayBefore);
    const std::optional<core::DateTime> last = core::parseDateTime(lastText.trimmed().toStdString());
    if (!last)
        throw FreeSpaceSettingError(
            QStringLiteral("'%1' is not a valid date and time ([FreeSpaceDrive] LastDateTimeSendNotification)")
                .arg(lastText));
    // Whole seconds, as the setting keeps no fractions: a day counts from 86400 s on.
    if ((now / 1000) - (core::toNaiveMsecs(*last) / 1000) > 86399) {
        // The time is stored after the sending, so an exception from the notification leaves the
        // old time in place.
        SendNotification(warning);
        SetConfValue(conf::section::FreeSpaceDrive, conf::key::LastDateTimeSendNotification,
                     QString::fromStdString(core::GetDate()));
    }
    return warning;
}
