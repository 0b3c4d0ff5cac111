/*
 * Reads and writes the records of shorts: base rows in ORDERSSHORTCURRENT and their orders in
 * ORDERBUYSHORT, tied together by IDSHORT, pair and exchange. Constant definitions hold the SQL,
 * the query object and the way a failure is reported; the routines bind the parameters and pass
 * the definition to the accessor or to shortreads. In ORDERBUYSHORT, SELL is "Нет" for an open
 * order and "Да" for a filled one, and the sums and order lists pick their rows by it. Several
 * routines with an out text leave it unchanged after a failed read, so their callers need to
 * preset it.
 */
#include "positions/shorts/ShortRecords.h"

#include "database/Accessor.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "database/fb/Query.h"
#include "positions/shorts/ShortReads.h"
#include "services/Globals.h"
#include "services/Numbers.h"

#include <array>
#include <functional>
#include <optional>

namespace {

using accessor::Definition;
using accessor::SetWise;
using Q = TDM::Q;

// Stored values of SELL and SELLYES, compared as exact text.
constexpr QStringView Yes = u"Да";
constexpr QStringView No = u"Нет";

// ------------------------------------------------------------------ existence tests

constexpr Definition ExistOrderSellLong{
    .name = u"GetExistOrderSellLong",
    .select = u"select count(ORDERID) from ORDERBUY",
    .where = u"where VALUTNAYAPARA=:valpair AND SELL=:sell AND SELLYES=:sellyes AND TYPERECORDS=:typerecords AND "
             u"TYPEPOSITION=:typeposition AND BIRZA=:birza"};

constexpr QStringView CountShortRows = u"select count(*) from ORDERSSHORTCURRENT";
constexpr QStringView WherePairBirza = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza";
// One grouped select covers all pairs of the exchange. The key stands for the leading column, so
// the two must stay in step; a pair without a short yields no group at all.
constexpr SetWise ExistOrderShortRows{.select = u"select VALUTNAYAPARA, count(*) from ORDERSSHORTCURRENT",
                                      .where = u"where BIRZA=:birza",
                                      .groupBy = u"group by VALUTNAYAPARA",
                                      .keys = {u"valpair"}};
constexpr Definition ExistOrderShort{
    .name = u"GetExistOrderShort", .select = CountShortRows, .where = WherePairBirza, .setWise = &ExistOrderShortRows};
// The same rows as ExistOrderShort, but read on QueryFormSelect and without a set-wise form.
constexpr Definition ExistOrderShortForm{
    .name = u"GetExistOrderShortForm", .select = CountShortRows, .where = WherePairBirza, .pair = Q::QueryFormSelect};
constexpr Definition ExistOrderShortManual{.name = u"GetExistOrderShortManual",
                                           .select = CountShortRows,
                                           .where = WherePairBirza,
                                           .pair = Q::QueryFormSelect,
                                           .report = DbReport::MessageBox};
constexpr Definition ExistOrderShortDelManual{.name = u"GetExistOrderShortDelManual",
                                              .select = CountShortRows,
                                              .where = WherePairBirza,
                                              .pair = Q::QueryFormSelect};
// Second step of the same routine, hence the same name: a report names the routine whichever step
// failed.
constexpr Definition ExistOrderShortDelManualOrder{
    .name = u"GetExistOrderShortDelManual",
    .select = u"select count(*) from ORDERBUYSHORT",
    .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERID=:orderid",
    .pair = Q::QueryFormSelect};
// The keys follow the order of the two leading columns. Type and exchange remain ordinary
// parameters, so one set of rows serves a single type on a single exchange.
constexpr SetWise CheckShortOrderSellIDRows{.select = u"select VALUTNAYAPARA, ORDERID, count(*) from ORDERBUYSHORT",
                                            .where = u"where TYPEORDER=:typeorder AND BIRZA=:birza",
                                            .groupBy = u"group by VALUTNAYAPARA, ORDERID",
                                            .keys = {u"valpair", u"orderid"},
                                            .expectedColumn = u"ORDERID"};
constexpr Definition CheckShortOrderSellID{
    .name = u"GetCheckShortOrderSellID",
    .select = u"select count(*) from ORDERBUYSHORT",
    .where = u"where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND TYPEORDER=:typeorder AND BIRZA=:birza",
    .pair = Q::QueryOpenOrdersCheckShortSelect,
    .setWise = &CheckShortOrderSellIDRows};
// Has no select because the table depends on the exchange; GetExistValPairBD adds the line at run
// time.
constexpr Definition ExistValPairBD{.name = u"GetExistValPairBD", .where = u"where VALUTNAYAPARA=:valpair"};

// The ladder buys of one short (pair, short id, exchange), open and filled.
constexpr QStringView WhereLadder =
    u"where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND TYPEORDER=:typeorder AND BIRZA=:birza";
// Count and select share one condition so that both speak of the same rows; a change for one must
// reach the other.
constexpr Definition ExistLastPriceCount{
    .name = u"GetExistLastPriceOrderBuyShort", .select = u"select count(*) from ORDERBUYSHORT", .where = WhereLadder};
constexpr Definition ExistLastPriceSelect{
    .name = u"GetExistLastPriceOrderBuyShort", .select = u"select PRICE from ORDERBUYSHORT", .where = WhereLadder};

// ------------------------------------------------------------------ single values

constexpr Definition LongLastOrderPrice{
    .name = u"GetLongLastOrderPrice",
    .select = u"select PRICE from ORDERBUY",
    .where = u"where VALUTNAYAPARA=:valpair AND SELL=:sell AND TYPERECORDS=:typerecords AND "
             u"TYPEPOSITION=:typeposition AND BIRZA=:birza",
    .orderBy = u"order by DATETIME DESC",
    .tag = u"функция: GetShortLastOrderPrice"};
// The ladder buys of one short in one state.
constexpr QStringView WhereLadderBySell =
    u"where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND TYPEORDER=:typeorder AND SELL=:sell AND BIRZA=:birza";
// Descending DATETIMELOCAL puts the latest order first, and only the first row's price is used.
constexpr Definition ShortLastOrderPrice{.name = u"GetShortLastOrderPrice",
                                         .select = u"select PRICE from ORDERBUYSHORT",
                                         .where = WhereLadderBySell,
                                         .orderBy = u"order by DATETIMELOCAL DESC"};
// Without a SELL test the named order's price is found whether it is filled or still open.
constexpr Definition ShortLastFillingPriceBuy{
    .name = u"GetShortLastFillingPriceBuy",
    .select = u"select PRICE from ORDERBUYSHORT",
    .where = u"where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND BIRZA=:birza AND ORDERID=:orderid"};
// Sorted by DATETIME, the exchange's time, where ShortLastOrderPrice goes by the local time.
constexpr Definition PriceOrderSellShort{.name = u"GetPriceOrderSellShort",
                                         .select = u"select PRICE from ORDERBUYSHORT",
                                         .where = WhereLadderBySell,
                                         .orderBy = u"order by DATETIME DESC",
                                         .report = DbReport::MessageBox,
                                         .tag = u"форма: GetPriceOrderSellShort",
                                         .restoreCursor = true};
constexpr Definition ShortOrderIDSell{.name = u"GetShortOrderIDSell",
                                      .select = u"select ORDERID from ORDERBUYSHORT",
                                      .where = WhereLadderBySell,
                                      .tag = u"функция: ShortOrderBuyOrSell"};
// The short's base row; the select line is built from one of DataColumns.
constexpr QStringView WhereBaseRow = u"where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND BIRZA=:birza";
// A template: baseRowColumn copies it and adds the select, while refuseColumn uses it as it stands
// to report a bad name.
constexpr Definition DataOrderShortCurrent{
    .name = u"GetDataOrderShortCurrent", .where = WhereBaseRow, .tag = u"процедура: GetDataOrderShortCurrent"};
// A further column has to be entered here, and the array size raised, before
// GetDataOrderShortCurrent accepts it.
constexpr std::array<QStringView, 5> DataColumns = {u"DATETIME", u"QUANTITY", u"PRICE", u"ORDERSELLS", u"ORDERID"};
// GetShortInfoLong reads these columns by number, so their order is fixed: 0 time, 1 quantity, 2
// price.
constexpr Definition ShortInfoLong{.name = u"GetShortInfoLong",
                                   .select = u"select DATETIME, QUANTITY, PRICE from ORDERSSHORTCURRENT",
                                   .where = WhereBaseRow,
                                   .pair = Q::QueryFormSelect,
                                   .report = DbReport::DetailOnly,
                                   .tag = u"процедура: GetShortInfoLong"};

// ------------------------------------------------------------------ sums

// A count or a column of the ladder rows of one short in one state (WhereLadderBySell).
constexpr QStringView CountLadder = u"select count(*) from ORDERBUYSHORT";
constexpr QStringView LadderAmounts = u"select ORDERSELLS from ORDERBUYSHORT";
constexpr QStringView LadderIds = u"select ORDERID from ORDERBUYSHORT";
// For definitions that differ only in what they select. The shared condition means that valpair,
// idshort, typeorder, sell and birza must be bound for each.
constexpr Definition onLadder(QStringView name, QStringView select, QStringView tag = {})
{
    return {.name = name, .select = select, .where = WhereLadderBySell, .tag = tag};
}

constexpr QStringView CountAllQuantityTag = u"процедура: GetCountAllQuantityActivShort";
constexpr Definition CountAllQuantitySell =
    onLadder(u"GetCountAllQuantityActivShort", LadderAmounts, CountAllQuantityTag);
constexpr Definition CountAllQuantityBuyCount =
    onLadder(u"GetCountAllQuantityActivShort", CountLadder, CountAllQuantityTag);
// The sell amount and the ladder amounts use one statement; the typeorder parameter alone tells
// them apart.
constexpr Definition CountAllQuantityBuy = CountAllQuantitySell;

// The condition is that of onLadder, with a message box on failure and the cursor restored in
// addition.
constexpr Definition depoNotFilled(QStringView select)
{
    return {.name = u"GetShortOrdersBuyDepoNotFilled",
            .select = select,
            .where = WhereLadderBySell,
            .report = DbReport::MessageBox,
            .tag = u"форма: FormAddDepoShort",
            .restoreCursor = true};
}
constexpr Definition DepoNotFilledCount = depoNotFilled(CountLadder);
constexpr Definition DepoNotFilledSelect = depoNotFilled(LadderAmounts);

constexpr Definition SellsDisableCount =
    onLadder(u"GetOrderSellsShortDisableActiveLong", CountLadder, u"процедура: ShortDisable");
constexpr Definition SellsDisableSelect =
    onLadder(u"GetOrderSellsShortDisableActiveLong", LadderAmounts, u"процедура: ShortDisable");
constexpr Definition QuantityDisableCount =
    onLadder(u"GetQuantityShortDisableActiveLong", CountLadder, u"процедура: ShortDisable");
constexpr Definition QuantityDisableSelect =
    onLadder(u"GetQuantityShortDisableActiveLong", u"select QUANTITY from ORDERBUYSHORT", u"процедура: ShortDisable");

// ------------------------------------------------------------------ lists

constexpr Definition OrdersShortBuyCount = onLadder(u"GetOrdersShortBuy", CountLadder);
constexpr Definition OrdersShortBuySelect = onLadder(u"GetOrdersShortBuy", LadderIds);
// The same SQL as for GetOrdersShortBuy: SELL bound as "Нет" gives the open buys, as "Да" the
// filled ones.
constexpr Definition OrderIDBuyShortFillingCount = onLadder(u"GetOrderIDBuyShortFilling", CountLadder);
constexpr Definition OrderIDBuyShortFillingSelect = onLadder(u"GetOrderIDBuyShortFilling", LadderIds);

constexpr Definition activeShortIds(QStringView select, QStringView where)
{
    return {.name = u"GetCurrentActiveAllShortID",
            .select = select,
            .where = where,
            .pair = Q::QueryFormSelect,
            .report = DbReport::MessageBox};
}
constexpr Definition ActiveIdsCount = activeShortIds(CountShortRows, u"where BIRZA=:birza");
constexpr Definition ActiveIdsSelect = activeShortIds(u"select IDSHORT from ORDERSSHORTCURRENT", u"where BIRZA=:birza");
constexpr Definition ActivePairIdsCount = activeShortIds(CountShortRows, WherePairBirza);
constexpr Definition ActivePairIdsSelect = activeShortIds(u"select IDSHORT from ORDERSSHORTCURRENT", WherePairBirza);

// Here VALUTNAYAPARA is a table, with the pair in VALPAIR; in the other statements the word is a
// column.
constexpr Definition CurrentValPairBDCount{.name = u"GetCurrentValPairBD",
                                           .select = u"select count(VALPAIR) from VALUTNAYAPARA",
                                           .where = u"where BIRZA=:birza",
                                           .pair = Q::QuerySelect2,
                                           .report = DbReport::MessageBox};
constexpr Definition CurrentValPairBDSelect{.name = u"GetCurrentValPairBD",
                                            .select = u"select VALPAIR from VALUTNAYAPARA",
                                            .where = u"where BIRZA=:birza",
                                            .orderBy = u"order by VALPAIR",
                                            .pair = Q::QuerySelect2,
                                            .report = DbReport::MessageBox};

// ------------------------------------------------------------------ helpers

std::optional<double> ladderSum(const Definition& count, const Definition& select, const QString& pair,
                                const QString& idShort, QStringView type, QStringView sell, const QString& birza,
                                const std::function<void()>& eachRow = {})
{
    // One parameter set serves both the count and the select. The result is none after a failure
    // and 0 for a short without matching rows.
    return shortreads::readSum(
        count, select,
        {{u"valpair", pair}, {u"idshort", idShort}, {u"typeorder", type}, {u"sell", sell}, {u"birza", birza}}, eachRow);
}

// The type is fixed, so only buys are listed; `sell` chooses between open and filled ones.
QStringList ladderList(const Definition& count, const Definition& select, const QString& pair, const QString& idShort,
                       QStringView sell, const QString& birza)
{
    return accessor::readList(
        count, select,
        {{u"valpair", pair}, {u"idshort", idShort}, {u"typeorder", u"buy"}, {u"sell", sell}, {u"birza", birza}});
}

// No row and Null both become 0, so a caller that must notice a failure has to test the read
// before coming here.
double numberOrZero(const std::optional<QString>& text)
{
    return text ? shortreads::amount(*text) : 0.0;
}

// The name becomes part of the statement: only the five known columns may go there.
bool isDataColumn(QStringView column)
{
    for (QStringView name : DataColumns) {
        if (name == column)
            return true;
    }
    return false;
}

// A column name outside DataColumns runs nothing: the routine's report names it.
void refuseColumn(const QString& column)
{
    accessor::refuse(DataOrderShortCurrent, {}, QStringLiteral("Недопустимое имя столбца: %1\r\n").arg(column));
}

// The base row's column, "" for Null or no row; none after a failure. `column` is one of DataColumns.
std::optional<QString> baseRowColumn(const QString& pair, const QString& idShort, const QString& birza,
                                     QStringView column)
{
    // SQL takes no parameter for a column name, so it is written into the text. It must therefore
    // have passed isDataColumn or be a literal in this code.
    const QString select = QStringLiteral("select %1 from ORDERSSHORTCURRENT").arg(column);
    Definition def = DataOrderShortCurrent;
    // The definition only views this text, so `select` has to live until the read is over.
    def.select = select;
    std::optional<QString> value;
    if (!shortreads::readField(def, {{u"valpair", pair}, {u"idshort", idShort}, {u"birza", birza}}, value))
        return std::nullopt;
    return value.value_or(QString());
}

DbFailureSite procedureSite(QStringView routine)
{
    return {.tag = procedureTag(routine)};
}

// One committed write with its parameters as texts.
void write(Q pair, const DbFailureSite& site, const QStringList& lines, accessor::Params params)
{
    accessor::runStatement(pair, site, lines, [&](fb::Query& q) {
        for (const accessor::Param& param : params)
            q.setParam(param.name, param.value.toString());
    });
}

} // namespace

