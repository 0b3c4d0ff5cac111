#include "trading/openorders/OpenOrdersTable.h"

#include "database/Accessor.h"
#include "database/AccessorPrefetch.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/fb/Counters.h"
#include "database/fb/Query.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderCancel.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/log/OnceLines.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/openorders/AutoCancelBuy.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/ordercreate/OrderIdStrings.h"
#include "trading/prices/CurrentPriceWindow.h"

#include <QtCore/qhash.h>
#include <QtCore/qset.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace {

using accessor::Definition;
using Q = TDM::Q;

constexpr QStringView WhereOrder = u"where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza";
constexpr QStringView WherePairBirza = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza";

constexpr Definition OrderExist{
    .name = u"GetOpenOrdersExist", .select = u"select count(ORDERID) from OPENORDERS", .where = WhereOrder};
// The row test of OpenOrdersAdd reads the values a second sighting may change, under the row test's name.
constexpr accessor::SetWise StoredValuesRows{
    .select = u"select ORDERID,VALUTNAYAPARA,PRICE,QUANTITY,AMOUNT,STOPLOSS,TRAILINGSTOP from OPENORDERS",
    .where = u"where BIRZA=:birza",
    .keys = {u"orderid", u"valpair"}};
constexpr Definition StoredValues{.name = u"GetOpenOrdersExist",
                                  .select = u"select PRICE,QUANTITY,AMOUNT,STOPLOSS,TRAILINGSTOP from OPENORDERS",
                                  .where = WhereOrder,
                                  .setWise = &StoredValuesRows};
constexpr QStringView CountTypeName = u"GetCountOrdersBirzaBD";
// Every pair's counts by type at once, for a refresh that shows a pair's counts on each call: kept on the thread
// while OPENORDERS is unwritten.
constexpr accessor::SetWise CountTypeRows{
    .select = u"select VALUTNAYAPARA,TYPEORDER,count(VALUTNAYAPARA) from OPENORDERS",
    .where = u"where BIRZA=:birza",
    .groupBy = u"group by VALUTNAYAPARA,TYPEORDER",
    .keys = {u"valpair", u"type"}};
constexpr Definition CountTypePair{.name = CountTypeName,
                                   .select = u"select count(VALUTNAYAPARA) from OPENORDERS",
                                   .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND TYPEORDER=:type",
                                   .pair = Q::QueryOpenOrders,
                                   .report = DbReport::DetailOnly,
                                   .setWise = &CountTypeRows};
constexpr Definition CountTypeBirza{.name = CountTypeName,
                                    .select = u"select count(VALUTNAYAPARA) from OPENORDERS",
                                    .where = u"where TYPEORDER=:type AND BIRZA=:birza",
                                    .pair = Q::QueryOpenOrders,
                                    .report = DbReport::DetailOnly};
constexpr Definition CountPair{.name = u"GetCountOpenOrdersValPair",
                               .select = u"select count(VALUTNAYAPARA) from OPENORDERS",
                               .where = WherePairBirza};
constexpr Definition PairOrderIds{
    .name = u"GetCountOpenOrdersValPair", .select = u"select ORDERID from OPENORDERS", .where = WherePairBirza};
