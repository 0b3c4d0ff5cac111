/*
 * Ends a pair's active short by hand, in one of three ways. Two of them cancel the ladder's open
 * orders on the exchange first: one then turns what was bought into long rows with take-profit
 * sells, the other drops it, and both delete the short's rows and refresh the balance. The third
 * deletes the base row and leaves the exchange alone. A Run carries the short's identity through
 * the steps, and a step that reports failure leads to errorEnd, which either keeps the short or
 * deletes it when the user asked for that. The pair window is reached through one shared, guarded
 * set of callbacks.
 */
#include "positions/shorts/ShortManualEnd.h"

#include <exception>
#include <optional>

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/StopLoss.h"
#include "positions/StopLossCommon.h"
#include "positions/shorts/ShortClose.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Guarded.h"
#include "services/Hooks.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "services/views/InitializationWindowScope.h"
#include "services/views/PriceBoard.h"
#include "services/views/UiBridge.h"
#include "trading/booking/TrashOrders.h"
#include "trading/history/OrderHistory.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/ordercreate/OrderBookingRows.h"
#include "trading/ordercreate/OrderCreateBooking.h"

namespace shortend {

namespace {

using Q = TDM::Q;

// These texts are compared with, bound to and written into database columns as they stand, so
// changing a letter breaks the match with rows already stored.
const QString No = QStringLiteral("Нет");
const QString Yes = QStringLiteral("Да");
const QString ErrorCaption = QStringLiteral("Ошибка");

// The store is created at its first use, so a setter or a start-up check may reach it in any order
// during initialisation.
Guarded<PairWindowHooks>& hookStore()
{
    static Guarded<PairWindowHooks> hooks;
    return hooks;
}

// The statements this code runs itself share this failure site. insertLongRow takes a copy and
// adds its own message, so the others are not affected.
DbFailureSite formSite()
{
    return DbFailureSite{.tag = QStringLiteral("форма: FormManualDisableActiveShort"), .report = DbReport::DetailOnly};
}

void dataErrorBox()
{
    UiBridge& ui = uiBridge();
    ui.restoreCursor();
    ui.messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"), ErrorCaption,
                  UiBridge::Icon::Error);
}

// Names one short for the whole way. The id is expected to have passed shortId first. The last two
// fields matter on the failure path alone: errorEnd reads them to decide whether and how the base
// row is deleted.
struct Run
{
    QString pair;
    QString birza;
    QString idShort;
    Way way = Way::None;
    bool deleteOnError = false;
};

// The statement has to use exactly the placeholders :valpair, :idshort and :birza. A select with
// further conditions binds those after this call, as disableToLong does with :sell and :typeorder.
void bindShort(fb::Query& q, const Run& run)
{
    q.setParam(u"valpair", run.pair);
    q.setParam(u"idshort", run.idShort);
    q.setParam(u"birza", run.birza);
}

// Rows of a select as texts (NULL as empty), or none after the failure path and its box.
std::optional<QList<QStringList>> selectRows(const QStringList& lines, const std::function<void(fb::Query&)>& bind)
{
    QList<QStringList> rows;
    const bool ok = accessor::runQuery(Q::QuerySelect, formSite(), lines, bind,
                                       [&](fb::Query& q) { rows = readTextRows(q).values; });
    // A failed select and an empty one must stay apart: failure gives none and ends the way, while
    // an empty list is a valid answer that lets the way go on with nothing to do.
    if (!ok) {
        dataErrorBox();
        return std::nullopt;
    }
    return rows;
}

// Takes the text by value because replace works in place; "0,015" comes back as "0.015" and a text
// without a comma is unchanged.
QString decimalPoint(QString text)
{
    return text.replace(u',', u'.');
}

// The callback is taken into a local first and skipped when unset, so a short can be ended with no
// pair window registered.
void forgetActiveShort(const QString& pair)
{
    if (const auto forget = hookStore().get().forgetActiveShort)
        forget(pair);
}

void refreshPairGrid()
{
    if (const auto refresh = hookStore().get().refreshGrid)
        refresh();
}

// The short's base row into the trash list marked never to be booked, then the row itself.
void trashAndDelete(const Run& run)
{
    // The order id has to be read before the base row is deleted, since the row is where it comes
    // from. The trash entry is likewise added before it is marked.
    QString orderId;
    GetDataOrderShortCurrent(run.pair, run.idShort, run.birza, orderId, QStringLiteral("ORDERID"));
    AddTrashOrder(run.pair, run.birza, orderId);
    UpdateTrashOrderIDNotAdd(run.pair, run.birza, orderId);
    DeleteOrderShortCurrent(run.idShort, run.pair, run.birza);
}

// Cancels the short's open orders first, every one until one is not confirmed (false: the way ends). A cancelled
// order's row leaves the ladder at once, so a short that stays after an error end no longer counts it; a row whose
// cancel is not confirmed stays in the ladder. Only once every cancel is confirmed, the rows already bought or sold
// (never sent to the exchange, whose cancel would refuse them) are set aside as the cancel's answer would have set
// them, so that no fill check books them again, and go on to the books of the way.
bool cancelLadder(const Run& run, InitializationWindowScope& wait)
{
    // The rows are read into memory up front, so deleting a row inside the loop does not disturb
    // the iteration or the count shown in the wait window.
    const auto rows = selectRows({QStringLiteral("select ORDERID, SELL from ORDERBUYSHORT"),
                                  QStringLiteral("where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND BIRZA=:birza")},
                                 [&](fb::Query& q) { bindShort(q, run); });
    if (!rows)
        return false;
    const QString n = QString::number(rows->size());
    QStringList done;
    for (qsizetype i = 0; i < rows->size(); ++i) {
        const QString& orderId = rows->at(i).at(0);
        wait.text(QStringLiteral("Подождите (отмена ордера ") + QString::number(i + 1) + QStringLiteral(" из ") + n +
                  QStringLiteral(") ..."));
        // Any value other than "Нет", including the empty text a NULL reads as, counts as no
        // longer open and is not sent for cancelling.
        if (rows->at(i).at(1) != No) {
            done << orderId;
            continue;
        }
        // The bot is stopped: no state is asked, a refusal or a give-up ends the way.
        const CancelConfirmResult cancel =
            cancelOrderFromWindow(orderId, run.pair, run.birza, true, [] { return true; });
        // Rows go one by one, as their cancels are confirmed. With four open orders and the third
        // unconfirmed, the first two rows are gone, the third and fourth remain, and the method
        // returns before the trash loop.
        if (cancel.confirmed) {
            ManualOrderShortDel(run.idShort, orderId, run.pair, run.birza);
            continue;
        }
        // An answer that already carries an error text is logged as it is; any other unconfirmed
        // outcome gets a message naming the order and the pair, so the log has a reason in both
        // cases.
        if (cancel.answer.contains(u"ОШИБКА"))
            AddLog(QStringLiteral("Ручное обновление! %1"), {cancel.answer});
        else
            AddLog(QStringLiteral("Ручное обновление! ОШИБКА! Ордер %1 валютной пары %2 не отменен: биржа не "
                                  "подтвердила отмену"),
                   {orderId, run.pair});
        return false;
    }
    for (const QString& orderId : done)
        AddTrashOrder(run.pair, run.birza, orderId);
    return true;
}

// The short's id, or none after the box: no short to end ("0" is what a missing or unreadable row reads as).
std::optional<QString> shortId(const QString& pair, const QString& birza)
{
    // Runs before the wait window opens and before anything is changed, which is why the callers
    // can answer End::Stayed when there is no id.
    const QString idShort = GetIdShort(pair, birza);
    if (isShortId(idShort))
        return idShort;
    UiBridge& ui = uiBridge();
    ui.restoreCursor();
    ui.messageBox(QStringLiteral("ОШИБКА! Не удалось найти ShortID валютной пары ") + pair, ErrorCaption,
                  UiBridge::Icon::Error);
    return std::nullopt;
}

// Also the end of a failed way whose short was deleted on request, so End::Done means that the
// short is gone and not that every step succeeded.
End successEnd(const QString& pair)
{
    refreshPairGrid();
    priceBoard().setColour(PriceBoard::rowName(pair), 0);
    UiBridge& ui = uiBridge();
    ui.restoreCursor();
    ui.messageBox(QStringLiteral("Активный short удален"), QStringLiteral("Успех"), UiBridge::Icon::Information);
    return End::Done;
}

End errorEnd(const Run& run, InitializationWindowScope& wait)
{
    // The wait window is closed before any box is shown; on the good path balanceRefresh does the
    // same ahead of successEnd.
    wait.close();
    if (run.deleteOnError) {
        AddLog(QStringLiteral("Ручное обновление! В окне отмены установлен параметр \"%1\", удалем активный short "
                              "валютной пары %2"),
               {deleteOnErrorCaption(), run.pair});
        // In the long way the base order may already stand in the long books when a later step
        // fails, so its row is deleted without putting the order on the trash list. The cancelling
        // way has no such row and trashes the order.
        if (run.way == Way::ToLong)
            DeleteOrderShortCurrent(run.idShort, run.pair, run.birza);
        else
            trashAndDelete(run);
        // The short is gone: the pair window must not go on listing it as active.
        forgetActiveShort(run.pair);
        return successEnd(run.pair);
    }
    refreshPairGrid();
    UiBridge& ui = uiBridge();
    ui.restoreCursor();
    ui.messageBox(QStringLiteral("ОШИБКА! Активный short валютной пары ") + run.pair +
                      QStringLiteral(" не удален. Подробности смотрите в логе"),
                  ErrorCaption, UiBridge::Icon::Error);
    return End::Failed;
}

// The cast relies on the numeric values of Way matching the case numbers in
// ManualShortDisableParamCaption; renumbering one side alone would log the wrong caption.
void wayLine(Way way, const QString& pair)
{
    AddLog(QStringLiteral("Ручное обновление! Отмена short, выбран параметр \"%1\" валютная пара %2"),
           {ManualShortDisableParamCaption(static_cast<int>(way)), pair});
}

// The ladder rows' delete of ways 1 and 2; false after the failure path and its box.
bool deleteLadderRows(const Run& run)
{
    // In disableToLong this must come after the bought rows were read and handed back, because
    // they are deleted here together with the rest of the ladder.
    if (accessor::runStatement(Q::QueryDEL, formSite(),
                               {QStringLiteral("DELETE from ORDERBUYSHORT where IDSHORT=:id AND BIRZA=:birza")},
                               [&](fb::Query& q) {
                                   q.setParam(u"id", run.idShort);
                                   q.setParam(u"birza", run.birza);
                               }))
        return true;
    dataErrorBox();
    return false;
}

// Called once the books are settled. The pair window forgets the short before the wait window
// closes, so the success box comes after both.
void balanceRefresh(const Run& run, InitializationWindowScope& wait)
{
    wait.text(QStringLiteral("Подождите (обновление баланса) ..."));
    openorders::readBalancesOnce(run.birza);
    forgetActiveShort(run.pair);
    wait.close();
}

// A bought position handed back to the long books, and its sell at the pair's profit booked on it.
struct LongSource
{
    // Filled by position from two selects whose columns come in different orders, so a change of
    // the field order has to be repeated at both handBack calls. Quantity, price and sum are
    // expected with a decimal point already.
    QString orderId, dateTime, quantity, price, orderSells, dateTimeLocal;
};

// Writes the position as an ordinary long buy that is still unsold: the order id, quantity, price
// and sum come from the short, while the profit percent and the sell price are the ones handBack
// worked out.
bool insertLongRow(const Run& run, const LongSource& source, const QString& procentText, const QString& sellPrice)
{
    const QString base = run.pair.section(u'/', 0, 0);
    const QString quote = positions::detail::quoteOf(run.pair);
    ordercreate::OrderBuyRow row;
    row.orderId = source.orderId;
    row.dateTime = source.dateTime;
    row.pair = run.pair;
    row.quantity = source.quantity;
    row.price = source.price;
    row.typeOrder = QStringLiteral("buy");
    row.orderSells = source.orderSells;
    row.procentSell = procentText;
    row.summaSell = ordercreate::localText(numbers::parse(sellPrice));
    row.sell = No;
    row.summ = QStringLiteral(" ");
    // No sell order exists yet at this point; handBack places it after the row has been stored.
    row.orderIdSell = std::nullopt;
    row.typeRecords = QStringLiteral("ботом");
    row.typePosition = QStringLiteral("long");
    row.dateTimeLocal = source.dateTimeLocal;
    row.birza = run.birza;
    row.komissiya = ordercreate::feeText();
    row.stopLoss =
        positions::GetStopLossPriceOrder(QStringLiteral("buy"), source.price, run.pair, run.birza, false, {});
    row.trailingPrice = QStringLiteral("0");
    row.sellYes = No;
    row.pump = No;
    row.startOrderBuyPrice = GetCurrentBuyBirza(run.pair, run.birza);

    // The order matches the placeholders of both the failure message and the success line: %1
    // order id, %2 quantity, %3 base, %4 price, %5 quote, %6 sum. The quote is used twice, so six
    // figures fill seven places.
    const QStringList figures{source.orderId, source.quantity, base, source.price, quote, source.orderSells};
    DbFailureSite site = formSite();
    site.ownMessage = QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о покупке (%1) %2 %3 по цене %4 %5 на "
                                     "сумму %6 %5 по позиции long");
    site.ownOutside = figures;
    const bool ok = accessor::runRoutine(Q::QueryADD, site, [&](fb::Query& q, fb::Transaction& t) {
        ordercreate::execOrderBuyInsert(q, row);
        // The commit comes before the log line, so the log does not report a row whose commit
        // threw.
        if (t.active())
            t.commit();
        q.close();
        AddLog(QStringLiteral("Ручное обновление! В БД добавлен ордер на покупку %1 (%2 %3 по цене %4 %5 на сумму %6 "
                              "%5 по позиции long)"),
               figures);
    });
    if (!ok)
        dataErrorBox();
    return ok;
}

