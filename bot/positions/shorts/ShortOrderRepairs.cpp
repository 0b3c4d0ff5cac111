/*
 * Reads the ORDERBUYSHORT rows of one exchange for a window and carries out the hand repairs on
 * them. rowMenu turns the clicked row's TYPEORDER and SELL into the menu items that lead to the
 * repairs. A repair needs a Yes and a stopped bot, changes the books through the ShortRecords
 * routines, then runs the window's reload and reports in a box. deleteSell and cancelOpenBuys also
 * take the order out of the open orders, so that both lists agree.
 */
#include "positions/shorts/ShortOrderRepairs.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/Hooks.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/InitializationWindowScope.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OpenOrdersTable.h"

namespace shortorders {

// cellText looks the field up by grid column number, so this order is the grid's order;
// ColumnCount must follow when a column is added or taken out.
const std::array<Column, ColumnCount> Columns = {{
    {u"IDSHORT", u"Short ID"},
    {u"ORDERID", u"Ордер ID"},
    {u"DATETIME", u"Дата\\Время\nбиржи"},
    {u"DATETIMELOCAL", u"Дата\\Время\nлокальное"},
    {u"VALUTNAYAPARA", u"Валютная пара"},
    {u"TYPEORDER", u"Тип ордера"},
    {u"QUANTITY", u"Кол-во"},
    {u"PRICE", u"Цена"},
    {u"ORDERSELLS", u"Куплено / Продано"},
    {u"SELL", u"Ордер куплен \\ продан"},
}};

namespace {

const QString Yes = QStringLiteral("Да");
const QString No = QStringLiteral("Нет");
const QString ErrorCaption = QStringLiteral("Ошибка");
const QString AskCaption = QStringLiteral("Уточнение");
const QString DoneCaption = QStringLiteral("Успех");
const QString Unavailable = QStringLiteral("Изменение состояния ордера (недоступно)");
const QChar Quote = u'"';

// Both readers follow a failure at this site with dataErrorBox.
DbFailureSite windowSite()
{
    return DbFailureSite{.tag = QStringLiteral("форма: FormShortOrdersNotBuy"), .report = DbReport::DetailOnly};
}

void dataErrorBox()
{
    uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"), ErrorCaption,
                          UiBridge::Icon::Error);
}

bool ask(const QString& text, const QString& caption = AskCaption)
{
    return uiBridge().askYesNo(text, caption, UiBridge::Icon::Question);
}

// True means the box has been shown and the caller only has to return Refused. The flag is read at
// this moment, so a check made before a question does not hold after it.
bool refusedWhileRunning()
{
    if (!BotRunning.load())
        return false;
    uiBridge().messageBox(QStringLiteral("Для данного действия остановите бот"), ErrorCaption, UiBridge::Icon::Error);
    return true;
}

void done(const QString& text)
{
    uiBridge().messageBox(text, DoneCaption, UiBridge::Icon::Information);
}

QString quoted(const QString& text)
{
    return Quote + text + Quote;
}

// The static sits inside the function so that it is built at first use, whichever of setting,
// reading or enrolment comes first.
Guarded<ViewFillHook>& viewFillHook()
{
    static Guarded<ViewFillHook> hook;
    return hook;
}

// 500 ms between two cancels, the windows painting meanwhile.
void pauseBetweenCancels()
{
    http::pauseFor(http::Wait::OneMs, 500, http::processingEvents({}));
}

} // namespace

// A missing column or a row outside the table gives the same empty text as a stored NULL, so a
// caller cannot tell them apart.
QString value(const Rows& rows, int row, QStringView name)
{
    const int index = rows.field(name);
    if (index < 0 || row < 0 || row >= int(rows.values.size()))
        return {};
    return rows.values.at(row).at(index);
}

// `column` must be 0 to ColumnCount - 1. The prefix test catches DATETIME and DATETIMELOCAL alike:
// column 3 is formatted as a date, column 7 (PRICE) comes back as stored.
QString cellText(const Rows& rows, int row, int column)
{
    const QStringView field = Columns[std::size_t(column)].field;
    const QString text = value(rows, row, field);
    return field.startsWith(u"DATETIME") ? orderhistory::gridDateText(text) : text;
}

