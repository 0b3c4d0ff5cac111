/*
 * Keeps the local folder of currency icons filled, fetching a zip archive when fewer pictures are
 * present than the server announced. GetCheckIconBalance decides whether an update is due and runs
 * a bounded number of passes through updateIcons, which deletes the old icons, downloads, compares
 * the saved size with the announced one and unpacks. The Update value steers the loop: TryAgain
 * leads to a new pass that counts the folder afresh, while the other two end it.
 */
#include "trading/openorders/BalanceView.h"

#include "core/Core.h"
#include "database/RemoteService.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/NewVersionDownload.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "settings/Rebuild.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <optional>

namespace {

const QString ArchiveName = QStringLiteral("balance_ico.zip");

// Returns bare names. Callers put the folder directly in front, so the folder text must end in a
// slash.
QStringList pngFiles(const QString& folder)
{
    QStringList names;
    for (const std::string& name :
         core::GetFindFiles(QFile::encodeName(folder + QStringLiteral("*.")).toStdString(), "png"))
        names << QFile::decodeName(QByteArray::fromStdString(name));
    return names;
}

// The archive names its own entries: only a plain picture name may become a file of the icon folder.
bool plainPngName(const QString& name)
{
    // "btc.png" passes; "../btc.png", "a/btc.png" and "btc..png" do not, nor does "BTC.PNG", as
    // the ending is compared with case.
    return name.endsWith(QStringLiteral(".png")) && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QStringLiteral(".."));
}

void showStep(const QString& caption)
{
    UiBridge& ui = uiBridge();
    if (ui.startupWindowVisible())
        ui.showStartupStep(caption);
}

enum class Update { Done, Failed, TryAgain };

// A download that failed: nothing of the icons is kept, and an empty folder goes too.
Update downloadFailed(const QString& folder, const QString& archive, const QString& message)
{
    WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: %1 процедура: GetCheckIconBalance"), logstyle::Error, {message});
    QFile::remove(archive);
    for (const QString& name : pngFiles(folder))
        QFile::remove(folder + name);
    // rmdir removes only an empty directory, so the archive and icons go first; any other file
    // keeps the folder in place.
    QDir().rmdir(folder);
    return Update::Failed;
}

// Unpacks the plain picture names of the archive into the folder; false after a failed extraction (logged).
bool unpack(const QString& folder, const QString& archive)
{
    showStep(QStringLiteral("Проверка иконок криптовалют (распаковка новых иконок) ..."));
    AddLog(QStringLiteral("Распаковка новых иконок"));
    QString error;
    const std::optional<QStringList> names = rebuild::zipEntryNames(archive, error);
    // Without a name list the loop is skipped and the result rests on the error text alone.
    for (qsizetype i = 0; names && i < names->size(); ++i) {
        const QString& name = names->at(i);
        if (!plainPngName(name)) {
            AddLog(QStringLiteral("ОШИБКА! Файл архива иконок пропущен, его имя не имя иконки: %1"), {name});
        } else if (!rebuild::extractZipEntry(archive, name, folder + name, error)) {
            break;
        }
        // Whole-number division: three entries show 33, 66 and 100 percent. Skipped entries count
        // as progress too.
        showStep(QStringLiteral("Проверка иконок криптовалют (распаковка новых иконок ") +
                 QString::number((i + 1) * 100 / names->size()) + QStringLiteral("%) ..."));
        // Reached only when the loop was not broken off, so an error text left after the loop
        // belongs to the extraction that ended it.
        error.clear();
    }
    if (error.isEmpty())
        return true;
    AddLog(QStringLiteral("ОШИБКА! Не удалось распаковать %1 %2"), {archive, error});
    return false;
}

