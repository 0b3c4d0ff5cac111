/*
 * Keeps virtual orders in the VIRTUALORDERS table and fills open ones when the market reaches
 * their price. recordOrder adds the row, and a limit order is also remembered in memory, where
 * checkFills compares it with the board without asking the database. The table has the last word:
 * fills and cancellations change a row only while its STATE is still open, so of two competing
 * changes one wins. keptMutex guards the memory and is released during database calls, so the kept
 * list may lag behind the table and is corrected after each update.
 */
#include "exchanges/virtual/VirtualOrderBook.h"

#include "core/Clock.h"
#include "database/Accessor.h"
#include "database/fb/Query.h"
#include "exchanges/ActiveBirza.h"
#include "services/Globals.h"
#include "services/Numbers.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qhash.h>

#include <mutex>

namespace virtualorders {

namespace {

using Q = TDM::Q;

// These words are stored in the STATE column and compared when rows are read, so changing one
// would orphan the rows already written.
const QString OpenWord = QStringLiteral("open");
const QString FilledWord = QStringLiteral("filled");
const QString CancelledWord = QStringLiteral("cancelled");

// A booking's order may still be uncommitted, or rolled back, when a fill check first reaches it: it is kept for
// this many checks that found it not open before it is taken as gone.
constexpr int PendingTries = 3;

// rowOf reads the columns by position, so a change of their order here must be made there too. The
// two datediff columns turn the stored UTC times into Unix seconds.
const QString& selectColumns()
{
    static const QString text = QStringLiteral(
        "select ORDERID,VALUTNAYAPARA,BIRZA,TYPEORDER,KIND,PRICE,QUANTITY,STATE,PUMP,"
        "datediff(second from timestamp '1970-01-01 00:00:00' to PLACED),"
        "datediff(second from timestamp '1970-01-01 00:00:00' to FILLED) from VIRTUALORDERS");
    return text;
}

// Any word other than the two tested reads as open.
State stateOf(const QString& word)
{
    if (word == FilledWord)
        return State::Filled;
    if (word == CancelledWord)
        return State::Cancelled;
    return State::Open;
}

VirtualOrder rowOf(const fb::Query& q)
{
    VirtualOrder order;
    order.orderId = q.asString(0);
    order.pair = q.asString(1);
    order.birza = q.asString(2);
    order.side = q.asString(3);
    order.kind = q.asString(4);
    order.price = q.asString(5);
    order.quantity = q.asString(6);
    order.state = stateOf(q.asString(7));
    // "True" must match the text that recordOrder stores through BoolToStrTrueFalse.
    order.pump = q.asString(8) == u"True";
    order.placed = q.isNull(9) ? 0 : q.asString(9).toLongLong();
    // An order not filled yet has a null FILLED, which becomes 0.
    order.filled = q.isNull(10) ? 0 : q.asString(10).toLongLong();
    return order;
}

// The program clock as the book stores it (UTC) and as its answers give it (Unix seconds).
struct Now
{
    QString text;
    qint64 seconds = 0;
};
Now now()
{
    const qint64 msecs = core::clock::utcMsecs();
    // The fraction is cut off so that both forms name the same second: 5999 ms gives the text
    // 1970-01-01 00:00:05 and the number 5.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecs - msecs % 1000, Qt::UTC);
    return {utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), msecs / 1000};
}

// ---------------------------------------------------------------- the open orders kept for the fill check

struct KeptOrder
{
    QString orderId;
    bool buy = false;
    double price = 0;
    int pendingTries = 0; // > 0: recorded by a booking whose commit was not seen yet
};

// By exchange, then by pair. Guarded by keptMutex; `loaded` tells whether the book was read since the start.
std::mutex keptMutex;
QHash<QString, QHash<QString, std::vector<KeptOrder>>> kept;
bool loaded = false;

// Without a readable price or a known side there is nothing to compare with the board, so such an
// order is not kept.
std::optional<KeptOrder> keptOf(const QString& orderId, const QString& side, const QString& price)
{
    const std::optional<double> value = numbers::tryParse(price);
    if (!value || (side != u"buy" && side != u"sell"))
        return std::nullopt;
    return KeptOrder{orderId, side == u"buy", *value, 0};
}

// The caller holds keptMutex. An order already known is left as it is, so a load that meets a
// freshly recorded order does not reset its pendingTries.
void keep(const QString& birza, const QString& pair, KeptOrder order)
{
    std::vector<KeptOrder>& list = kept[birza][pair];
    for (const KeptOrder& known : list)
        if (known.orderId == order.orderId)
            return;
    list.push_back(std::move(order));
}

// The caller holds keptMutex. Only the id is known, so every exchange and pair is searched.
void forget(const QString& orderId)
{
    for (auto& pairs : kept) {
        for (auto& list : pairs) {
            std::erase_if(list, [&](const KeptOrder& o) { return o.orderId == orderId; });
        }
    }
}

// Reads the open orders of the book once per process; the orders kept before (recorded meanwhile) stay.
bool ensureLoaded()
{
    {
        // This lock ends before the query, so the database read does not block recordings. Two
        // threads may then both read the book; keep drops the duplicates.
        std::lock_guard lock(keptMutex);
        if (loaded)
            return true;
    }
    std::vector<VirtualOrder> open;
    const bool read = accessor::runQuery(
        Q::QuerySelect, {.tag = procedureTag(u"VirtualOrdersLoad")},
        {selectColumns(), QStringLiteral("where STATE=:state")},
        [](fb::Query& q) { q.setParam(u"state", OpenWord); },
        [&](fb::Query& q) {
            for (; !q.eof(); q.next())
                open.push_back(rowOf(q));
        });
    // loaded stays false, so the next fill check tries again.
    if (!read)
        return false;
    std::lock_guard lock(keptMutex);
    // An order cancelled since the read may still be added here. When its price is first crossed,
    // the update in checkFills finds no open row and the entry is dropped, as its pendingTries is
    // 0.
    for (const VirtualOrder& order : open) {
        if (std::optional<KeptOrder> k = keptOf(order.orderId, order.side, order.price))
            keep(order.birza, order.pair, std::move(*k));
    }
    loaded = true;
    return true;
}

// A copy of what the update needs, so that the lock can be released before the database is called.
struct Candidate
{
    QString orderId;
    QString pair;
};

} // namespace

