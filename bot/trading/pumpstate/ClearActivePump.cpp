/*
 * Ends a pump in two steps: one UPDATE puts the pair's PUMP row back, and only when that succeeds
 * are the band's trade state, recorder process, python files and status cells cleared. The band
 * comes from the given thread name or, when that is empty, from the owner recorded for the pair.
 * Both paths share resetPumpRow and resetBand and differ in the query pair they use and in how
 * they find the band.
 */
#include "trading/pumpstate/ClearActivePump.h"

#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/accessors/PumpTableAccessors.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/OwnProcesses.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

namespace {

// A parameter added here needs a value in resetPumpRow unless its column is meant to become NULL.
// The where line names both pair and BIRZA, so the same pair under another BIRZA keeps its row.
const QStringList ResetLines = {
    QStringLiteral("update PUMP"),
    QStringLiteral("set VOLUME=:vol,CLOSEPRICE=:price,PUMPENABLED=:pump,VOLUME2=:vol2,VOLUME3=:vol3,"
                   "CLOSEPRICE2=:price2,CLOSEPRICE3=:price3,DATETIMECHECK=:date,DATETIMECHECK2=:date2,"
                   "DATETIMECHECK3=:date3,CLOSEPRICE0=:price0,DATETIMECHECK0=:date0,"),
    QStringLiteral("CHECKCLINECOUNT=:check,ORDERBUY=:buy,TYPEPUMP=:pump0"),
    QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza"),
};

// The result of runStatement decides whether the caller goes on to free a band. An empty
// threadName changes nothing in the statement; it only drops the name in front of the error text.
bool resetPumpRow(TDM::Q queryPair, const QString& threadName, const QString& pair, const QString& birza)
{
    DbFailureSite site;
    site.tag = procedureTag(u"ClearActivePump");
    site.report = DbReport::PumpDetailOnly;
    site.threadName = threadName;
    site.separator = QStringLiteral(". ");
    // The pair follows the text without a blank.
    site.ownMessage = threadName.isEmpty() ? QStringLiteral("ОШИБКА! Не удалось отключить памп на валютной паре%1")
                                           : threadName + QStringLiteral(". ОШИБКА! Не удалось отключить памп на "
                                                                         "валютной паре%1");
    site.ownOutside = {pair};
    return accessor::runStatement(queryPair, site, ResetLines, [&](fb::Query& q) {
        q.setParam(u"valpair", pair);
        q.setParam(u"birza", birza);
        q.setParam(u"pump", QStringLiteral("нет"));
        q.setParam(u"buy", QStringLiteral("нет"));
        q.setParam(u"check", QStringLiteral("0"));
        // Every snapshot value and TYPEPUMP stay unset: NULL.
    });
}

void removeIfPresent(const QString& path)
{
    // QFile::exists follows links, so a link whose target is gone counts as absent; isSymLink
    // catches that case and the dangling link is removed as well.
    if (QFile::exists(path) || QFileInfo(path).isSymLink())
        QFile::remove(path);
}

// The process is killed before its files are deleted, since a recorder still running could write
// them again. For the stem "pump0_100" that means pump0_100_now.exe first, then pump0_100_now.py,
// pump0_100_now.txt and the bare pump0_100_now in the python folder.
void resetBand(const pump::Band& band)
{
    pump::BandState& state = pump::bandState(band);
    state.PumpActive = false;
    state.PumpTradeOrderIDSell.set({});
    state.PumpTradeValPair.set({});
    state.PumpTradeQuantity.set({});
    const QString now = band.fileStem.toString() + QStringLiteral("_now");
    services::killOwnProcesses({now + QStringLiteral(".exe")});
    // The interpreter copy is a link named like the process (the system's "X.exe" is "X" on disk).
    const QString folder = BotPath.get() + QStringLiteral("python/");
    removeIfPresent(folder + now + QStringLiteral(".py"));
    removeIfPresent(folder + now + QStringLiteral(".txt"));
    removeIfPresent(folder + now);
}

} // namespace

void ClearActivePump(const QString& threadName, const QString& pair, const QString& birza)
{
    if (!threadName.isEmpty()) {
        const pump::Band* band = pump::bandOf(threadName);
        if (!band)
            return; // a name that is no band's picks no query pair: nothing runs
        if (!resetPumpRow(band->pair, threadName, pair, birza))
            return;
        resetBand(*band);
        pump::resetStatusLabels(threadName);
        return;
    }

    // The owner has to be read before the reset: the statement leaves TYPEPUMP at NULL, and after
    // that the row no longer names its band.
    const QString owner = GetNamePotokOrderPump(pair, birza);
    if (!resetPumpRow(TDM::Q::QueryUpdate, {}, pair, birza))
        return;
    // The text "null", not an empty string, means that no owner is recorded. An owner that is no
    // band's name also enters this branch, but then bandOf finds nothing, the label reset ignores
    // the name, and only the row has changed.
    if (owner != QStringLiteral("null")) {
        if (const pump::Band* band = pump::bandOf(owner))
            resetBand(*band);
        pump::resetStatusLabels(owner);
        return;
    }
    // No owner recorded: free only the bands that trade this pair, so bands trading other pairs keep their watcher.
    for (const pump::Band& band : pump::bands()) {
        // The loop does not stop at the first match, so several bands holding this pair are all
        // freed. The comparison must come before resetBand, which empties the text.
        if (pump::bandState(band).PumpTradeValPair.get() == pair) {
            resetBand(band);
            pump::resetStatusLabels(band.threadName);
        }
    }
}
