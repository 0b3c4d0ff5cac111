#include "settings/ActiveBirzaChoice.h"

#include <algorithm>

#include "database/Accessor.h"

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

} // namespace activebirza