constexpr QStringView QuantityName = u"GetQuantityOpenOrders";
// An open order counts in this folder's deposit only when one of its own rows names it: a second program folder on
// the same account lists the first one's orders too, and must not take their amounts out of its own deposit. The id
// indexes find the row; "||''" keeps the indexes led by the pair or the exchange, which hold every row of the pair or
// of the exchange, out of the plan.
#define KORVEX_OWN_OPEN_ORDER                                                                                          \
    u" AND (exists (select 1 from ORDERBUY b where b.VALUTNAYAPARA||''=OPENORDERS.VALUTNAYAPARA AND "                  \
    u"b.BIRZA||''=OPENORDERS.BIRZA AND (b.ORDERID=OPENORDERS.ORDERID OR b.ORDERIDSELL=OPENORDERS.ORDERID))"            \
    u" OR exists (select 1 from ORDERBUYSHORT s where s.BIRZA=OPENORDERS.BIRZA AND s.ORDERID=OPENORDERS.ORDERID)"      \
    u" OR exists (select 1 from ORDERSSHORTCURRENT c where c.BIRZA=OPENORDERS.BIRZA AND "                              \
    u"c.ORDERID=OPENORDERS.ORDERID)"                                                                                   \
    u" OR exists (select 1 from ORDERBUYPUMP p where p.BIRZA=OPENORDERS.BIRZA AND (p.ORDERID=OPENORDERS.ORDERID OR "   \
    u"p.ORDERIDSELL=OPENORDERS.ORDERID))"                                                                              \
    u" OR exists (select 1 from MINIMAL m where m.BIRZA=OPENORDERS.BIRZA AND m.ORDERID=OPENORDERS.ORDERID))"
constexpr accessor::SetWise QuantityRowsRows{.select = u"select VALUTNAYAPARA,AMOUNT,TYPEORDER from OPENORDERS",
                                             .where = u"where BIRZA=:birza" KORVEX_OWN_OPEN_ORDER,
                                             .keys = {u"valpair"}};
constexpr Definition QuantityRows{.name = QuantityName,
                                  .select = u"select AMOUNT,TYPEORDER from OPENORDERS",
                                  .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza" KORVEX_OWN_OPEN_ORDER,
                                  .setWise = &QuantityRowsRows};
#undef KORVEX_OWN_OPEN_ORDER
// The rows that decide whether an open order is this folder's own.
const std::pair<QStringView, QStringList> OwnOrderColumns[] = {
    {u"ORDERBUY", {QStringLiteral("ORDERID"), QStringLiteral("ORDERIDSELL"), QStringLiteral("VALUTNAYAPARA"),
                   QStringLiteral("BIRZA")}},
    {u"ORDERBUYSHORT", {QStringLiteral("ORDERID"), QStringLiteral("BIRZA")}},
    {u"ORDERSSHORTCURRENT", {QStringLiteral("ORDERID"), QStringLiteral("BIRZA")}},
    {u"ORDERBUYPUMP", {QStringLiteral("ORDERID"), QStringLiteral("ORDERIDSELL"), QStringLiteral("BIRZA")}},
    {u"MINIMAL", {QStringLiteral("ORDERID"), QStringLiteral("BIRZA")}},
};

// Tries of GetCountOrdersBirzaBD when its count cannot be read after the statement ran.
constexpr int CountReadTries = 3;

const QString ResyncLine = QStringLiteral("Синхронизация текущих открытых ордеров");

// Set on the thread whose OpenOrdersAdd re-cancels a listed order, for the fresh copy it nests.
thread_local bool reCancelRunning = false;

void setOrderParams(fb::Query& q, const QString& orderId, const QString& valPair, const QString& birza)
{
    q.setParam(u"orderid", orderId);
    q.setParam(u"valpair", valPair);
    q.setParam(u"birza", birza);
}

bool readsPerPair(const QString& birza)
{
    return birza == u"YOBIT" || birza == u"KUNA";
}

// A fresh copy of the exchange's open orders: per pair where the exchange lists them per pair, whole elsewhere; an
// exchange outside the five gets none.
void reReadOpenOrders(const QString& valPair, const QString& birza)
{
    if (readsPerPair(birza))
        UpdateStatValParAndOpenOrders(valPair, birza, false);
    else if (birza == u"EXMO" || birza == u"BINANCE" || birza == u"HITBTC")
        UpdateStatValParAndOpenOrders(QString(), birza, false);
}

