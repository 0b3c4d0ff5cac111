#pragma once
// update/update.sh: the shell script that, once the program has ended, stops this folder's programs and pump
// recorders by the ids they had when it was written, puts the unpacked files over the old ones and starts the
// program again. Any thread; reads the globals and the process list when the plan is made.

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <vector>

#include "core/Processes.h"

namespace autoupdate {

// The environment variable that shortens the script's wait before it stops the programs (whole seconds).
inline constexpr char ScriptWaitVariable[] = "KORVEX_UPDATE_WAIT";

struct ScriptFile
{
    QString unpacked; // file name in update/
    QString target;   // file name in the program folder
    bool program;     // made executable by the user
};

struct ScriptPlan
{
    QString folder; // the program folder, with its trailing "/"
    QString currentVersion;
    QString newVersion;
    std::vector<core::ProcessEntry> stops; // the processes to end, each by id while it is still the same program
    std::vector<ScriptFile> files;
    QString start; // the file name in the program folder that is started at the end
};

// The plan for the files unpacked into update/ (the update list's system names, "bot.exe" first when present),
// from BotPath, BotExeName, MonitorExeName, [core] MultiBirza and the processes running now.
// `recorderNames` are the pump recorders' program names.
ScriptPlan currentScriptPlan(const QStringList& unpacked, const QString& newVersion, const QStringList& recorderNames);

// The script's UTF-8 text; every path and text in it single-quoted.
QByteArray updateScriptText(const ScriptPlan& plan);

// The text between single quotes for sh: an embedded quote becomes '\''.
QString shellQuoted(const QString& text);

} // namespace autoupdate
