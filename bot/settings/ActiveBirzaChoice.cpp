#include "settings/ActiveBirzaChoice.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "database/Accessor.h"
#include "services/log/Log.h"

namespace activebirza {

namespace {

constexpr QStringView ListTag = u"форма: FormActiveBirza";

constexpr accessor::Definition CountExchanges{.name = u"FormActiveBirza",
                                              .select = u"select count(NAMEBIRZA) from BIRZA",
                                              .report = DbReport::MessageBox,
                                              .tag = ListTag,
                                              .restoreCursor = true};
constexpr accessor::Definition ExchangeNames{.name = u"FormActiveBirza",
                                             .select = u"select NAMEBIRZA from BIRZA",
                                             .report = DbReport::MessageBox,
                                             .tag = ListTag,
                                             .restoreCursor = true};

std::mutex g_switchMutex;
QString g_beforeSwitch; // guarded by g_switchMutex; empty: no switch pending

} // namespace

std::optional<QStringList> listExchanges()
{
    std::optional<QStringList> names = accessor::tryReadList(CountExchanges, ExchangeNames, {});
    if (!names)
        return names;
    names->removeAll(QString());
    std::sort(names->begin(), names->end());
    return names;
}

bool storeActiveExchange(const QString& exchange)
{
    const DbFailureSite site{
        .tag = QStringLiteral("форма: ActiveBirza"), .report = DbReport::MessageBox, .restoreCursor = true};
    return accessor::runRoutine(TDM::Q::QueryUpdate, site, [&](fb::Query& q, fb::Transaction& t) {
        accessor::execLines(q, {QStringLiteral("update BIRZA"), QStringLiteral("set ENABLEDBIRZA=:enablebirza")},
                            [](fb::Query& query) { query.setParam(u"enablebirza", QStringLiteral("Нет")); });
        accessor::execLines(q,
                            {QStringLiteral("update BIRZA"), QStringLiteral("set ENABLEDBIRZA=:enablebirza"),
                             QStringLiteral("where NAMEBIRZA=:birza")},
                            [&](fb::Query& query) {
                                query.setParam(u"enablebirza", QStringLiteral("Да"));
                                query.setParam(u"birza", exchange);
                            });
        q.close();
        if (t.active())
            t.commit();
    });
}

void beginSwitch(const QString& previous)
{
    const std::lock_guard lock(g_switchMutex);
    if (g_beforeSwitch.isEmpty() && previous != u"Нет")
        g_beforeSwitch = previous;
}

void finishSwitch()
{
    const std::lock_guard lock(g_switchMutex);
    g_beforeSwitch.clear();
}

bool restoreBeforeSwitch()
{
    QString before;
    {
        const std::lock_guard lock(g_switchMutex);
        before = std::exchange(g_beforeSwitch, QString());
    }
    if (before.isEmpty() || !storeActiveExchange(before))
        return false;
    AddLog(QStringLiteral("Переключение биржи не удалось, активной оставлена биржа %1"), {before});
    return true;
}

} // namespace activebirza