// Inserts the long row and places its sell; false when the row could not be inserted. A sell that could not be
// placed leaves the row waiting for the bot, and the way goes on.
bool handBack(const Run& run, const LongSource& source, double procentSell, const QString& procentText)
{
    const double price = numbers::parse(source.price);
    // The percent is added to the price paid: bought at 200 with a profit of 1.5, the sell price
    // is 200 + 200 * 1.5 / 100 = "203.00000000". The fee is not part of this sum.
    const QString sellPrice = numbers::format(price + price * procentSell / 100, u"0.00000000");
    if (!insertLongRow(run, source, procentText, sellPrice))
        return false;
    // The row's number is looked up after the insert because the row has to exist first; it ties
    // the sell to that row.
    const QString idNumber = GetIDNumberBuy(run.pair, source.orderId, source.quantity, run.birza, false);
    positions::placeBoughtRowSell({run.birza, run.pair, source.quantity, sellPrice, source.orderId, idNumber}, {},
                                  true);
    return true;
}

} // namespace

QString ManualShortDisableParamCaption(int way)
{
    switch (way) {
    case 1:
        return QStringLiteral("Купленный short преобразовать в long и выставить на продажу");
    case 2:
        return QStringLiteral("Удалить активный short с валютной пары и отменить все активные ордера");
    case 3:
        return QStringLiteral("Удалить активный short с валютной пары");
    case 4:
        return QStringLiteral("Продать по рынку (моментально) в ближайших релизах...");
    default:
        return {};
    }
}

