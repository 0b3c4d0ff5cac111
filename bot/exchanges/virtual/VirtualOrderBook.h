#pragma once
// The virtual order book of emulation: every emulated order is a row of VIRTUALORDERS, written in the transaction
// of its booking, marked cancelled by its cancel and filled when the price board reaches its price. Status,
// open-order and history answers for virtual orders come from here; nothing about them reaches the exchange.
// Any thread: the database work takes its pair's lock; the open orders that the fill check walks are kept in
// memory behind one mutex, so a board refresh asks the database nothing unless an order fills.

#include <QtCore/qglobal.h>
#include <QtCore/qstring.h>

#include <optional>
#include <vector>

namespace fb {
class Query;
}

// An emulated order as the booking records it: nothing of it went to the exchange. `side` is "buy" or "sell";
// `market` orders are filled at `price` when they are booked.
struct EmulatedOrder
{
    QString orderId;
    QString pair;
    QString birza;
    QString side;
    QString price;
    QString quantity;
    bool market = false;
    bool pump = false;
};

namespace virtualorders {

enum class State { Open, Filled, Cancelled };

struct VirtualOrder
{
    QString orderId;
    QString pair; // BASE/QUOTE
    QString birza;
    QString side;                 // "buy" or "sell"
    QString kind = QStringLiteral("limit"); // "limit" or "market"
    QString price;
    QString quantity;
    State state = State::Open;
    bool pump = false;
    qint64 placed = 0; // Unix seconds (UTC) of the program clock
    qint64 filled = 0; // 0 while not filled
};

// Whether the id has the form the emulation gives its orders: "b" or "s" and digits.
bool isVirtualId(QStringView orderId);

// Writes the emulated order on the booking's query, inside the booking's transaction; a market order is filled at
// its price at once. A database failure throws (the booking fails); an id already in the book is refused.
void recordOrder(fb::Query& query, const EmulatedOrder& order);

// The order of that id in the book; none when it is not there or the read failed.
std::optional<VirtualOrder> findOrder(const QString& orderId);
// The orders of the exchange (of one pair, or of all when `pair` is empty), oldest first; only open ones when
// `openOnly`. Empty after a failure.
std::vector<VirtualOrder> ordersOf(const QString& birza, const QString& pair, bool openOnly);
// Marks an open virtual order cancelled; false when it was not open in the book.
bool markCancelled(const QString& orderId);

// One pair's prices as the board has just stored them: bid (the buy price) and ask (the sell price).
struct BoardPrice
{
    QString pair;
    QString bid;
    QString ask;
};
// The fill rule after a board refresh of the exchange: an open sell fills whole at its own price once the bid is at
// or above it, a buy once the ask is at or below it. A pair missing from `board`, or with a price that is no
// number, fills nothing. Returns how many orders filled.
int checkFills(const QString& birza, const std::vector<BoardPrice>& board);

// Whether an order in the book answers for this mode: the main emulation for main orders, the pump emulation for
// pump orders.
bool answersInEmulation(const VirtualOrder& order);

// Tests and benchmarks: forgets the open orders kept in memory, as a new process would (the next check reloads).
void forgetKeptOrders();

} // namespace virtualorders