// ------------------------------------------------------------------ existence tests

bool GetExistOrderSellLong(const QString& pair, const QString& birza)
{
    // Both flags must match, SELL "Да" together with SELLYES "Нет"; rows of another record type or
    // of a position other than long do not count.
    return accessor::readExists(ExistOrderSellLong, {{u"valpair", pair},
                                                     {u"sell", Yes},
                                                     {u"sellyes", No},
                                                     {u"typerecords", u"ботом"},
                                                     {u"typeposition", u"long"},
                                                     {u"birza", birza}});
}

// For a pump order the answer is false before the database is asked, even when the pair has a
// short.
bool GetExistOrderShort(const QString& pair, const QString& birza, bool pumpOrder)
{
    if (pumpOrder)
        return false;
    return accessor::readExists(ExistOrderShort, {{u"valpair", pair}, {u"birza", birza}});
}

bool GetExistOrderShortForm(const QString& pair, const QString& birza)
{
    return accessor::readExists(ExistOrderShortForm, {{u"valpair", pair}, {u"birza", birza}});
}

bool GetExistOrderShortManual(const QString& pair, const QString& birza)
{
    return accessor::readExists(ExistOrderShortManual, {{u"valpair", pair}, {u"birza", birza}});
}

// The pair must first have a base row, then the order must stand in ORDERBUYSHORT. An order row
// left behind without any short of its pair therefore answers false, and the second select is not
// run.
bool GetExistOrderShortDelManual(const QString& orderId, const QString& pair, const QString& birza)
{
    if (!accessor::readExists(ExistOrderShortDelManual, {{u"valpair", pair}, {u"birza", birza}}))
        return false;
    return accessor::readExists(ExistOrderShortDelManualOrder,
                                {{u"valpair", pair}, {u"birza", birza}, {u"orderid", orderId}});
}