QString deleteOnErrorCaption()
{
    return QStringLiteral("Удалить активный short в случае ошибки");
}

// The profit text is used by the long way alone and goes in as given, with the percent sign added
// here: "1.5" shows as "(1.5%)". A way without a question gives an empty text.
QString question(Way way, const QString& profitText)
{
    switch (way) {
    case Way::ToLong:
        return QStringLiteral("При активации параметра КАЖДЫЙ купленный ранее ордер short\rбудет автоматически "
                              "преобразован в ордера long\rи выставлен на продажу c профитом установленным\rв "
                              "настройке (") +
               profitText + QStringLiteral("%)\r\r\nПродолжить?");
    case Way::CancelAll:
        return QStringLiteral(
            "При активации параметра активный short будет\rудален, а текущие активные ордера short не "
            "попадут\rв БД и будут отменены на бирже\r\r\nПродолжить?");
    case Way::DeleteOnly:
        return QStringLiteral("При активации параметра активный short будет удален, а все\rвыставленные ранее ордера "
                              "потребуется отменить ВРУЧНУЮ\r\rПродолжить?");
    default:
        return {};
    }
}

// Replaces the whole set at once, so a callback left empty in the new set is unset even if an
// earlier call had provided it.
void setPairWindowHooks(PairWindowHooks hooks)
{
    hookStore().set(std::move(hooks));
}

