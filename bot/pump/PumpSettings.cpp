/*
 * Stores the pump's settings per exchange and prepares the table its bands work from. The setters
 * replace or add rows, and where several statements belong together runTogether commits them as
 * one. PumpAddValParTablePUMP is the start step: it lowers the bands' active flags, looks for open
 * pump sales and for bought coins without a sell order, writes one PUMP row per pair, and after
 * the commit hands those pairs back to their bands through resume. The tick-group helpers at the
 * middle decide which settings group a pair belongs to and whether that group takes part.
 */
#include "pump/PumpSettings.h"

#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "pump/PumpHeld.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowDataError.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/pumpstate/PumpBands.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace pump {

namespace {

using Q = TDM::Q;

// These words are the stored form of the flags, and PumpTempDisabled also compares its argument
// with Yes, so changing them would break the match with existing rows.
const QString Yes = QStringLiteral("да");
const QString No = QStringLiteral("нет");

QString yesNo(bool on)
{
    return on ? Yes : No;
}

// The detail line in the main log; the box follows when the routine returns false.
DbFailureSite boxSite(QStringView tag)
{
    return {.tag = tag.toString(), .report = DbReport::DetailOnly};
}

// Passes the result through, so a caller can return it directly. The cursor is restored before the
// box opens.
bool withBox(bool ok)
{
    if (!ok) {
        uiBridge().restoreCursor();
        showWindowDataError();
    }
    return ok;
}

// One routine of statements on `pair`, committed together; a failure rolls all of them back.
bool runTogether(Q pair, DbFailureSite site, const std::function<void(fb::Query&)>& statements)
{
    return accessor::runRoutine(pair, std::move(site), [&](fb::Query& q, fb::Transaction& t) {
        statements(q);
        // Commits once, after the last statement; the check skips the commit if the transaction
        // has already ended.
        if (t.active())
            t.commit();
        q.close();
    });
}

void bindBirza(fb::Query& q, const QString& exchange)
{
    q.setParam(u"birza", exchange);
}

// An open pump sale of a pair found in the open-orders table, or bought pump coins whose sell was refused.
struct OpenPumpSale
{
    QString pair;
    QString threadName;  // "null" when the band that bought it is unknown
    QString description; // the order's figures
    QString heldBuyId;   // held coins: the buy's id; empty for a sale
};

// Every open sell order of the pair is examined, so the order of the exchange's answer does not decide; the first
// pump sale found does.
std::optional<OpenPumpSale> findOpenPumpSale(const QVector<OpenOrdersWorkTable::Row>& rows, const QString& pair,
                                             const QString& exchange)
{
    // The grid writes a pair as "BTC_USDT" where the settings have "BTC/USDT". Only the comparison
    // uses this form; the lookups below take the original pair.
    QString gridPair = pair;
    gridPair.replace(u'/', u'_');
    // Row 0 is not examined; the scan starts with the second row.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const OpenOrdersWorkTable::Row& row = rows.at(i);
        if (row[OpenOrdersWorkTable::Pair] != gridPair || row[OpenOrdersWorkTable::Operation] != u"sell")
            continue;
        const QString& orderId = row[OpenOrdersWorkTable::OrderId];
        // An ordinary sell order of the same pair is passed over and the search continues, so it
        // cannot hide a pump sale further down.
        if (!GetOrderSellISPump(orderId, pair, exchange))
            continue;
        // The empty last field marks this as a sale; resume tells sales from held coins by it.
        return OpenPumpSale{
            pair,
            GetNamePotokPumpInOrderIDSell(orderId, pair, exchange),
            GetHoldOrderBuyExtended(pair, orderId, QStringLiteral("sell"), QStringLiteral("long"), exchange, {}),
            {}};
    }
    return std::nullopt;
}

