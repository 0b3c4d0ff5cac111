/*
 * Carries an offered version from download to restart. The thread's hook calls AutoUpdater::pass
 * again and again, and each pass either makes an attempt or takes a second off the retry
 * countdown. AutoUpdateDownload must first fetch, verify and unpack the archive into update/ and
 * write the script; only then does AutoUpdateCheck stop trading, store the settings for the next
 * run, start the script and end the program. TimeRemain and ErrorAutoUpdate carry a failure from
 * one pass to the next.
 */
#include "trading/threads/AutoUpdate.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <optional>

#include "core/Core.h"
#include "core/FileNames.h"
#include "database/upkeep/Backup.h"
#include "platform/Files.h"
#include "platform/RunProgram.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SignatureCheck.h"
#include "services/VersionStatus.h"
#include "services/http/NewVersionDownload.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "settings/Rebuild.h"
#include "trading/commands/ManualPark.h"
#include "trading/threads/FreezeAutoUpdateThreads.h"
#include "trading/threads/UpdateScript.h"

namespace {

// Left out when the archive is unpacked, so the user's data is not overwritten from it, and saved
// through its own copy routine in saveOldVersion.
constexpr QStringView DatabaseFile = u"TRADEBD.FDB";
constexpr QStringView ArchiveName = u"Korvex_new.zip";
constexpr QStringView ScriptName = u"update.sh";
// The archive's own version: under the signature, so that an old signed archive cannot pass for a new version.
constexpr QStringView VersionEntry = u"version.txt";
// Outside programs that a Linux installation may lack: the archive brings them only where they exist.
constexpr QStringView OptionalFiles[] = {u"Halvert.exe", u"Mendolin.exe", u"gbak.exe", u"gfix.exe", u"gstat.exe"};

// Kept as a bare millisecond count so that the atomic holds a plain integer; parkWait and
// setParkWait convert it.
std::atomic<std::chrono::milliseconds::rep> g_parkWait{30000};

std::mutex g_starterMutex;
autoupdate::ScriptStarter g_starter;

// A replaced thread may still be inside its last round when the next thread begins: one round at a time.
std::mutex g_roundMutex;

// The update list uses the names of the archive's entries, and this maps one to the file name on
// disk. Lookups inside the archive must therefore use the unmapped name, file paths the mapped
// one.
QString nativeName(const QString& systemName)
{
    return QString::fromStdString(core::nativeFileName(systemName.toStdString()));
}

bool isOptional(const QString& name)
{
    for (const QStringView optional : OptionalFiles) {
        if (name == optional)
            return true;
    }
    return false;
}

void showLabel(const QString& first, const QString& second)
{
    MainStatus.write([&](MainStatusTexts& status) { status.lblNewVersion = first + QChar(u'\r') + second; });
}

void showProgressBar(bool visible)
{
    // Showing the bar also sets it back to 0, so a new attempt does not begin at the position
    // where the last one stopped. Hiding it leaves the position alone.
    MainStatus.write([&](MainStatusTexts& status) {
        status.ProgressBarNewVersionVisible = visible;
        if (visible)
            status.ProgressBarNewVersionPosition = 0;
    });
}

void logError(const QString& text, const QStringList& outside = {})
{
    LogErrorWriting = true;
    AddLog(text, outside);
    LogErrorWriting = false;
}

// The five minutes are written out in the text and have to follow RetryMs (300000 ms) if that
// changes.
QString retryText(const QString& text)
{
    return text + QStringLiteral(". Повторная попытка автообновления через 5 мин");
}

// Callers also pass folders left by an earlier attempt and treat false as a failure, so this
// relies on makeFolder accepting a folder that already exists.
bool makeOwnerFolder(const QString& path)
{
    return platform::makeFolder(QFile::encodeName(path).constData(), platform::OwnerOnlyFolder);
}

// The key names a file of the program folder or an absolute path.
QString keyFilePath(const QString& setting)
{
    // A relative setting is appended without a separator, here as elsewhere in these functions, so
    // BotPath must end in a slash.
    return QDir::isAbsolutePath(setting) ? setting : BotPath.get() + setting;
}

// The version text the archive carries; none when it has no such entry.
std::optional<QString> signedVersion(const QString& archive, const QString& updateFolder, QString& error)
{
    // The entry is unpacked to a temporary file, read and removed at once. Trimming makes "1.2\n"
    // equal to "1.2". A file that was unpacked but cannot be opened yields an empty text rather
    // than nullopt, and the caller then compares that with the offered version.
    const QString path = updateFolder + VersionEntry.toString();
    if (!rebuild::extractZipEntry(archive, VersionEntry.toString(), path, error))
        return std::nullopt;
    QFile file(path);
    const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    file.close();
    QFile::remove(path);
    return text;
}

bool startScript(const QString& path)
{
    // The starter is copied under the lock and called outside it, so a slow starter does not block
    // setScriptStarter, and replacing it meanwhile does not pull it away from under the call.
    autoupdate::ScriptStarter starter;
    {
        std::lock_guard lock(g_starterMutex);
        starter = g_starter;
    }
    if (starter)
        return starter(path);
    // True says only that the process was started. The script's own result is not awaited, as it
    // does its work after this program has ended.
    return platform::startDetached({"/bin/sh", QFile::encodeName(path).toStdString()}).has_value();
}

} // namespace