// A buy row with the same order id answers false, since the type is fixed to sell.
bool GetCheckShortOrderSellID(const QString& pair, const QString& orderId, const QString& birza)
{
    return accessor::readExists(
        CheckShortOrderSellID, {{u"orderid", orderId}, {u"valpair", pair}, {u"typeorder", u"sell"}, {u"birza", birza}});
}

bool GetExistValPairBD(const QString& pair, const QString& birza)
{
    // A table name cannot be a parameter either, so the exchange is built into the text; without a
    // resulting select the pair counts as not present.
    const std::optional<QString> select = accessor::exchangeSelect(
        ExistValPairBD, {}, u"select count(VALUTNAYAPARA) from ", birza, u"_TYPEVALUTNAYAPARA");
    if (!select)
        return false;
    Definition def = ExistValPairBD;
    def.select = *select;
    // Every pair of the exchange's table at once inside a prefetch scope.
    const QString rowsSelect = QStringLiteral("select VALUTNAYAPARA, count(VALUTNAYAPARA) from ") +
                               select->mid(select->indexOf(QStringLiteral(" from ")) + 6);
    // Six is the length of " from ", so the text taken over above begins with the table name and
    // both selects read the same table. `def` refers to these locals and must not outlive them.
    const accessor::SetWise rows{.select = rowsSelect, .groupBy = u"group by VALUTNAYAPARA", .keys = {u"valpair"}};
    def.setWise = &rows;
    return accessor::readExists(def, {{u"valpair", pair}});
}