// The exchange's bought pump rows without a sell order, one per pair and band. None after a failed read (logged):
// the start goes on without them.
std::vector<OpenPumpSale> findHeldCoins(const QString& exchange)
{
    std::vector<OpenPumpSale> found;
    const std::optional<std::vector<HeldCoins>> held = readHeldCoins(exchange);
    if (!held)
        return found;
    for (const HeldCoins& coins : *held) {
        // An empty thread name becomes "null", the word resume tests for an unknown band.
        const QString thread = coins.threadName.isEmpty() ? QStringLiteral("null") : coins.threadName;
        // The rows come oldest first, so the oldest buy stands for its pair and band. Two buys of
        // one pair in one band give one entry; the same pair bought by two bands gives two.
        if (std::any_of(found.begin(), found.end(),
                        [&](const OpenPumpSale& f) { return f.pair == coins.pair && f.threadName == thread; }))
            continue;
        found.push_back({coins.pair, thread,
                         GetHoldOrderBuyExtended(coins.pair, coins.orderId, QStringLiteral("buy"),
                                                 QStringLiteral("long"), exchange, {}),
                         coins.orderId});
    }
    return found;
}

// Logs why the pair is active again and gives it back to its band. A band holds one pair, so if
// several calls name the same band, the pair of the last call stays.
void resume(const OpenPumpSale& sale)
{
    const bool held = !sale.heldBuyId.isEmpty();
    // With no known band the log line is all that happens: no band state is changed.
    if (sale.threadName == u"null") {
        if (held)
            AddLogPump(QStringLiteral("По валютной паре %1 активирован памп, в связи с купленным ордером %2 без "
                                      "ордера на продажу%3"),
                       {sale.pair, sale.heldBuyId, sale.description});
        else
            AddLogPump(QStringLiteral("По валютной паре %1 активирован памп, в связи с активным ордером стоящим на "
                                      "продаже%2"),
                       {sale.pair, sale.description});
        return;
    }
    if (held)
        AddLogPump(QStringLiteral("На потоке %1 по валютной паре %2 активирован памп, в связи с купленным ордером %3 "
                                  "без ордера на продажу%4"),
                   {sale.threadName, sale.pair, sale.heldBuyId, sale.description});
    else
        AddLogPump(QStringLiteral("На потоке %1 по валютной паре %2 активирован памп, в связи с активным ордером "
                                  "стоящим на продаже%3"),
                   {sale.threadName, sale.pair, sale.description});
    // Thread names are compared without regard to case. A name that matches no band leaves the
    // states as they are, although the line above is already logged.
    for (const Band& band : bands()) {
        if (band.threadName.compare(sale.threadName, Qt::CaseInsensitive) != 0)
            continue;
        BandState& state = bandState(band);
        // The pair is stored before the flag is raised; the other way round, the band would for a
        // moment be active with its previous pair.
        state.PumpTradeValPair.set(sale.pair);
        state.PumpActive = true;
        return;
    }
}

} // namespace

// The number of decimals is the index into TickGroups, so 0 gives the first group. A negative or
// too large number gives null, which callers must check.
const TickGroup* tickGroupOfDecimals(int decimals)
{
    if (decimals < 0 || decimals >= int(TickGroups.size()))
        return nullptr;
    return &TickGroups[std::size_t(decimals)];
}

const TickGroup& tickGroupOfPair(const QString& pair, const QString& exchange)
{
    // A tick size outside the table falls back to the first group, so the result is a usable
    // reference for any pair.
    const TickGroup* group = tickGroupOfDecimals(GetLimitsTickSize(pair, exchange));
    return group ? *group : TickGroups.front();
}

bool tickGroupTakesPart(QStringView group)
{
    // Only the last group depends on the setting; the others take part unconditionally. A missing
    // setting counts as "false", and any text other than exactly "false" switches the group on.
    if (group != TickGroups.back().group)
        return true;
    return GetConfValue(conf::section::core, conf::key::LastGroupRazryadnostPumpEnabled, u"false") != u"false";
}

// For "BTC/USDT" the quote is "USDT", so the entry "100 USDT" matches: what follows its first
// blank is compared, case included. The first match wins; a pair without "/" or a quote without an
// entry gives an empty string.
QString depoEntryOfPair(const QStringList& entries, QStringView pair)
{
    const qsizetype slash = pair.indexOf(u'/');
    if (slash < 0)
        return {};
    const QStringView quote = pair.mid(slash + 1);
    for (const QString& entry : entries) {
        const qsizetype blank = entry.indexOf(u' ');
        if (blank >= 0 && QStringView(entry).mid(blank + 1).trimmed() == quote)
            return entry;
    }
    return {};
}

