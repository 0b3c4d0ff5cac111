/*
 * Reads and deletes one exchange's rows of the MINIMAL table and turns them into texts for a grid.
 * The list and the delete of everything use the same run-kind condition, so the rows of a real and
 * an emulated run stay apart in both. Grid columns are mapped to database fields by name through
 * one table. A failed database call shows its error here and reaches the caller as an empty
 * optional or as Failed.
 */
#include "trading/commands/MinimalOrders.h"

#include <QtCore/qdatetime.h>

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowDataError.h"

namespace minimalorders {

// The position in this array is the grid column. cellText treats columns 1 and 2 as date columns
// by number, so a new order here needs a change there too.
const std::array<Column, ColumnCount> Columns = {{
    {u"ORDERID", u"Ордер ID"},
    {u"DATETIME", u"Дата\\Время\nбиржи"},
    {u"DATETIMELOCAL", u"Дата\\Время\nлокальное"},
    {u"VALUTNAYAPARA", u"Валютная пара"},
    {u"QUANTITY", u"Кол-во"},
    {u"PRICE", u"Цена"},
    {u"ORDERSELLS", u"Куплено / Продано"},
    {u"SELL", u"Продан"},
}};

namespace {

const QString CleanCaption = QStringLiteral("Очистка БД");

DbFailureSite windowSite()
{
    return DbFailureSite{.tag = QStringLiteral("форма: FormOrdersMinimal"), .report = DbReport::DetailOnly};
}

// A null orderId, as opposed to an empty one, means that the statement has no :id parameter to
// bind; deleteAllOrders passes QString() for this.
Result runDelete(const QStringList& lines, const QString& orderId, const QString& exchange)
{
    const bool ok = accessor::runStatement(TDM::Q::QueryDEL, windowSite(), lines, [&](fb::Query& q) {
        if (!orderId.isNull())
            q.setParam(u"id", orderId);
        q.setParam(u"birza", exchange);
    });
    if (ok)
        return Result::Done;
    showWindowDataError();
    return Result::Failed;
}

} // namespace

QStringList selectLines()
{
    // The exchange is bound: its name never becomes statement text. An emulated run's rows stay out of a real
    // run's list, and the other way round.
    return {QStringLiteral("select * from MINIMAL WHERE BIRZA=:birza AND ") +
                virtualorders::runKindCondition(u"MINIMAL", virtualorders::emulationShown()),
            QStringLiteral(" order by DATETIME DESC")};
}

std::optional<TextRows> readMinimal(const QString& exchange)
{
    TextRows rows;
    const bool ok = accessor::runQuery(
        TDM::Q::FIBDSOrderMinimal, windowSite(), selectLines(), [&](fb::Query& q) { q.setParam(u"birza", exchange); },
        [&](fb::Query& q) { rows = readTextRows(q); });
    // No value stands for a failed read, which the caller can thus tell from a list without rows.
    if (!ok) {
        showWindowDataError();
        return std::nullopt;
    }
    return rows;
}

QString cellText(const TextRows& rows, int row, int column)
{
    if (column < 0 || column >= ColumnCount || row < 0 || row >= rows.size())
        return {};
    // Looked up by name, so the order of the fields in the table does not matter; a field the
    // result lacks gives a blank cell.
    const int index = rows.field(Columns[std::size_t(column)].field);
    if (index < 0)
        return {};
    const QString& text = rows.values.at(row).at(index);
    if (column != 1 && column != 2) // DATETIME, DATETIMELOCAL
        return text;
    // The single H reads hours with one digit or two, such as 7:04:09 and 17:04:09. Text that does
    // not parse is shown as stored, so no value disappears from the grid.
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy H:mm:ss"));
    return time.isValid() ? time.toString(DateFormat.toString()) : text;
}

QString accumulationInfo()
{
    return QStringLiteral("  * как только наберется минимальное количество и минимальная сумма лимита по валютной паре "
                          "для выставления ордера этот ордер будет выставлен автоматически");
}

std::optional<QString> infoText(QStringView sellType)
{
    if (sellType == u"продажа")
        return QStringLiteral("  * ордер будет продан автоматически с другими ордерами, которые равны минимальному "
                              "лимиту или больше минимального лимита");
    if (sellType == u"накопление")
        return accumulationInfo();
    return std::nullopt;
}

// The question comes before the check of the selection, so Refused can follow a yes; an empty
// order id does not reach the statement.
Result deleteOrder(const QString& orderId, int rowCount, const QString& exchange)
{
    if (!uiBridge().askYesNo(QStringLiteral("Точно удалить ордер?"), CleanCaption, UiBridge::Icon::Question))
        return Result::Declined;
    if (rowCount == 0 || orderId.isEmpty())
        return Result::Refused;
    return runDelete({QStringLiteral("delete from MINIMAL where ORDERID=:id AND BIRZA=:birza")}, orderId, exchange);
}

// Here an empty list is refused before the question is asked.
Result deleteAllOrders(int rowCount, const QString& exchange)
{
    if (rowCount == 0)
        return Result::Refused;
    if (!uiBridge().askYesNo(QStringLiteral("Точно удалить все ордера из БД?"), CleanCaption, UiBridge::Icon::Question))
        return Result::Declined;
    // "All" are the rows the window lists: the other kind of run keeps its own.
    return runDelete({QStringLiteral("delete from MINIMAL WHERE BIRZA=:birza AND ") +
                          virtualorders::runKindCondition(u"MINIMAL", virtualorders::emulationShown())},
                     QString(), exchange);
}

} // namespace minimalorders
