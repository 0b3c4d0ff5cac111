/*
 * Keeps the pair a run on an exchange starts from, and refreshes the shared pair lists by a count
 * followed by a select. Both reads of the refresh bind the same exchange name, and the count caps
 * how many rows the select may add. The pairs gather in a local list and reach the shared lists
 * only after both reads have succeeded; the shared number is stored last.
 */
#include "database/accessors/TradingCyclePairs.h"

#include "database/Accessor.h"
#include "services/Globals.h"
#include "services/http/Waits.h"

namespace {

using accessor::Definition;
using Q = TDM::Q;

constexpr Definition TradingCycleValutnayaPara{.name = u"GetTradingCycleValutnayaPara",
                                               .select = u"select VALUTNAYAPARA_START from BIRZA",
                                               .where = u"where NAMEBIRZA=:birza",
                                               .report = DbReport::DetailOnly};
// Shared by the count and the select, so a failure of either is tagged as the same procedure.
constexpr QStringView RefreshTag = u"процедура: UpdateSLValutnayaParaTrade";
constexpr Definition TradePairCount{.name = u"UpdateSLValutnayaParaTrade",
                                    .select = u"select count(distinct(VALPAIR)) from VALUTNAYAPARA",
                                    .where = u"where BIRZA=:birza",
                                    .tag = RefreshTag};
constexpr Definition TradePairSelect{.name = u"UpdateSLValutnayaParaTrade",
                                     .select = u"select distinct(VALPAIR) from VALUTNAYAPARA",
                                     .where = u"where BIRZA=:birza",
                                     .orderBy = u"order by VALPAIR",
                                     .tag = RefreshTag};

} // namespace

QString GetTradingCycleValutnayaPara(const QString& birza)
{
    return accessor::readText(TradingCycleValutnayaPara, {{u"birza", birza}}, u"null");
}

// An update only: for an exchange without a BIRZA row it matches nothing, and no row is added.
void UpdateValutnayaParaTradeCycle(const QString& pair, const QString& birza)
{
    DbFailureSite site;
    site.tag = procedureTag(u"UpdateValutnayaParaTradeCycle");
    site.report = DbReport::DetailOnly;
    accessor::runStatement(Q::QueryUpdate, site,
                           {QStringLiteral("update BIRZA"), QStringLiteral("set VALUTNAYAPARA_START=:valpair"),
                            QStringLiteral("where NAMEBIRZA=:birza")},
                           [&](fb::Query& q) {
                               q.setParam(u"birza", birza);
                               if (pair.isEmpty())
                                   q.setParamNull(u"valpair");
                               else
                                   q.setParam(u"valpair", pair);
                           });
}

void UpdateSLValutnayaParaTrade(const QString& birza)
{
    const accessor::Params params{{u"birza", birza}};
    int count = 0;
    if (!accessor::runFrame(TradePairCount, params, {}, [&](const fb::Query& q) { count = q.asInteger(0); })) {
        ValPairTradeCount.store(0);
        return;
    }
    QStringList pairs;
    // The count is also the upper limit: if it gave 2 and the select now finds 3 pairs, the first
    // two by VALPAIR are taken and the third waits for the next refresh. If it gave 5 and only 3
    // rows are left, eof ends the loop at 3.
    const bool ok = accessor::runFrame(TradePairSelect, params, {}, [&](fb::Query& q) {
        // A pair deleted since the count leaves fewer rows than counted.
        for (int i = 0; i < count && !q.eof(); ++i) {
            pairs.append(q.asString(0));
            q.next();
        }
    });
    // Pairs read before the failure are dropped with the local list, so a partial result never
    // replaces the shared ones.
    if (!ok) {
        ValPairTradeCount.store(0);
        return;
    }
    // The pause per row of the refresh, taken once the pair is released.
    for (qsizetype i = 0; i < pairs.size(); ++i)
        http::pauseFor(http::Wait::OneMs);

    // Both lists get the same pairs in the same order, so an index means the same pair in either
    // after a refresh.
    SLValutnayaParaTrade.set(pairs);
    SLValutnayaParaTradeTime.set(pairs);
    // The number of entries held, so that a caller counting up to it never walks past a list's end.
    ValPairTradeCount.store(static_cast<int>(pairs.size()));
}
