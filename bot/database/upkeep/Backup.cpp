#include "database/upkeep/Backup.h"

#include "core/Core.h"
#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/upkeep/Sweep.h"
#include "platform/Files.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"

#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Serialises the backups of every thread with the backup-state check: they share the copy and the state.
std::mutex g_backupMutex;

const QString DatabaseFile = QStringLiteral("TRADEBD.FDB");

QString databasePath()
{
    return BotPath.get() + DatabaseFile;
}

QString backupFolder()
{
    return BotPath.get() + QStringLiteral("backup/");
}

// A failure worth a log line: its message goes to the log as an outside fragment.
class BackupError : public std::runtime_error
{
public:
    explicit BackupError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Copies `from` over `to`, the copy readable and writable by the user only. False when either file cannot be
// opened or the copy breaks off; a half copy is removed.
bool copyFile(const QString& from, const QString& to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const QByteArray target = QFile::encodeName(to);
    const int out = platform::openForWrite(target.constData(), O_TRUNC, platform::OwnerOnlyFile);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = platform::writeAll(out, buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (!ok)
        ::unlink(target.constData());
    return ok;
}

// The database copy of the backup folder. While the program holds the file its pages change under a plain copy:
// BEGIN BACKUP stops writes to the main file (they go to the .delta file) until END BACKUP, which runs also after
// a failed copy; the copy then still carries the backup state in its header, which nbackup -F clears.
// False for a failed file copy; a failure of the engine or of nbackup throws BackupError.
bool copyDatabase(const QString& copy)
{
    if (!backup::programHoldsDatabase())
        return copyFile(databasePath(), copy);

    fb::Database& database = DM().DBASELOCAL_BD;
    try {
        database.executeImmediate(QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
    } catch (const std::exception& error) {
        throw BackupError(databaseErrorText(error));
    }
    const bool copied = copyFile(databasePath(), copy);
    try {
        database.executeImmediate(QStringLiteral("ALTER DATABASE END BACKUP"));
    } catch (const std::exception& error) {
        throw BackupError(databaseErrorText(error));
    }
    if (!copied)
        return false;

    const platform::ProgramResult fixup =
        maintenance::runFirebirdTool(u"nbackup", {QStringLiteral("-F"), copy}, maintenance::toolDeadline(), true);
    if (!fixup.started || fixup.timedOut || fixup.exitCode != 0) {
        QFile::remove(copy);
        throw BackupError(QStringLiteral("nbackup -F: ") + QString::fromLocal8Bit(fixup.output).trimmed());
    }
    return true;
}

// A file read once whole: the log writers and the settings writer replace their files by rename, so a file added
// to the archive by name could be read after a replacement, cut short.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BackupError(path + QStringLiteral(": ") + file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw BackupError(path + QStringLiteral(": ") + file.errorString());
    return bytes;
}

class ZipWriter
{
public:
    explicit ZipWriter(const QString& path)
    {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!m_zip) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString message = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw BackupError(path + QStringLiteral(": ") + message);
        }
    }
    ~ZipWriter()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // The file is read when the archive closes.
    void addFile(const QString& entry, const QString& path)
    {
        add(entry, zip_source_file(m_zip, QFile::encodeName(path).constData(), 0, 0));
    }
    // The bytes are kept until the archive closes.
    void addBytes(const QString& entry, QByteArray bytes)
    {
        const QByteArray& kept = m_buffers.emplace_back(std::move(bytes));
        add(entry, zip_source_buffer(m_zip, kept.constData(), static_cast<zip_uint64_t>(kept.size()), 0));
    }
    void close()
    {
        if (zip_close(m_zip) != 0)
            throw BackupError(lastError());
        m_zip = nullptr;
    }

private:
    void add(const QString& entry, zip_source_t* source)
    {
        if (!source)
            throw BackupError(lastError());
        const zip_int64_t index = zip_file_add(m_zip, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw BackupError(lastError());
        }
        if (zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
            throw BackupError(lastError());
    }
    QString lastError() const { return QString::fromUtf8(zip_strerror(m_zip)); }

    zip_t* m_zip = nullptr;
    std::list<QByteArray> m_buffers;
};

// The day logs of the log folder, in the order of the listing.
QStringList dayLogs()
{
    const QString folder = BotPath.get() + QStringLiteral("log/");
    QStringList result;
    // A long day is kept in parts beside its file ("ddmmyyyy.html.1", ...) until the day is over.
    for (const char* suffix : {".html", ".html.*"}) {
        for (const std::string& name : core::GetFindFiles(QFile::encodeName(folder + u'*').toStdString(), suffix)) {
            const QString file = QFile::decodeName(QByteArray::fromStdString(name));
            if (!file.startsWith(u'.') && QFileInfo(folder + file).isFile())
                result << file;
        }
    }
    return result;
}

void writeArchive(const QString& path, const QString& copy)
{
    ZipWriter zip(path);
    zip.addFile(DatabaseFile, copy);
    zip.addBytes(QStringLiteral("conf.conf"), readWhole(BotPath.get() + QStringLiteral("conf.conf")));
    const QString logFolder = BotPath.get() + QStringLiteral("log/");
    for (const QString& name : dayLogs())
        zip.addBytes(name, readWhole(logFolder + name));
    zip.close();
}

void report(bool quiet, const QString& statusText, const QString& logText, const QString& path, const QString& box)
{
    if (quiet) {
        if (!box.isEmpty())
            uiBridge().messageBox(box + QStringLiteral("\r\nЗапустите бота от имени Администратора"),
                                  QStringLiteral("Ошибка создания"), UiBridge::Icon::Error);
        return;
    }
    uiBridge().setStatusPanelText(2, statusText);
    if (!logText.isEmpty())
        AddLog(logText, {path});
}

} // namespace

