#pragma once
// The order history of an exchange apart from its window: the grid's columns and view filters, the read of ORDERBUY,
// the colour of a row, and the popup commands that edit the history with their refusals, questions and boxes (all
// through the UiBridge). GUI thread: the exchange calls of a command run inside the caller's window command.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <optional>

#include "database/accessors/TextRows.h"
#include "trading/history/HistoryStatistics.h"

namespace orderhistory {

// ViewOrders: the whole history, one pair, the sold rows, the unsold rows, the pump rows.
enum class View { All, Pair, Sale, NotSale, Pump };

struct Column
{
    QStringView field;
    QStringView title; // two-line titles break at "\r\n"
};
inline constexpr int ColumnCount = 15;
extern const std::array<Column, ColumnCount> Columns;
// The two date columns show "dd.MM.yy hh:mm:ss".
inline constexpr QStringView DateFormat = u"dd.MM.yy hh:mm:ss";

// The select of a view, newest first; the exchange is :birza and the pair of the pair view :valpair.
QStringList selectLines(View view);

// ORDERBUY rows as the select gave them, every column as text (NULL as an empty text).
using Rows = TextRows;
// A stored date-time text ("dd.MM.yyyy H:mm:ss") as the grids show it (DateFormat); any other text as it is.
QString gridDateText(const QString& stored);

// Reads a view of `exchange` on FIBDSOrderBuy. A failure takes the database-error path of the window and its box,
// and gives none: the grid keeps its last load.
std::optional<Rows> readOrderBuy(View view, const QString& exchange, const QString& pairFilter = {});

// What a row's colour tells.
enum class Outcome { NotFilled, Profit, Loss, TrailingStop, Unreadable };
struct OutcomeFacts
{
    QString sellYes, sell, orderIdSell, orderSells, summ;
};
// The row's outcome: a sold row by SUMM - ORDERSELLS at eight decimals (a zero difference is profit), Unreadable
// when either amount is no number; an unsold row with a sell order among `trailingIds` while `trailingColour`.
Outcome rowOutcome(const OutcomeFacts& row, const QStringList& trailingIds, bool trailingColour);

// A load as the grid shows it: the rows, where each grid column sits among their fields, and each row's outcome.
struct Table
{
    Rows rows;
    std::array<int, ColumnCount> cellField{}; // -1 for a column the select lacks
    QList<Outcome> outcomes;
    int firstUnreadable = -1; // the first sold row whose amounts are no numbers, -1 when none

    int size() const { return int(rows.values.size()); }
    // A row's field by name, "" when the select has no such column.
    QString value(int row, QStringView field) const;
    // The cell as the grid shows it: the two date columns in DateFormat, the others as stored.
    QString cellText(int row, int column) const;
};
// `trailingIds`: the sell order ids with an active trailing stop; `trailingColour`: [core] TrailingStopPlusColorEnable.
Table makeTable(Rows rows, const QStringList& trailingIds, bool trailingColour);
// The sold rows of a table that holds an exchange's whole history, oldest first, as the statistics take them: a
// table just loaded spares them a second read of the same rows. SELLYES matches "Да" as the select's comparison
// does, trailing blanks ignored.
QList<SoldHistoryRow> soldRows(const Table& table);

// The quotation shown after a row was deleted for good: one of the first 49 of the table, drawn at random.
QString GetRandomMovieQuote();
// The table's quotation at 1..50; any other index gives the spare one.
QString movieQuote(int index);

// ------------------------------------------------------------------ commands of the popup menu

enum class Result { Refused, Declined, Failed, Done };

// The row a command works on: IDNUMBER, ORDERID, VALUTNAYAPARA, PUMP.
struct RowRef
{
    QString idNumber, orderId, pair, pump;
};

// "Удалить активный TrailingStop": the order's stop loss back to the pair's ordinary stop-loss price, TRAILINGPRICE
// "0". Done: the caller drops the id from its list and clicks the open-orders refresh.
Result removeTrailingStop(const QString& pair, const QString& orderIdSell, const QString& exchange);
// "Удалить строку": an open buy order of the row is cancelled first; the row stays when the cancel is not confirmed.
Result deleteRow(const RowRef& row, int ordersCount, const QString& exchange);
// "Удалить строку (не добавлять в БД)": the row goes and its order is set aside never to be booked again.
Result deleteRowNotBooked(const RowRef& row, int ordersCount, const QString& exchange);
// "Удалить все непроданные ", "Удалить все ордера валютной пары", "Удалить все ордера (Очистка всей истории)".
Result deleteUnsold(const QString& exchange);
Result deletePairRows(const QString& pair, const QString& exchange);
Result deleteAllRows(int ordersCount, const QString& exchange);

} // namespace orderhistory