bool GetExistLastPriceOrderBuyShort(const QString& price, const QString& pair, const QString& idShort,
                                    const QString& birza)
{
    // Prices are compared as text: "0.10" does not match a stored "0.1", so the caller must write
    // the price in its stored form.
    return accessor::readList(ExistLastPriceCount, ExistLastPriceSelect,
                              {{u"valpair", pair}, {u"idshort", idShort}, {u"typeorder", u"buy"}, {u"birza", birza}})
        .contains(price);
}

bool GetValPairActiveShortList(const QString& pair)
{
    // Whole entries: a substring test would let BTC/USD match BTC/USDT.
    return HomeForm.SLOrderActiveShort.with([&](const QStringList& list) { return list.contains(pair); });
}

// ------------------------------------------------------------------ single values

double GetLongLastOrderPrice(const QString& pair, const QString& birza)
{
    // SELLYES is not tested here, so the price may come from a row that GetExistOrderSellLong
    // would pass over.
    return accessor::readNumber(LongLastOrderPrice, {{u"valpair", pair},
                                                     {u"sell", Yes},
                                                     {u"typerecords", u"ботом"},
                                                     {u"typeposition", u"long"},
                                                     {u"birza", birza}});
}

// Lower-case "нет" in `allLevels` picks the filled buys; any other text, "Нет" with a capital
// included, picks the open ones. A missing row or a Null price falls back to the short's own
// price, while a failed read returns 0 at once without the fallback.
double GetShortLastOrderPrice(const QString& pair, const QString& idShort, const QString& allLevels,
                              const QString& birza)
{
    std::optional<QString> price;
    if (!shortreads::readField(ShortLastOrderPrice,
                               {{u"valpair", pair},
                                {u"idshort", idShort},
                                {u"typeorder", u"buy"},
                                {u"sell", allLevels == u"нет" ? Yes : No},
                                {u"birza", birza}},
                               price))
        return 0;
    if (price)
        return shortreads::amount(*price);
    // No such ladder buy: the short's own price ("0" without a base row, "" after a failure).
    return shortreads::amount(GetPriceLongfromShort(idShort, birza));
}