bool GetZipFile(const QString& path)
{
    const QString temporary = path + QStringLiteral(".tmp");
    try {
        if (!copyDatabase(backupFolder() + DatabaseFile))
            return false;
        writeArchive(temporary, backupFolder() + DatabaseFile);
        if (!platform::setMode(QFile::encodeName(temporary).constData(), platform::OwnerOnlyFile) ||
            ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
            throw BackupError(path + QStringLiteral(": ") + systemError(errno));
        return true;
    } catch (const std::exception& error) {
        QFile::remove(temporary);
        AddLog(QStringLiteral("НЕИЗВЕСТНАЯ ОШИБКА! функция GetZipFile: %1"), {QString::fromStdString(error.what())});
        return false;
    }
}

void BotBackupCreate()
{
    const QString stamp = backup::stampNow();
    const QString folder = backupFolder();
    const QString archive = folder + QStringLiteral("backup_") + stamp + QStringLiteral(".zip");
    bool existed = false;
    bool ready = false;
    bool done = false;
    {
        std::lock_guard lock(g_backupMutex);
        const QByteArray folderName = QFile::encodeName(folder);
        existed = QFileInfo(folder).isDir();
        // The archives hold the settings (passwords, tokens) and the whole trading history.
        ready = platform::makeFolder(folderName.constData(), platform::OwnerOnlyFolder);
        if (ready)
            platform::setMode(folderName.constData(), platform::OwnerOnlyFolder);
        done = ready && GetZipFile(archive);
    }

    // Reported outside the lock: a message box waits for the user.
    const bool quiet = GetConfValue(conf::section::backup, conf::key::backup_type2, u"0") == u"0";
    if (done) {
        const bool logged = GetConfValue(conf::section::log, conf::key::LogViewCompledBackup, u"true") == u"true";
        const QString status = existed ? QStringLiteral("Cоздана резервная копия backup_")
                                       : QStringLiteral("создана резервная копия backup_");
        report(quiet, status + stamp + QStringLiteral(".zip"),
               logged ? QStringLiteral("Создана резервная копия %1") : QString(), archive, {});
        return;
    }
    report(quiet, QStringLiteral("Не удалось создать резервную копию"),
           QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Не удалось создать резервную копию %1"), archive,
           ready ? QStringLiteral("Не удается создать файл бэкапа")
                 : QStringLiteral("Не удается создать папку для хранения бэкапов"));
}

QString GetSizeBD(int mode)
{
    if (mode != 0 && mode != 1)
        return {};
    const QFileInfo file(databasePath());
    const qint64 bytes = file.isFile() ? file.size() : 0;
    const QString size = QString::number(numbers::roundHalfEven(static_cast<double>(bytes) / 1024.0 / 1000.0));
    return mode == 0 ? size : size + QStringLiteral(" Mb");
}

QString GetSizeBackup()
{
    const QString folder = backupFolder();
    qint64 bytes = 0;
    for (const std::string& name :
         core::GetFindFiles(QFile::encodeName(folder + QStringLiteral("*.")).toStdString(), "zip")) {
        const QFileInfo file(folder + QFile::decodeName(QByteArray::fromStdString(name)));
        if (file.isFile())
            bytes += file.size();
    }
    return QString::number(numbers::roundHalfEven(static_cast<double>(bytes) / 1024.0 / 1000.0)) +
           QStringLiteral(" Mb");
}

namespace backup {

QString stampNow()
{
    QString stamp = QString::fromStdString(core::GetDate());
    stamp.remove(u' ').remove(u':').remove(u'.');
    return stamp;
}

bool programHoldsDatabase()
{
    try {
        return DM().DBASELOCAL_BD.connected();
    } catch (const std::logic_error&) {
        return false; // no data module: nothing of the program is attached
    }
}

bool copyDatabaseFile(const QString& copy)
{
    std::lock_guard lock(g_backupMutex);
    try {
        if (copyDatabase(copy))
            return true;
        AddLog(QStringLiteral("ОШИБКА! Не удалось скопировать БД в %1"), {copy});
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удалось скопировать БД в %1: %2"), {copy, QString::fromStdString(error.what())});
    }
    QFile::remove(copy);
    return false;
}

bool endLeftBackupState()
{
    std::lock_guard lock(g_backupMutex);
    const DbFailureSite site{.tag = procedureTag(u"endLeftBackupState")};
    int state = 0;
    if (!accessor::runQuery(TDM::Q::QuerySelect, site, {QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")},
                            {}, [&](fb::Query& q) { state = q.asInteger(0); }))
        return false;
    // 1: stalled, as BEGIN BACKUP leaves it; a merge (2) the engine finishes by itself.
    if (state != 1)
        return true;
    const QString end = QStringLiteral("ALTER DATABASE END BACKUP");
    try {
        DM().DBASELOCAL_BD.executeImmediate(end);
        return true;
    } catch (const std::exception& error) {
        DbFailureSite failed = site;
        failed.statement = end;
        handleDatabaseError(databaseErrorText(error), failed, nullptr);
        return false;
    }
}

} // namespace backup