// The rows dropped and taken again from the exchange, the views holding what they showed meanwhile.
void resync(const QString& valPair, const QString& birza, bool pauseBeforeReading)
{
    const OpenOrdersRecopy recopy;
    OpenOrdersResync = true;
    AddLog(ResyncLine);
    OpenOrdersClearForReRead(valPair, birza);
    OpenOrdersResync = false;
    if (pauseBeforeReading)
        http::pauseFor(http::Wait::PauseApi);
    reReadOpenOrders(valPair, birza);
}

// The order was cancelled before and must not stay open: cancel it again (its row goes with the cancel), clear the
// table and take a fresh copy.
void reCancel(const QString& orderId, const QString& valPair, const QString& birza)
{
    // Reset on every way out: an exception of the nested parse must not leave this thread unable to re-cancel.
    struct Running
    {
        Running() { reCancelRunning = true; }
        ~Running() { reCancelRunning = false; }
    } running;
    TrashOrderRecancel = true;
    AddLog(QStringLiteral("ОШИБКА! По валютной паре %1 в открытых ордерах имеется ордер %2, который ранее был отменен. "
                          "Повторная отмена ордера"),
           {valPair, orderId});
    http::pauseFor(http::Wait::PauseApi);
    exchanges::ResendLoop loop;
    loop.pass = [&] {
        exchanges::PassOutcome outcome;
        GetOrderCencel(orderId, valPair, birza, false, true, &outcome);
        return outcome;
    };
    loop.pause = http::Wait::PauseApi;
    loop.counter = &CountErrorAPI;
    exchanges::resendApi(loop);
    http::pauseFor(http::Wait::PauseApi);
    resync(valPair, birza, true);
}

// " QUOTE" goes in front of every ")" of a stop-loss text that holds both parentheses.
QString stopLossText(const QString& stopLoss, const QString& valPair)
{
    if (!stopLoss.contains(u'(') || !stopLoss.contains(u')'))
        return stopLoss;
    QString text = stopLoss;
    return text.replace(QStringLiteral(")"), u' ' + valPair.section(u'/', 1) + u')');
}

