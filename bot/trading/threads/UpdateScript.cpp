#include "trading/threads/UpdateScript.h"

#include <QtCore/qfile.h>

#include "core/Core.h"
#include "core/FileNames.h"
#include "core/Processes.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace {

QString nativeName(const QString& systemName)
{
    return QString::fromStdString(core::nativeFileName(systemName.toStdString()));
}

// The processes of `names` (native file names) that run from `folder`: a copy of the same name in another folder is
// another installation and keeps running.
std::vector<core::ProcessEntry> processesInFolder(const QStringList& names, const QString& folder)
{
    std::vector<std::string> wanted;
    for (const QString& name : names)
        wanted.push_back(QFile::encodeName(name).toStdString());
    return core::processesInFolder(wanted, QFile::encodeName(folder).toStdString());
}

QString quoted(const QString& text)
{
    return QChar(u'\'') + autoupdate::shellQuoted(text) + QChar(u'\'');
}

QString quoted(const std::string& text)
{
    return quoted(QFile::decodeName(QByteArray::fromStdString(text)));
}

} // namespace

namespace autoupdate {

QString shellQuoted(const QString& text)
{
    QString result = text;
    return result.replace(u'\'', QStringLiteral("'\\''"));
}

ScriptPlan currentScriptPlan(const QStringList& unpacked, const QString& newVersion, const QStringList& recorderNames)
{
    ScriptPlan plan;
    plan.folder = BotPath.get();
    plan.currentVersion = QString::fromStdString(core::GetCurrentBotVersion());
    plan.newVersion = newVersion;
    const bool several = GetConfValue(conf::section::core, conf::key::MultiBirza, u"false") == u"true";

    QStringList list;
    for (const std::string& name : core::GetUpdateFileList())
        list << QString::fromStdString(name);
    const QString botName = several ? nativeName(BotExeName.get()) : nativeName(list.value(0));
    const QString monitorName = several ? nativeName(MonitorExeName.get()) : nativeName(list.value(1));

    // The programs of the list under the names this folder runs them by, then the recorders.
    QStringList stopNames;
    for (int i = 0; i < list.size(); ++i) {
        if (!list[i].contains(u".exe"))
            continue;
        stopNames << (i == 0 ? botName : i == 1 ? monitorName : nativeName(list[i]));
    }
    // A single program stops the two recorder families it starts; copies per exchange run all three.
    for (const QString& recorder : recorderNames) {
        if (several || !recorder.contains(u"_price"))
            stopNames << nativeName(recorder);
    }
    plan.stops = processesInFolder(stopNames, plan.folder);

    for (const QString& name : unpacked) {
        const int index = int(list.indexOf(name));
        const QString native = nativeName(name);
        const QString target = index == 0 ? botName : index == 1 ? monitorName : native;
        plan.files.push_back({native, target, name.contains(u".exe")});
    }
    plan.start = botName;
    return plan;
}

QByteArray updateScriptText(const ScriptPlan& plan)
{
    const QString& folder = plan.folder;
    const QString updateFolder = folder + QStringLiteral("update");
    QStringList lines;
    lines << QStringLiteral("#!/bin/sh");
    lines << QStringLiteral("BotDirectoryUpdate=") + quoted(updateFolder);
    lines << QStringLiteral("BotDirectory=") + quoted(folder);
    lines << QStringLiteral("#");
    lines << QStringLiteral("echo ") + quoted(QString(21, u' ') + QStringLiteral("Автоматическое обновление Korvex "));
    // The Latin "c" before "версии" is the system's own text.
    lines << QStringLiteral("echo ") + quoted(QString(23, u' ') + QStringLiteral("c версии ") + plan.currentVersion +
                                              QStringLiteral(" до версии ") + plan.newVersion);
    lines << QStringLiteral("echo ") + quoted(QString(26, u' ') + QStringLiteral("начнется через 30 сек..."));
    lines << QStringLiteral("echo");
    lines << QStringLiteral("wait_seconds=${%1:-30}").arg(QLatin1String(ScriptWaitVariable));
    lines << QStringLiteral("case $wait_seconds in ''|*[!0-9]*) wait_seconds=30 ;; esac");
    lines << QStringLiteral("sleep \"$wait_seconds\"");
    lines << QStringLiteral("#");
    // An id is ended only while it still runs the same executable under the same argv[0]: an id the system has
    // given to another process since the script was written is left alone.
    lines << QStringLiteral("stop_id() {");
    lines << QStringLiteral("    [ \"$(readlink \"/proc/$1/exe\" 2>/dev/null)\" = \"$2\" ] || return 0");
    lines << QStringLiteral(
        "    [ \"$(tr '\\000' '\\n' < \"/proc/$1/cmdline\" 2>/dev/null | head -n 1)\" = \"$3\" ] || "
        "return 0");
    lines << QStringLiteral("    kill -9 \"$1\" 2>/dev/null");
    lines << QStringLiteral(
        "    while [ -e \"/proc/$1\" ] && [ \"$(readlink \"/proc/$1/exe\" 2>/dev/null)\" = \"$2\" ]; do "
        "sleep 0.1; done");
    lines << QStringLiteral("}");
    // Each file goes to a temporary name beside its target and is then renamed over it, so that no half-copied
    // program is ever started. A replaced file keeps the mode the user gave it; the owner's rights are added.
    lines << QStringLiteral("install_file() {");
    lines << QStringLiteral("    cp -f \"$1\" \"$2.update-new\" || return 1");
    lines << QStringLiteral("    if [ -e \"$2\" ]; then chmod --reference=\"$2\" \"$2.update-new\" || return 1; fi");
    lines << QStringLiteral("    chmod \"$3\" \"$2.update-new\" && mv -f \"$2.update-new\" \"$2\"");
    lines << QStringLiteral("}");
    for (const core::ProcessEntry& process : plan.stops)
        lines << QStringLiteral("stop_id %1 %2 %3")
                     .arg(QString::number(process.pid), quoted(process.exePath), quoted(process.argv0));
    lines << QStringLiteral("#");
    for (const ScriptFile& file : plan.files) {
        lines << QStringLiteral("echo ") + quoted(file.unpacked);
        lines << QStringLiteral("install_file \"$BotDirectoryUpdate\"/%1 \"$BotDirectory\"%2 %3")
                     .arg(quoted(file.unpacked), quoted(file.target),
                          file.program ? QStringLiteral("u+rwx") : QStringLiteral("u+rw"));
    }
    lines << QStringLiteral("#");
    lines << QStringLiteral("cd \"$BotDirectory\" && setsid -f \"$BotDirectory\"%1 </dev/null >/dev/null 2>&1")
                 .arg(quoted(plan.start));
    lines << QStringLiteral("exit 0");
    return (lines.join(QChar(u'\n')) + QChar(u'\n')).toUtf8();
}

} // namespace autoupdate
