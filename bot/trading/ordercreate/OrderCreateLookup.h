#pragma once
// The look-up of a placed order whose answer never came whole: a request that failed once connected, an error
// status of the server (5xx) or a success answer with neither the exchange's refusal nor its acceptance may have
// placed the order. Before anything is booked or resent, the pair's open orders and the account's recent history
// are searched for it. An order left unsettled (no look-up answered) stays in the order journal and keeps its pair
// and side from new orders until a later call, or the next trading run, settles it. Any thread; the set of
// journal rows taken by running calls sits behind one mutex.

#include <QtCore/qstring.h>

namespace ordercreate {

// The order as it was sent.
struct SentOrder
{
    QString birza; // exchange name
    QString pair;  // "BASE/QUOTE"
    QString side;  // "buy" or "sell"
    QString quantity;
    QString price; // judged for limit orders only
    bool limit = true;
    QString since; // TimeBirza when the request left ("dd.MM.yyyy H:mm:ss")
};

// An order found counts when it was created no earlier than this before the request: the exchange's clock and ours
// (synchronised, moved on by whole seconds) may differ by this much.
inline constexpr int LookUpMarginSeconds = 120;

struct LookUp
{
    enum class Result { Found, NotFound, Unanswered };
    Result result = Result::Unanswered;
    QString orderId;  // of a found order
    QString clientId; // HitBTC's client order id of a found open order
};

// Up to CountRepeatAPI tries SpeedDelay apart: the open orders and the history of the pair are searched for an
// order of this side and quantity (and price, if limit) created since the request whose id no strategy has booked
// (GetExistOrderIdBooked). Writes nothing but the request-error state of the requests.
LookUp lookUpOrder(const SentOrder& order);

// A journal row taken by a call of this process: its own request in flight (sending), or a row it is settling.
// Other calls leave a taken row alone, so that no row is settled (and its order booked) twice. Taken: the row is
// now the caller's; otherwise what the call that holds it does with it.
enum class RowTake { Taken, Sending, Settling };
RowTake takeJournalRow(const QString& id, bool sending);
void releaseJournalRow(const QString& id);

// The line of an order whose fate stays unknown.
void unsettledLine(const SentOrder& order, const QString& type);
// The lines of a lost answer that a later look-up settled: the order stands on the exchange under `orderId`, or it
// was never placed.
void foundLaterLine(const SentOrder& order, const QString& type, const QString& orderId);
void notFoundLaterLine(const SentOrder& order, const QString& type);

// The journal rows of the exchange that no running call has taken (left by a look-up without an answer or by a run
// the program did not finish) are looked up: a found order is booked as its answer would have booked it, an order
// not found is forgotten, an unanswered one stays. Each trading run calls it before its first pair.
void settleOrderJournal(const QString& birza);

} // namespace ordercreate