// GetShortProcentDownNow takes a 0 from here to mean that the order is missing.
double GetShortLastFillingPriceBuy(const QString& pair, const QString& idShort, const QString& orderId,
                                   const QString& birza)
{
    return accessor::readNumber(ShortLastFillingPriceBuy,
                                {{u"valpair", pair}, {u"idshort", idShort}, {u"birza", birza}, {u"orderid", orderId}});
}

// Only a sell still waiting to be filled counts; the price of a sold one is not considered.
double GetPriceOrderSellShort(const QString& idShort, const QString& pair, const QString& birza)
{
    return accessor::readNumber(
        PriceOrderSellShort,
        {{u"valpair", pair}, {u"idshort", idShort}, {u"typeorder", u"sell"}, {u"sell", No}, {u"birza", birza}});
}

// There are three outcomes: the id of the open sell, "0" when there is none, and `orderId`
// untouched after a failure.
void GetShortOrderIDSell(const QString& pair, const QString& idShort, const QString& birza, QString& orderId)
{
    std::optional<QString> id;
    if (shortreads::readField(
            ShortOrderIDSell,
            {{u"valpair", pair}, {u"idshort", idShort}, {u"typeorder", u"sell"}, {u"sell", No}, {u"birza", birza}}, id))
        orderId = id.value_or(QStringLiteral("0"));
}

