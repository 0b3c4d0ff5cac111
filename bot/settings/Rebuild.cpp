#include "settings/Rebuild.h"

#include "core/Core.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/upkeep/BaseDatabase.h"
#include "database/upkeep/SchemaSync.h"
#include "database/upkeep/Sweep.h"
#include "platform/Files.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/http/NewVersionDownload.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "settings/pairs/PairSettingsFile.h"
#include "settings/pairs/PairSettingsFormat.h"
#include "settings/pairs/PairSettingsImport.h"
#include "settings/pairs/PairSettingsWriter.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

const QString DatabaseFile = QStringLiteral("TRADEBD.FDB");

struct Paths
{
    QString database;
    QString restore;
    QString updateFolder;
    QString archive;
    QString fresh;
};

Paths paths()
{
    const QString base = BotPath.get();
    const QString update = base + QStringLiteral("update/");
    return {base + DatabaseFile, base + QStringLiteral("restore.backup"), update,
            update + QStringLiteral("Korvex_new.zip"), update + DatabaseFile};
}

// Connects DBASELOCAL_BD to TRADEBD.FDB unless it is connected; a database that cannot be reached ends the program.
void connectOrStop(fb::Database& database, const QString& path)
{
    if (database.connected())
        return;
    database.setDatabaseName(path);
    try {
        database.connect();
    } catch (const std::exception&) {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Невозможно подключиться к БД %1"), {path});
        uiBridge().messageBox(QStringLiteral("Невозможно подключиться к БД \r\n") + path,
                              QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
        TerminateBot(rebuild::ConnectFailureExitStatus);
    }
}

// The sections of all carried tables, each complete; none after a failed section (the writer reported it).
std::optional<QStringList> exportTables()
{
    const QString birza = ActiveBirzaName.get();
    QStringList lines;
    for (const QStringView table : ArraySaveLoadTables) {
        const QString name = table.toString();
        const QStringList section = GetSaveSeveralPairSettings(name, {QStringLiteral("0")}, birza, true, true);
        if (section.isEmpty() || section.constLast() != pairsettings::endLine(name)) {
            AddLog(QStringLiteral("ОШИБКА Восстановления! Выгрузка таблицы %1 не закончена"), {name});
            return std::nullopt;
        }
        lines += section;
    }
    return lines;
}

QString importCaption(int position)
{
    return QStringLiteral("Процесс импорта ") + QString::number(position) + QStringLiteral(" из ") +
           QString::number(int(ArraySaveLoadTables.size())) + QStringLiteral(",  подождите...");
}

// Connects DBASELOCAL_BD to the replacement, brings its schema up to date and imports the export into it; ends
// detached. False after any failure, logged here or by the import.
bool fillReplacement(TDM& dm, const Paths& at)
{
    fb::Database& database = dm.DBASELOCAL_BD;
    database.setDatabaseName(at.fresh);
    try {
        database.connect();
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА Восстановления! Невозможно подключиться к новой БД %1: %2"),
               {at.fresh, databaseErrorText(error)});
        return false;
    }
    SyncAllBirza(dm);
    SyncAllTable(dm);

    const std::optional<QStringList> lines = pairsettings::loadLinesFromFile(at.restore);
    if (!lines) {
        AddLog(QStringLiteral("ОШИБКА Восстановления! Не удается прочитать файл %1"), {at.restore});
        database.disconnect();
        return false;
    }

    // A fresh database takes every row: the window's merge choices do not apply, and an earlier import's failure
    // must not count as this one's.
    SaveLoadSeveralPairModel& model = FormSaveLoadSeveralPair();
    const SaveLoadSeveralPairModel kept = model;
    model.chkboxImportNotDeleteValPair = false;
    model.chkboxImportNoDeleteOrderHistory = false;
    model.Errors = false;
    const QString birza = ActiveBirzaName.get();
    bool ok = true;
    int position = 0;
    for (const QStringView table : ArraySaveLoadTables) {
        uiBridge().showProgress(importCaption(++position));
        GetLoadSeveralPairSettings(table.toString(), *lines, birza, true, true);
        if (model.Errors) {
            AddLog(QStringLiteral("ОШИБКА Восстановления! Таблица %1 не импортирована в новую БД"), {table.toString()});
            ok = false;
            break;
        }
    }
    model.chkboxImportNotDeleteValPair = kept.chkboxImportNotDeleteValPair;
    model.chkboxImportNoDeleteOrderHistory = kept.chkboxImportNoDeleteOrderHistory;
    model.Errors = kept.Errors || !ok;
    database.disconnect();
    return ok;
}

void logDownloadFailure(const http::Response& response)
{
    if (response.message.contains(u"404"))
        AddLog(QStringLiteral("ОШИБКА Восстановления! На сервере отсутсвует файл обновления %1"), {response.message});
    else
        AddLog(QStringLiteral("ОШИБКА Восстановления! %1"), {response.message});
}

struct ZipDiscard
{
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

QString zipOpenError(int code)
{
    zip_error_t zipError;
    zip_error_init_with_code(&zipError, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&zipError));
    zip_error_fini(&zipError);
    return text;
}

} // namespace

namespace rebuild {

qint64 savedFileSize(const QString& path)
{
    try {
        return core::GetFileSize(QFile::encodeName(path).toStdString());
    } catch (const core::FileSizeError&) {
        return -1;
    }
}

std::optional<QStringList> zipEntryNames(const QString& archive, QString& error)
{
    int code = 0;
    std::unique_ptr<zip_t, ZipDiscard> zip(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!zip) {
        error = zipOpenError(code);
        return std::nullopt;
    }
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(zip.get(), zip_uint64_t(index), 0);
        if (!name) {
            error = QString::fromUtf8(zip_strerror(zip.get()));
            return std::nullopt;
        }
        names << QString::fromUtf8(name);
    }
    return names;
}

