#pragma once
// The orders kept below the exchange minimum (MINIMAL) as their window lists and edits them: the grid's columns, the
// read of the active exchange's rows, the explanation by [core] OrderMinimalSellType, and the two deletes with their
// questions and boxes (through the UiBridge). GUI thread: the window's commands.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <optional>

#include "database/accessors/TextRows.h"

namespace minimalorders {

struct Column
{
    QStringView field;
    QStringView title; // two-line titles break at "\n"
};
inline constexpr int ColumnCount = 8;
extern const std::array<Column, ColumnCount> Columns;
// The two date columns show "dd.MM.yy hh:mm:ss".
inline constexpr QStringView DateFormat = u"dd.MM.yy hh:mm:ss";

// The select of the window, newest first; the exchange is the parameter :birza.
QStringList selectLines();
// Every MINIMAL row of `exchange` on FIBDSOrderMinimal. A failure takes the database-error path of the window and
// its box, and gives none.
std::optional<TextRows> readMinimal(const QString& exchange);
// The cell as the grid shows it: the date columns in DateFormat, the others as stored ("" for a missing column).
QString cellText(const TextRows& rows, int row, int column);

// The explanation above the grid for an OrderMinimalSellType value; none for a value that leaves it as it is.
std::optional<QString> infoText(QStringView sellType);
// The text the window starts with.
QString accumulationInfo();

enum class Result { Refused, Declined, Failed, Done };

// "удалить": asks first; then deletes the selected order of `exchange`, only with rows loaded and an order selected.
// Done: the caller reloads.
Result deleteOrder(const QString& orderId, int rowCount, const QString& exchange);
// "удалить все": with rows loaded, asks and deletes every MINIMAL row of `exchange`.
Result deleteAllOrders(int rowCount, const QString& exchange);

} // namespace minimalorders
