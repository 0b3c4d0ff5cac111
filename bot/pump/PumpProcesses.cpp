#include "pump/PumpProcesses.h"

#include <chrono>
#include <string>
#include <thread>

#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

#include "pump/PumpScripts.h"
#include "services/OwnProcesses.h"
#include "services/log/Log.h"
#include "trading/pumpstate/PumpBands.h"

void KillPumpProcesses()
{
    services::killOwnProcesses(pump::pumpProcessNames());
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