// Sorted without regard to case; an id already there is added again beside it.
void addActiveShort(const QString& orderId)
{
    HomeForm.SLOrderActiveShort.with([&](QStringList& list) {
        const auto place = std::upper_bound(list.begin(), list.end(), orderId, [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        list.insert(place, orderId);
    });
}

void removeLastActiveShort(const QString& orderId)
{
    HomeForm.SLOrderActiveShort.with([&](QStringList& list) {
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            if (list.at(i) == orderId) {
                list.removeAt(i);
                return;
            }
    });
}

} // namespace

namespace {

struct RowChange
{
    const OpenOrderValues* order;
    QString stopText;
    bool insert;
};

// The stored price, quantity, amount and texts of the order's row; none when it has no row.
std::optional<QStringList> storedValues(const QString& orderId, const QString& valPair, const QString& birza)
{
    const std::optional<std::vector<accessor::Row>> rows =
        accessor::readRows(StoredValues, {{u"orderid", orderId}, {u"valpair", valPair}, {u"birza", birza}}, 1);
    if (!rows || rows->empty())
        return std::nullopt;
    QStringList stored;
    for (const std::optional<QString>& field : rows->front())
        stored.append(field.value_or(QString()));
    return stored;
}

enum class Stored { None, Equal, Changed };

using StoredFields = std::array<const QString*, 5>;

bool sameValues(const StoredFields& values, const QStringList& stored)
{
    return stored.size() == qsizetype(values.size()) &&
           std::equal(values.begin(), values.end(), stored.begin(),
                      [](const QString* value, const QString& before) { return *value == before; });
}

// How the order's stored row stands to `values` (in StoredValues' column order; a Null field equals an empty value).
// Rows the refresh holds are compared where they lie: most sightings change nothing, and a copy per order costs.
Stored storedState(const QString& orderId, const QString& valPair, const QString& birza, const StoredFields& values)
{
    const std::vector<accessor::Row>* held =
        accessor::prefetch::rowsOf(StoredValues, {{u"orderid", orderId}, {u"valpair", valPair}, {u"birza", birza}}, {});
    if (!held) {
        const std::optional<QStringList> stored = storedValues(orderId, valPair, birza);
        if (!stored)
            return Stored::None;
        return sameValues(values, *stored) ? Stored::Equal : Stored::Changed;
    }
    if (held->empty())
        return Stored::None;
    const accessor::Row& row = held->front();
    if (row.size() != values.size())
        return Stored::Changed;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (row[i] ? *row[i] != *values[i] : !values[i]->isEmpty())
            return Stored::Changed;
    }
    return Stored::Equal;
}

bool writeRows(const std::vector<RowChange>& changes, const QString& birza)
{
    if (changes.empty())
        return true;
    DbFailureSite site;
    site.tag = procedureTag(u"OpenOrdersAdd");
    return accessor::runRoutine(Q::QueryUpdate, site, [&](fb::Query& q, fb::Transaction& t) {
        for (const RowChange& change : changes) {
            const OpenOrderValues& o = *change.order;
            if (change.insert) {
                accessor::execLines(
                    q,
                    {QStringLiteral("insert into OPENORDERS (ORDERID,DATETIME,VALUTNAYAPARA,TYPEORDER,PRICE,QUANTITY,"
                                    "AMOUNT,STOPLOSS,TRAILINGSTOP,BIRZA)"),
                     QStringLiteral("values (:ORDERID,:DATETIME,:VALUTNAYAPARA,:TYPEORDER,:PRICE,:QUANTITY,:AMOUNT,"
                                    ":STOPLOSS,:TRAILINGSTOP,:BIRZA)")},
                    [&](fb::Query& p) {
                        p.setParam(u"ORDERID", o.orderId);
                        p.setParam(u"DATETIME", o.time);
                        p.setParam(u"VALUTNAYAPARA", o.pair);
                        p.setParam(u"TYPEORDER", o.type);
                        p.setParam(u"PRICE", o.price);
                        p.setParam(u"QUANTITY", o.quantity);
                        p.setParam(u"AMOUNT", o.amount);
                        p.setParam(u"STOPLOSS", change.stopText);
                        p.setParam(u"TRAILINGSTOP", o.trailingStop);
                        p.setParam(u"BIRZA", birza);
                    });
            } else {
                accessor::execLines(q,
                                    {QStringLiteral("update OPENORDERS"),
                                     QStringLiteral("set PRICE=:PRICE,QUANTITY=:QUANTITY,AMOUNT=:AMOUNT,"
                                                    "STOPLOSS=:STOPLOSS,TRAILINGSTOP=:TRAILINGSTOP"),
                                     WhereOrder.toString()},
                                    [&](fb::Query& p) {
                                        p.setParam(u"PRICE", o.price);
                                        p.setParam(u"QUANTITY", o.quantity);
                                        p.setParam(u"AMOUNT", o.amount);
                                        p.setParam(u"STOPLOSS", change.stopText);
                                        p.setParam(u"TRAILINGSTOP", o.trailingStop);
                                        setOrderParams(p, o.orderId, o.pair, birza);
                                    });
            }
        }
        if (t.active())
            t.commit();
        q.close();
    });
}

// Orders [from, to) of the answer, none of them to be re-cancelled: the changed rows, then the short list and the
// realised deposits. A sighting that changes nothing of a stored row writes nothing: most sightings are such.
void storeRun(const std::vector<OpenOrderValues>& orders, std::size_t from, std::size_t to, const QString& birza)
{
    TrashOrderRecancel = false;
    if (from >= to)
        return;
    std::vector<RowChange> changes;
    // An order listed twice meets the row its first sighting writes.
    QHash<QString, QStringList> written;
    for (std::size_t i = from; i < to; ++i) {
        const OpenOrderValues& o = orders[i];
        const QString stopText = stopLossText(o.stopLoss, o.pair);
        const StoredFields values{&o.price, &o.quantity, &o.amount, &stopText, &o.trailingStop};
        const QString key = written.isEmpty() ? QString() : o.orderId + u'\x1f' + o.pair;
        const auto seen = written.isEmpty() ? written.cend() : written.constFind(key);
        Stored stored = Stored::None;
        if (seen != written.cend()) {
            stored = sameValues(values, *seen) ? Stored::Equal : Stored::Changed;
        } else {
            stored = storedState(o.orderId, o.pair, birza, values);
        }
        if (stored == Stored::Equal)
            continue;
        changes.push_back({&o, stopText, stored == Stored::None});
        written.insert(key.isEmpty() ? o.orderId + u'\x1f' + o.pair : key,
                       QStringList{o.price, o.quantity, o.amount, stopText, o.trailingStop});
    }
    if (!writeRows(changes, birza))
        return;

    // Entries of each sell's pair in the traded list, which may hold a pair more than once; counted for these pairs
    // alone, as a one-pair read comes every pair step.
    QHash<QString, qsizetype> traded;
    for (std::size_t i = from; i < to; ++i) {
        if (orders[i].type == u"sell")
            traded.insert(orders[i].pair, 0);
    }
    if (!traded.isEmpty()) {
        for (const QString& pair : SLValutnayaParaTrade.get()) {
            const auto entry = traded.find(pair);
            if (entry != traded.end())
                ++*entry;
        }
    }
    QStringList pairs;
    for (std::size_t i = from; i < to; ++i) {
        const OpenOrderValues& o = orders[i];
        pairs << o.pair;
        if (o.type != u"sell")
            continue;
        const qsizetype entries = traded.value(o.pair, 0);
        if (entries > 0 && GetCheckShortOrderSellID(o.pair, o.orderId, birza)) {
            for (qsizetype k = 0; k < entries; ++k)
                addActiveShort(o.orderId);
        }
    }
    pairs.removeDuplicates();
    UpdateDepoReleasedFromOpenOrders(pairs, birza);
    if (!changes.empty()) {
        QStringList changed;
        for (const RowChange& change : changes)
            changed << change.order->pair;
        changed.removeDuplicates();
        followPanelPairOrders(changed, birza);
    }
}

} // namespace