// Accepts b or s followed by at least one digit and nothing else: "b7" passes, while "b", "7" and
// "b7x" do not.
bool isVirtualId(QStringView orderId)
{
    if (orderId.size() < 2 || (orderId[0] != u'b' && orderId[0] != u's'))
        return false;
    for (QChar c : orderId.sliced(1))
        if (!c.isDigit())
            return false;
    return true;
}

// Runs on the caller's query and commits nothing itself, so the row shares the fate of the
// caller's booking.
void recordOrder(fb::Query& query, const EmulatedOrder& order)
{
    const Now time = now();
    accessor::execLines(query,
                        {QStringLiteral("insert into VIRTUALORDERS "
                                        "(ORDERID,VALUTNAYAPARA,BIRZA,TYPEORDER,KIND,PRICE,QUANTITY,STATE,PUMP,"
                                        "PLACED,FILLED)"),
                         QStringLiteral("values (:ORDERID,:VALUTNAYAPARA,:BIRZA,:TYPEORDER,:KIND,:PRICE,:QUANTITY,"
                                        ":STATE,:PUMP,:PLACED,:FILLED)")},
                        [&](fb::Query& q) {
                            q.setParam(u"ORDERID", order.orderId);
                            q.setParam(u"VALUTNAYAPARA", order.pair);
                            q.setParam(u"BIRZA", order.birza);
                            q.setParam(u"TYPEORDER", order.side);
                            q.setParam(u"KIND", order.market ? QStringLiteral("market") : QStringLiteral("limit"));
                            q.setParam(u"PRICE", order.price);
                            q.setParam(u"QUANTITY", order.quantity);
                            q.setParam(u"STATE", order.market ? FilledWord : OpenWord);
                            q.setParam(u"PUMP", BoolToStrTrueFalse(order.pump));
                            q.setParam(u"PLACED", time.text);
                            // A market order fills at placement, at the price the booking used.
                            if (order.market)
                                q.setParam(u"FILLED", time.text);
                            else
                                q.setParamNull(u"FILLED");
                        });
    // A market order is already filled, so there is nothing left to check.
    if (order.market)
        return;
    if (std::optional<KeptOrder> k = keptOf(order.orderId, order.side, order.price)) {
        // Only checks in which the price is crossed count: the first that finds no open row lowers
        // 3 to 2, the second 2 to 1, and the third removes the entry.
        k->pendingTries = PendingTries;
        std::lock_guard lock(keptMutex);
        keep(order.birza, order.pair, std::move(*k));
    }
}

std::optional<VirtualOrder> findOrder(const QString& orderId)
{
    static const accessor::Definition def{.name = u"GetVirtualOrder",
                                          .select = selectColumns(),
                                          .where = u"where ORDERID=:orderid"};
    return accessor::read<std::optional<VirtualOrder>>(
        def, {{u"orderid", orderId}}, {}, std::nullopt,
        [](fb::Query& q) { return q.eof() ? std::nullopt : std::optional<VirtualOrder>(rowOf(q)); });
}

// An empty pair means all pairs of the exchange. The two conditions are tested again when the
// parameters are set, so text and parameters must change together.
std::vector<VirtualOrder> ordersOf(const QString& birza, const QString& pair, bool openOnly)
{
    QStringList lines{selectColumns(), QStringLiteral("where BIRZA=:birza")};
    if (!pair.isEmpty())
        lines << QStringLiteral("and VALUTNAYAPARA=:valpair");
    if (openOnly)
        lines << QStringLiteral("and STATE=:state");
    lines << QStringLiteral("order by PLACED, ORDERID");
    std::vector<VirtualOrder> orders;
    const bool read = accessor::runQuery(
        Q::QuerySelect, {.tag = functionTag(u"GetVirtualOrders")}, lines,
        [&](fb::Query& q) {
            q.setParam(u"birza", birza);
            if (!pair.isEmpty())
                q.setParam(u"valpair", pair);
            if (openOnly)
                q.setParam(u"state", OpenWord);
        },
        [&](fb::Query& q) {
            for (; !q.eof(); q.next())
                orders.push_back(rowOf(q));
        });
    // A failed read gives an empty list, which the caller cannot tell from having no orders; rows
    // gathered before the failure are dropped.
    return read ? orders : std::vector<VirtualOrder>{};
}

