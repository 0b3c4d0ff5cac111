/*
 * Runs the Firebird command-line tools on TRADEBD.FDB and judges the outcome by exit status, log
 * text and the files left behind. GfixSweepBD, CompressBD and BDNeedSweep go through
 * runFirebirdTool, which adds the login and a deadline; sweepDueAtStart reads the transaction
 * counters over a short connection instead. A compression takes two calls of CompressBD, "backup"
 * and then "restore", with TRADEBD.FBK on disk as the link between them. The two deadlines are the
 * shared state that can change while the program runs.
 */
#include "database/upkeep/Sweep.h"

#include "database/DatabaseError.h"
#include "database/fb/Database.h"
#include "database/upkeep/Backup.h"
#include "platform/Files.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"

#include <QtCore/qfile.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace {

// Atomic, since setDeadlines may store while another thread starts a tool. The value is read once
// for each run, so a change does not reach a tool already running.
std::atomic<long long> g_toolDeadlineMs{300'000};
// Transactions behind the next one from which the database wants a sweep.
constexpr qint64 SweepGap = 15000;
std::atomic<long long> g_statDeadlineMs{3'500};

// The success checks depend on this exact wording in gbak's verbose log: a run that ends with
// other words counts as failed even with exit status 0.
const QString BackupSuccess = QStringLiteral("closing file, committing, and finishing");
const QString RestoreSuccess = QStringLiteral("finishing, closing, and going home");

QString databasePath()
{
    // BotPath is joined without a separator, so it must already end with one.
    return BotPath.get() + QStringLiteral("TRADEBD.FDB");
}

QString firebirdPassword()
{
    return GetConfValue(conf::section::core, conf::key::FirebirdPassword, conf::key::FirebirdPasswordDefault);
}

// Whether `oldest` (0: not read) lies a sweep's gap behind `next`.
bool gapReached(qint64 oldest, qint64 next)
{
    // Zero on either side means unknown and gives no gap. With oldest 1000, next 16000 is due
    // (15000) and next 15999 is not (14999).
    return oldest != 0 && next != 0 && next - oldest >= SweepGap;
}

// A connection of its own to the database file at `path`, as SYSDBA, not yet attached.
void setUpOwnConnection(fb::Database& database, const QString& path)
{
    database.setDatabaseName(path);
    database.setUserName(QStringLiteral("SYSDBA"));
    database.setPassword(firebirdPassword());
    database.setCharacterSet(QStringLiteral("UTF8"));
    database.setSqlDialect(3);
}

bool succeeded(const platform::ProgramResult& run)
{
    // The exit code says something only when the tool started and ended by itself before its
    // deadline.
    return run.started && !run.timedOut && run.exitCode == 0;
}

// Whether one of the last `count` lines of a tool's log that hold any text contains `text`.
bool closingLinesContain(const QString& path, const QString& text, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(u'\n');
    // Blank lines, such as the empty piece after the final newline, do not use up `count`; a line
    // with other text does.
    int seen = 0;
    for (auto line = lines.crbegin(); line != lines.crend() && seen < count; ++line) {
        if (line->trimmed().isEmpty())
            continue;
        if (line->contains(text))
            return true;
        ++seen;
    }
    return false;
}

bool compressBackup()
{
    const QString base = BotPath.get();
    const QString fbk = base + QStringLiteral("TRADEBD.FBK");
    const QString log = base + QStringLiteral("backupBD.log");
    // The old copy goes first, so that the existence check after the run can only see a file this
    // run made.
    QFile::remove(fbk);
    QFile::remove(log); // gbak refuses to write a log that exists
    AddLog(QStringLiteral("Housekeeping: подготовка к сжатию БД в файл %1"), {fbk});
    AddLog(QStringLiteral("Housekeeping: текущий размер БД ") + GetSizeBD(1));

    // -g leaves garbage collection out of the backup; -v with -y sends the progress text to the
    // log that closingLinesContain reads afterwards.
    const platform::ProgramResult run =
        maintenance::runFirebirdTool(u"gbak",
                                     {QStringLiteral("-b"), QStringLiteral("-g"), databasePath(), fbk,
                                      QStringLiteral("-v"), QStringLiteral("-y"), log},
                                     maintenance::toolDeadline());
    // gbak makes the copy with the umask's rights; it holds the whole trading history and the keys.
    if (QFile::exists(fbk))
        platform::setMode(QFile::encodeName(fbk).constData(), platform::OwnerOnlyFile);
    if (run.timedOut)
        AddLog(QStringLiteral("ОШИБКА! не удалось подготовить БД к сжатию в файл \"%1\""), {fbk});
    // Exit status, copy and log must all agree. The log is removed only after success, so a failed
    // run leaves it for reading until the next backup.
    if (!succeeded(run) || !QFile::exists(fbk) || !closingLinesContain(log, BackupSuccess, 1))
        return false;
    QFile::remove(log);
    return true;
}

// The restore goes into a file of its own: the database is replaced only by a complete one that opens.
bool compressRestore()
{
    const QString base = BotPath.get();
    const QString fbk = base + QStringLiteral("TRADEBD.FBK");
    const QString log = base + QStringLiteral("restoreBD.log");
    const QString database = databasePath();
    const QString fresh = base + QStringLiteral("TRADEBD.FDB.restore");
    if (!QFile::exists(fbk))
        return false;
    // A file the program holds would keep its writes going to the replaced file, which nothing would see again.
    if (backup::programHoldsDatabase())
        return false;
    QFile::remove(log);
    // gbak -c will not overwrite an existing database, so a leftover of an interrupted restore
    // would make this one fail.
    QFile::remove(fresh);
    AddLog(QStringLiteral("Housekeeping: сжатие БД, исходный файл \"%1\""), {fbk});

    const platform::ProgramResult run = maintenance::runFirebirdTool(
        u"gbak",
        {QStringLiteral("-c"), QStringLiteral("-FIX_FSS_METADATA"), QStringLiteral("win1251"), fbk, fresh,
         QStringLiteral("-v"), QStringLiteral("-y"), log},
        maintenance::toolDeadline());
    if (run.timedOut)
        AddLog(QStringLiteral("ОШИБКА! не удалось сжать БД"));
    // gbak ends its log with a line about the database flags after the success text.
    bool ok = succeeded(run) && closingLinesContain(log, RestoreSuccess, 3) && maintenance::databaseOpens(fresh);
    // The checks above stop at the first failure, so databaseOpens attaches only to a file gbak
    // reported complete, and it has detached again before the rename.
    if (ok) {
        ok = maintenance::replaceDatabaseFile(fresh, database);
        if (!ok)
            AddLog(QStringLiteral("Housekeeping: сжатие БД - ОШИБКА! не удалось удалить \"%1\""), {database});
    }
    // A failed rename leaves the old database in place, so the restored file is all there is to
    // clear away; TRADEBD.FBK stays for another attempt.
    if (!ok) {
        QFile::remove(fresh);
        return false;
    }
    QFile::remove(log);
    AddLog(QStringLiteral("Housekeeping: новый размер БД после сжатия ") + GetSizeBD(1));
    return true;
}

// The number after `label` in a header line of fbstat, blanks and tabs trimmed.
qint64 headerValue(const QString& line, const QString& label)
{
    // Takes everything behind the label: "Oldest active", a tab and "1234" give 1234. An empty
    // rest throws too, instead of passing as the 0 that gapReached reads as unknown.
    const QString text = line.mid(line.indexOf(label) + label.size()).trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument("BDNeedSweep: \"" + text.toStdString() + "\" is not a whole number");
    return value;
}

} // namespace

bool GfixSweepBD()
{
    return succeeded(
        maintenance::runFirebirdTool(u"gfix", {QStringLiteral("-sweep"), databasePath()}, maintenance::toolDeadline()));
}

bool CompressBD(const QString& mode)
{
    // The archive is made before either routine below deletes or replaces a file.
    BotBackupCreate();
    if (mode == u"backup")
        return compressBackup();
    if (mode == u"restore")
        return compressRestore();
    return false;
}

bool BDNeedSweep()
{
    const QString statLog = BotPath.get() + QStringLiteral("log/base_stat.log");
    // The output is appended further down, so an old file that cannot be deleted ends the check;
    // its numbers would mix with the new ones.
    if (QFile::exists(statLog) && !QFile::remove(statLog))
        return false;
    // Declared before the QFile that reads the log and therefore destroyed after it: the file is
    // closed by the time it is removed, also when headerValue throws.
    struct RemoveAtEnd
    {
        const QString& path;
        ~RemoveAtEnd() { QFile::remove(path); }
    } removeAtEnd{statLog};

    const platform::ProgramResult run = maintenance::runFirebirdTool(u"fbstat", {QStringLiteral("-h"), databasePath()},
                                                                     maintenance::statDeadline(), true);
    // Whatever output came back is used, even from a run that timed out or failed. The QFile of
    // this block closes at its end, which flushes the text before it is read again.
    if (run.started) {
        QFile file(statLog);
        if (file.open(QIODevice::Append))
            file.write(run.output.data(), static_cast<qint64>(run.output.size()));
    }

    QFile file(statLog);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(u'\n');
    const QString oldestLabel = QStringLiteral("Oldest active");
    const QString nextLabel = QStringLiteral("Next transaction");
    qint64 oldest = 0;
    qint64 next = 0;
    for (const QString& line : lines) {
        // A label that does not turn up leaves its value at 0, and the answer is then false.
        if (line.contains(oldestLabel))
            oldest = headerValue(line, oldestLabel);
        else if (line.contains(nextLabel))
            next = headerValue(line, nextLabel);
    }
    return gapReached(oldest, next);
}

bool sweepDueAtStart(const fb::Database::TransactionCounters& counters)
{
    // Either gap is enough: with next 35000, oldest 20000 and oldestActive 34000 the first is
    // 15000 and a sweep is due, although the second is only 1000.
    return gapReached(counters.oldest, counters.next) || gapReached(counters.oldestActive, counters.next);
}

bool sweepDueAtStart()
{
    fb::Database database(QStringLiteral("SweepCheck"));
    setUpOwnConnection(database, databasePath());
    try {
        database.connect();
        const fb::Database::TransactionCounters counters = database.transactionCounters();
        database.disconnect();
        // A next transaction of 0 is taken as a header that was not read, which counts as due
        // here, whereas gapReached alone would say no.
        return counters.next == 0 || sweepDueAtStart(counters);
    } catch (const std::exception&) {
        // A failed connect lands here as well as a failed read of the counters.
        database.disconnect();
        return true;
    }
}

namespace maintenance {

std::chrono::milliseconds toolDeadline()
{
    return std::chrono::milliseconds(g_toolDeadlineMs.load());
}

std::chrono::milliseconds statDeadline()
{
    return std::chrono::milliseconds(g_statDeadlineMs.load());
}

void setDeadlines(std::chrono::milliseconds tool, std::chrono::milliseconds stat)
{
    g_toolDeadlineMs.store(tool.count());
    g_statDeadlineMs.store(stat.count());
}

// Success means only that connect did not throw; no table is read.
bool databaseOpens(const QString& path)
{
    fb::Database database(QStringLiteral("OpenCheck"));
    setUpOwnConnection(database, path);
    try {
        database.connect();
    } catch (const std::exception&) {
        return false;
    }
    database.disconnect();
    return true;
}

bool replaceDatabaseFile(const QString& fresh, const QString& database)
{
    // The rights are set while the file still has its temporary name. The rename replaces an
    // existing target in one step, which needs both paths on the same file system.
    platform::setMode(QFile::encodeName(fresh).constData(), platform::OwnerOnlyFile);
    return std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(database).constData()) == 0;
}

platform::ProgramResult runFirebirdTool(QStringView tool, const QStringList& arguments,
                                        std::chrono::milliseconds deadline, bool captureOutput)
{
    const QString program = firebirdToolPath(tool);
    if (program.isEmpty()) {
        // Only the reason is filled in, so `succeeded` turns this result down like any other run
        // that did not start.
        platform::ProgramResult missing;
        missing.output = "no " + tool.toString().toStdString() + " found";
        return missing;
    }
    platform::ProgramRun run;
    // The program's own path goes first, as argv[0]. encodeName gives paths the file system's
    // encoding, so that names outside ASCII reach the tool intact.
    run.arguments.push_back(QFile::encodeName(program).toStdString());
    for (const QString& argument : arguments)
        run.arguments.push_back(QFile::encodeName(argument).toStdString());
    run.environment = {"ISC_USER=SYSDBA", "ISC_PASSWORD=" + firebirdPassword().toStdString()};
    run.timeout = deadline;
    run.captureOutput = captureOutput;
    return platform::runProgram(run);
}

} // namespace maintenance