bool extractZipEntry(const QString& archive, const QString& entry, const QString& target, QString& error)
{
    int code = 0;
    std::unique_ptr<zip_t, ZipDiscard> zip(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!zip) {
        error = zipOpenError(code);
        return false;
    }
    const zip_int64_t index = zip_name_locate(zip.get(), entry.toUtf8().constData(), 0);
    zip_stat_t stat;
    zip_file_t* file = index < 0 || zip_stat_index(zip.get(), zip_uint64_t(index), 0, &stat) != 0
                           ? nullptr
                           : zip_fopen_index(zip.get(), zip_uint64_t(index), 0);
    if (!file) {
        error = QString::fromUtf8(zip_strerror(zip.get()));
        return false;
    }

    // A database comes out of such an archive: the user's alone from its first byte.
    QFile out(target);
    const int fd = QDir().mkpath(QFileInfo(target).absolutePath())
                       ? platform::openForWrite(QFile::encodeName(target).constData(), O_TRUNC, platform::OwnerOnlyFile)
                       : -1;
    if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        error = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : out.errorString();
        if (fd >= 0)
            ::close(fd);
        zip_fclose(file);
        return false;
    }
    // libzip checks the entry's checksum when the last byte has been read.
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    zip_uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer.get(), 1 << 16);
        if (got < 0) {
            error = QString::fromUtf8(zip_file_strerror(file));
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (out.write(buffer.get(), got) != got) {
            error = out.errorString();
            ok = false;
            break;
        }
        total += zip_uint64_t(got);
    }
    zip_fclose(file);
    if (ok && (stat.valid & ZIP_STAT_SIZE) && total != stat.size) {
        error = QStringLiteral("the entry holds %1 bytes instead of %2").arg(total).arg(stat.size);
        ok = false;
    }
    if (ok && !out.flush()) {
        error = out.errorString();
        ok = false;
    }
    out.close();
    if (!ok)
        out.remove();
    return ok;
}

} // namespace rebuild

bool RestoreBDFromUpdate()
{
    const Paths at = paths();
    // It holds the new database while the carried tables are copied into it.
    if (!platform::makeFolder(QFile::encodeName(at.updateFolder).constData(), platform::OwnerOnlyFolder)) {
        AddLog(QStringLiteral("ОШИБКА! Не удается создать директорию update для автоматического восстановления"));
        return false;
    }
    QFile::remove(at.fresh);

    const QString link = RemoteUpdateLink.get();
    if (link.isEmpty()) {
        // No download server: the base database an installation starts with.
        try {
            basedb::createBaseDatabase(at.fresh);
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("ОШИБКА Восстановления! Не удалось создать новую БД %1: %2"),
                   {at.fresh, databaseErrorText(error)});
            return false;
        }
        return maintenance::databaseOpens(at.fresh);
    }

    const std::vector<std::string> updateFiles = core::GetUpdateFileList();
    for (int download = 1; download <= rebuild::MaxDownloads; ++download) {
        QFile::remove(at.fresh);
        const http::ArchiveDownload got = http::downloadArchive(link, at.archive);
        if (!got.failed.ok()) {
            logDownloadFailure(got.failed);
            return false;
        }
        if (!got.sizeMatches) {
            AddLog(QStringLiteral("ОШИБКА Восстановления! Размер скаченного файла обновления не соответствует размеру "
                                  "с сайта, повторное скачивание..."));
            continue;
        }
        bool extracted = true;
        for (const std::string& file : updateFiles) {
            const QString name = QString::fromStdString(file);
            if (name != DatabaseFile)
                continue;
            QString error;
            if (!rebuild::extractZipEntry(at.archive, name, at.updateFolder + name, error)) {
                AddLog(QStringLiteral("ОШИБКА Восстановления! распаковываемый файл %1 %2"),
                       {at.updateFolder + name, error});
                extracted = false;
                break;
            }
        }
        if (!extracted)
            continue;
        if (!QFile::exists(at.fresh))
            return false;
        if (!maintenance::databaseOpens(at.fresh)) {
            AddLog(QStringLiteral("ОШИБКА Восстановления! БД %1 из файла обновления не открывается"), {at.fresh});
            return false;
        }
        return true;
    }
    AddLog(QStringLiteral("ОШИБКА Восстановления! Файл обновления не получен за %1 скачивания"),
           {QString::number(rebuild::MaxDownloads)});
    return false;
}

void RebuildBD()
{
    TDM& dm = DM();
    const Paths at = paths();
    fb::Database& database = dm.DBASELOCAL_BD;
    connectOrStop(database, at.database);

    bool rebuilt = false;
    if (const std::optional<QStringList> lines = exportTables()) {
        if (!pairsettings::saveLinesToFile(at.restore, *lines)) {
            AddLog(QStringLiteral("ОШИБКА Восстановления! Не удается сохранить файл %1"), {at.restore});
        } else {
            database.disconnect();
            if (RestoreBDFromUpdate() && fillReplacement(dm, at)) {
                rebuilt = maintenance::replaceDatabaseFile(at.fresh, at.database);
                if (!rebuilt)
                    AddLog(QStringLiteral("ОШИБКА Восстановления! Не удалось заменить файл %1"), {at.database});
            }
        }
    }
    database.disconnect();
    database.setDatabaseName(at.database);
    if (!rebuilt)
        AddLog(QStringLiteral("ОШИБКА Восстановления! БД не пересоздана, прежняя БД %1 оставлена без изменений"),
               {at.database});

    QFile::remove(at.fresh);
    QFile::remove(at.archive);
    QFile::remove(at.restore);
}