bool DeletePumpSettings(const QString& exchange)
{
    // All four tables are cleared in one transaction, so a failure cannot leave group settings
    // without their pairs or the reverse. PUMP_NOTIFICATION is not among them and keeps its row.
    return withBox(runTogether(Q::QueryDEL, boxSite(procedureTag(u"DeletePumpSettings")), [&](fb::Query& q) {
        for (QStringView table : {u"PUMP", u"PUMP_SETTINGS", u"PUMP_SETTINGS0", u"PUMP_SETTINGS_VALPAIR"})
            accessor::execLines(q, {QStringLiteral("delete from ").append(table), QStringLiteral("where BIRZA=:birza")},
                                [&](fb::Query& query) { bindBirza(query, exchange); });
    }));
}

// Changes an existing row only: for an exchange without a PUMP_SETTINGS0 row the update touches
// nothing, so PumpEnable has to come first. A failure returns false without the data-error box.
bool PumpTempDisabled(const QString& flag, const QString& exchange)
{
    return accessor::runStatement(Q::QueryUpdate, {.tag = procedureTag(u"PumpTempDisabled")},
                                  {QStringLiteral("update PUMP_SETTINGS0"),
                                   QStringLiteral("set TEMPDISABLED=:TEMPDISABLED"),
                                   QStringLiteral("where BIRZA=:birza")},
                                  [&](fb::Query& q) {
                                      // Any flag other than Yes, an empty one included, is stored
                                      // as No.
                                      q.setParam(u"TEMPDISABLED", yesNo(flag == Yes));
                                      bindBirza(q, exchange);
                                  });
}

// Clears just the pair list, so that GetAddPumpValPair can fill it again while the group settings
// stay.
bool PumpValPairDelete(const QString& exchange)
{
    return withBox(accessor::runStatement(
        Q::QueryDEL, boxSite(procedureTag(u"PumpValPairDelete")),
        {QStringLiteral("delete from PUMP_SETTINGS_VALPAIR"), QStringLiteral("where BIRZA=:birza")},
        [&](fb::Query& q) { bindBirza(q, exchange); }));
}

bool GetAddPumpValPair(const QString& pair, const QString& group, const QString& exchange)
{
    // A group that is switched off counts as success, so the caller can go on with the next pair
    // although no row was written.
    if (!tickGroupTakesPart(group))
        return true;
    return withBox(
        accessor::runStatement(Q::QueryADD, boxSite(functionTag(u"GetAddPumpValPair")),
                               {QStringLiteral("insert into PUMP_SETTINGS_VALPAIR (VALPAIR,GROUPSETTINGS,BIRZA)"),
                                QStringLiteral("values (:VALPAIR,:GROUPSETTINGS,:BIRZA)")},
                               [&](fb::Query& q) {
                                   q.setParam(u"VALPAIR", pair);
                                   q.setParam(u"GROUPSETTINGS", group);
                                   q.setParam(u"BIRZA", exchange);
                               }));
}

// Replaces the exchange's row. Delete and insert share a transaction, so a failed insert brings
// the old row back. TEMPDISABLED is not among the inserted columns, so its earlier value is not
// carried over.
bool PumpEnable(const QString& pumpType, const QString& exchange)
{
    return withBox(runTogether(Q::QueryADD, boxSite(procedureTag(u"PumpEnable")), [&](fb::Query& q) {
        accessor::execLines(q, {QStringLiteral("delete from PUMP_SETTINGS0"), QStringLiteral("where BIRZA=:birza")},
                            [&](fb::Query& query) { bindBirza(query, exchange); });
        accessor::execLines(q,
                            {QStringLiteral("insert into PUMP_SETTINGS0 (PUMPENABLED,BIRZA,PUMPTYPE)"),
                             QStringLiteral("values (:PUMPENABLED,:BIRZA,:PUMPTYPE)")},
                            [&](fb::Query& query) {
                                query.setParam(u"PUMPENABLED", Yes);
                                query.setParam(u"BIRZA", exchange);
                                query.setParam(u"PUMPTYPE", pumpType);
                            });
    }));
}

