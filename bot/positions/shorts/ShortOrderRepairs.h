#pragma once
// The short orders of an exchange apart from their window: the grid's columns and reads of ORDERBUYSHORT, the popup
// menu a row click offers, and the hand repairs with their refusals, questions and boxes (all through the UiBridge).
// GUI thread: the exchange calls of a repair run inside the caller's window command.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "trading/history/OrderHistory.h"

namespace shortorders {

// Two-line titles break at "\n".
using Column = orderhistory::Column;
inline constexpr int ColumnCount = 10;
extern const std::array<Column, ColumnCount> Columns;

// ORDERBUYSHORT rows as the select gave them, every column as text (NULL as an empty text).
using Rows = orderhistory::Rows;
// A row's field by name, "" when the select has no such column.
QString value(const Rows& rows, int row, QStringView name);
// The cell as the grid shows it: the two date columns as the history grid shows dates, the others as stored.
QString cellText(const Rows& rows, int row, int column);
// The rows of `exchange` (of one pair when `pair` is not empty), the newest short first, on FIBDSOrderBuyShort. A
// failure takes the window's failure path and box and gives none.
std::optional<Rows> readShortOrders(const QString& exchange, const QString& pair = {});
// The same under further conditions: lines beginning " AND " and the values of their parameters, by name.
struct Condition
{
    QString line;
    QList<std::pair<QString, QString>> params;
};
std::optional<Rows> readShortOrders(const QString& exchange, const QList<Condition>& conditions);
// The distinct pairs of the exchange's rows (ShortOrdersNotBuyFillPairs); none after a failure.
std::optional<QStringList> readPairs(const QString& exchange);
// Rows whose SELL is "Да" are red, the others green.
bool soldRow(const QString& sell);

// ShortOrdersNotBuyViewFill for "скрыть исполненные": the pair's rows not yet done and, when the short's profit is
// known, the text of lblProfitShort (empty: the label hidden). Installed by the short calculations; none installed:
// an error box, and none.
struct ViewFill
{
    Rows rows;
    QString profitText;
};
using ViewFillHook = std::function<std::optional<ViewFill>(const QString& pair, const QString& exchange)>;
void setViewFillHook(ViewFillHook hook);
std::optional<ViewFill> ShortOrdersNotBuyViewFill(const QString& pair, const QString& exchange);

// The clicked row: IDSHORT, ORDERID, VALUTNAYAPARA, TYPEORDER and SELL.
struct RowRef
{
    QString idShort, orderId, pair, typeOrder, sell;
};

// The popup items a click sets, by position: 0 N1, 1 buy1, 3 N3, 4 N4, 5 long1.
struct MenuItem
{
    QString caption;
    bool enabled = false;

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
struct Menu
{
    MenuItem n1, buy1, n3, n4, long1;

    friend bool operator==(const Menu&, const Menu&) = default;
};
// The menu after a click on `row`, or on a window without rows (none); items a click leaves alone keep `previous`.
Menu rowMenu(const std::optional<RowRef>& row, const Menu& previous);

// ------------------------------------------------------------------ repairs

enum class Result { Refused, Declined, Failed, Done };

// `reload` runs the window's full load (after the books changed, before the closing box).
using Reload = std::function<void()>;

// N1: the unsold take-profit sell out of the books, refused while it is still among the open orders.
Result deleteSell(const RowRef& row, const QString& exchange, const Reload& reload);
// buy1: the short's open ladder buys cancelled at the exchange and out of the books.
Result cancelOpenBuys(const RowRef& row, const QString& exchange, const Reload& reload);
// N3 and N4: the row's SELL back to "Нет" (bought buy) or to "Да" (open buy).
Result markNotBought(const RowRef& row, const QString& exchange, const Reload& reload);
Result markSold(const RowRef& row, const QString& exchange, const Reload& reload);
// long1: where the short started.
void showLongInfo(const RowRef& row, const QString& exchange);

} // namespace shortorders