void OpenOrdersStore(const std::vector<OpenOrderValues>& orders, const QString& birza)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const OpenOrderValues& o = orders[i];
        // Inside a re-cancel the order is still open on the exchange: it is stored like any other, and the next pass
        // cancels it again, so a cancel that keeps failing nests no deeper.
        if (reCancelRunning || !GetExistTrashOrder(o.pair, birza, o.orderId))
            continue;
        storeRun(orders, from, i, birza);
        reCancel(o.orderId, o.pair, birza);
        storeRun(orders, i, i + 1, birza);
        from = i + 1;
    }
    storeRun(orders, from, orders.size(), birza);
}

void OpenOrdersAdd(const QString& orderId, const QString& dateTime, const QString& valPair, const QString& typeOrder,
                   const QString& price, const QString& quantity, const QString& amount, const QString& stopLoss,
                   const QString& trailingStop, const QString& birza)
{
    OpenOrdersStore(
        {OpenOrderValues{orderId, dateTime, valPair, typeOrder, price, quantity, amount, stopLoss, trailingStop}},
        birza);
}

namespace ordertable {

void OpenOrdersDel(const QString& orderId, const QString& valPair, const QString& birza)
{
    const bool buy = GetOpenOrdersType(orderId, valPair, birza) == u"buy";
    double rest = 0;
    if (buy)
        rest = std::max(0.0, GetDepoReleased(valPair, birza) - GetOpenOrdersBuyDepo(orderId, valPair, birza));

    DbFailureSite site;
    site.tag = procedureTag(u"OpenOrdersDel");
    if (!accessor::runStatement(Q::QueryDEL, site, {QStringLiteral("delete from OPENORDERS"), WhereOrder.toString()},
                                [&](fb::Query& q) { setOrderParams(q, orderId, valPair, birza); }))
        return;
    removeLastActiveShort(orderId);
    // A sell leaves the pair's buys open: their amount stays engaged, so the deposit is taken from the rows left.
    if (buy)
        DepoReleasedChange(valPair, birza, false, rest, false, QString());
    else
        UpdateDepoReleasedFromOpenOrders(valPair, birza);
    OrderIDSTRINGAddORDel(orderId, QString(), valPair, QString(), birza, QStringLiteral("del"));
    followPanelPairOrders({valPair}, birza);
}

} // namespace ordertable

