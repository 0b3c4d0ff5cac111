/*
 * Answers questions about the pump tables by pairing a constant statement definition with named
 * parameters and handing both to the accessor layer, which runs the statement and turns the result
 * into text, a number, a flag or a list. Definitions built with bandOnly are run with the caller's
 * thread name, which selects the connection; the others are run without one. Where part of the
 * statement depends on an argument, a local copy of the definition is completed first, so the
 * constants stay shared and unchanged. The check counter is the one value written here, and its
 * update relies on the caller having read the current count beforehand. The row reader at the end
 * bypasses the definitions and takes its statement from the caller.
 */
#include "database/accessors/PumpTableAccessors.h"

#include "database/Accessor.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"

#include <array>

namespace {

using accessor::bandOnly;
using accessor::Definition;
using accessor::SetWise;
using Q = TDM::Q;

// The pair parameter is :valpar here but :valpair in several other statements below. The names
// bound by a function must match the text of its own definition, so moving a definition to this
// shared line also means changing its bindings.
constexpr QStringView WherePumpPair = u"where VALUTNAYAPARA=:valpar AND BIRZA=:birza";

// This select binds :valpair while the update of the same column binds :valpar, so the two
// parameter lists are not interchangeable.
constexpr Definition Cline4CountSelect = bandOnly(u"GetCline4CountPump", u"select CHECKCLINECOUNT from PUMP",
                                                  u"where BIRZA=:birza AND VALUTNAYAPARA=:valpair");
// The update's three lines take the places of the frame's three.
constexpr Definition Cline4CountUpdate =
    bandOnly(u"GetCline4CountPump", u"update PUMP", u"set CHECKCLINECOUNT=:newcheck", WherePumpPair);
// Not a band-only definition: its function has no thread name to offer, so the lookup works for
// callers outside the pump threads.
constexpr Definition NamePotokOrderPump{.name = u"GetNamePotokOrderPump",
                                        .select = u"select TYPEPUMP from PUMP",
                                        .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza"};
// One failure, two reports: the main log's detail line, then the pump log's, no name.
constexpr Definition PumpValPairTablePUMPCount{.name = u"GetPumpValPairTablePUMPCount",
                                               .select = u"select count(VALUTNAYAPARA) from PUMP",
                                               .where = u"where BIRZA=:birza",
                                               .pair = Q::QueryADD,
                                               .report = DbReport::DetailOnly,
                                               .secondReport = DbReport::PumpDetailOnly};
// By index 1 to 4: the time column of snapshot 0 to 3.
constexpr std::array<QStringView, 4> ExistTimeColumns = {u"DATETIMECHECK0=:datetimes", u"DATETIMECHECK=:datetimes",
                                                         u"DATETIMECHECK2=:datetimes", u"DATETIMECHECK3=:datetimes"};
// The condition deliberately stops after AND. GetPumpExistTime supplies the last comparison as the
// following line, because the column to compare depends on the snapshot asked for.
constexpr Definition PumpExistTime = bandOnly(u"GetPumpExistTime", u"select count(VALUTNAYAPARA) from PUMP",
                                              u"where VALUTNAYAPARA=:valpar AND BIRZA=:birza AND ");
// Reads the same column as entry 3 of TimeSelects, so a change to where snapshot 3 keeps its time
// concerns both.
constexpr Definition Time3minPump = bandOnly(u"GetTime3minPump", u"select DATETIMECHECK3 from PUMP", WherePumpPair);
// By snapshot number 0 to 3.
constexpr std::array<QStringView, 4> TimeSelects = {
    u"select DATETIMECHECK0 from PUMP", u"select DATETIMECHECK from PUMP", u"select DATETIMECHECK2 from PUMP",
    u"select DATETIMECHECK3 from PUMP"};
// The positions must stay in step with TimeSelects: a caller passes one number to both readers and
// expects the time and the price of the same snapshot. Number 1 means the columns without a digit,
// DATETIMECHECK and CLOSEPRICE.
constexpr std::array<QStringView, 4> PriceSelects = {u"select CLOSEPRICE0 from PUMP", u"select CLOSEPRICE from PUMP",
                                                     u"select CLOSEPRICE2 from PUMP", u"select CLOSEPRICE3 from PUMP"};
constexpr Definition TimePumpCheck = [] {
    // The select line stays empty here and is filled in by snapshotText for each call.
    Definition def = bandOnly(u"GetTimePumpCheck", {}, WherePumpPair);
    def.tag = u"функция: GetPricePumpMin";
    return def;
}();
constexpr Definition PricePumpMin = bandOnly(u"GetPricePumpMin", {}, WherePumpPair);
// Shared by the count and the select below so that both cover the same rows. The count limits how
// many rows are read, so a condition added to only one of them would cut the list short or make
// the limit meaningless.
constexpr QStringView WhereActivePairs = u"where PUMPENABLED=:pump AND BIRZA=:birza AND ORDERBUY=:orderbuy";
constexpr Definition PumpValPairActiveCount =
    bandOnly(u"GetPumpValPairActive", u"select count(VALUTNAYAPARA) from PUMP", WhereActivePairs);
constexpr Definition PumpValPairActiveSelect =
    bandOnly(u"GetPumpValPairActive", u"select VALUTNAYAPARA from PUMP", WhereActivePairs);
// Descending order puts the latest LASTDATE in the first row, which is the one wanted; without it
// an arbitrary sold order would answer.
constexpr Definition LastDateSell =
    bandOnly(u"GetLastDateBuyPump", u"select LASTDATE from ORDERBUYPUMP",
             u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND SELL=:sell", u"order by LASTDATE DESC", u" ");
// There is no SELL condition, so sold and unsold purchases both take part in finding the newest
// one.
constexpr Definition LastDateBuy =
    bandOnly(u"GetLastDateBuyPump", u"select DATETIMELOCAL from ORDERBUYPUMP",
             u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza", u"order by DATETIMELOCAL DESC", u" ");
constexpr Definition LastDateOther = bandOnly(u"GetLastDateBuyPump", {}, {}, {}, u" ");
constexpr Definition PumpBlackListCount{.name = u"GetPumpBlackList",
                                        .select = u"select count(VALUTNAYAPARA) from PUMP_BLACKLIST",
                                        .where = u"where BIRZA=:birza",
                                        .report = DbReport::DetailOnly};
// Must keep the same condition as PumpBlackListCount, since GetPumpBlackList passes both to the
// list reader as one pair.
constexpr Definition PumpBlackListSelect{.name = u"GetPumpBlackList",
                                         .select = u"select VALUTNAYAPARA from PUMP_BLACKLIST",
                                         .where = u"where BIRZA=:birza",
                                         .report = DbReport::DetailOnly};
constexpr Definition BlackListPumpExist{.name = u"GetBlackListPumpExist",
                                        .select = u"select count(VALUTNAYAPARA) from PUMP_BLACKLIST",
                                        .where = u"where BIRZA=:birza AND VALUTNAYAPARA=:valpair",
                                        .report = DbReport::DetailOnly};
// TYPEPUMP is part of the search, so a row with the right pair, exchange and sell order id is
// still not found when another band bought it.
constexpr Definition FindLostQuantityPump = bandOnly(
    u"GetFindLostQuantityPump", u"select QUANTITY from ORDERBUY",
    u"where VALUTNAYAPARA=:valpair AND ORDERIDSELL=:idordersell AND BIRZA=:birza AND TYPEPUMP=:pump", {}, u" ");
// The form of OrderSellISPump that covers many orders at once. The two parameters named in keys
// are gone from the condition and appear as the leading columns instead, in the same order,
// followed by the value PUMP. The remaining conditions, exchange and SELLYES, must stay equal to
// those of the single-row statement, or the two forms would give different answers.
constexpr SetWise OrderSellISPumpRows{.select = u"select VALUTNAYAPARA, ORDERIDSELL, PUMP from ORDERBUY",
                                      .where = u"where BIRZA=:birza AND SELLYES=:sell",
                                      .keys = {u"valpair", u"orderidsell"}};
constexpr Definition OrderSellISPump{
    .name = u"GetOrderSellISPump",
    .select = u"select PUMP from ORDERBUY",
    .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERIDSELL=:orderidsell AND SELLYES=:sell",
    .setWise = &OrderSellISPumpRows};
// Used by both the count and the select of active sell orders, which have to agree on the rows for
// the reading limit to fit.
constexpr QStringView WhereActiveSells =
    u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND TYPEPUMP=:pump AND SELLYES=:sellyes";
constexpr Definition ActiveOrdersSellCount =
    bandOnly(u"GetActiveOrdersSellPump", u"select count(ORDERIDSELL) from ORDERBUY", WhereActiveSells);
constexpr Definition ActiveOrdersSellSelect =
    bandOnly(u"GetActiveOrdersSellPump", u"select ORDERIDSELL from ORDERBUY", WhereActiveSells);
// Summary and detail line to the pump log, without a thread name.
constexpr Definition NamePotokPumpInOrderIDSell{
    .name = u"GetNamePotokPumpInOrderIDSell",
    .select = u"select TYPEPUMP from ORDERBUY",
    .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERIDSELL=:orderid",
    .report = DbReport::PumpLog};

// The list frame whose Null rows are skipped: they still count among the n rows read.
QStringList listWithoutNulls(const Definition& count, const Definition& select, accessor::Params params,
                             QStringView threadName)
{
    // Two statements run one after the other, so the table may change in between. Rows added after
    // the count are left out by the limit n, and rows removed end the loop early through eof.
    const int n = accessor::readCount(count, params, threadName);
    // With nothing counted the second statement is not run at all.
    if (n <= 0)
        return {};
    QStringList list;
    const bool ok = accessor::runFrame(select, params, threadName, [&](fb::Query& q) {
        for (int i = 0; i < n && !q.eof(); ++i) {
            // With n = 5 and a Null in the second row, five rows are read and four entries are
            // returned. Counting entries instead of rows would make the loop read past the
            // intended limit.
            if (!q.isNull(0))
                list.append(q.asString(0));
            // Advances for Null rows too; skipping it for them would test the same row again until
            // n is used up.
            q.next();
        }
    });
    // Entries gathered before a failure are dropped, so a caller gets a complete pass or an empty
    // list, never part of one. An empty list therefore does not tell "no rows" from "failed".
    return ok ? list : QStringList();
}

// A snapshot reader: the select line of the number, or none when it names no snapshot.
QString snapshotText(Definition def, const std::array<QStringView, 4>& selects, const QString& threadName,
                     const QString& pair, const QString& birza, std::uint16_t number)
{
    // Only the by-value copy is changed. Number 2 takes the third select, while 4 or more fails
    // the bound check and avoids reading outside the array.
    def.select = number < selects.size() ? selects[number] : QStringView();
    return accessor::readText(def, {{u"valpar", pair}, {u"birza", birza}}, {}, threadName);
}

} // namespace

std::uint16_t GetCline4CountPump(const QString& pair, const QString& birza, const QString& threadName,
                                 const QString& mode, std::uint16_t value)
{
    if (mode == u"select") {
        // The cast keeps the low 16 bits, so a stored 65537 would come back as 1.
        return static_cast<std::uint16_t>(
            accessor::readInteger(Cline4CountSelect, {{u"birza", birza}, {u"valpair", pair}}, 0, threadName));
    }
    if (mode == u"update") {
        // The new count comes from the caller's value, not from the column: passing 3 stores "4"
        // whatever the row holds. Two callers that read the same count would therefore store the
        // same result. The sum is made as int, so 65535 becomes "65536" and does not wrap to 0.
        const QString next = QString::number(int{value} + 1);
        // An update yields no rows, hence the empty row handler. The outcome is not passed on, so
        // the caller sees 0 after success and failure alike.
        accessor::runFrame(Cline4CountUpdate, {{u"valpar", pair}, {u"birza", birza}, {u"newcheck", next}}, threadName,
                           [](fb::Query&) {});
    }
    return 0;
}

QString GetNamePotokOrderPump(const QString& pair, const QString& birza)
{
    // The fallback is the four-letter text "null", not a null or empty string, so callers have to
    // compare with that text.
    return accessor::readText(NamePotokOrderPump, {{u"valpair", pair}, {u"birza", birza}}, u"null");
}

int GetPumpValPairTablePUMPCount(const QString& birza)
{
    return accessor::readCount(PumpValPairTablePUMPCount, {{u"birza", birza}});
}

bool GetPumpExistTime(const QString& pair, const QString& birza, const QString& threadName, const QString& dateTime,
                      std::uint16_t index)
{
    Definition def = PumpExistTime;
    // The index counts from 1 and the array from 0: index 4 takes element 3, DATETIMECHECK3. Zero
    // has to be refused before the subtraction, which would otherwise point outside the array. The
    // comparison travels in the orderBy field because that line follows the unfinished condition.
    def.orderBy = index >= 1 && index <= ExistTimeColumns.size() ? ExistTimeColumns[index - 1] : QStringView();
    // The time goes as text: the engine reads the program's "dd.MM.yyyy H:mm:ss" as day, month, year.
    return accessor::readExists(def, {{u"valpar", pair}, {u"birza", birza}, {u"datetimes", dateTime}}, threadName);
}

QString GetTime3minPump(const QString& pair, const QString& birza, const QString& threadName)
{
    return accessor::readText(Time3minPump, {{u"valpar", pair}, {u"birza", birza}}, {}, threadName);
}

QString GetTimePumpCheck(const QString& threadName, const QString& pair, const QString& birza, std::uint16_t number)
{
    return snapshotText(TimePumpCheck, TimeSelects, threadName, pair, birza, number);
}

QString GetPricePumpMin(const QString& threadName, const QString& pair, const QString& birza, std::uint16_t number)
{
    return snapshotText(PricePumpMin, PriceSelects, threadName, pair, birza, number);
}

QStringList GetPumpValPairActive(const QString& threadName, const QString& birza)
{
    // The flags of PUMP are searched in lower case, "да" and "нет", whereas the order tables below
    // are searched with "Да" and "Нет". Each spelling has to match what is stored in its own
    // table.
    return listWithoutNulls(PumpValPairActiveCount, PumpValPairActiveSelect,
                            {{u"pump", u"да"}, {u"birza", birza}, {u"orderbuy", u"нет"}}, threadName);
}

QString GetLastDateBuyPump(const QString& pair, const QString& birza, const QString& threadName, const QString& mode)
{
    // Modes are compared with case, so "Sell" is not "sell" and drops through to the last branch.
    if (mode == u"sell") {
        return accessor::readText(LastDateSell, {{u"valpair", pair}, {u"birza", birza}, {u"sell", u"Да"}}, u"null",
                                  threadName);
    }
    if (mode == u"buy")
        return accessor::readText(LastDateBuy, {{u"valpair", pair}, {u"birza", birza}}, u"null", threadName);
    return accessor::readText(LastDateOther, {}, u"null", threadName);
}

QStringList GetPumpBlackList(const QString& birza)
{
    return accessor::readList(PumpBlackListCount, PumpBlackListSelect, {{u"birza", birza}});
}

bool GetBlackListPumpExist(const QString& pair, const QString& birza)
{
    return accessor::readExists(BlackListPumpExist, {{u"birza", birza}, {u"valpair", pair}});
}

QString GetFindLostQuantityPump(const QString& pair, const QString& orderIdSell, const QString& birza,
                                const QString& threadName)
{
    // The thread name serves twice: as the :pump value it restricts the rows, and as the last
    // argument it picks the connection.
    return accessor::readText(
        FindLostQuantityPump,
        {{u"valpair", pair}, {u"idordersell", orderIdSell}, {u"birza", birza}, {u"pump", threadName}}, {}, threadName);
}

bool GetOrderSellISPump(const QString& orderIdSell, const QString& pair, const QString& birza)
{
    // The search is limited to rows with SELLYES "Нет", so an order already sold does not answer
    // even if its PUMP is "Да".
    return accessor::readBoolean(
        OrderSellISPump, {{u"valpair", pair}, {u"birza", birza}, {u"orderidsell", orderIdSell}, {u"sell", u"Нет"}},
        u"Да");
}

QStringList GetActiveOrdersSellPump(const QString& pair, const QString& birza, const QString& threadName)
{
    // One parameter list feeds both statements, which is possible because they share their
    // condition.
    return listWithoutNulls(ActiveOrdersSellCount, ActiveOrdersSellSelect,
                            {{u"valpair", pair}, {u"birza", birza}, {u"pump", threadName}, {u"sellyes", u"Нет"}},
                            threadName);
}

QString GetNamePotokPumpInOrderIDSell(const QString& orderIdSell, const QString& pair, const QString& birza)
{
    // No band takes part in the search, since the band is exactly what the caller wants to learn
    // from the order id.
    return accessor::readText(NamePotokPumpInOrderIDSell,
                              {{u"valpair", pair}, {u"birza", birza}, {u"orderid", orderIdSell}}, u"null");
}

std::optional<std::vector<PumpRow>> readPumpRowsQuietly(const QString& threadName, const QStringList& lines,
                                                        std::initializer_list<std::pair<QStringView, QString>> params,
                                                        const std::function<bool(const QString&)>& keep)
{
    // The band is resolved before anything is prepared; a name without one ends here and no
    // statement runs.
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band)
        return std::nullopt;
    // Silent: the members' own statements report the failure.
    DbFailureSite site;
    site.report = DbReport::Silent;
    std::vector<PumpRow> rows;
    const bool ok = accessor::runQuery(
        *band, std::move(site), lines,
        [&](fb::Query& query) {
            // Binds by name, so the order of the caller's list does not matter, but each name must
            // occur in the given lines.
            for (const auto& [name, value] : params)
                query.setParam(name, value);
        },
        [&](fb::Query& q) {
            const int fields = q.fieldCount();
            // Advancing in the loop header lets the continue below move on to the next row as
            // well.
            for (; !q.eof(); q.next()) {
                // A filter can only judge a real text, so with one given, a row whose field 0 is
                // Null is skipped. Without a filter such a row is kept. The row object is created
                // only after this test, so refused rows leave no empty entries.
                if (keep && (fields == 0 || q.isNull(0) || !keep(q.asString(0))))
                    continue;
                PumpRow& row = rows.emplace_back();
                row.reserve(std::size_t(fields));
                // A Null field becomes an empty optional and stays distinct from a stored empty
                // text. Each row has one entry per column, so positions match the select list.
                for (int i = 0; i < fields; ++i)
                    row.push_back(q.isNull(i) ? std::nullopt : std::optional<QString>(q.asString(i)));
            }
        });
    // Rows read before a failure are discarded. The caller can tell the cases apart: no value
    // means the pass failed, an empty vector means it ran and kept nothing.
    if (!ok)
        return std::nullopt;
    return rows;
}