std::optional<Rows> readShortOrders(const QString& exchange, const QString& pair)
{
    QList<Condition> conditions;
    if (!pair.isEmpty())
        conditions.append({QStringLiteral(" AND VALUTNAYAPARA=:valpair"), {{QStringLiteral("valpair"), pair}}});
    return readShortOrders(exchange, conditions);
}

std::optional<Rows> readShortOrders(const QString& exchange, const QList<Condition>& conditions)
{
    // Condition lines stand between the exchange test and the order clause, so one without its
    // leading AND would break the statement. Their values are bound by name after birza, a name no
    // condition may reuse.
    QStringList lines{QStringLiteral("select * from ORDERBUYSHORT WHERE BIRZA=:birza")};
    for (const Condition& c : conditions)
        lines << c.line;
    lines << QStringLiteral(" order by IDSHORT DESC");
    Rows rows;
    const bool ok = accessor::runQuery(
        TDM::Q::FIBDSOrderBuyShort, windowSite(), lines,
        [&](fb::Query& q) {
            q.setParam(u"birza", exchange);
            for (const Condition& c : conditions) {
                for (const auto& [name, value] : c.params)
                    q.setParam(name, value);
            }
        },
        [&](fb::Query& q) { rows = readTextRows(q); });
    if (!ok) {
        dataErrorBox();
        return std::nullopt;
    }
    return rows;
}

std::optional<QStringList> readPairs(const QString& exchange)
{
    QStringList pairs;
    const bool ok = accessor::runQuery(
        TDM::Q::QueryFormSelect, windowSite(),
        {QStringLiteral("select distinct(VALUTNAYAPARA) from ORDERBUYSHORT"), QStringLiteral("where BIRZA=:birza")},
        [&](fb::Query& q) { q.setParam(u"birza", exchange); },
        [&](fb::Query& q) {
            for (; !q.eof(); q.next())
                pairs.append(q.asString(0));
        });
    if (!ok) {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
        dataErrorBox();
        return std::nullopt;
    }
    return pairs;
}

void setViewFillHook(ViewFillHook hook)
{
    viewFillHook().set(std::move(hook));
}

std::optional<ViewFill> ShortOrdersNotBuyViewFill(const QString& pair, const QString& exchange)
{
    // The hook is held in a local copy during the call, so replacing the installed one meanwhile
    // does not disturb it.
    if (const ViewFillHook hook = viewFillHook().get())
        return hook(pair, exchange);
    uiBridge().messageBox(QStringLiteral("ОШИБКА! Отбор неисполненных ордеров short недоступен"), ErrorCaption,
                          UiBridge::Icon::Error);
    return std::nullopt;
}

bool soldRow(const QString& sell)
{
    return sell == Yes;
}

// Starts from `previous` and overwrites only what the row decides: a buy row leaves long1 alone.
// For an open sell with order id 15, n1 reads "Удалить ордер 15" and is enabled while buy1, n3 and
// n4 are disabled; once it is sold, n1 is disabled and n3 is enabled.
Menu rowMenu(const std::optional<RowRef>& row, const Menu& previous)
{
    Menu menu = previous;
    if (!row) {
        menu.n1 = {QStringLiteral("Нет ордеров"), false};
        menu.n3 = {Unavailable, false};
        menu.long1 = {QStringLiteral("Информация о ордере long (недоступно)"), false};
        return menu;
    }
    const bool sellRow = row->typeOrder == u"sell";
    // Anything other than "Нет", an empty text included, takes the branches of a filled order.
    const bool open = row->sell == No;
    const QString c1 = QStringLiteral("Изменить состояние ордера (") + row->orderId + QStringLiteral(") с ") +
                       quoted(QStringLiteral("куплен")) + QStringLiteral(" на ") + quoted(QStringLiteral("НЕ куплен"));
    const QString c2 = QStringLiteral("Изменить состояние ордера (") + row->orderId + QStringLiteral(") с ") +
                       quoted(QStringLiteral("НЕ продан")) + QStringLiteral(" на ") + quoted(QStringLiteral("продан"));
    // Both state changes start out disabled, so an item enabled by an earlier click cannot carry
    // over to this row.
    menu.n3 = {Unavailable, false};
    menu.n4 = {Unavailable, false};
    if (sellRow) {
        menu.n1 = open ? MenuItem{QStringLiteral("Удалить ордер ") + row->orderId, true}
                       : MenuItem{QStringLiteral("Ордер уже продан"), false};
        menu.buy1 = {QStringLiteral("Требуется ордер покупки (buy)"), false};
        if (!open)
            menu.n3 = {c1, true};
        menu.long1 = {QStringLiteral("Информация о ордере long"), true};
        return menu;
    }
    menu.n1 = {QStringLiteral("Требуется ордер продажи (sell)"), false};
    if (open) {
        menu.buy1 = {QStringLiteral("Удалить все \"НЕ купленные\" ордера \"buy\" (ShortID=") + row->idShort + u')',
                     true};
        menu.n4 = {c2, true};
    } else {
        menu.buy1 = {QStringLiteral("Удалить все \"НЕ купленные\" ордера \"buy\" (ордер куплен)"), false};
        menu.n3 = {c1, true};
    }
    return menu;
}