void OpenOrdersClear(const QString& valPair)
{
    DbFailureSite site;
    site.tag = procedureTag(u"OpenOrdersClear");
    site.report = DbReport::DetailOnly;
    QStringList lines{QStringLiteral("delete from OPENORDERS")};
    if (!valPair.isEmpty())
        lines << QStringLiteral("where VALUTNAYAPARA=:valpair");
    // The rows and the deposit they engage go in one forced commit: each run starts with this clear.
    const QString active = ActiveBirzaName.get();
    if (!DepoReleasedZeroWith(valPair, active, valPair.isEmpty(), site, [&](fb::Query& q) {
            accessor::execLines(q, lines, [&](fb::Query& p) {
                if (!valPair.isEmpty())
                    p.setParam(u"valpair", valPair);
            });
        }))
        return;
    HomeForm.SLOrderActiveShort.set({});
    followPanelPairOrders(valPair.isEmpty() ? QStringList() : QStringList{valPair}, active);
}

void OpenOrdersClearForReRead(const QString& valPair, const QString& birza)
{
    OpenOrdersClear(readsPerPair(birza) ? valPair : QString());
}

namespace {

std::atomic<int> recopies{0};
// Copies and placements under way, and how many began or ended: a view's read is the table as it stands only while
// both stay as they were when it began.
std::atomic<int> changesUnderWay{0};
std::atomic<std::uint64_t> changesSeen{0};
// Held by a view's draw; a placement's start takes it, so the exchange cannot change under a draw in progress.
std::mutex drawMutex;

void changeBegins()
{
    ++changesUnderWay;
    ++changesSeen;
}

void changeEnds()
{
    --changesUnderWay;
    ++changesSeen;
}

} // namespace

OpenOrdersRecopy::OpenOrdersRecopy()
{
    ++recopies;
    changeBegins();
}

OpenOrdersRecopy::~OpenOrdersRecopy()
{
    changeEnds();
    --recopies;
}

bool openOrdersRecopying()
{
    return recopies.load() > 0;
}

OpenOrdersPlacing::OpenOrdersPlacing()
{
    const std::lock_guard lock(drawMutex);
    changeBegins();
}

OpenOrdersPlacing::~OpenOrdersPlacing()
{
    changeEnds();
}

std::uint64_t openorders::changeMark()
{
    return changesSeen.load();
}

bool openorders::drawSettled(std::uint64_t mark, const std::function<void()>& draw)
{
    const std::lock_guard lock(drawMutex);
    if (changesUnderWay.load() > 0 || changesSeen.load() != mark)
        return false;
    draw();
    return true;
}

bool GetOpenOrdersExist(const QString& orderId, const QString& valPair, const QString& birza)
{
    return accessor::readExists(OrderExist, {{u"orderid", orderId}, {u"valpair", valPair}, {u"birza", birza}});
}