PairWindowHooks pairWindowHooks()
{
    return hookStore().get();
}

// The order is fixed: open orders are cancelled first so that no level can fill while the position
// is converted, then the bought levels and the base position are handed back, and the short's rows
// are deleted last because they are the source of the long rows.
End disableToLong(const QString& pair, const QString& birza, bool deleteOnError)
{
    const std::optional<QString> idShort = shortId(pair, birza);
    if (!idShort)
        return End::Stayed;
    InitializationWindowScope wait(QStringLiteral("Отмена активного short"), 10);
    const Run run{pair, birza, *idShort, Way::ToLong, deleteOnError};
    // Read once before the first cancel, so every row of this run gets the same percent. The
    // stored text stays as read; the number is parsed from its decimal-point form.
    const QString procentText = GetProcentSell(pair, birza);
    const double procentSell = numbers::parse(decimalPoint(procentText));
    wayLine(Way::ToLong, pair);
    if (!cancelLadder(run, wait))
        return errorEnd(run, wait);

    // Restricted to buys marked "Да": these are the levels that hold a bought quantity. Sell
    // orders of the ladder are not turned into long rows.
    const auto bought = selectRows(
        {QStringLiteral("select ORDERID,DATETIME,QUANTITY,PRICE,ORDERSELLS,DATETIMELOCAL from ORDERBUYSHORT"),
         QStringLiteral("where VALUTNAYAPARA=:valpair AND SELL=:sell AND IDSHORT=:idshort AND TYPEORDER=:typeorder "
                        "AND BIRZA=:birza")},
        [&](fb::Query& q) {
            bindShort(q, run);
            q.setParam(u"sell", Yes);
            q.setParam(u"typeorder", QStringLiteral("buy"));
        });
    if (!bought)
        return errorEnd(run, wait);
    const QString m = QString::number(bought->size());
    for (qsizetype i = 0; i < bought->size(); ++i) {
        const QStringList& r = bought->at(i);
        wait.text(QStringLiteral("Подождите (создание ордера sell ") + QString::number(i + 1) + QStringLiteral(" из ") +
                  m + QStringLiteral(") ..."));
        // A failed insert stops the loop, and rows handed back before it stay in the long books.
        // If the second of three fails, the first is already a long row with its sell attempted.
        if (!handBack(run, {r[0], r[1], decimalPoint(r[2]), decimalPoint(r[3]), decimalPoint(r[4]), r[5]}, procentSell,
                      procentText))
            return errorEnd(run, wait);
    }

    const auto own =
        selectRows({QStringLiteral("select DATETIME, QUANTITY, PRICE, ORDERSELLS, ORDERID from ORDERSSHORTCURRENT"),
                    QStringLiteral("where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND BIRZA=:birza")},
                   [&](fb::Query& q) { bindShort(q, run); });
    if (!own)
        return errorEnd(run, wait);
    // Without a base row there is nothing more to hand back, and the way continues with the
    // deletes.
    if (!own->isEmpty()) {
        const QStringList& r = own->first();
        // This select returns the date first and the order id last, hence r[4] before r[0]. It
        // reads no local date, so the current one is used.
        if (!handBack(
                run, {r[4], r[0], decimalPoint(r[1]), decimalPoint(r[2]), decimalPoint(r[3]), ordercreate::localDate()},
                procentSell, procentText))
            return errorEnd(run, wait);
    }

    DeleteOrderShortCurrent(run.idShort, pair, birza);
    if (!deleteLadderRows(run))
        return errorEnd(run, wait);
    balanceRefresh(run, wait);
    return successEnd(pair);
}

