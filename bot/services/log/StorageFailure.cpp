#include "services/log/StorageFailure.h"

#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/FreeSpace.h"
#include "services/log/Log.h"
#include "services/notifications/Notifications.h"
#include "services/views/UiBridge.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

namespace services {

namespace {

using namespace Qt::StringLiterals;

std::atomic<bool> g_told{false};

QString headline(StorageFailure what)
{
    switch (what) {
    case StorageFailure::Database:
        return u"Не удается записать данные в БД, работа бота остановлена"_s;
    case StorageFailure::DayLog:
        return u"Не удается записать лог, работа бота остановлена"_s;
    case StorageFailure::Settings:
        return u"Не удается записать настройки, работа бота остановлена"_s;
    case StorageFailure::FreeSpace:
        break;
    }
    return u"Недостаточно свободного места на диске, работа бота остановлена"_s;
}

} // namespace

void storageWriteFailed(StorageFailure what, const QString& folder, const QString& reason)
{
    const bool wasRunning = BotRunning.exchange(false);
    const bool firstTime = !g_told.exchange(true);
    if (!wasRunning && !firstTime)
        return;

    const QString head = headline(what);
    // The day log may be what cannot be written: the reason is on the standard error stream at once.
    std::fprintf(stderr, "%s\n",
                 (u"ОШИБКА! "_s + head + u". Причина: "_s + reason + u". Папка: "_s + folder).toLocal8Bit().constData());
    std::fflush(stderr);
    AddLog(u"ОШИБКА! "_s + head + u". Причина: "_s + reason + u". Папка: %1"_s, {folder});
    // During the start-up an unwritable day log or settings file ends the start with a box of its own.
    const bool startupTells = (what == StorageFailure::DayLog || what == StorageFailure::Settings) && !wasRunning &&
                              uiBridge().startupWindowVisible();
    if (!startupTells)
        uiBridge().stopOnWriteFailure(head + u"\r\rПричина: "_s + reason + u"\rПапка: "_s + folder,
                                      u"Ошибка записи"_s, wasRunning);
    // The messengers answer in seconds; the caller may be the log thread or hold a transaction.
    const QString message = head + u". Причина: "_s + reason + u". Папка: "_s + folder;
    try {
        std::thread([message] { SendNotification(message); }).detach();
    } catch (const std::system_error&) {
        SendNotification(message);
    }
}

void settingsWriteFailed(const SettingsWriteError& error)
{
    storageWriteFailed(StorageFailure::Settings, programFolder(), writeFailureReason(error.error()));
}

QString writeFailureReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return u"на диске нет свободного места"_s;
    case EROFS:
        return u"диск доступен только для чтения"_s;
    default:
        return u"нет прав на запись"_s;
    }
}

bool isDatabaseWriteFailure(const QString& engineText)
{
    return engineText.contains(u"Error while trying to write to file") ||
           engineText.contains(u"attempted update on read-only database") ||
           engineText.contains(u"No space left on device") || engineText.contains(u"Disk quota exceeded");
}

QString databaseWriteFailureReason(const QString& engineText)
{
    if (engineText.contains(u"No space left on device") || engineText.contains(u"Disk quota exceeded"))
        return u"на диске нет свободного места"_s;
    if (engineText.contains(u"read-only"))
        return u"БД доступна только для чтения"_s;
    return u"ошибка записи в файл БД"_s;
}

bool enoughFreeSpaceToTrade()
{
    if (GetConfValue(conf::section::FreeSpaceDrive, conf::key::Enabled, u"true") != u"true")
        return true;
    int threshold = 0;
    try {
        threshold = freeSpaceThresholdMb();
    } catch (const FreeSpaceSettingError&) {
        return true;
    }
    const QString folder = BotPath.get();
    const std::int64_t free = GetDiskFreeSpaceMb(folder);
    if (free == -1 || free > threshold)
        return true;
    storageWriteFailed(StorageFailure::FreeSpace, folder,
                       u"осталось %1 Mb, порог проверки %2 Mb"_s.arg(free).arg(threshold));
    return false;
}

void resetStorageFailureForTest()
{
    g_told = false;
}

} // namespace services
