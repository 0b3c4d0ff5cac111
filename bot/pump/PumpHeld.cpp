/*
 * Lists the long coins bought by the bot on a pump and not yet sold, oldest IDNUMBER first, by
 * running one select on ORDERBUY and copying its rows out as text. A thread name narrows the list
 * to that band and uses the band's own query; an empty name covers the whole exchange through
 * QuerySelect.
 */
#include "pump/PumpHeld.h"

#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/fb/Query.h"

namespace pump {

// An empty vector means nothing is held; nullopt means the read failed, so callers must not treat
// the two alike.
std::optional<std::vector<HeldCoins>> readHeldCoins(const QString& exchange, const QString& threadName)
{
    const std::optional<TDM::Q> band = threadName.isEmpty() ? std::nullopt : accessor::bandPair(threadName);
    if (!threadName.isEmpty() && !band)
        return std::nullopt;
    DbFailureSite site;
    site.tag = procedureTag(u"readHeldCoins");
    site.report = DbReport::PumpDetailOnly;
    site.threadName = threadName;
    site.separator = QStringLiteral(". ");
    // SELLYES may be NULL, and NULL <> 'Да' is not true in SQL, so without coalesce such rows
    // would drop out.
    QStringList lines{QStringLiteral("select ORDERID,IDNUMBER,VALUTNAYAPARA,QUANTITY,PRICE,STOPLOSS,TYPEPUMP from "
                                     "ORDERBUY"),
                      QStringLiteral("where BIRZA=:birza AND PUMP=:pump AND SELL=:sell AND TYPERECORDS=:typerecords "
                                     "AND TYPEPOSITION=:position AND ORDERIDSELL is null AND "
                                     "coalesce(SELLYES,'')<>:sold")};
    // This condition must match the one that binds :typepump below.
    if (band)
        lines << QStringLiteral("AND TYPEPUMP=:typepump");
    lines << QStringLiteral("order by IDNUMBER");
    std::vector<HeldCoins> held;
    const bool ok = accessor::runQuery(
        band.value_or(TDM::Q::QuerySelect), site, lines,
        [&](fb::Query& q) {
            q.setParam(u"birza", exchange);
            q.setParam(u"pump", QStringLiteral("Да"));
            q.setParam(u"sell", QStringLiteral("Нет"));
            q.setParam(u"typerecords", QStringLiteral("ботом"));
            q.setParam(u"position", QStringLiteral("long"));
            q.setParam(u"sold", QStringLiteral("Да"));
            if (band)
                q.setParam(u"typepump", threadName);
        },
        [&](fb::Query& q) {
            const auto text = [&](int i) { return q.isNull(i) ? QString() : q.asString(i).trimmed(); };
            // The initializer order follows the select's columns; a decimal comma becomes a point,
            // "0,5" giving "0.5".
            for (; !q.eof(); q.next())
                held.push_back({text(0), text(1), text(2), text(3).replace(u',', u'.'), text(4).replace(u',', u'.'),
                                text(5).replace(u',', u'.'), text(6)});
        });
    if (!ok)
        return std::nullopt;
    return held;
}

} // namespace pump