namespace autoupdate {

// Saving is a best effort. A folder that cannot be made shows a message and ends the copying, a
// file that cannot be copied is logged and the loop goes on, and the caller learns of neither and
// continues the update.
void saveOldVersion(const QString& version)
{
    const QString folder = BotPath.get();
    const QString target = folder + QStringLiteral("update/OldVersion/") + version + QChar(u'/');
    for (const QString& path :
         {folder + QStringLiteral("update"), folder + QStringLiteral("update/OldVersion"), target}) {
        if (!makeOwnerFolder(path)) {
            // errno is taken first, before building the message text can change it.
            const int error = errno;
            uiBridge().messageBox(QStringLiteral("Не удается создать директорию ") + target +
                                      QStringLiteral(" (системная ошибка ") + QString::number(error) + QChar(u')'),
                                  QStringLiteral("Ошибка"), UiBridge::Icon::Error);
            return;
        }
    }
    // With MultiBirza on, the first two files go by the names in BotExeName and MonitorExeName.
    // This ties the code to the order of GetUpdateFileList: index 0 has to be the bot and index 1
    // the monitor.
    const bool several = GetConfValue(conf::section::core, conf::key::MultiBirza, u"false") == u"true";
    const std::vector<std::string> list = core::GetUpdateFileList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        QString name = nativeName(QString::fromStdString(list[i]));
        if (several && i == 0)
            name = nativeName(BotExeName.get());
        else if (several && i == 1)
            name = nativeName(MonitorExeName.get());
        if (!QFile::exists(folder + name))
            continue;
        // QFile::copy does not overwrite, so a file left by an earlier save of the same version
        // would make the new copy fail.
        QFile::remove(target + name);
        // The database is still attached: a plain copy could catch a page in the middle of its write.
        const bool saved = name == DatabaseFile ? backup::copyDatabaseFile(target + name)
                                                : QFile::copy(folder + name, target + name);
        if (!saved)
            AddLog(QStringLiteral("ОШИБКА Автообновления! Не удается сохранить файл %1"), {folder + name});
    }
}

std::chrono::milliseconds parkWait()
{
    return std::chrono::milliseconds(g_parkWait.load());
}

void setParkWait(std::chrono::milliseconds wait)
{
    g_parkWait.store(wait.count());
}

void setScriptStarter(ScriptStarter starter)
{
    std::lock_guard lock(g_starterMutex);
    g_starter = std::move(starter);
}

void AutoUpdater::retryLater()
{
    // Both fields belong together: the flag sends pass into its countdown branch, and the time
    // says how long it stays there.
    TimeRemain = RetryMs;
    ErrorAutoUpdate = true;
}

