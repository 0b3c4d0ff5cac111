#pragma once
// ORDERCREATE_JOURNAL: the order requests whose fate no answer has settled yet. A row is committed before its
// request leaves and deleted once the answer (or a look-up on the exchange) settles the order, so an order whose
// answer was lost is still known after a restart. The row carries the call as text; the trading layer reads it.
// Any thread (see Accessor.h).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>
#include <vector>

namespace fb {
class Query;
}

struct OrderJournalRow
{
    QString id;
    QString birza;
    QString pair;
    QString type;   // the order type as sent ("buy", "market_sell" ...)
    QString sentAt; // TimeBirza when the request left
    QString record; // the call as text
};

// False after a failure (reported with `failureLine` and its outside fragments as the routine's own message).
bool AddOrderJournal(const OrderJournalRow& row, const QString& failureLine, const QStringList& outside);
bool DeleteOrderJournal(const QString& id);
// The same inside a routine's transaction (a booking removes its request's row as it commits); throws as the query.
void execDeleteOrderJournal(fb::Query& q, const QString& id);
// The rows of an exchange, of one pair when `pair` is not empty, oldest first; none after a failure.
std::optional<std::vector<OrderJournalRow>> GetOrderJournal(const QString& birza, const QString& pair = {});