// True means that the statement ran, not that a row changed: an order already filled stays filled.
bool markCancelled(const QString& orderId)
{
    const bool ran = accessor::runStatement(
        Q::QueryUpdate, {.tag = procedureTag(u"VirtualOrderCancel")},
        {QStringLiteral("update VIRTUALORDERS set STATE=:cancelled"),
         QStringLiteral("where ORDERID=:orderid and STATE=:open")},
        [&](fb::Query& q) {
            q.setParam(u"cancelled", CancelledWord);
            q.setParam(u"orderid", orderId);
            q.setParam(u"open", OpenWord);
        });
    if (!ran)
        return false;
    // Memory is changed only after the update succeeded; on a failure the order stays under the
    // fill check.
    std::lock_guard lock(keptMutex);
    forget(orderId);
    return true;
}

// Returns how many orders this call marked filled; 0 also stands for a failed load or update.
int checkFills(const QString& birza, const std::vector<BoardPrice>& board)
{
    if (!ensureLoaded())
        return 0;
    // One pass over the board under the lock, a hash look-up per pair; the database hears only of fills.
    std::vector<Candidate> crossed;
    {
        std::lock_guard lock(keptMutex);
        const auto exchange = kept.constFind(birza);
        if (exchange == kept.cend() || exchange->isEmpty())
            return 0;
        for (const BoardPrice& price : board) {
            const auto pair = exchange->constFind(price.pair);
            if (pair == exchange->cend() || pair->empty())
                continue;
            const std::optional<double> bid = numbers::tryParse(price.bid);
            const std::optional<double> ask = numbers::tryParse(price.ask);
            for (const KeptOrder& order : *pair) {
                // A buy fills at the ask and a sell at the bid, equality included: a buy at 100
                // fills at an ask of 100 or 99.5, not at 100.5. A missing or zero price would
                // otherwise fill every buy, so it counts as no offer.
                const bool fills = order.buy ? (ask && *ask > 0 && *ask <= order.price)
                                             : (bid && *bid > 0 && *bid >= order.price);
                if (fills)
                    crossed.push_back({order.orderId, price.pair});
            }
        }
    }
    if (crossed.empty())
        return 0;

    const Now time = now();
    // Runs parallel to crossed: entry i tells whether order i was really changed in the table.
    std::vector<bool> filled(crossed.size(), false);
    const bool ran = accessor::runRoutine(
        Q::QueryUpdate, {.tag = procedureTag(u"VirtualOrdersFill")}, [&](fb::Query& q, fb::Transaction& t) {
            for (std::size_t i = 0; i < crossed.size(); ++i) {
                accessor::execLines(q,
                                    {QStringLiteral("update VIRTUALORDERS set STATE=:filled, FILLED=:time"),
                                     QStringLiteral("where ORDERID=:orderid and STATE=:open")},
                                    [&](fb::Query& p) {
                                        p.setParam(u"filled", FilledWord);
                                        p.setParam(u"time", time.text);
                                        p.setParam(u"orderid", crossed[i].orderId);
                                        p.setParam(u"open", OpenWord);
                                    });
                // No affected row means the order was not open as this transaction sees it. The
                // count is taken at once, before the next update on the same query replaces it.
                filled[i] = q.rowsAffected() > 0;
            }
            if (t.active())
                t.commit();
            q.close();
        });
    // The kept orders are untouched, so a later check can try the same fills again.
    if (!ran)
        return 0;

    int count = 0;
    std::lock_guard lock(keptMutex);
    std::vector<KeptOrder>* list = nullptr;
    for (std::size_t i = 0; i < crossed.size(); ++i) {
        // The entry is looked up afresh, since the lists may have changed while the lock was free.
        // The look-up creates an empty list if the pair is gone, and the loop then finds nothing.
        list = &kept[birza][crossed[i].pair];
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (it->orderId != crossed[i].orderId)
                continue;
            // Not open in the book: cancelled meanwhile, or a booking not committed yet (kept a few more checks).
            if (filled[i] || it->pendingTries <= 1)
                list->erase(it);
            else
                --it->pendingTries;
            break;
        }
        // Counts by the table's result, even if the order has left the kept list meanwhile.
        if (filled[i])
            ++count;
    }
    return count;
}

// Pump orders follow their own switch. The modes are read on each call, so the answer for the same
// order can change.
bool answersInEmulation(const VirtualOrder& order)
{
    return order.pump ? PumpEmulationMode.load() : EmulationMode.load();
}

// Clearing loaded along with the lists makes the next check read the book again; otherwise orders
// already in the table would go unchecked.
void forgetKeptOrders()
{
    std::lock_guard lock(keptMutex);
    kept.clear();
    loaded = false;
}

} // namespace virtualorders