void AutoUpdater::pass(const http::StopTest& stop)
{
    {
        // The lock covers the round but not the pause below, so a replaced thread that is only
        // waiting does not hold up its successor.
        std::lock_guard lock(g_roundMutex);
        if (!ErrorAutoUpdate) {
            AutoUpdateCheck();
        } else {
            // After a failure TimeRemain is 300000. The first pass takes it to 299000 and shows
            // 299 seconds, the 300th reaches 0 and clears the flag, and the pass after that makes
            // the next attempt.
            TimeRemain -= 1000;
            if (TimeRemain <= 0)
                ErrorAutoUpdate = false;
            const auto seconds = static_cast<std::int32_t>(std::lround(std::max(TimeRemain, 0) / 1000.0));
            showLabel(QStringLiteral("Повторное подключение"),
                      QString::fromStdString(core::GetTimeDiff(0, 0, 1, seconds)));
        }
    }
    http::pauseFor(http::Wait::OneSecond, stop);
}

void AutoUpdater::AutoUpdateCheck()
{
    // The order of the tests matters: the download comes last and starts only when the thread is
    // meant to run and the setting is on. A missing AutoUpdate setting counts as "true", and it is
    // read anew for each attempt.
    if (!AutoUpdateThreadRunning.load() ||
        GetConfValue(conf::section::core, conf::key::AutoUpdate, u"true") != u"true" || !AutoUpdateDownload())
        return;
    const QString current = QString::fromStdString(core::GetCurrentBotVersion());
    const QString next = NewVersionNumber.get();
    AddLog(QStringLiteral("Загружена новая версия бота %1, запуск автоматического обновления. После обновления бот "
                          "автоматически запустится."),
           {next});

    // No order may be left between its placement and its booking: the trading thread parks at a pair boundary
    // first (a thread that does not answer delays the update by the bound only), then Stop ends the run.
    trading::parkTradingThread(parkWait());
    if (BotRunning.load())
        uiBridge().pressStartStop(false);
    HomeForm.MarketSellEnabled = false;

    SetConfValue(conf::section::core, conf::key::autorun, u"true");
    // The copy is made after the Stop and before the script starts, while the old files are still
    // in place.
    if (GetConfValue(conf::section::core, conf::key::AutoUpdateSaveOldVersion, u"false") == u"true")
        saveOldVersion(current);
    SetConfValue(conf::section::core, conf::key::AutoUpdateNotification,
                 QStringLiteral("с ") + current + QStringLiteral(" до ") + next);
    // Lowered before the script is started: if that start fails, the test at the top turns later
    // passes away, and the same update is not attempted every second.
    AutoUpdateThreadRunning = false;

    const QString script = BotPath.get() + QStringLiteral("update/") + ScriptName.toString();
    if (!startScript(script)) {
        // Without the script nobody would start the program again: it stays, stopped, for the user.
        logError(QStringLiteral("ОШИБКА Автообновления! Не удается запустить файл автоматического обновления %1"),
                 {script});
        return;
    }
    TerminateBot(0);
}

