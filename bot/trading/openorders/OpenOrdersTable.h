#pragma once
// The local copy of the orders open on the active exchange (OPENORDERS): every write to it, the counts and sums
// read from it, the realised deposit that follows each change, the main window's list of open short-ladder sells,
// and the check of the table against the hidden order grid. An order that was cancelled before and is still listed
// open is cancelled again, followed by a fresh copy of the exchange's open orders.
// Any thread: statements run under their pair's lock, the lists and flags are guarded (services/Globals.h). A
// re-cancel nests one fresh copy on its own thread; an order met again inside it is only stored.

#include <QtCore/qstring.h>

#include <cstdint>
#include <functional>
#include <vector>

struct OpenOrderValues;

// Inserts the order, or updates price, quantity, amount and the two texts of its row (its time and type stay; a
// sighting that changes none of them writes nothing); a listed sell of a short ladder joins the short list; then
// the pair's realised deposit is recomputed (and written only when it changed).
void OpenOrdersAdd(const QString& orderId, const QString& dateTime, const QString& valPair, const QString& typeOrder,
                   const QString& price, const QString& quantity, const QString& amount, const QString& stopLoss,
                   const QString& trailingStop, const QString& birza);
// OpenOrdersAdd for a whole answer's orders, in their order, at the cost of a few statements: the rows are written
// in one transaction, then each pair's realised deposit once, the changed ones in one more. An order cancelled before
// is re-cancelled where it stands, the orders in front of it stored first.
void OpenOrdersStore(const std::vector<OpenOrderValues>& orders, const QString& birza);
// Removes every row of the pair (every row of every exchange for an empty pair), zeroes the realised deposit of
// the pair, or of every pair of the active exchange, and empties the short list.
void OpenOrdersClear(const QString& valPair);
// Before a fresh copy of the exchange's open orders for the step of `valPair`: drops what that copy brings back, the
// pair's rows where the exchange lists its orders per pair (YoBit, Kuna), else every row (OpenOrdersClear). The
// other pairs' rows stay where a per-pair reading would not bring them back.
void OpenOrdersClearForReRead(const QString& valPair, const QString& birza);

// Held while the rows are dropped and read again from the exchange: the table is incomplete meanwhile, and a view of
// it keeps what it showed until the copy is in. Any thread; scopes may overlap.
class OpenOrdersRecopy
{
public:
    OpenOrdersRecopy();
    ~OpenOrdersRecopy();
    OpenOrdersRecopy(const OpenOrdersRecopy&) = delete;
    OpenOrdersRecopy& operator=(const OpenOrdersRecopy&) = delete;
};
bool openOrdersRecopying();

// Held from before an order goes to the exchange (or into the virtual book) until its row is stored: the exchange
// may hold an order the table lacks meanwhile, and a view keeps what it showed, as during a copy. Its start waits
// for a view's draw in progress (drawOpenOrdersSettled), so no view draws a read made before it. Any thread but a
// view's during its draw; scopes may overlap.
class OpenOrdersPlacing
{
public:
    OpenOrdersPlacing();
    ~OpenOrdersPlacing();
    OpenOrdersPlacing(const OpenOrdersPlacing&) = delete;
    OpenOrdersPlacing& operator=(const OpenOrdersPlacing&) = delete;
};

namespace openorders {

// A view's read of the table: take the mark before reading, then draw through drawSettled. `draw` runs only when no
// copy or placement is under way and none began or ended since the mark (the read is then the table as it stands),
// and no placement begins until it returns; false: nothing drawn, the view reads again later.
std::uint64_t changeMark();
bool drawSettled(std::uint64_t mark, const std::function<void()>& draw);

} // namespace openorders

bool GetOpenOrdersExist(const QString& orderId, const QString& valPair, const QString& birza);
// Rows of one type, of the pair or (empty pair) of the whole exchange; 0 after a failure.
quint16 GetCountOrdersBirzaBD(const QString& valPair, const QString& typeOrder, const QString& birza);
quint16 GetCountOpenOrdersValPair(const QString& valPair, const QString& birza);
// The quote amount engaged in the pair's open orders; the buys count only while [core] SummOrdersBuy is "true".
double GetQuantityOpenOrders(const QString& valPair, const QString& birza);
// The realised deposit becomes GetQuantityOpenOrders.
void UpdateDepoReleasedFromOpenOrders(const QString& valPair, const QString& birza);
// The same for several pairs of the exchange, the changed deposits written in one transaction.
void UpdateDepoReleasedFromOpenOrders(const QStringList& pairs, const QString& birza);
// When the table holds rows of the pair and their number differs from the grid's, the whole copy is taken again.
// In emulation the table's virtual orders that the book has filled or cancelled leave it first, as the program's own
// fills do, and only a difference that remains counts.
void CheckOpenOrdersDBAndGrid(const QString& valPair, const QString& birza);

namespace ordertable {

// The removal of one order's row behind the cancel's hook (exchanges/orders/OrderTableHooks.h): the realised deposit is
// lowered by a buy's amount (never below 0) or, for any other type, recomputed from the rows left; the last equal
// entry leaves the short list; the order's text ids are deleted.
void OpenOrdersDel(const QString& orderId, const QString& valPair, const QString& birza);

} // namespace ordertable

// Installs OpenOrdersDel into the cancel's hook. Called once at start.
void installOpenOrdersTable();
