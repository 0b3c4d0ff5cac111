#include "trading/booking/FreezePair.h"

#include "core/Core.h"
#include "database/Accessor.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "trading/prices/CurrentPriceWindow.h"

#include <mutex>

namespace pairfreeze {

namespace {

using namespace Qt::StringLiterals;

// The toggle of the current-price window; its caption reads "скрыть замороженные" while frozen rows are on view.
constexpr QStringView VisibleFreezToggle = u"lblVisibleFreeazValPair";
constexpr QStringView FreezColourDefault = u"13669470";

std::mutex g_visibleMutex;
std::function<void(bool)> g_visibleFreez;

} // namespace

qint64 freezColour()
{
    bool ok = false;
    const qint64 colour =
        GetConfValue(conf::section::core, conf::key::LogColorFreez, FreezColourDefault).trimmed().toLongLong(&ok);
    return ok ? colour : FreezColourDefault.toLongLong();
}

void setCurrentPriceValPairVisibleFreez(std::function<void(bool showFrozen)> apply)
{
    std::lock_guard lock(g_visibleMutex);
    g_visibleFreez = std::move(apply);
}

void FreezingValutnayaPara(const QString& pair, const QString& birza)
{
    DbFailureSite site;
    site.tag = procedureTag(u"FreezingValutnayaPara");
    site.ownMessage = u"ОШИБКА! Не удалось обновить запись о валютной паре %1"_s;
    site.ownOutside = {pair};
    const bool frozen = accessor::runRoutine(TDM::Q::QueryUpdate, site, [&](fb::Query& q, fb::Transaction& t) {
        accessor::execLines(q,
                            {u"update VALUTNAYAPARA"_s,
                             u"set NOTBUY=:notbuy,TYPERECORDS=:typerecords,FREEZPAIRTIME=:freezpairtime"_s,
                             u"where VALPAIR=:valpair AND BIRZA=:birza"_s},
                            [&](fb::Query& query) {
                                query.setParam(u"notbuy", u"да"_s);
                                query.setParam(u"typerecords", u"ботом"_s);
                                query.setParam(u"freezpairtime", QString::fromStdString(core::GetDate()));
                                query.setParam(u"valpair", pair);
                                query.setParam(u"birza", birza);
                            });
        AddLog(u"Валютная пара %1 переходит в состояние \"заморожена\""_s, {pair});
        // A pair without a board row has nothing to colour; the freeze itself stands.
        priceBoard().setColour(PriceBoard::rowName(pair), freezColour());
        if (t.active())
            t.commit();
        q.close();
    });
    if (!frozen)
        return;

    std::function<void(bool)> apply;
    {
        std::lock_guard lock(g_visibleMutex);
        apply = g_visibleFreez;
    }
    const bool showFrozen = priceBoard().caption(VisibleFreezToggle.toString()) == u"скрыть замороженные";
    if (apply)
        apply(showFrozen);
    else
        CurrentPriceValPairVisibleFreez(showFrozen);
}

} // namespace pairfreeze