bool GetAddPumpGroup(const QStringList& depoEntries, const QString& group, const QString& rost, const QString& stopLoss,
                     const QString& trailingStop, const QString& exchange, const QString& multiDepo,
                     const QString& delta)
{
    return withBox(accessor::runStatement(
        Q::QueryADD, boxSite(functionTag(u"GetAddPumpGroup")),
        {QStringLiteral(
             "insert into PUMP_SETTINGS (GROUPSETTINGS,DEPO,ROST,STOPLOSS,TRAILINGSTOP,BIRZA,MULTIDEPO,DELTA)"),
         QStringLiteral("values (:GROUPSETTINGS,:DEPO,:ROST,:STOPLOSS,:TRAILINGSTOP,:BIRZA,:MULTIDEPO,:DELTA)")},
        [&](fb::Query& q) {
            q.setParam(u"GROUPSETTINGS", group);
            // The deposits share one column: "100 USDT" and "0.1 BTC" are stored as "100 USDT,0.1
            // BTC", so an entry must not contain a comma itself.
            q.setParam(u"DEPO", depoEntries.join(u','));
            q.setParam(u"ROST", rost);
            q.setParam(u"STOPLOSS", stopLoss);
            q.setParam(u"TRAILINGSTOP", trailingStop);
            q.setParam(u"BIRZA", exchange);
            q.setParam(u"MULTIDEPO", multiDepo);
            q.setParam(u"DELTA", delta);
        }));
}

// Empties the working table PUMP and leaves the settings tables alone. A failure goes to the pump
// log in the sell style, and no box is shown.
bool PumpClearInfoValue(const QString& exchange)
{
    DbFailureSite site{.tag = procedureTag(u"PumpClearInfoValue"), .report = DbReport::PumpDetailOnly};
    site.detailStyle = logstyle::Sell.toString();
    return accessor::runStatement(Q::QueryDEL, std::move(site),
                                  {QStringLiteral("delete from PUMP"), QStringLiteral("where BIRZA=:birza")},
                                  [&](fb::Query& q) { bindBirza(q, exchange); });
}

bool PumpAddValParTablePUMP(const QStringList& pairs, const QString& exchange)
{
    // The flags go down before anything can fail. If the inserts fail later, resume is not reached
    // and the bands stay inactive.
    for (const Band& band : bands())
        bandState(band).PumpActive = false;

    // The reads run on their own pairs before the inserts hold theirs.
    const QVector<OpenOrdersWorkTable::Row> rows = HomeForm.SG.rows();
    // Holds one entry per pair in the order of `pairs`, empty where no sale was found; the insert
    // loop relies on the shared index.
    std::vector<std::optional<OpenPumpSale>> sales;
    sales.reserve(std::size_t(pairs.size()));
    for (const QString& pair : pairs)
        sales.push_back(findOpenPumpSale(rows, pair, exchange));
    // Coins whose sell was refused take their band back too: its next turn places their sell and guards them. A
    // monitored pair of theirs without a sale is marked like one, so no band buys it again meanwhile.
    const std::vector<OpenPumpSale> held = findHeldCoins(exchange);
    // A copy, so that `sales` keeps only real sales. If held coins were merged into it, the loops
    // at the end would resume them twice.
    std::vector<std::optional<OpenPumpSale>> marks = sales;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks[i])
            continue;
        // Takes the first entry of the pair, which is its oldest buy. Held coins of a pair outside
        // `pairs` get no row here but are still resumed below.
        const auto own = std::find_if(held.begin(), held.end(),
                                      [&](const OpenPumpSale& h) { return h.pair == pairs.at(qsizetype(i)); });
        if (own != held.end())
            marks[i] = *own;
    }

    DbFailureSite site{.tag = QStringLiteral("поцедура: PumpAddValParTablePUMP"), .report = DbReport::DetailOnly};
    // The second report puts the same failure into the pump log as well.
    site.second = DbFailureSite::Second{.report = DbReport::PumpDetailOnly};
    const bool ok = runTogether(Q::QueryADD, std::move(site), [&](fb::Query& q) {
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const std::optional<OpenPumpSale>& sale = marks[std::size_t(i)];
            accessor::execLines(
                q,
                {QStringLiteral("insert into PUMP (VALUTNAYAPARA,BIRZA,PUMPENABLED,ORDERBUY,TYPEPUMP,CHECKCLINECOUNT)"),
                 QStringLiteral("values (:VALUTNAYAPARA,:BIRZA,:PUMPENABLED,:ORDERBUY,:TYPEPUMP,:CHECKCLINECOUNT)")},
                [&](fb::Query& query) {
                    query.setParam(u"VALUTNAYAPARA", pairs.at(i));
                    query.setParam(u"BIRZA", exchange);
                    // A marked pair is written with both flags on and its band's name in TYPEPUMP;
                    // an unmarked one has both off and TYPEPUMP left unset. If the band is
                    // unknown, TYPEPUMP receives the text "null".
                    query.setParam(u"PUMPENABLED", yesNo(sale.has_value()));
                    query.setParam(u"ORDERBUY", yesNo(sale.has_value()));
                    if (sale)
                        query.setParam(u"TYPEPUMP", sale->threadName);
                    query.setParam(u"CHECKCLINECOUNT", QStringLiteral("0"));
                });
        }
    });
    if (!ok)
        return false;
    // Bands are activated only after the rows are committed, so no band runs on a pair whose row
    // was rolled back.
    for (const std::optional<OpenPumpSale>& sale : sales)
        if (sale)
            resume(*sale);
    // Held coins come after the sales, so on a band that has both, the held pair is the one that
    // remains set.
    for (const OpenPumpSale& coins : held)
        resume(coins);
    return true;
}

