/*
 * Loads an exchange's ORDERBUY rows, turns them into a table that a grid can show, and carries out
 * the commands that change those rows. A load runs from selectLines through readOrderBuy to
 * makeTable, which fixes column positions and row outcomes once; Table's readers and soldRows then
 * work from that result without the database. Commands take row texts and an exchange, not a
 * Table, so a loaded table stays as it was until the caller loads again. Each checks its refusals
 * first, then asks, and deletes or updates rows only after a yes; the Result tells the caller
 * which of these steps ended it.
 */
#include "trading/history/OrderHistory.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/OrderAccessors.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "positions/StopLoss.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/Waits.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowDataError.h"
#include "trading/booking/TrashOrders.h"
#include "trading/openorders/AutoCancelBuy.h"
#include "trading/openorders/BuyOrderCancel.h"
#include "trading/openorders/CancelConfirm.h"

#include <QtCore/qdatetime.h>

namespace orderhistory {

// The position in this array is the grid's column number: makeTable fills cellField in this order
// and cellText picks out the date columns by the numbers 3 and 4, so inserting or moving an entry
// means adjusting those numbers too. Each field must also be in SelectStart, or its column shows
// empty cells.
const std::array<Column, ColumnCount> Columns = {{
    {u"IDNUMBER", u"ID по БД"},
    {u"TYPERECORDS", u"Запись добавлена"},
    {u"ORDERID", u"Ордер ID покупки"},
    {u"DATETIME", u"Дата\\Время\r\nбиржи"},
    {u"DATETIMELOCAL", u"Дата\\Время\r\nлокальное"},
    {u"VALUTNAYAPARA", u"Валютная пара"},
    {u"QUANTITY", u"Кол-во"},
    {u"PRICE", u"Цена"},
    {u"TYPEORDER", u"Тип ордера"},
    {u"TYPEPOSITION", u"Позиция"},
    {u"PROCENTSELL", u"% на продажу"},
    {u"SELL", u"Куплен"},
    {u"SUMM", u"Вырученная сумма с продажи"},
    {u"ORDERIDSELL", u"Order ID продажи"},
    {u"SELLYES", u"Продан"},
}};

namespace {

// The same word is spelled out inside the SQL of selectLines, so the constant and those literals
// have to change together.
const QString Yes = QStringLiteral("Да");
const QString BotRunningRefusal = QStringLiteral("Для данного действия остановите бот");
const QString Confirmation = QStringLiteral("Подтверждение");
const QString ErrorCaption = QStringLiteral("Ошибка");

// The read and the statements of the commands share this site, so their failures are reported
// under one tag. The box the user sees comes from showWindowDataError, which each failing path
// here calls itself.
DbFailureSite windowSite()
{
    return DbFailureSite{.tag = QStringLiteral("форма: FormBuyOrder"), .report = DbReport::DetailOnly};
}

// One committed statement of a command on its pair; a failure is reported as the window reports it.
bool run(TDM::Q pair, const QStringList& lines, const std::function<void(fb::Query&)>& bind)
{
    if (accessor::runStatement(pair, windowSite(), lines, bind))
        return true;
    showWindowDataError();
    return false;
}

// Shows its own box when it returns true, so a command simply returns Refused and adds no message.
bool refusedWhileRunning()
{
    if (!BotRunning.load())
        return false;
    uiBridge().messageBox(BotRunningRefusal, ErrorCaption, UiBridge::Icon::Error);
    return true;
}

bool ask(const QString& text)
{
    return uiBridge().askYesNo(text, Confirmation, UiBridge::Icon::Question);
}

// The text equals "Да" the way SQL compares it: trailing blanks do not count.
bool isYes(QStringView text)
{
    // "Да  " becomes "Да" and matches, while " Да" does not, since leading blanks stay
    // significant.
    while (text.endsWith(u' '))
        text.chop(1);
    return text == Yes;
}

// An order id can be missing in two ways: as an empty text or as the literal word "null".
bool hasOrderId(const QString& orderId)
{
    return !orderId.isEmpty() && orderId != u"null";
}

// The row by IDNUMBER and, for a pump row, its ORDERBUYPUMP row.
bool deleteRowAndPump(const RowRef& row, const QString& exchange)
{
    // The two deletes are committed one by one. If this one fails, the pump row is not touched; if
    // only the second fails, the history row is already gone and the command still ends as Failed.
    if (!run(TDM::Q::QueryDEL,
             {QStringLiteral("delete from ORDERBUY"), QStringLiteral("where IDNUMBER=:id AND BIRZA=:birza")},
             [&](fb::Query& q) {
                 q.setParam(u"id", row.idNumber.toLongLong());
                 q.setParam(u"birza", exchange);
             }))
        return false;
    if (row.pump != Yes)
        return true;
    // The pump row is found by the order id and the exchange, because IDNUMBER identifies rows of
    // ORDERBUY only in the first delete.
    return run(TDM::Q::QueryDEL,
               {QStringLiteral("delete from ORDERBUYPUMP"), QStringLiteral("where ORDERID=:orderid AND BIRZA=:birza")},
               [&](fb::Query& q) {
                   q.setParam(u"orderid", row.orderId);
                   q.setParam(u"birza", exchange);
               });
}

// The grid's columns and what the outcomes and the commands read, no more.
const QString SelectStart = QStringLiteral(
    "select IDNUMBER,TYPERECORDS,ORDERID,DATETIME,DATETIMELOCAL,VALUTNAYAPARA,QUANTITY,PRICE,TYPEORDER,TYPEPOSITION,"
    "PROCENTSELL,SELL,SUMM,ORDERIDSELL,SELLYES,ORDERSELLS,PUMP from ORDERBUY where BIRZA=:birza");

} // namespace

// SelectStart already opens the where part, so a view only appends one more " AND ..." before the
// sort. The pump view, for example, reads: where BIRZA=:birza AND (run kind) AND PUMP='Да' order
// by DATETIMELOCAL DESC.
QStringList selectLines(View view)
{
    // An emulated run's orders stay out of a real run's history (and its commands), and the other way round.
    QStringList lines = {SelectStart + QStringLiteral(" AND ") +
                         virtualorders::runKindCondition(u"ORDERBUY", virtualorders::emulationShown())};
    switch (view) {
    case View::All:
        break;
    case View::Pair:
        lines.append(QStringLiteral(" AND VALUTNAYAPARA=:valpair"));
        break;
    case View::Sale:
        lines.append(QStringLiteral(" AND SELLYES='Да'"));
        break;
    case View::NotSale:
        lines.append(QStringLiteral(" AND SELLYES<>'Да'"));
        break;
    case View::Pump:
        lines.append(QStringLiteral(" AND PUMP='Да'"));
        break;
    }
    // soldRows depends on this order: it walks the table from its last row to get the oldest sale
    // first.
    lines.append(QStringLiteral(" order by DATETIMELOCAL DESC"));
    return lines;
}

std::optional<Rows> readOrderBuy(View view, const QString& exchange, const QString& pairFilter)
{
    Rows rows;
    const bool ok = accessor::runQuery(
        TDM::Q::FIBDSOrderBuy, windowSite(), selectLines(view),
        [&](fb::Query& q) {
            q.setParam(u"birza", exchange);
            // Only the pair view's statement contains :valpair, so the parameter is bound for that
            // view alone and pairFilter has no effect on the others.
            if (view == View::Pair)
                q.setParam(u"valpair", pairFilter);
        },
        [&](fb::Query& q) { rows = readTextRows(q); });
    if (!ok) {
        showWindowDataError();
        return std::nullopt;
    }
    // A view without matching rows still gives a value, with no rows in it; only a failed read
    // gives nullopt. Callers must keep the two apart, or an error would look like an empty
    // history.
    return rows;
}

// The sold test comes first, so a sold row is judged by its amounts alone and never gets the
// trailing-stop colour, even if its sell order id is still among trailingIds.
Outcome rowOutcome(const OutcomeFacts& row, const QStringList& trailingIds, bool trailingColour)
{
    if (row.sellYes == Yes) {
        const std::optional<double> bought = numbers::tryParse(row.orderSells);
        const std::optional<double> sold = numbers::tryParse(row.summ);
        if (!bought || !sold)
            return Outcome::Unreadable;
        // Formatting to eight decimals and parsing back drops floating-point noise before the sign
        // is tested. Bought 100 and sold 99.5 gives -0.5, a loss; a difference of -0.000000001
        // becomes zero and counts as profit.
        const double difference = numbers::parse(numbers::format(*sold - *bought, u"0.00000000"));
        return difference < 0 ? Outcome::Loss : Outcome::Profit;
    }
    // The colour needs all of these at once: the option on, the row unsold but bought, and a sell
    // order id found in the list. The test for an empty id keeps rows without a sell order out
    // even if the list holds an empty text.
    if (trailingColour && row.sellYes == u"Нет" && row.sell == Yes && !row.orderIdSell.isEmpty() &&
        trailingIds.contains(row.orderIdSell))
        return Outcome::TrailingStop;
    return Outcome::NotFilled;
}

// An unknown field gives an empty text, but the row must lie within 0 and size() - 1, since at()
// does not accept anything else.
QString Table::value(int row, QStringView field) const
{
    const int index = rows.field(field);
    return index < 0 ? QString() : rows.values.at(row).at(index);
}

// Uses the positions makeTable stored in cellField, so drawing a cell needs no search by field
// name. The column must be below ColumnCount.
QString Table::cellText(int row, int column) const
{
    const int index = cellField[std::size_t(column)];
    if (index < 0)
        return {};
    const QString& text = rows.values.at(row).at(index);
    if (column != 3 && column != 4) // DATETIME, DATETIMELOCAL
        return text;
    return gridDateText(text);
}

// "05.03.2024 9:07:01" becomes "05.03.24 09:07:01". An empty or differently written text fails to
// parse and comes back unchanged, so no stored value is hidden from the user.
QString gridDateText(const QString& stored)
{
    const QDateTime time = QDateTime::fromString(stored, QStringLiteral("dd.MM.yyyy H:mm:ss"));
    return time.isValid() ? time.toString(DateFormat.toString()) : stored;
}

// Takes the rows by value so that a caller can move a fresh load in without copying it. The
// outcomes are parallel to the rows: entry i belongs to row i.
Table makeTable(Rows rows, const QStringList& trailingIds, bool trailingColour)
{
    Table table;
    table.rows = std::move(rows);
    for (int c = 0; c < ColumnCount; ++c)
        table.cellField[std::size_t(c)] = table.rows.field(Columns[std::size_t(c)].field);
    // The positions are looked up once for the whole load instead of once per row. A column the
    // select lacks gives -1, which the lambda below turns into an empty text.
    const int sellYes = table.rows.field(u"SELLYES");
    const int sell = table.rows.field(u"SELL");
    const int orderIdSell = table.rows.field(u"ORDERIDSELL");
    const int orderSells = table.rows.field(u"ORDERSELLS");
    const int summ = table.rows.field(u"SUMM");
    const auto at = [](const QStringList& values, int index) { return index < 0 ? QString() : values.at(index); };
    table.outcomes.reserve(table.rows.values.size());
    for (const QStringList& values : std::as_const(table.rows.values)) {
        const Outcome outcome = rowOutcome(
            {at(values, sellYes), at(values, sell), at(values, orderIdSell), at(values, orderSells), at(values, summ)},
            trailingIds, trailingColour);
        // Must run before the append: at this moment the size of outcomes equals the current row's
        // index. With two rows already judged, an unreadable third one is recorded as 2, and later
        // ones leave that value alone.
        if (outcome == Outcome::Unreadable && table.firstUnreadable < 0)
            table.firstUnreadable = int(table.outcomes.size());
        table.outcomes.append(outcome);
    }
    return table;
}

// The texts are passed on unparsed, so a sold row with unreadable amounts is included too. Without
// a SELLYES column the result is empty.
QList<SoldHistoryRow> soldRows(const Table& table)
{
    const int sellYes = table.rows.field(u"SELLYES");
    const int pair = table.rows.field(u"VALUTNAYAPARA");
    const int bought = table.rows.field(u"ORDERSELLS");
    const int received = table.rows.field(u"SUMM");
    const auto at = [](const QStringList& values, int index) { return index < 0 ? QString() : values.at(index); };
    QList<SoldHistoryRow> sold;
    sold.reserve(table.rows.values.size());
    // Oldest first: the order in which the statistics' own select mostly gives them, so the sums add up alike.
    for (qsizetype row = table.rows.values.size() - 1; row >= 0; --row) {
        const QStringList& values = table.rows.values.at(row);
        if (sellYes < 0 || !isYes(values.at(sellYes)))
            continue;
        sold.append({at(values, pair), at(values, bought), at(values, received)});
    }
    return sold;
}

Result removeTrailingStop(const QString& pair, const QString& orderIdSell, const QString& exchange)
{
    if (refusedWhileRunning())
        return Result::Refused;
    if (!ask(QStringLiteral("Вы точно хотите удалить активный TrailingStop?")))
        return Result::Declined;
    // The ordinary stop loss is derived from the order's buy price, so that price is fetched first
    // and handed on. Both values are ready before the update, which writes the new stop loss and
    // clears the trailing price in one statement; a failure leaves neither half changed.
    const QString buyPrice = GetOrderBuyPrice(pair, orderIdSell, exchange, 2);
    const QString stopLoss =
        positions::GetStopLossPriceOrder(QStringLiteral("sell"), buyPrice, pair, exchange, false, {});
    if (!run(TDM::Q::QueryUpdate,
             {QStringLiteral("update ORDERBUY"), QStringLiteral("set TRAILINGPRICE=:trailingprice,STOPLOSS=:stoploss"),
              QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERIDSELL=:orderid")},
             [&](fb::Query& q) {
                 q.setParam(u"trailingprice", QStringLiteral("0"));
                 q.setParam(u"stoploss", stopLoss);
                 q.setParam(u"valpair", pair);
                 q.setParam(u"birza", exchange);
                 q.setParam(u"orderid", orderIdSell);
             }))
        return Result::Failed;
    return Result::Done;
}

Result deleteRow(const RowRef& row, int ordersCount, const QString& exchange)
{
    if (refusedWhileRunning())
        return Result::Refused;
    // An empty history ends the command without a box, unlike the refusal for a running bot.
    if (ordersCount == 0)
        return Result::Refused;
    // Looked up before the question because its wording depends on the answer. A row without a
    // usable order id skips the lookup and counts as having no open buy order.
    const bool openBuy =
        hasOrderId(row.orderId) && GetOpenOrdersAutoCancelOrderBuyLong(row.pair, exchange).contains(row.orderId);
    const QString question = QStringLiteral("Вы точно хотите удалить строку ") + row.idNumber + u'?';
    if (!ask(openBuy ? QStringLiteral("На бирже стоит ордер на покупку он будет отменен\r") + question : question))
        return Result::Declined;
    if (openBuy) {
        CancelConfirmStep step;
        step.orderId = row.orderId;
        step.pair = row.pair;
        step.birza = exchange;
        // The cancel request and the status check that follows it get the same pause and the same
        // error counter.
        for (exchanges::ResendLoop* loop : {&step.cancelLoop, &step.statusLoop}) {
            loop->pause = http::Wait::SpeedDelay;
            loop->counter = &CountErrorAPI;
        }
        // Deleting the row of an order still open would leave it on the exchange with nothing naming it.
        if (!cancelAndConfirmOrder(step).confirmed) {
            uiBridge().messageBox(QStringLiteral("Не удалось отменить ордер ") + row.orderId, ErrorCaption,
                                  UiBridge::Icon::Error);
            return Result::Failed;
        }
    }
    return deleteRowAndPump(row, exchange) ? Result::Done : Result::Failed;
}

Result deleteRowNotBooked(const RowRef& row, int ordersCount, const QString& exchange)
{
    if (refusedWhileRunning())
        return Result::Refused;
    if (ordersCount == 0)
        return Result::Refused;
    // The order id is what gets set aside after the delete, so a row without one cannot be handled
    // by this command and is refused before the question.
    if (!hasOrderId(row.orderId)) {
        uiBridge().messageBox(QStringLiteral("Cтроку невозможно удалить (строка добавлена без OrderID покупки)"),
                              ErrorCaption, UiBridge::Icon::Error);
        return Result::Refused;
    }
    if (!ask(QStringLiteral("Вы точно хотите удалить строку ") + row.idNumber + u'?'))
        return Result::Declined;
    if (!deleteRowAndPump(row, exchange))
        return Result::Failed;
    // Reached only after the delete succeeded; done earlier, a failed delete would leave the order
    // set aside while its row still stood in the history.
    repurchase::AddTrashOrder(row.pair, exchange, row.orderId);
    UpdateTrashOrderIDNotAdd(row.pair, exchange, row.orderId);
    uiBridge().messageBox(QStringLiteral("Ордер удален\r\r") + GetRandomMovieQuote(), QStringLiteral("Информация"),
                          UiBridge::Icon::Information);
    return Result::Done;
}

// The trading thread writes these rows while it runs, so the bulk deletes wait for a stopped bot like the others.
Result deleteUnsold(const QString& exchange)
{
    if (refusedWhileRunning())
        return Result::Refused;
    if (!ask(QStringLiteral("Вы точно хотите удалить все не проданные ордера?")))
        return Result::Declined;
    return run(TDM::Q::QueryDEL,
               {QStringLiteral("delete from ORDERBUY"), QStringLiteral("where SELL=:sell AND BIRZA=:birza")},
               [&](fb::Query& q) {
                   q.setParam(u"sell", QStringLiteral("Нет"));
                   q.setParam(u"birza", exchange);
               })
               ? Result::Done
               : Result::Failed;
}

// Whether a row was sold plays no part here, so the pair's finished sales go too and drop out of
// the figures computed from soldRows at the next load.
Result deletePairRows(const QString& pair, const QString& exchange)
{
    if (refusedWhileRunning())
        return Result::Refused;
    if (!ask(QStringLiteral("Вы точно хотите удалить все ордера валютной пары ") + pair + u'?'))
        return Result::Declined;
    return run(TDM::Q::QueryDEL,
               {QStringLiteral("delete from ORDERBUY"), QStringLiteral("where VALUTNAYAPARA=:valpar AND BIRZA=:birza")},
               [&](fb::Query& q) {
                   q.setParam(u"valpar", pair);
                   q.setParam(u"birza", exchange);
               })
               ? Result::Done
               : Result::Failed;
}

Result deleteAllRows(int ordersCount, const QString& exchange)
{
    // Tested before the running bot, so an empty history is refused silently even while the bot
    // runs; the single-row commands test in the opposite order and show the box first.
    if (ordersCount == 0)
        return Result::Refused;
    if (refusedWhileRunning())
        return Result::Refused;
    if (!ask(QStringLiteral("Вы точно хотите удалить все ордера из БД?")))
        return Result::Declined;
    // The exchange is the only condition, so rows of other exchanges stay in the table.
    return run(TDM::Q::QueryDEL, {QStringLiteral("delete from ORDERBUY"), QStringLiteral("where BIRZA=:birza")},
               [&](fb::Query& q) { q.setParam(u"birza", exchange); })
               ? Result::Done
               : Result::Failed;
}

} // namespace orderhistory