quint16 GetCountOrdersBirzaBD(const QString& valPair, const QString& typeOrder, const QString& birza)
{
    if (!valPair.isEmpty()) {
        const std::vector<accessor::Row>* held = accessor::prefetch::rowsOf(
            CountTypePair, {{u"valpair", valPair}, {u"birza", birza}, {u"type", typeOrder}}, {});
        // Keys equal up to trailing blanks count together, as the statement's comparison counts them.
        if (held) {
            int sum = 0;
            for (const accessor::Row& row : *held)
                sum += row.empty() || !row.front() ? 0 : row.front()->toInt();
            return static_cast<quint16>(sum);
        }
    }
    for (int attempt = 0; attempt < CountReadTries; ++attempt) {
        std::optional<int> count;
        auto read = [&](fb::Query& q) {
            try {
                count = q.asInteger(0);
            } catch (const std::exception&) { // the field did not read: the statement runs again
            }
        };
        const bool ran =
            valPair.isEmpty()
                ? accessor::runFrame(CountTypeBirza, {{u"type", typeOrder}, {u"birza", birza}}, {}, read)
                : accessor::runFrame(CountTypePair, {{u"valpair", valPair}, {u"birza", birza}, {u"type", typeOrder}},
                                     {}, read);
        if (!ran)
            return 0;
        if (count)
            return static_cast<quint16>(*count);
    }
    return 0;
}

quint16 GetCountOpenOrdersValPair(const QString& valPair, const QString& birza)
{
    return static_cast<quint16>(accessor::readCount(CountPair, {{u"valpair", valPair}, {u"birza", birza}}));
}

namespace {

bool buysCount()
{
    return GetConfValue(conf::section::core, conf::key::SummOrdersBuy, u"true") == u"true";
}

// GetQuantityOpenOrders with the setting read by the caller (once for many pairs).
double quantityOpenOrders(const QString& valPair, const QString& birza, const std::function<bool()>& all)
{
    // Every row of the pair, not a count and then as many rows: one read of the own orders instead of two, and an
    // order stored between the two no longer cuts another from the sum.
    const std::optional<std::vector<accessor::Row>> rows =
        accessor::readRows(QuantityRows, {{u"valpair", valPair}, {u"birza", birza}});
    if (!rows || rows->empty())
        return 0;
    const bool withBuys = all();
    double sum = 0;
    for (const accessor::Row& row : *rows) {
        if (!withBuys && row[1].value_or(QString()) == u"buy")
            continue;
        if (row[0])
            sum += numbers::parse(*row[0]);
    }
    return sum;
}

} // namespace

double GetQuantityOpenOrders(const QString& valPair, const QString& birza)
{
    return quantityOpenOrders(valPair, birza, buysCount);
}

void UpdateDepoReleasedFromOpenOrders(const QString& valPair, const QString& birza)
{
    UpdateDepoReleasedFromOpenOrders(QStringList{valPair}, birza);
}

namespace {

// The pairs whose stored realised deposit was last found equal to their open orders' sum, with the write generation
// read before that look: while nothing has written the rows either side reads, a pair in it needs no look again.
struct SettledDeposits
{
    QString birza;
    bool withBuys = true;
    std::uint64_t generation = 0;
    QSet<QString> pairs;
};

std::mutex settledMutex;
SettledDeposits settled;

const QStringList OpenOrdersReadColumns{QStringLiteral("ORDERID"), QStringLiteral("VALUTNAYAPARA"),
                                        QStringLiteral("TYPEORDER"), QStringLiteral("AMOUNT"), QStringLiteral("BIRZA")};
const QStringList DepositReadColumns{QStringLiteral("VALPAIR"), QStringLiteral("BIRZA"),
                                     QStringLiteral("DEPOREALISED")};

bool settledSince(std::uint64_t generation)
{
    if (fb::lastWriteTo(u"OPENORDERS", OpenOrdersReadColumns) > generation ||
        fb::lastWriteTo(u"VALUTNAYAPARA", DepositReadColumns) > generation)
        return false;
    for (const auto& [table, columns] : OwnOrderColumns)
        if (fb::lastWriteTo(table, columns) > generation)
            return false;
    return true;
}

} // namespace