// Replaces the listed icons by those of the archive.
Update updateIcons(const QString& folder, const QStringList& before, const QString& link)
{
    const QString archive = folder + ArchiveName;
    for (const QString& name : before)
        QFile::remove(folder + name);
    showStep(QStringLiteral("Проверка иконок криптовалют (скачивание архива иконок) ..."));
    AddLog(QStringLiteral("Запуск обновления иконок криптовалют"));
    AddLog(QStringLiteral("Скачивание новых иконок"));
    const http::Response got = http::getNewVersion(link);
    if (!got.ok())
        return downloadFailed(folder, archive, got.message);
    // A second request, for the headers only, supplies the length that the saved file is measured
    // against.
    const http::Response head = http::newVersionClient(link).head(link);
    if (!head.ok())
        return downloadFailed(folder, archive, head.message);
    AddLog(QStringLiteral("Сохранение новых иконок"));
    QFile file(archive);
    // A failed save is only logged here; the size comparison below turns a short file into another
    // try.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(got.body) != got.body.size() ||
        !file.flush())
        AddLog(QStringLiteral("ОШИБКА! Не удалось сохранить файл %1"), {archive});
    file.close();

    if (rebuild::savedFileSize(archive) != head.contentLength) {
        AddLog(QStringLiteral("ОШИБКА! Файл с иконками не полностью скачан"));
        QFile::remove(archive);
        return Update::TryAgain;
    }
    const bool unpacked = unpack(folder, archive);
    // Removed whatever the unpacking gave, so a new pass starts from a fresh download.
    QFile::remove(archive);
    if (!unpacked)
        return Update::TryAgain;
    const qsizetype now = pngFiles(folder).size();
    // With 40 icons before and 45 now the line ends in "45(+5)".
    AddLog(QStringLiteral("Иконки обновлены. Доступно иконок: ") + QString::number(now) + QStringLiteral("(+") +
           QString::number(now - before.size()) + u')');
    return Update::Done;
}

} // namespace

bool GetCheckIconBalance()
{
    if (GetConfValue(conf::section::core, conf::key::IconEnable, u"true") == u"false")
        return false;
    const QString folder = BotPath.get() + QStringLiteral("icons/");
    // Must be asked before mkpath, after which the folder exists in either case.
    bool newFolder = !QDir(folder).exists();
    if (newFolder && !QDir().mkpath(folder)) {
        AddLog(QStringLiteral("ОШИБКА! Не удалось обновить иконки криптовалют"));
        return false;
    }
    const QString link = RemoteIconArchiveLink.get();
    bool counted = false;
    const int announced = RemoteIconCount.get().trimmed().toInt(&counted);
    if (link.isEmpty() || !counted) {
        // Without a service there is nothing to fetch, and the connection said so already.
        if (link.isEmpty() && !remoteServiceConfigured())
            return false;
        AddLog(QStringLiteral("ОШИБКА! Не удалось получить данные об иконках криптовалют с сервера"));
        return false;
    }
    for (int attempt = 0; attempt < balanceview::MaxIconTries; ++attempt) {
        const QStringList present = newFolder ? QStringList() : pngFiles(folder);
        // A folder just created always leads to a download, even if the announced count is 0.
        // Later passes count what the previous one unpacked and stop once that is enough.
        if (!newFolder && present.size() >= announced)
            return true;
        newFolder = false;
        // Stays Failed when updateIcons throws, so an exception ends the tries instead of starting
        // another.
        Update update = Update::Failed;
        try {
            update = updateIcons(folder, present, link);
        } catch (const std::exception&) {
            AddLog(QStringLiteral("ОШИБКА! Не удалось обновить иконки криптовалют"));
            QFile::remove(folder + ArchiveName);
        }
        if (update != Update::TryAgain)
            return update == Update::Done;
    }
    // Reached when each pass ended in TryAgain: an incomplete download or a failed extraction.
    AddLog(QStringLiteral("ОШИБКА! Иконки криптовалют не получены за %1 попытки"),
           {QString::number(balanceview::MaxIconTries)});
    return false;
}
