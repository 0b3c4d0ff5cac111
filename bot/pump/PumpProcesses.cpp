#include "pump/PumpProcesses.h"

#include <chrono>
#include <string>
#include <thread>

#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

#include "core/Core.h"
#include "pump/PumpBands.h"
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
    static constexpr QStringView Bands[] = {u"0_100", u"100_200", u"200_300", u"300_400", u"400_500"};
    static constexpr QStringView Kinds[] = {u"", u"_now", u"_price"};
    for (const QStringView band : Bands) {
        for (const QStringView kind : Kinds)
            killProcessesByName(QStringLiteral("pump%1%2.exe").arg(band, kind));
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