void UpdateDepoReleasedFromOpenOrders(const QStringList& pairs, const QString& birza)
{
    if (pairs.isEmpty())
        return;
    const std::uint64_t generation = fb::writeGeneration();
    const bool withBuys = buysCount();
    QSet<QString> known;
    std::uint64_t knownSince = generation;
    {
        std::lock_guard lock(settledMutex);
        if (settled.birza == birza && settled.withBuys == withBuys && settledSince(settled.generation)) {
            known = settled.pairs;
            knownSince = settled.generation;
        }
    }
    std::vector<std::pair<QString, double>> changed;
    QSet<QString> equal;
    for (const QString& pair : pairs) {
        if (known.contains(pair))
            continue;
        const double sum = quantityOpenOrders(pair, birza, [withBuys] { return withBuys; });
        // Every sighting of every order lands here, mostly with nothing changed: an equal value is not written
        // again, which spares a committed write per order and answer.
        bool unchanged = false;
        try {
            unchanged = GetDepoReleased(pair, birza) == numbers::parse(numbers::format(sum, u"0.########"));
        } catch (const numbers::NumberFormatError&) { // a stored text that is no number is written over
        }
        if (unchanged)
            equal.insert(pair);
        else
            changed.emplace_back(pair, sum);
    }
    DepoReleasedSet(changed, birza);
    // Any write since the generation kept (this call's own among them) makes the next call look at every pair again.
    known.unite(equal);
    std::lock_guard lock(settledMutex);
    settled = {birza, withBuys, knownSince, std::move(known)};
}

namespace {

// In emulation the virtual book is the exchange: an order of the table that the book has filled or cancelled is
// gone as the program's own fill is, not a difference between the table and the exchange. Returns how many went.
int dropClosedVirtualOrders(const QString& valPair, const QString& birza, int inTable)
{
    const std::optional<std::vector<accessor::Row>> ids =
        accessor::readRows(PairOrderIds, {{u"valpair", valPair}, {u"birza", birza}}, inTable);
    if (!ids)
        return 0;
    int dropped = 0;
    for (const accessor::Row& row : *ids) {
        const QString id = row[0].value_or(QString());
        if (!virtualorders::isVirtualId(id))
            continue;
        const std::optional<virtualorders::VirtualOrder> order = virtualorders::findOrder(id);
        if (order && order->state != virtualorders::State::Open && virtualorders::answersInEmulation(*order)) {
            ordertable::OpenOrdersDel(id, valPair, birza);
            ++dropped;
        }
    }
    return dropped;
}

} // namespace

void CheckOpenOrdersDBAndGrid(const QString& valPair, const QString& birza)
{
    int inTable = GetCountOpenOrdersValPair(valPair, birza);
    if (inTable == 0)
        return;
    const QVector<OpenOrdersWorkTable::Row> rows = HomeForm.SG.rows();
    int inGrid = 0;
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (QString(rows.at(i)[OpenOrdersWorkTable::Pair]).replace(u'_', u'/') == valPair)
            ++inGrid;
    const QString differenceKey = QStringLiteral("open-orders-difference|") + birza + u'|' + valPair;
    if (inGrid == inTable) {
        oncelines::forget(differenceKey);
        return;
    }
    if (EmulationMode.load() && dropClosedVirtualOrders(valPair, birza, inTable) > 0) {
        inTable = GetCountOpenOrdersValPair(valPair, birza);
        if (inTable == 0 || inGrid == inTable)
            return;
    }
    // Fewer orders at the exchange than in the table is an order filled or cancelled before the table followed, as
    // after any ordinary fill: the resynchronisation books it, no error. More at the exchange is one: told when it
    // begins and when the counts change.
    if (inGrid > inTable &&
        oncelines::changed(differenceKey, QString::number(inGrid) + u'/' + QString::number(inTable)))
        AddLog(QStringLiteral("ОШИБКА! По валютной паре %1 идет расхождение в открытых ордерх между БД и биржей. "
                              "Будет сделана проверка открытых ордеров."),
               {valPair});
    resync(valPair, birza, false);
}

void installOpenOrdersTable()
{
    setOpenOrdersDelHook(&ordertable::OpenOrdersDel);
}