// The misses differ: a refused column clears `value`, Null or no row gives the empty text, and a
// failed read leaves the old text in place.
void GetDataOrderShortCurrent(const QString& pair, const QString& idShort, const QString& birza, QString& value,
                              const QString& column)
{
    // This has to come before the read, because baseRowColumn puts the name into the statement as
    // it is.
    if (!isDataColumn(column)) {
        refuseColumn(column);
        value.clear();
        return;
    }
    if (std::optional<QString> read = baseRowColumn(pair, idShort, birza, column))
        value = *read;
}

void GetShortInfoLong(const QString& pair, const QString& idShort, const QString& birza, QString& text)
{
    // The answer is gathered here and handed over at the end, so a failed frame leaves `text`
    // alone; a missing base row hands over "null".
    QString info = QStringLiteral("null");
    if (!accessor::runFrame(ShortInfoLong, {{u"valpair", pair}, {u"idshort", idShort}, {u"birza", birza}}, {},
                            [&](fb::Query& q) {
                                if (q.eof())
                                    return;
                                // The quantity is labelled with the first half of the pair and the
                                // price with the second: for BTC/USDT, "0.5 BTC по цене 20000
                                // USDT".
                                info = QStringLiteral("Short был активирован: ") + q.asString(0) + u'\r' +
                                       q.asString(1) + u' ' + pair.section(u'/', 0, 0) + QStringLiteral(" по цене ") +
                                       q.asString(2) + u' ' + pair.section(u'/', 1, 1);
                            }))
        return;
    text = info;
}

// Tells how far the order's price lies below the short's own price, in percent of the latter. With
// a = 200 and b = 150 this is 100 - 150 * 100 / 200, so the text is "25"; an order above the
// short's own price gives a negative number.
void GetShortProcentDownNow(const QString& idShort, const QString& orderId, const QString& pair, const QString& birza,
                            QString& text)
{
    const double a = shortreads::amount(GetPriceLongfromShort(idShort, birza));
    const double b = GetShortLastFillingPriceBuy(pair, idShort, orderId, birza);
    // Without the short's own price the fall has no meaning: "null" as for a missing order.
    if (b == 0 || a == 0) {
        text = QStringLiteral("null");
        return;
    }
    text = numbers::format(100 - b * 100 / a, u"0.##");
}

