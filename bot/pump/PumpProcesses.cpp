#include "pump/PumpProcesses.h"

#include <chrono>
#include <string>
#include <thread>

#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

#include "core/Core.h"
#include "pump/PumpBands.h"
#include "pump/PumpScripts.h"
#include "services/Log.h"

namespace {

// A process that ignores the kill (another user's, or stuck in the kernel) must not hold up the caller for long:
// the bound keeps the worst case near a quarter of a second per name.
constexpr int KillRounds = 50;
constexpr auto KillPause = std::chrono::milliseconds(5);

} // namespace

bool killProcessesByName(const QString& exeName)
{
    const std::string name = QFile::encodeName(exeName).toStdString();
    for (int round = 0; core::GetTask(name); ++round) {
        if (round == KillRounds) {
            AddLog(QStringLiteral("Не удалось остановить процесс %1"), {exeName});
            return false;
        }
        // A killed process takes a moment to leave the process list.
        if (round > 0)
            std::this_thread::sleep_for(KillPause);
        core::KillTask(name);
    }
    return true;
}

void KillPumpProcesses()
{
    for (const QString& name : pump::pumpProcessNames())
        killProcessesByName(name);
    // Per kind (candle, now, trade) its scripts, stream files and links, each for the five bands; a missing file is
    // skipped.
    for (const pump::RecorderKind kind :
         {pump::RecorderKind::Candle, pump::RecorderKind::Now, pump::RecorderKind::Trade}) {
        for (QString (*path)(const pump::Band&, pump::RecorderKind) :
             {&pump::recorderScriptPath, &pump::recorderStreamPath, &pump::recorderLinkPath}) {
            for (const pump::Band& band : pump::bands())
                QFile::remove(path(band, kind));
        }
    }
}

namespace pump {

QStringList pumpProcessNames()
{
    QStringList names;
    for (const QString& suffix : {QString(), QStringLiteral("_now"), QStringLiteral("_price")}) {
        for (const pump::Band& band : pump::bands())
            names << band.fileStem.toString() + suffix + QStringLiteral(".exe");
    }
    return names;
}

} // namespace pump