// Declined and Refused both mean that nothing has been changed, neither the row nor the open
// orders.
Result deleteSell(const RowRef& row, const QString& exchange, const Reload& reload)
{
    if (!ask(QStringLiteral("Точно удалить из БД short ордер ") + row.orderId + QStringLiteral(" валютной пары ") +
             row.pair +
             QStringLiteral("?\r\rПосле удаления бот пересчитает и выставит новый ордер на продажу "
                            "(потребуется его запустить)")))
        return Result::Declined;
    if (refusedWhileRunning())
        return Result::Refused;
    // Deleting the row of an order still listed as open would leave a live sell with no record
    // behind it.
    if (GetOpenOrdersExist(row.orderId, row.pair, exchange)) {
        uiBridge().messageBox(QStringLiteral("Ордер ") + row.orderId + QStringLiteral(" валютной пары ") + row.pair +
                                  QStringLiteral(" уже выставлен на бирже\r\rПрежде чем удалить ордер из БД его "
                                                 "необходимо удалить руками с биржи, после удаления нужно обновить "
                                                 "открытые ордера или перезапустить бот"),
                              ErrorCaption, UiBridge::Icon::Error);
        return Result::Refused;
    }
    ManualOrderShortDel(row.idShort, row.orderId, row.pair, exchange);
    OpenOrdersDel(row.orderId, row.pair, exchange);
    reload();
    done(QStringLiteral("Ордер ") + row.orderId + QStringLiteral(" валютной пары ") + row.pair +
         QStringLiteral(" удален\rЗапустите бот для пересчета ордера"));
    return Result::Done;
}

// Works through the short's unfilled buys one at a time, deleting a row only once its cancel is
// confirmed. A run that breaks off at the third of five has the first two gone from the books and
// the other three still there, so it can be started again for the rest.
Result cancelOpenBuys(const RowRef& row, const QString& exchange, const Reload& reload)
{
    if (refusedWhileRunning())
        return Result::Refused;
    QString text = QStringLiteral("Точно удалить все \"НЕ купленные\" ордера \"buy\" валютной пары ") + row.pair +
                   QStringLiteral("\rБудут удалены ВСЕ ордера \"buy\" (ShortID=") + row.idShort + u')';
    // The setting changes the wording of the question only; the orders to delete are the same
    // either way.
    if (GetShortOrdersSetka(row.pair, exchange) == u"да")
        text += QStringLiteral("\r\rВНИМАНИЕ! Настроена сетка, после удаления ордеров новая сетка не будет "
                               "создаваться для этого ShortID ") +
                row.idShort;
    if (!ask(text))
        return Result::Declined;
    // The first check spares a pointless question; this one is needed because the bot may have
    // been started before the answer came.
    if (refusedWhileRunning())
        return Result::Refused;
    const QStringList ids = GetOrdersShortBuy(row.pair, row.idShort, exchange);
    if (ids.isEmpty()) {
        uiBridge().messageBox(QStringLiteral("В БД нет данных о \"НЕ купленных\" ордерах \"buy\" валютной пары ") +
                                  row.pair,
                              QStringLiteral("Информация"), UiBridge::Icon::Information);
        return Result::Failed;
    }

    InitializationWindowScope wait(QStringLiteral("Удаление \"НЕ купленных\" ордеров \"buy\""), 10);
    const QString n = QString::number(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString& id = ids.at(i);
        wait.text(QStringLiteral("Подождите (отмена ордера ") + QString::number(i + 1) + QStringLiteral(" из ") + n +
                  QStringLiteral(")..."));
        // A row stored without an order id has nothing to cancel at the exchange and goes straight
        // to deletion.
        bool cancelled = id.isEmpty();
        if (!cancelled) {
            // The order's state is asked only while the bot runs: stopped, an unconfirmed cancel ends the run.
            const CancelConfirmResult cancel =
                cancelOrderFromWindow(id, row.pair, exchange, true, [] { return !BotRunning.load(); });
            cancelled = cancel.confirmed;
            if (!cancelled && !BotRunning.load()) {
                // The wait window goes first so that it does not stand over the box, and the
                // reload shows the orders already removed by earlier passes as gone.
                wait.close();
                reload();
                uiBridge().messageBox(cancel.answer.isEmpty()
                                          ? QStringLiteral("ОШИБКА! Ордер ") + id +
                                                QStringLiteral(" не отменен: биржа не подтвердила отмену")
                                          : cancel.answer,
                                      ErrorCaption, UiBridge::Icon::Error);
                return Result::Failed;
            }
        }
        if (cancelled) {
            ManualOrderShortDel(row.idShort, id, row.pair, exchange);
            OpenOrdersDel(id, row.pair, exchange);
        }
        // No pause follows the last order: three ids give two pauses, 1000 ms in all.
        if (i + 1 < ids.size())
            pauseBetweenCancels();
    }
    reload();
    UpdateUserBalanceRepeat(exchange);
    wait.close();
    done(QStringLiteral("Ордера удалены"));
    return Result::Done;
}