// The gap between the two prices in percent of the sell price: buy 99 and sell 100 give 1.
// Interrupted trading gives 0 before a price is read, and an empty buy price counts as 0 and so
// gives 100.
double GetShortToLongProcentNow(const QString& pair, const QString& birza)
{
    if (tradingInterrupted())
        return 0;
    const double buy = shortreads::amount(GetCurrentBuy(pair, birza));
    const double sell = shortreads::amount(GetCurrentSell(pair, birza));
    // No sell price: the widest spread, so the switch to long waits for a real price.
    if (sell == 0)
        return 100;
    return 100 - buy * 100 / sell;
}

// ------------------------------------------------------------------ sums

void GetCountAllQuantityActivShort(const QString& pair, const QString& idShort, const QString& birza, QString& text)
{
    // Adds the amount of the open sell to those of the open buys: a sell of 0.5 with buys of 0.2
    // and 0.3 gives "1". If either read fails, `text` stays as it was, because half a sum would
    // look like a real one.
    std::optional<QString> sellAmount;
    if (!shortreads::readField(
            CountAllQuantitySell,
            {{u"valpair", pair}, {u"typeorder", u"sell"}, {u"birza", birza}, {u"idshort", idShort}, {u"sell", No}},
            sellAmount))
        return;
    const std::optional<double> ladder =
        ladderSum(CountAllQuantityBuyCount, CountAllQuantityBuy, pair, idShort, u"buy", No, birza);
    if (!ladder)
        return;
    text = numbers::format(numberOrZero(sellAmount) + *ladder, u"0.########");
}

double GetShortOrdersBuyDepoNotFilled(const QString& idShort, const QString& pair, const QString& birza)
{
    // Besides summing, each row read raises the shared OrderBuyAbortCount by one, a row with a
    // Null amount included. The counter is not reset here, so a second call counts the same orders
    // again. A failure gives 0, like a short without open buys.
    return ladderSum(DepoNotFilledCount, DepoNotFilledSelect, pair, idShort, u"buy", No, birza,
                     [] { OrderBuyAbortCount.fetch_add(1); })
        .value_or(0.0);
}

void GetOrderSellsShortDisableActiveLong(const QString& pair, const QString& idShort, const QString& birza,
                                         QString& text)
{
    // The base amount and the filled buys are both needed before `text` is written. The result has
    // eight fixed decimals: 1.5 and 0.25 give "1.75000000".
    const std::optional<QString> baseAmount = baseRowColumn(pair, idShort, birza, u"ORDERSELLS");
    if (!baseAmount)
        return;
    const std::optional<double> filled =
        ladderSum(SellsDisableCount, SellsDisableSelect, pair, idShort, u"buy", Yes, birza);
    if (!filled)
        return;
    // A missing base row reads empty and counts 0.
    text = numbers::format(shortreads::amount(*baseAmount) + *filled, u"0.00000000");
}

// Adds the quantities of the filled buys to the base quantity: 2 with buys of 1 and 1 gives 4.
// Unlike in GetOrderSellsShortDisableActiveLong, a missing base row does not count as 0 but gives
// none, as a failure does.
std::optional<double> GetQuantityShortDisableActiveLong(const QString& pair, const QString& idShort,
                                                        const QString& birza)
{
    const std::optional<QString> baseQuantity = baseRowColumn(pair, idShort, birza, u"QUANTITY");
    // Without its base row the short holds nothing this could name.
    if (!baseQuantity || baseQuantity->isEmpty())
        return std::nullopt;
    const std::optional<double> filled =
        ladderSum(QuantityDisableCount, QuantityDisableSelect, pair, idShort, u"buy", Yes, birza);
    if (!filled)
        return std::nullopt;
    return shortreads::amount(*baseQuantity) + *filled;
}

// ------------------------------------------------------------------ lists

QStringList GetOrdersShortBuy(const QString& pair, const QString& idShort, const QString& birza)
{
    // cancelOpenBuys works through this list, so a filled buy must not appear in it.
    return ladderList(OrdersShortBuyCount, OrdersShortBuySelect, pair, idShort, No, birza);
}

QStringList GetOrderIDBuyShortFilling(const QString& pair, const QString& idShort, const QString& birza)
{
    return ladderList(OrderIDBuyShortFillingCount, OrderIDBuyShortFillingSelect, pair, idShort, Yes, birza);
}