bool NotificationPumpSafe(const NotificationSwitches& switches, const QString& exchange)
{
    // The order must match the indexes of NotificationSwitches: switches[0] goes to VK_BUY,
    // switches[4] to TEL_STOPLOSS. The same names serve as the parameter names of the insert.
    static constexpr std::array<QStringView, 6> Columns = {u"VK_BUY",  u"VK_STOPLOSS",  u"VK_TRAILINGSTOP",
                                                           u"TEL_BUY", u"TEL_STOPLOSS", u"TEL_TRAILINGSTOP"};
    // The old row is deleted and the new one inserted in one transaction, so a failure keeps the
    // previous switches.
    return withBox(runTogether(Q::QueryADD, boxSite(procedureTag(u"NotificationPumpSafe")), [&](fb::Query& q) {
        accessor::execLines(q, {QStringLiteral("delete from PUMP_NOTIFICATION"), QStringLiteral("where BIRZA=:birza")},
                            [&](fb::Query& query) { bindBirza(query, exchange); });
        accessor::execLines(q,
                            {QStringLiteral("insert into PUMP_NOTIFICATION (VK_BUY,VK_STOPLOSS,VK_TRAILINGSTOP,TEL_BUY,"
                                            "TEL_STOPLOSS,TEL_TRAILINGSTOP,BIRZA)"),
                             QStringLiteral("values (:VK_BUY,:VK_STOPLOSS,:VK_TRAILINGSTOP,:TEL_BUY,:TEL_STOPLOSS,"
                                            ":TEL_TRAILINGSTOP,:BIRZA)")},
                            [&](fb::Query& query) {
                                for (std::size_t i = 0; i < Columns.size(); ++i)
                                    query.setParam(Columns[i], yesNo(switches[i]));
                                query.setParam(u"BIRZA", exchange);
                            });
    }));
}

void installSeveralPairPumpHooks()
{
    // Starts from the hooks already installed and replaces two of them, so the others survive. It
    // has to run before the several-pair routines can reach the pump tables through these two.
    SeveralPairRoutineHooks hooks = severalPairRoutineHooks();
    hooks.pumpTempDisabled = [](const QString& value, const QString& exchange) {
        pump::PumpTempDisabled(value, exchange);
    };
    // The result is dropped, since DeletePumpSettings shows its own box when it fails.
    hooks.deletePumpSettings = [](const QString& exchange) { DeletePumpSettings(exchange); };
    setSeveralPairRoutineHooks(std::move(hooks));
}

} // namespace pump
