#pragma once
// The look-up of a placed order whose answer never came whole: a request that failed once connected, an error
// status of the server (5xx) or a success answer with neither the exchange's refusal nor its acceptance may have
// placed the order. Before anything is booked or resent, the pair's open orders and the account's recent history
// are searched for it. An order left unsettled (no look-up answered) keeps its pair and side from new orders
// until a later call settles it. Any thread; the unsettled list sits behind one mutex.

#include <QtCore/qstring.h>

#include <optional>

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
// order of this side and quantity (and price, if limit) created since the request whose id no ORDERBUY,
// ORDERBUYSHORT or TRASH_ORDERS row holds. Writes nothing but the request-error state of the requests.
LookUp lookUpOrder(const SentOrder& order);

// The unsettled order of an exchange, pair and side, if any; remembering another replaces it.
std::optional<SentOrder> unsettledOrder(const QString& birza, const QString& pair, const QString& side);
void rememberUnsettled(const SentOrder& order);
void forgetUnsettled(const QString& birza, const QString& pair, const QString& side);

// The line of an order whose fate stays unknown.
void unsettledLine(const SentOrder& order, const QString& type);

} // namespace ordercreate
