#include "database/DatabaseError.h"

#include "core/FileNames.h"
#include "database/fb/Error.h"
#include "database/fb/Transaction.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/log/StorageFailure.h"
#include "services/views/UiBridge.h"

#include <QtCore/qdir.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qprocess.h>
#include <QtCore/qstandardpaths.h>

namespace {

// The stop status of a damaged database: the program cannot go on.
constexpr int DamagedRecordExitStatus = 1;

QString summaryText()
{
    return QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");
}

bool isPump(DbReport report)
{
    return report == DbReport::PumpLog || report == DbReport::PumpDetailOnly;
}

// LogPumpErrorWriting while one pump-log line of an internal error is written, also when the writer throws.
class PumpErrorWriting
{
public:
    explicit PumpErrorWriting(bool on) : m_on(on)
    {
        if (m_on)
            LogPumpErrorWriting = true;
    }
    ~PumpErrorWriting()
    {
        if (m_on)
            LogPumpErrorWriting = false;
    }
    PumpErrorWriting(const PumpErrorWriting&) = delete;
    PumpErrorWriting& operator=(const PumpErrorWriting&) = delete;

private:
    bool m_on;
};

} // namespace

QString functionTag(QStringView routine)
{
    return QStringLiteral("функция: ").append(routine);
}

QString procedureTag(QStringView routine)
{
    return QStringLiteral("процедура: ").append(routine);
}

QString databaseErrorText(const std::exception& error)
{
    if (const auto* database = dynamic_cast<const fb::Error*>(&error))
        return database->message();
    return QString::fromUtf8(error.what());
}

void handleDatabaseError(const QString& errorText, const DbFailureSite& site, fb::Transaction* transaction)
{
    auto prefixOf = [](const QString& threadName, const QString& separator, bool withoutName) {
        return threadName.isEmpty() && !withoutName ? QString() : threadName + separator;
    };
    const QString prefix = prefixOf(site.threadName, site.separator, site.separatorWithoutName);

    // The engine's text and the statement come from outside the program's own texts: they go in as fragments.
    auto writeDetail = [&](DbReport report, const QString& linePrefix) {
        const QString text =
            linePrefix + QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: %1") + site.tag + QStringLiteral("\r\nSQL запрос:\r\n%2");
        LogErrorWriting = true;
        PumpErrorWriting pumpWriting(isPump(report));
        try {
            const QStringView style = site.detailStyle.isEmpty() ? logstyle::Error : QStringView(site.detailStyle);
            if (isPump(report))
                WriteLogPumpHTML(text, style, {errorText, site.statement});
            else
                WriteLogHTML(text, style, {errorText, site.statement});
        } catch (...) {
            // A line the writer cannot write is lost; the rollback below must still run.
        }
        LogErrorWriting = false;
    };
    auto writeSummary = [&](DbReport report, const QString& linePrefix) {
        try {
            switch (report) {
            case DbReport::Log:
                AddLog(linePrefix + summaryText());
                break;
            case DbReport::PumpLog: {
                PumpErrorWriting pumpWriting(true);
                AddLogPump(linePrefix + summaryText());
                break;
            }
            case DbReport::MessageBox:
                if (site.restoreCursor)
                    uiBridge().restoreCursor();
                uiBridge().messageBox(summaryText(), QStringLiteral("Ошибка"), UiBridge::Icon::Error);
                break;
            case DbReport::DetailOnly:
            case DbReport::PumpDetailOnly:
            case DbReport::Silent:
                break;
            }
        } catch (...) {
            // As above: the summary is lost, the path goes on.
        }
    };

    try {
        CheckBDErrorRepair(errorText, [&] {
            writeDetail(site.report, prefix);
            if (site.beforeQuestion)
                site.beforeQuestion();
        });
    } catch (...) {
        // The repair check only asks and ends the program; a failure of its own must not skip the rollback.
    }

    try {
        if (!site.ownMessage.isEmpty()) {
            if (isPump(site.report)) {
                PumpErrorWriting pumpWriting(true);
                AddLogPump(site.ownMessage, site.ownOutside);
            } else {
                AddLog(site.ownMessage, site.ownOutside);
            }
        }
    } catch (...) {
        // As above.
    }
    writeSummary(site.report, prefix);
    if (site.report != DbReport::Silent)
        writeDetail(site.report, prefix);
    if (site.second) {
        const QString secondPrefix = prefixOf(site.second->threadName, site.second->separator, false);
        writeSummary(site.second->report, secondPrefix);
        if (site.second->report != DbReport::Silent)
            writeDetail(site.second->report, secondPrefix);
    }

    // A database the disk no longer lets us write: every further booking would fail after its order was placed.
    if (services::isDatabaseWriteFailure(errorText))
        services::storageWriteFailed(services::StorageFailure::Database, BotPath.get(),
                                     services::databaseWriteFailureReason(errorText));

    if (transaction && transaction->active()) {
        try {
            // A retained snapshot would keep the failed transaction's old view: every later update of a row that
            // another transaction changed meanwhile would fail as a conflict until the program restarts. Only a
            // read-committed transaction sees new commits while retained; any other starts afresh on its next use.
            if (transaction->options().readCommitted)
                transaction->rollbackRetaining();
            else
                transaction->rollback();
        } catch (...) {
            // A transaction the engine cannot roll back is gone with its connection; the next use reports that.
        }
    }
}

void CheckBDErrorRepair(const QString& errorText, const std::function<void()>& beforeQuestion)
{
    if (!firebirdToolPresent())
        return;
    const QString folder = services::programFolder();
    const QString repairProgram = folder + QString::fromStdString(core::nativeFileName("Mendolin.exe"));
    if (!QFileInfo::exists(repairProgram) || !errorText.contains(u"continue after bugcheck"))
        return;

    if (beforeQuestion)
        beforeQuestion();
    // Handed to the windows whole: the caller may hold its pair's lock, which the GUI thread may be waiting for.
    uiBridge().damagedRecordQuestion(
        QStringLiteral(
            "Обнаружена поврежденная запись в БД, работа бота будет прекращена\r\rЗапустить восстановление?"),
        QStringLiteral("Уточнение"),
        [repairProgram, folder] {
            // Without arguments and without waiting; a failure to start changes nothing: the program ends anyway.
            QProcess::startDetached(repairProgram, {}, folder);
        },
        DamagedRecordExitStatus);
}

QString firebirdToolPath(QStringView tool)
{
    const QString folder = GetConfValue(conf::section::core, conf::key::FirebirdToolsFolder, u"");
    if (!folder.isEmpty()) {
        const QFileInfo file(QDir(folder).filePath(tool.toString()));
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(tool.toString());
}

bool firebirdToolPresent()
{
    return !firebirdToolPath(u"gfix").isEmpty();
}