// Nothing reaches the long books here, so levels already bought are dropped from the bot's records
// together with the ladder. The base order goes to the trash list once all cancels are confirmed.
End disableCancelAll(const QString& pair, const QString& birza, bool deleteOnError)
{
    const std::optional<QString> idShort = shortId(pair, birza);
    if (!idShort)
        return End::Stayed;
    InitializationWindowScope wait(QStringLiteral("Отмена активного short"), 10);
    const Run run{pair, birza, *idShort, Way::CancelAll, deleteOnError};
    wayLine(Way::CancelAll, pair);
    if (!cancelLadder(run, wait))
        return errorEnd(run, wait);
    trashAndDelete(run);
    if (!deleteLadderRows(run))
        return errorEnd(run, wait);
    balanceRefresh(run, wait);
    return successEnd(pair);
}

// Sends no cancel and opens no wait window; orders still open on the exchange are left to the
// user, as the question for this way says.
End disableOnly(const QString& pair, const QString& birza)
{
    UiBridge& ui = uiBridge();
    const std::optional<QString> idShort = shortId(pair, birza);
    if (!idShort)
        return End::Stayed;
    // Exceptions from the deletes, the callbacks or the board are turned into a box and
    // End::Stayed here, so this way does not go through errorEnd.
    try {
        trashAndDelete({pair, birza, *idShort, Way::DeleteOnly, false});
        forgetActiveShort(pair);
        wayLine(Way::DeleteOnly, pair);
        refreshPairGrid();
        priceBoard().setColour(PriceBoard::rowName(pair), 0);
    } catch (const std::exception&) {
        ui.restoreCursor();
        ui.messageBox(QStringLiteral("ОШИБКА! При удалении текущего активного short"),
                      QStringLiteral("Ошибка удаления"), UiBridge::Icon::Error);
        return End::Stayed;
    }
    ui.restoreCursor();
    ui.messageBox(QStringLiteral("Активный short удален"), QStringLiteral("Успех"), UiBridge::Icon::Information);
    return End::Done;
}

} // namespace shortend

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("FormSeveralPairRefreshGrid",
                    [] { return static_cast<bool>(shortend::hookStore().get().refreshGrid); }) &&
    hookroll::enrol("ForgetActiveShort",
                    [] { return static_cast<bool>(shortend::hookStore().get().forgetActiveShort); }) &&
    hookroll::enrol("ShortDisableNO", [] { return static_cast<bool>(shortend::hookStore().get().closedWithoutWay); });

} // namespace