namespace {

// `kind` names the state to store, not the row's TYPEORDER: "buy" makes SELL "Нет" and "sell"
// makes it "Да". `from` and `to` serve the closing box only.
Result changeState(const RowRef& row, const QString& exchange, const Reload& reload, const QString& question,
                   const QString& caption, const QString& kind, const QString& from, const QString& to)
{
    if (!ask(question, caption))
        return Result::Declined;
    if (refusedWhileRunning())
        return Result::Refused;
    ChangeOrderShortSellState(row.orderId, row.pair, exchange, kind);
    reload();
    done(QStringLiteral("Состония ордера ") + row.orderId + QStringLiteral(" валютной пары ") + row.pair +
         QStringLiteral(" изменено с ") + quoted(from) + QStringLiteral(" на ") + quoted(to));
    return Result::Done;
}

} // namespace

// rowMenu puts the same N3 text on a filled buy and on a sold sell; for either one SELL becomes
// "Нет".
Result markNotBought(const RowRef& row, const QString& exchange, const Reload& reload)
{
    return changeState(row, exchange, reload,
                       QStringLiteral("Точно изменить состояние ордера ") + row.orderId +
                           QStringLiteral(" валютной пары ") + row.pair + u'?',
                       AskCaption, QStringLiteral("buy"), QStringLiteral("куплен"), QStringLiteral("НЕ куплен"));
}

// Changes this one row only; the current sell row that the question speaks of has to be deleted in
// a step of its own.
Result markSold(const RowRef& row, const QString& exchange, const Reload& reload)
{
    return changeState(row, exchange, reload,
                       QStringLiteral("После изменения состояния ордера с \"НЕ продан на \"продан\", нужно удалить из "
                                      "БД текущий short ордер sell\r\rПродолжить?"),
                       QStringLiteral("Информация"), QStringLiteral("sell"), QStringLiteral("НЕ продан"),
                       QStringLiteral("продан"));
}

void showLongInfo(const RowRef& row, const QString& exchange)
{
    // GetShortInfoLong leaves the text alone after a failed read and writes "null" itself when the
    // base row is missing, so with this start value both cases end in the "Нет данных" box.
    QString text = QStringLiteral("null");
    GetShortInfoLong(row.pair, row.idShort, exchange, text);
    if (text != u"null")
        uiBridge().messageBox(text, QStringLiteral("Информация о long"), UiBridge::Icon::Information);
    else
        uiBridge().messageBox(QStringLiteral("Нет данных"), ErrorCaption, UiBridge::Icon::Error);
}

} // namespace shortorders

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("ViewFill", [] { return static_cast<bool>(shortorders::viewFillHook().get()); });

} // namespace
