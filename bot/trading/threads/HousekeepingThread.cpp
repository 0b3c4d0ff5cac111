#include "trading/threads/HousekeepingThread.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include "core/Clock.h"
#include "core/Core.h"
#include "database/upkeep/Housekeeping.h"
#include "database/upkeep/Sweep.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/log/FreeSpace.h"
#include "services/log/Log.h"
#include "trading/threads/WorkerUtilities.h"

namespace {

struct RetentionKind
{
    QStringView enable;
    QStringView value;
    QStringView unit;
    QStringView folder;
    QStringView pattern;
    QStringView extension;
    QString deletedText;
    QString failedText;
};

// The retention value as a whole number; empty (after one line) for anything else.
std::optional<qint64> retentionValue(QStringView key)
{
    const QString text = GetConfValue(conf::section::core, key, u"7");
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (ok)
        return value;
    AddLog(QStringLiteral("ОШИБКА! Значение [core] ") + key.toString() +
               QStringLiteral(" \"%1\" не является целым числом, удаление старых файлов пропущено"),
           {text});
    return std::nullopt;
}

void deleteOld(const RetentionKind& kind)
{
    if (GetConfValue(conf::section::core, kind.enable, u"false") != u"true")
        return;
    const QString folder = services::programFolder() + kind.folder.toString() + u'/';
    const std::vector<std::string> names =
        core::GetFindFiles((folder + kind.pattern.toString()).toStdString(), kind.extension.toString().toStdString());
    if (names.empty())
        return;
    const std::optional<qint64> limit = retentionValue(kind.value);
    if (!limit)
        return;
    const QString unit = GetConfValue(conf::section::core, kind.unit, u"день");
    const qint64 now = core::clock::utcMsecs();
    for (const std::string& entry : names) {
        const QString name = QString::fromStdString(entry);
        const QString path = folder + name;
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        const qint64 age = housekeeping::wholeUnitsBetween(info.lastModified().toMSecsSinceEpoch(), now, unit);
        if (age <= *limit)
            continue;
        if (QFile::remove(path))
            AddLog(kind.deletedText, {name});
        else
            AddLog(kind.failedText, {path});
    }
}

} // namespace

namespace housekeeping {

qint64 wholeUnitsBetween(qint64 modifiedMsecs, qint64 nowMsecs, const QString& unit)
{
    const double hours = static_cast<double>(nowMsecs - modifiedMsecs) / 3'600'000.0;
    if (unit == u"час")
        return static_cast<qint64>(hours);
    if (unit == u"день")
        return static_cast<qint64>(hours / 24.0);
    if (unit == u"месяц")
        return static_cast<qint64>(hours / 24.0 / 30.4375);
    return -1;
}

} // namespace housekeeping

TheadHousekeeping::TheadHousekeeping() : WorkerThread(QStringLiteral("Housekeeping")) {}

TheadHousekeeping::~TheadHousekeeping()
{
    stop();
}

void TheadHousekeeping::beforeLoop()
{
    // COM initialisation has no counterpart here.
    pause(http::Wait::ThirtySeconds);
}

bool TheadHousekeeping::keepLooping() const
{
    return HousekeepingThreadRunning.load();
}

void TheadHousekeeping::pass()
{
    housekeepingPass();
}

void TheadHousekeeping::afterPass()
{
    pause(http::Wait::TenSeconds);
}

bool TheadHousekeeping::reportsFailure(const QString& message)
{
    // A lost database connection is reported by the connection's own checks.
    return !message.contains(u"Unable to complete network request to host");
}

bool TheadHousekeeping::logsFailure(const QString& message) const
{
    return reportsFailure(message);
}

void TheadHousekeeping::logLine(const QString& text, const QStringList& outside)
{
    PotokLoggingMessage = text;
    m_lastOutside = outside;
    AddLog(text, outside);
}

void TheadHousekeeping::guarded(const std::function<void()>& step)
{
    try {
        step();
    } catch (...) {
        if (!PotokLoggingMessage.isEmpty())
            AddLog(PotokLoggingMessage, m_lastOutside);
    }
}

void TheadHousekeeping::housekeepingPass()
{
    const QDateTime now = localClockNow();
    const QDateTime started = BotStartTime.get();
    CheckTenMinutesTrigger(now, started.isValid() ? started : now);
    if (!TenMinutesDue && !TenMinutesFired)
        return;
    TrimWorkingSetMemory();
    if (GetConfValue(conf::section::core, conf::key::Housekeeping, u"true") == u"true") {
        const QString exchange = ActiveBirzaName.get();
        for (const qint16 mode : {qint16(0), qint16(1)}) {
            guarded([&] {
                const QString report = BotHousekeeping(exchange, mode);
                if (!report.isEmpty())
                    logLine(report);
            });
        }
        if (GetConfValue(conf::section::FreeSpaceDrive, conf::key::Enabled, u"true") == u"true") {
            guarded([&] {
                const QString warning = GetFreeSpaceWarning();
                if (warning != u"null")
                    logLine(warning);
            });
        }
    }
    DeleteOldLogAndBackupFiles();
    TenMinutesTriggerArmed = false;
    TenMinutesFired = false;
}

void TheadHousekeeping::DeleteOldLogAndBackupFiles()
{
    deleteOld({conf::key::TimePeriodLogEnable, conf::key::TimePeriodLogValue, conf::key::TimePeriodLogDate, u"log",
               u"*", u".html", QStringLiteral("Housekeeping: удален файл лога %1"),
               QStringLiteral("ОШИБКА! Не удалось удалить файл лога: %1")});
    deleteOld({conf::key::TimePeriodBackupEnable, conf::key::TimePeriodBackupValue, conf::key::TimePeriodBackupDate,
               u"backup", u"*.", u"zip", QStringLiteral("Housekeeping: удален файл %1"),
               QStringLiteral("ОШИБКА! Не удалось удалить файл: %1")});
    if (BDNeedSweep())
        logSweepWarning();
}

void TheadHousekeeping::logSweepWarning()
{
    const QString address = GetConfValue(conf::section::core, conf::key::SupportAddress, u"");
    QString text = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Обнаружена утечка памяти, время обработки пар будет "
                                  "увеличиваться. Перезагрузите бот, если ошибка будет повторяться напишите нам на ");
    if (!address.isEmpty())
        text += QStringLiteral("<b><a href=\"mailto:%1\">%1</a></b>");
    AddLog(text, address.isEmpty() ? QStringList() : QStringList{address});
}
