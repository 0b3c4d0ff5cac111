#pragma once
// What the open-orders grid of the main window shows, apart from its widgets: the sort list, the read of the
// active exchange's OPENORDERS, the colour and font of each row, the header of the hidden work grid SG and the
// column widths. The window calls these on the GUI thread; engine threads only ask it for a reload through the
// UiBridge.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <optional>
#include <span>

#include "services/views/Colours.h"
#include "services/views/OpenOrdersWorkTable.h"

class TDM;

namespace openordersgrid {

struct SortEntry
{
    QStringView caption;
    QStringView column;
};
// The sort list in its order; entry 1 ("Дата/Время") is the one chosen when nothing else applies.
inline constexpr std::array<SortEntry, 6> SortList = {{
    {u"Ордер ID", u"ORDERID"},
    {u"Дата/Время", u"DATETIME"},
    {u"Пара", u"VALUTNAYAPARA"},
    {u"Тип ордера", u"TYPEORDER"},
    {u"Кол-во", u"QUANTITY"},
    {u"Сумма", u"AMOUNT"},
}};
inline constexpr int DefaultSortIndex = 1;

// The entry of `column`; DefaultSortIndex for a column the list does not hold, so that only a listed column ever
// reaches the ORDER BY of the read.
int sortIndexOf(QStringView column);

// The sort entry at start: entry 1 unless `saveRazmer` is exactly "true", then the entry of the stored column.
int initialSortIndex(QStringView saveRazmer, QStringView storedColumn);

enum Column {
    OrderId,
    DateTime,
    Pair,
    TypeOrder,
    Price,
    Quantity,
    Amount,
    StopLoss,
    TrailingStop,
    IdNumber,
    ColumnCount
};
inline constexpr std::array<QStringView, ColumnCount> ColumnTitles = {
    u"Ордер ID", u"Дата\\Время", u"Валютная пара",     u"Тип ордера",   u"Цена",
    u"Кол-во",   u"Сумма",       u"StopLoss + профит", u"TrailingStop", u"",
};

using Row = std::array<QString, ColumnCount>;

// The rows of `exchange` in OPENORDERS ordered by the column of `sortIndex` (ascending or descending), read on
// TransactionLocalBDQueryOpenOrders; DATETIME as "dd.MM.yy hh:mm:ss". A failed read is tried once more; the second
// failure throws.
QList<Row> readOpenOrders(TDM& dm, const QString& exchange, int sortIndex, bool ascending);

// How a row is drawn: its colour (0xRRGGBB), and the font style and face when a setting gives them.
struct RowLook
{
    unsigned rgb = 0;
    std::optional<colours::FontStyle> style;
    QString face; // empty: the grid's own
};

// The settings the looks are read from, read once per reload.
struct LookSettings
{
    QString exchange;
    QStringList shortSellIds; // SLOrderActiveShort
    unsigned buyRgb = 0;
    unsigned sellRgb = 0;
    bool shortColourOn = true;
    RowLook shortLook;
    bool trailingColourOn = true;
    RowLook trailingLook;
    static LookSettings read(const QString& exchange);
};
RowLook rowLook(const Row& row, const LookSettings& settings);

// Whether `orderId` is a whole entry of a list of short-ladder sell ids.
bool isShortLadderSell(const QStringList& shortSellIds, const QString& orderId);

// The header row of the work grid SG, its stop-loss caption as the settings give it.
OpenOrdersWorkTable::Row gridHeaderRow();
// Empties the work grid SG and writes its header row.
void OpenOrdersGridHeader();

// Column widths from a grid's width and percents, each truncated toward zero.
QList<int> columnWidths(int width, std::span<const double> percents);
inline constexpr std::array<double, 9> HomeFormGridPercents = {9, 12, 9, 7, 11, 11, 13, 16, 12};
inline constexpr std::array<double, 15> FormBuyOrderGridPercents = {5.68, 5.68, 6.4, 8.7,  8.7,  6.56, 6.16, 7.35,
                                                                    5.19, 4.81, 5.1, 5.72, 9.34, 6.3,  4.6};

} // namespace openordersgrid