// There are three kinds of result. True means the script is written; false through the fail helper
// also starts the countdown; a plain false, for no offer, no key setting or a download cut by the
// program's end, leaves no countdown behind.
bool AutoUpdater::AutoUpdateDownload()
{
    if (!NewVersionAvailable.load())
        return false;
    const QString keySetting = GetConfValue(conf::section::core, conf::key::AutoUpdateKeyFile, u"");
    if (keySetting.isEmpty()) {
        // Without a key this point is reached on about every one-second pass, so the flag limits
        // the message to one per updater, that is, one per thread.
        if (!m_noKeyLogged)
            AddLog(QStringLiteral("Автообновление: не задан ключ проверки подписи обновления (AutoUpdateKeyFile), "
                                  "новая версия не загружается"));
        m_noKeyLogged = true;
        return false;
    }
    ErrorAutoUpdate = false;
    const std::vector<std::string> list = core::GetUpdateFileList();
    // The version and address are taken once, so the version compared with the archive and the one
    // given to the script stay the same even if the remote settings change during the download.
    const QString version = NewVersionNumber.get();
    const QString url = NewVersionURL.get();
    const QString folder = BotPath.get();
    const QString updateFolder = folder + QStringLiteral("update/");
    const QString archive = updateFolder + ArchiveName.toString();

    showLabel(QStringLiteral("Загрузка"), QStringLiteral("новой версии"));
    showProgressBar(true);
    AddLog(QStringLiteral("Загрузка новой версии бота %1"), {version});

    // Gathers what a failed attempt needs, from label and bar to log line and countdown, and
    // returns false so that callers can return its result directly.
    const auto fail = [&](const QString& text, const QStringList& outside) {
        showLabel(QStringLiteral("Ошибка"), QStringLiteral("обновления"));
        showProgressBar(false);
        logError(retryText(text), outside);
        retryLater();
        return false;
    };

    // The key is read before anything is downloaded, so an unreadable key file fails the attempt
    // without network traffic.
    QFile keyFile(keyFilePath(keySetting));
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("ОШИБКА Автообновления! Не удается прочитать ключ проверки подписи %1"),
                    {keyFile.fileName()});
    const QByteArray key = keyFile.readAll();

    if (!makeOwnerFolder(updateFolder))
        return fail(QStringLiteral("ОШИБКА Автообновления! Не удается создать директорию update для "
                                   "автоматического обновления"),
                    {});

    // Only a wrong size or a failed unpacking leads to another turn. Download errors, a refused
    // signature or version and a script that cannot be written end the attempt at once through
    // fail.
    for (int download = 1; download <= rebuild::MaxDownloads; ++download) {
        const http::ArchiveDownload got = http::downloadArchive(url, archive);
        // The program's end cut the download: no failure of the update, nothing to try again.
        if (got.failed.endAborted)
            return false;
        if (!got.failed.ok()) {
            // A 404 in the message changes only the wording of the log line; either way the
            // attempt ends and the countdown begins.
            if (got.failed.message.contains(u"404"))
                return fail(QStringLiteral("ОШИБКА Автообновления! На сервере отсутсвует файл обновления %1"),
                            {got.failed.message});
            return fail(QStringLiteral("ОШИБКА Автообновления! %1"), {got.failed.message});
        }
        showLabel(QStringLiteral("Проверка"), QStringLiteral("архива"));
        if (!got.sizeMatches) {
            QFile::remove(archive);
            logError(QStringLiteral("ОШИБКА Автообновления! Размер скаченного файла автоматического обновления не "
                                    "соответствует размеру с сайта, повторное скачивание..."));
            continue;
        }

        // Code from the network runs only when the maker's signature over these very bytes verifies.
        const http::Response signature = http::newVersionClient(url).get(url + QStringLiteral(".sig"));
        QFile archiveFile(archive);
        // The signature is checked over the bytes read back from disk, from the same path that is
        // unpacked below, so damage while storing the archive is noticed too. An archive that
        // cannot be opened is checked as empty bytes.
        const QByteArray bytes = archiveFile.open(QIODevice::ReadOnly) ? archiveFile.readAll() : QByteArray();
        archiveFile.close();
        // A signature that could not be fetched counts as Invalid, just like one that does not
        // match; the log line then carries the fetch error instead of the signature's address.
        // BadKey is reported apart because it points to the user's key file.
        const services::SignatureCheck check = signature.ok()
                                                   ? services::verifyDetachedSignature(key, bytes, signature.body)
                                                   : services::SignatureCheck::Invalid;
        if (check != services::SignatureCheck::Valid) {
            QFile::remove(archive);
            if (check == services::SignatureCheck::BadKey)
                return fail(QStringLiteral("ОШИБКА Автообновления! Ключ проверки подписи %1 не читается"),
                            {keyFile.fileName()});
            return fail(QStringLiteral("ОШИБКА Автообновления! Подпись файла обновления не подтверждена %1"),
                        {signature.ok() ? url + QStringLiteral(".sig") : signature.message});
        }
        // The signature covers the version the archive names, not the one the remote settings offer: both must agree,
        // and it must be newer than the running program.
        QString versionError;
        const std::optional<QString> carried = signedVersion(archive, updateFolder, versionError);
        const QString current = QString::fromStdString(core::GetCurrentBotVersion());
        // The empty case is tested first because the other two read *carried. With 2.4 running and
        // 2.5 offered, an archive carrying 2.4 is refused as a mismatch; if 2.5 is already
        // running, an archive carrying 2.5 passes that test but is refused as not newer.
        if (!carried || *carried != version || !isNewerVersion(*carried, current)) {
            QFile::remove(archive);
            if (!carried)
                return fail(QStringLiteral("ОШИБКА Автообновления! В архиве обновления нет файла версии %1"),
                            {VersionEntry.toString()});
            if (*carried != version)
                return fail(QStringLiteral("ОШИБКА Автообновления! Архив обновления подписан для версии %1, а не %2"),
                            {*carried, version});
            return fail(QStringLiteral("ОШИБКА Автообновления! Версия %1 не новее установленной %2"), {version, current});
        }

        QString listError;
        // The names are listed beforehand to tell an optional file that is absent, which is
        // acceptable, from one that is present but fails to unpack. If the listing itself fails,
        // the loop below ends at its first turn and a new download follows.
        const std::optional<QStringList> entries = rebuild::zipEntryNames(archive, listError);
        QStringList unpacked;
        bool extracted = entries.has_value();
        if (!extracted)
            logError(retryText(QStringLiteral("ОШИБКА Автообновления! распаковываемый файл %1 %2")),
                     {archive, listError});
        for (const std::string& entry : list) {
            if (!extracted)
                break;
            const QString name = QString::fromStdString(entry);
            if (name == DatabaseFile)
                continue;
            // An archive without gbak.exe, for example, gets a log line and the work goes on. A
            // file outside OptionalFiles goes to extraction whatever the listing says, and a
            // failure there discards the attempt's unpacking.
            if (isOptional(name) && !entries->contains(name)) {
                AddLog(QStringLiteral("Автообновление: файла %1 нет в архиве обновления"), {name});
                continue;
            }
            // The output path is ours: an entry's own name never decides where a file goes.
            const QString target = updateFolder + nativeName(name);
            QString error;
            if (!rebuild::extractZipEntry(archive, name, target, error)) {
                logError(retryText(QStringLiteral("ОШИБКА Автообновления! распаковываемый файл %1 %2")),
                         {target, error});
                extracted = false;
                break;
            }
            // Collects only the files really unpacked, under their archive names, so the script's
            // plan does not count on a skipped optional file.
            unpacked << name;
        }
        if (!extracted)
            continue;

        const QString scriptPath = updateFolder + ScriptName.toString();
        const QByteArray script = updateScriptText(currentScriptPlan(unpacked, version, m_recorderNames));
        // O_TRUNC empties a script left by an earlier attempt, so no old lines remain after a
        // shorter new text. Mode 0700 gives access to the owner alone.
        const int fd = platform::openForWrite(QFile::encodeName(scriptPath).constData(), O_TRUNC, 0700);
        const bool written = fd >= 0 && platform::writeAll(fd, script.constData(), std::size_t(script.size()));
        // Closed before the result is examined, so the failure path does not leak the descriptor.
        if (fd >= 0)
            ::close(fd);
        if (!written)
            return fail(QStringLiteral("ОШИБКА Автообновления! Не удается создать файл автоматического обновления %1"),
                        {scriptPath});
        showLabel(QStringLiteral("Установка"), QStringLiteral("новой версии"));
        return true;
    }
    // Reached only when every permitted download was used up by wrong sizes or failed unpacking.
    return fail(QStringLiteral("ОШИБКА Автообновления! Файл обновления не получен за %1 скачивания"),
                {QString::number(rebuild::MaxDownloads)});
}

void installAutoUpdate(const QStringList& recorderNames)
{
    // The names are captured by value because the hook outlives this call. The updater is
    // thread_local and built on the thread's first pass, so a countdown or the note that the
    // missing key was logged does not pass to the next thread.
    TheadAutoUpdateBot::setHook([recorderNames](const http::StopTest& stop) {
        // Each auto-update thread (one per Start) begins with a state of its own.
        thread_local std::optional<AutoUpdater> updater;
        if (!updater)
            updater.emplace(recorderNames);
        updater->pass(stop);
    });
}

} // namespace autoupdate