QStringList GetCurrentActiveAllShortID(const QString& pair, const QString& birza)
{
    // An empty pair asks for every short of the exchange; valpair is then not passed, as that
    // condition does not name it.
    if (pair.isEmpty())
        return accessor::readList(ActiveIdsCount, ActiveIdsSelect, {{u"birza", birza}});
    return accessor::readList(ActivePairIdsCount, ActivePairIdsSelect, {{u"valpair", pair}, {u"birza", birza}});
}

QStringList GetCurrentValPairBD(const QString& birza)
{
    return accessor::readList(CurrentValPairBDCount, CurrentValPairBDSelect, {{u"birza", birza}});
}

// ------------------------------------------------------------------ writes

void DeleteOrderShortCurrent(const QString& idShort, const QString& pair, const QString& birza)
{
    // Removes the base row only; the short's orders in ORDERBUYSHORT need DeleteShortTable or
    // ManualOrderShortDel.
    DbFailureSite site = procedureSite(u"DeleteOrderShortCurrent");
    site.ownMessage = QStringLiteral("ОШИБКА! Не удалось удалить запись из таблицы ORDERSSHORTCURRENT");
    write(Q::QueryDEL, site,
          {QStringLiteral("delete from ORDERSSHORTCURRENT"),
           QStringLiteral("where IDSHORT=:idshort AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
          {{u"idshort", idShort}, {u"valpair", pair}, {u"birza", birza}});
}

// Runs two separate writes, not one transaction. Once the first has taken effect, the tests on
// ORDERSSHORTCURRENT no longer find this short, even while its orders are still being deleted.
void DeleteShortTable(const QString& pair, const QString& idShort, const QString& birza)
{
    DeleteOrderShortCurrent(idShort, pair, birza);
    // The order rows go even when the base row stays: a half-deleted short must not keep its ladder.
    write(Q::QueryDEL, procedureSite(u"DeleteShortTable"),
          {QStringLiteral("delete from ORDERBUYSHORT"),
           QStringLiteral("where IDSHORT=:idshort AND BIRZA=:birza AND VALUTNAYAPARA=:valpair")},
          {{u"idshort", idShort}, {u"birza", birza}, {u"valpair", pair}});
}

// IDSHORT is part of the condition, so an order is removed only from the named short, and the base
// row stays. An order id without a row deletes nothing, which SQL does not treat as an error.
void ManualOrderShortDel(const QString& idShort, const QString& orderId, const QString& pair, const QString& birza)
{
    write(Q::QueryDEL, procedureSite(u"ManualOrderShortDel"),
          {QStringLiteral("delete from ORDERBUYSHORT"),
           QStringLiteral("where IDSHORT=:idshort AND ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
          {{u"idshort", idShort}, {u"orderid", orderId}, {u"valpair", pair}, {u"birza", birza}});
}

// `kind` is the state wanted: "sell" stores "Да", "buy" stores "Нет", and any other text writes
// nothing. The condition has no IDSHORT, so the pair's rows with this order id change in whichever
// short they stand.
void ChangeOrderShortSellState(const QString& orderId, const QString& pair, const QString& birza, const QString& kind)
{
    QStringView sell;
    if (kind == u"sell")
        sell = Yes;
    else if (kind == u"buy")
        sell = No;
    else
        return;
    write(Q::QueryUpdate, procedureSite(u"ChangeOrderShortSellState"),
          {QStringLiteral("update ORDERBUYSHORT"), QStringLiteral("set SELL=:sell"),
           QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
          {{u"sell", sell}, {u"orderid", orderId}, {u"valpair", pair}, {u"birza", birza}});
}

// The long row is found by ORDERIDSELL, so that id must already be stored in ORDERBUY; called
// earlier, the update would match no row and change nothing.
void ShortDisableUpdateTrailingStopAndStopLoss(const QString& pair, const QString& birza, const QString& orderIdSell,
                                               const QString& stopLoss, const QString& trailingPrice)
{
    write(Q::QueryUpdate, procedureSite(u"ShortDisableUpdateTrailingStopAndStopLoss"),
          {QStringLiteral("update ORDERBUY"), QStringLiteral("set STOPLOSS=:stoploss,TRAILINGPRICE=:trailingprice"),
           QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERIDSELL=:orderidsell")},
          {{u"stoploss", stopLoss},
           {u"trailingprice", trailingPrice},
           {u"valpair", pair},
           {u"birza", birza},
           {u"orderidsell", orderIdSell}});
}
