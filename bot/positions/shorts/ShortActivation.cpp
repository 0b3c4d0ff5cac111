/*
 * Turns a pair's long rows that still wait for their take-profit sell into one short, and checks
 * whether deposits and balance allow a short. GetAddOrderLongInShort builds a ShortSource, either
 * merged from several rows or taken from the newest one, writes the short's row, cancels the long
 * sells and deletes the long rows. Only then does it announce the short and cancel the pair's
 * other buys. The order matters: while the long rows still exist, undoActivation can take back the
 * short's row and the sells already cancelled. The merge depends on the coin held in exchange
 * orders covering the rows together; otherwise the newest row goes alone.
 */
#include "positions/shorts/ShortActivation.h"

#include <functional>
#include <optional>

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/Announcement.h"
#include "positions/StopLossCommon.h"
#include "positions/shorts/ShortRecords.h"
#include "positions/shorts/ShortSteps.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/StopLossBookkeeping.h"
#include "trading/booking/TrashOrders.h"
#include "trading/openorders/AutoCancelBuy.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/prices/CurrentPriceRow.h"

namespace positions {

namespace {

using accessor::Definition;
using Q = TDM::Q;
using detail::amount;
using detail::price8;
using detail::quoteOf;

// The pair's long rows whose take-profit sell is placed and not sold: what a short is built from.
constexpr QStringView WhereLong = u"where VALUTNAYAPARA=:valpair AND SELL=:sell AND SELLYES=:sellyes AND "
                                  u"TYPERECORDS=:typerecords AND TYPEPOSITION=:typeposition AND BIRZA=:birza";

// One statement of `def` over the pair's long rows.
bool readLongRows(const Definition& def, const QString& pair, const QString& birza,
                  const std::function<void(fb::Query&)>& read)
{
    // The count, the newest row, the id list and the merged values all go through this one filter,
    // so they agree on which rows a short may be built from. A condition added for one of them
    // belongs here.
    return accessor::runFrame(def,
                              {{u"valpair", pair},
                               {u"sell", u"Да"},
                               {u"sellyes", u"Нет"},
                               {u"typerecords", u"ботом"},
                               {u"typeposition", u"long"},
                               {u"birza", birza}},
                              {}, read);
}

// An aggregate returns one row even when nothing matches, which is why the caller reads the count
// without testing for the end of the data.
constexpr Definition LongCount{
    .name = u"GetAddOrderLongInShort", .select = u"select count(IDNUMBER) from ORDERBUY", .where = WhereLong};
// The column order is fixed by newestRow, which reads fields 0 to 7 by position and tests 0 and 6
// for Null.
constexpr Definition NewestLong{
    .name = u"GetAddOrderLongInShort",
    .select =
        u"select IDNUMBER, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERIDSELL, ORDERID from ORDERBUY",
    .where = WhereLong,
    .orderBy = u"order by DATETIME DESC"};
// The first id of this list becomes the IDSHORT of a merged short, so the sort order decides which
// row gives the short its key.
constexpr Definition LongIds{.name = u"GetNumberIDOrderSellInShort",
                             .select = u"select IDNUMBER from ORDERBUY",
                             .where = WhereLong,
                             .orderBy = u"order by IDNUMBER DESC"};

// The eight values of the short's base row, and the sell order id taken with them.
struct ShortSource
{
    // The IDNUMBER of the long row, or the first id of the list when rows are merged. It becomes
    // IDSHORT, by which the short is found later.
    QString idShort;
    QString dateTime;
    QString pair;
    QString quantity;
    QString price;
    QString orderSells;
    // Not stored in the short's row. It serves the first-sell check, the log and, for a single
    // row, the cancel.
    QString orderIdSell;
    QString orderId;

    // Tests for empty text only. A value that could not be read stays empty, so this is where a
    // partly failed read stops the activation.
    bool complete() const
    {
        for (const QString* v : {&idShort, &dateTime, &pair, &quantity, &price, &orderSells, &orderIdSell, &orderId})
            if (v->isEmpty())
                return false;
        return true;
    }
};

// The newest long row; none after a failure. IDNUMBER or ORDERIDSELL Null leaves the source incomplete.
std::optional<ShortSource> newestRow(const QString& pair, const QString& birza)
{
    // Two kinds of nothing come back: no matching row gives a source with empty fields, a database
    // failure gives nullopt. The caller treats both as no activation.
    ShortSource row;
    const bool ok = readLongRows(NewestLong, pair, birza, [&](fb::Query& q) {
        if (q.eof() || q.isNull(0) || q.isNull(6))
            return;
        // The values follow the struct's field order and the select list at once. Moving a field
        // in only one of them puts values under the wrong names without an error.
        row = {q.asString(0), q.asString(1), q.asString(2), q.asString(3),
               q.asString(4), q.asString(5), q.asString(6), q.asString(7)};
    });
    if (!ok)
        return std::nullopt;
    return row;
}

// ":id0, :id1, ..." for an IN list whose every id is bound.
QStringList inNames(qsizetype count)
{
    // The names carry no colon, as setParam takes them; inList adds it for the statement text.
    // Three ids give id0, id1, id2 here and ":id0, :id1, :id2" there.
    QStringList names;
    for (qsizetype i = 0; i < count; ++i)
        names << QStringLiteral("id") + QString::number(i);
    return names;
}
// An empty list gives an empty text, and "IN ()" is not valid SQL, so a caller must hold at least
// one id.
QString inList(const QStringList& names)
{
    QStringList marks;
    for (const QString& name : names)
        marks << u':' + name;
    return marks.join(QStringLiteral(", "));
}

// A failed or interrupted activation gives back what it took: the short row goes, and the long rows whose sell
// order was already cancelled become unsold again, so the next pass sells them instead of finding a dead order.
void undoActivation(const QString& idShort, const QString& pair, const QString& birza,
                    const QStringList& cancelledSells)
{
    // The list holds confirmed cancels only. A sell whose cancel was not confirmed may still stand
    // on the exchange, so its row is left as it is.
    DeleteOrderShortCurrent(idShort, pair, birza);
    for (const QString& orderIdSell : cancelledSells)
        StopLossUpdateHystoryOrder(orderIdSell, birza, false, {});
}

// Runs before the first sell order is cancelled, so a failed insert leaves the long positions and
// their orders as they were. ShortClose later reads the amounts, the date and ORDERID back from
// this row by IDSHORT.
bool insertShortRow(const ShortSource& s, const QString& birza)
{
    DbFailureSite site;
    site.tag = functionTag(u"GetAddOrderLongInShort");
    site.ownMessage = QStringLiteral("ОШИБКА! Не удалось добавить запись в таблицу ORDERSSHORTCURRENT");
    return accessor::runStatement(
        Q::QueryADD, site,
        {QStringLiteral("insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, "
                        "ORDERSELLS, ORDERID, BIRZA)"),
         QStringLiteral("values (:idshort, :datetime, :valpair, :quantity, :price, :ordersells, :orderid, :birza)")},
        [&](fb::Query& q) {
            q.setParam(u"idshort", s.idShort);
            q.setParam(u"datetime", s.dateTime);
            q.setParam(u"valpair", s.pair);
            q.setParam(u"quantity", s.quantity);
            q.setParam(u"price", s.price);
            q.setParam(u"ordersells", s.orderSells);
            q.setParam(u"orderid", s.orderId);
            q.setParam(u"birza", birza);
        });
}

// The ids reach the statement as bound parameters; the quoted form is only for the failure
// message. Merged ids 7 and 5 are named there as '7','5', a single row by its bare id.
bool deleteLongRows(const QStringList& idNumbers, bool merged, const QString& birza)
{
    QStringList quoted;
    for (const QString& id : idNumbers)
        quoted << u'\'' + id + u'\'';
    const QStringList names = inNames(idNumbers.size());
    DbFailureSite site;
    site.tag = functionTag(u"GetAddOrderLongInShort");
    site.ownMessage = QStringLiteral("ОШИБКА! Не удалось удалить запись из таблицы ORDERBUY по записи %1");
    site.ownOutside = {merged ? quoted.join(u',') : idNumbers.value(0)};
    return accessor::runStatement(Q::QueryDEL, site,
                                  {QStringLiteral("DELETE from ORDERBUY where IDNUMBER IN (") + inList(names) +
                                   QStringLiteral(") AND BIRZA=:birza")},
                                  [&](fb::Query& q) {
                                      for (qsizetype i = 0; i < names.size(); ++i)
                                          q.setParam(names.at(i), idNumbers.at(i));
                                      q.setParam(u"birza", birza);
                                  });
}

// A message that cannot be sent is only logged. The short is already active at this point and is
// not taken back for it.
void announceActivation(const QString& pair, const QString& birza, const QString& price)
{
    Announcement message;
    message.text = QStringLiteral("По валютной паре ") + pair +
                   QStringLiteral(" активирован short\nЦена на бирже на "
                                  "момент активации ") +
                   price + u' ' + quoteOf(pair);
    message.vk = GetVKShortEnabled(pair, birza);
    message.telegram = GetTelegramShortEnabled(pair, birza);
    message.logReply = [](const QString& reply) {
        if (reply.contains(u"ОШИБКА"))
            AddLog(QStringLiteral("%1"), {reply});
    };
    message.onFailure = [](const QString&) {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
        WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: функция: GetAddOrderLongInShort%1"), logstyle::Error,
                     {NotificationReply.get()});
    };
    announce(message);
}

// The pair's other open long buys go: a short buys only through its ladder. False when a stop or a manual action
// came, or a row could not be deleted (the rest stay as they are).
bool cancelOtherBuys(const QString& pair, const QString& birza)
{
    for (const QString& orderId : GetOpenOrdersAutoCancelOrderBuyLong(pair, birza)) {
        // An order for which this answers no stays on the exchange and keeps its row.
        if (!GetAutoCancelOrderBuy(orderId, pair, birza))
            continue;
        const CancelConfirmResult cancel = cancelAndConfirmOrder(shortsteps::cancelStep(orderId, pair, birza, false));
        // An unconfirmed cancel ends the walk only when a stop was requested. Otherwise the order
        // keeps its row and the loop goes on with the next one.
        if (cancel.stopped || (!cancel.confirmed && shortsteps::stopRequested()))
            return false;
        if (!cancel.confirmed)
            continue;
        // The figures for the log are collected while the order's row still exists.
        const QString figures =
            GetHoldOrderBuyExtended(pair, orderId, QStringLiteral("buy"), QStringLiteral("long"), birza, {});
        DbFailureSite site;
        site.tag = functionTag(u"GetAddOrderLongInShort");
        site.ownMessage = QStringLiteral("ОШИБКА! не удалось удалить запись из БД об ордере buy %1 по позиции long");
        site.ownOutside = {orderId};
        if (!accessor::runStatement(
                Q::QueryDEL, site,
                {QStringLiteral("DELETE from ORDERBUY"), QStringLiteral("where ORDERID=:orderid AND BIRZA=:birza")},
                [&](fb::Query& q) {
                    q.setParam(u"orderid", orderId);
                    q.setParam(u"birza", birza);
                }))
            return false;
        AddLog(QStringLiteral("<b>Отмена ордера %1%2, т.к. на валютной паре %3 активирован short</b>"),
               {orderId, figures, pair});
    }
    // Also true when there was nothing to cancel or when some orders were skipped, so it does not
    // mean that no long buy is left.
    return true;
}

} // namespace

// The returns before insertShortRow need no undo. In the cancel loop after it, a stop or an
// unconfirmed sell has to go through undoActivation. False does not prove that there is no short:
// the last step can return it when the short is already active and only the cancelling of other
// buys was cut off.
bool GetAddOrderLongInShort(const QString& pair, const QString& birza, const QString& currentPrice)
{
    int count = 0;
    // A failed count is treated like a count of zero.
    if (!readLongRows(LongCount, pair, birza, [&](fb::Query& q) { count = q.asInteger(0); }) || count == 0)
        return false;

    ShortSource source;
    QStringList ids;
    bool merged = false;
    if (count >= 2) {
        ids = GetNumberIDOrderSellInShort(pair, birza, count);
        // The merge needs cover for all the rows together. If two rows hold 2 and 3 coins but only
        // 4 are held in orders, merged stays false and the newest row is tried alone.
        merged = GetCheckOpenOrdersANDSellOrderQuantityInShort(ids, pair, birza);
        if (merged) {
            source.idShort = ids.value(0);
            source.pair = pair;
            // Each target starts empty and a failed read leaves it so. One failure among these six
            // calls is therefore caught by complete() below, before anything is written.
            GetSellAverageInShort(pair, birza, count, source.dateTime, 3);
            GetSellAverageInShort(pair, birza, count, source.quantity, 0);
            GetSellAverageInShort(pair, birza, count, source.price, 1);
            GetSellAverageInShort(pair, birza, count, source.orderSells, 2);
            GetSellAverageInShort(pair, birza, count, source.orderIdSell, 4);
            GetSellAverageInShort(pair, birza, count, source.orderId, 5);
        }
    }
    if (!merged) {
        const std::optional<ShortSource> row = newestRow(pair, birza);
        if (!row || row->idShort.isEmpty() || row->orderIdSell.isEmpty())
            return false;
        source = *row;
        if (count >= 2)
            AddLog(QStringLiteral("ОШИБКА short! Сумма в открытых ордерах на бирже не достаточна для усреднения по "
                                  "позиции short. Попытка активации short по ордеру sell %1"),
                   {source.orderIdSell});
        // The list shrinks to the one row that is used, so the delete further down removes just
        // that row and the other long rows keep their sell orders.
        ids = {source.idShort};
    }
    // The common gate for the merged and the single source: one empty value ends the activation
    // while the long is still untouched.
    if (!source.complete())
        return false;
    // While the setting is "false", which is also the fallback, GetFirstSellOrder can veto the
    // activation for this sell order. With another value the question is not asked.
    if (GetConfValue(conf::section::core, conf::key::EnableShortFirstSell, u"false") == u"false" &&
        GetFirstSellOrder(pair, birza, source.orderIdSell))
        return false;
    // Asked right before the insert, so that a pair with an active short does not get a second
    // row.
    if (GetExistOrderShort(pair, birza, false)) {
        AddLog(QStringLiteral("ОШИБКА! Не удалось активировать short. По валютной паре %1 он был ранее активирован"),
               {pair});
        return false;
    }
    if (!insertShortRow(source, birza))
        return false;

    // The long sell orders, in list order: the row's own, or each merged row's.
    QStringList sells;
    // Each merged row has a sell order of its own, and all of them have to be cancelled. The ids
    // are collected here, while the rows still exist.
    if (merged) {
        for (const QString& id : ids)
            sells << GetOrderIDSell(id, pair, birza);
    } else {
        sells << source.orderIdSell;
    }
    QStringList cancelled;
    for (const QString& orderIdSell : sells) {
        // The stop is tested before each cancel and again after it, so that a stop does not have
        // to wait for the remaining sells.
        if (shortsteps::stopRequested()) {
            undoActivation(source.idShort, pair, birza, cancelled);
            return false;
        }
        CancelConfirmStep step = shortsteps::cancelStep(orderIdSell, pair, birza, true);
        step.clearErrorOnCancelled = true;
        const CancelConfirmResult cancel = cancelAndConfirmOrder(step);
        // Recorded before the stop test below, so a cancel confirmed just as the stop came is
        // undone as well.
        if (cancel.confirmed)
            cancelled << orderIdSell;
        if (cancel.stopped || shortsteps::stopRequested()) {
            undoActivation(source.idShort, pair, birza, cancelled);
            return false;
        }
        // One unconfirmed sell gives up the whole activation. With three sells and the second
        // unconfirmed, the first becomes unsold again and the third is not touched.
        if (!cancel.confirmed) {
            const QString figures =
                GetHoldOrderBuyExtended(pair, orderIdSell, QStringLiteral("sell"), QStringLiteral("long"), birza, {});
            undoActivation(source.idShort, pair, birza, cancelled);
            AddLog(QStringLiteral("ОШИБКА! Не удалось активировать short. Причина ошибки: на бирже не найден ордер на "
                                  "продажу %1%2"),
                   {orderIdSell, figures});
            return false;
        }
    }

    if (merged) {
        // The merged buys are booked in the short now: the trade-history import must not book them again.
        for (const QString& orderIdSell : sells) {
            // Runs before deleteLongRows, while the rows that hold both the buy and the sell order
            // id still exist.
            const QString orderIdBuy = GetIDBuy(pair, orderIdSell, birza);
            AddTrashOrder(pair, birza, orderIdBuy);
            UpdateTrashOrderIDNotAdd(pair, birza, orderIdBuy);
        }
    }
    if (!deleteLongRows(ids, merged, birza))
        return false;

    // The long rows are gone by now, so nothing below takes the activation back. The price comes
    // with a decimal comma and is shown with a point: "0,015" becomes "0.015".
    const QString price = QString(currentPrice).replace(u',', u'.');
    AddLog(merged ? QStringLiteral("По валютной паре %1 активирован short (усреднение ордеров). Цена на бирже на "
                                   "момент активации %2 %3")
                  : QStringLiteral("По валютной паре %1 активирован short. Цена на бирже на момент активации %2 %3"),
           {pair, price, quoteOf(pair)});
    // Set only after the long rows are deleted. It stays set even if cancelOtherBuys below returns
    // false.
    ShortJustActivated = true;

    const QString row = PriceBoard::rowName(pair);
    // The new short has no sell price, switch price or profit to show yet, so its cells are put
    // back to dashes.
    for (const QStringView column : {u"short", u"shorttolong", u"profit"})
        priceBoard().setCaption(row + column.toString(), QStringLiteral("---"));
    priceBoard().setColour(row + QStringLiteral("profit"),
                           GetConfValue(conf::section::core, conf::key::LogColorPrifitMinus, u"255").toLongLong());

    // Announced before the other buys are cancelled, so a stop during those cancels does not
    // swallow the message.
    announceActivation(pair, birza, price);
    return cancelOtherBuys(pair, birza);
}

// The count comes from an earlier statement, so the loop is bounded twice: rows added since then
// are ignored, and rows gone since then make the list shorter. An empty list makes the merge check
// refuse.
QStringList GetNumberIDOrderSellInShort(const QString& pair, const QString& birza, int count)
{
    QStringList ids;
    readLongRows(LongIds, pair, birza, [&](fb::Query& q) {
        for (; !q.eof() && ids.size() < count; q.next())
            ids << q.asString(0);
    });
    return ids;
}

// `kind` is an index into Columns, so the order of that array is part of the interface and must
// match the calls in GetAddOrderLongInShort.
void GetSellAverageInShort(const QString& pair, const QString& birza, int count, QString& value, int kind)
{
    static constexpr QStringView Columns[] = {u"QUANTITY", u"PRICE",       u"ORDERSELLS",
                                              u"DATETIME", u"ORDERIDSELL", u"ORDERID"};
    if (kind < 0 || kind > 5)
        return;
    const QString select = QStringLiteral("select ") + Columns[kind].toString() + QStringLiteral(" from ORDERBUY");
    const Definition def{.name = u"GetSellAverageInShort",
                         .select = select,
                         .where = WhereLong,
                         .orderBy = kind == 3 ? u"order by DATETIME DESC" : QStringView()};
    // Filled only at the end of a read, so a failure halfway through a sum cannot leave a partial
    // total in `value`.
    std::optional<QString> result;
    readLongRows(def, pair, birza, [&](fb::Query& q) {
        // The text kinds take the first row only. No row or a Null gives an empty text, which then
        // fails complete().
        if (kind >= 3) {
            result = q.eof() || q.isNull(0) ? QString() : q.asString(0);
            return;
        }
        double sum = 0;
        for (int read = 0; read < count && !q.eof(); ++read, q.next())
            sum += amount(q.asString(0));
        // The mean does not weigh prices by quantity. Two rows of 100 and 110 give "105.00000000"
        // as prices and "210.00000000" as quantities.
        result = price8(kind == 1 && count > 0 ? sum / count : sum);
    });
    if (result)
        value = *result;
}

// Each doubt answers false: an empty list, a failed query, an unreadable balance. That is the
// cautious side, because the caller then goes on with the newest row alone.
bool GetCheckOpenOrdersANDSellOrderQuantityInShort(const QStringList& idNumbers, const QString& pair,
                                                   const QString& birza)
{
    if (idNumbers.isEmpty())
        return false;
    UpdateUserBalanceRepeat(birza);
    const QStringList names = inNames(idNumbers.size());
    DbFailureSite site;
    site.tag = functionTag(u"GetCheckOpenOrdersANDSellOrderQuantityInShort");
    double sum = 0;
    if (!accessor::runQuery(
            Q::QuerySelect, site,
            {QStringLiteral("select QUANTITY from ORDERBUY"),
             QStringLiteral("where IDNUMBER IN (") + inList(names) +
                 QStringLiteral(") AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
            [&](fb::Query& q) {
                for (qsizetype i = 0; i < names.size(); ++i)
                    q.setParam(names.at(i), idNumbers.at(i));
                q.setParam(u"valpair", pair);
                q.setParam(u"birza", birza);
            },
            [&](fb::Query& q) {
                for (qsizetype read = 0; read < idNumbers.size() && !q.eof(); ++read, q.next())
                    sum += amount(q.asString(0));
            }))
        return false;
    double inOrders = 0;
    try {
        inOrders = amount(GetBalanceValue(6, pair));
    } catch (const numbers::NumberFormatError&) {
        return false; // an unreadable balance covers nothing
    }
    // Exact cover is enough. Rows of 0.4 and 0.6 need 1 coin in orders; with 0.9 the merge is
    // refused.
    return !detail::less(inOrders, sum);
}

void GetCheckDepoShortActivation(const QString& pair, const QString& birza, QString& text)
{
    const double need = amount(GetShortDepo(pair, birza));
    double free = 0;
    try {
        free = amount(GetBalanceValue(3, pair));
    } catch (const numbers::NumberFormatError&) {
        // An unreadable balance counts as nothing free, so the shortage named below is then the
        // whole deposit.
        free = 0;
    }
    if (!detail::less(free, need)) {
        text = QStringLiteral("OK");
        return;
    }
    // With 50 needed and 42.5 free, the text names a shortage of 7.5 in the quote currency.
    text = QStringLiteral("ОШИБКА! По валютной паре ") + pair +
           QStringLiteral(" short не будет активирован, не хватает ") + numbers::format(need - free, u"0.########") +
           u' ' + quoteOf(pair);
}

// The first test that fails decides the text: the short deposit against the long one, then the
// size of the first ladder level, then the balance. `text` is set on each way out.
void GetCheckBalanceShort(const QString& longDepo, const QString& shortDepo, const QString& pair,
                          const QString& ordersCount, const QString& koefficient, const QString& birza, QString& text)
{
    const double longAmount = amount(longDepo);
    const double shortAmount = amount(shortDepo);
    if (detail::less(shortAmount, longAmount)) {
        text = QStringLiteral("Депо по short должно быть больше или равно депо по long");
        return;
    }
    const double k = amount(koefficient);
    const int n = int(amount(ordersCount));
    // The sum K + K^2 + ... + K^n, the weights of the ladder levels. A coefficient of 2 with 3
    // levels gives 2 + 4 + 8 = 14.
    double s = 0;
    double power = 1;
    for (int i = 1; i <= n; ++i) {
        power *= k;
        s += power;
    }
    const double bid = amount(GetCurrentBuyBirzaTicker(pair, birza));
    // No level or no price: nothing can be bought, which is the same answer as a first level below the minimum.
    const bool noLevel = s == 0 || bid == 0;
    // The first level gets K parts out of s. A deposit of 140 with the weights 2, 4 and 8 puts 20
    // into it, which at a bid of 10 buys 2 coins. With a coefficient above 1 this is the smallest
    // level by money. noLevel stands first so that the division does not run with a zero divisor.
    if (noLevel || shortAmount / s * k / bid < GetLimitsMinQuantity(pair, birza)) {
        text = QStringLiteral("Не хватает средств на торговлю по short\r\r\nСовет: попробуйте уменьшить количество "
                              "уровней (ордеров), уменьшить коэффициент по short, увеличить значение депо по short");
        return;
    }
    // With the balance check switched off, the settings pass here without a look at the balance.
    if (GetConfValue(conf::section::core, conf::key::BalanceShortCheck, u"true") != u"true") {
        text = QStringLiteral("0");
        return;
    }
    const double total = longAmount + shortAmount;
    double free = 0;
    try {
        free = amount(GetBalanceValue(3, pair));
    } catch (const numbers::NumberFormatError&) {
        free = 0;
    }
    // A total equal to the free balance passes. A long of 100 and a short of 150 against 200 free
    // ask for 50 more.
    if (detail::greater(total, free)) {
        const QString quote = quoteOf(pair);
        text = QStringLiteral("Сумма long депо и short депо равна ") + price8(total) + u' ' + quote +
               QStringLiteral(", а на балансе есть ") + price8(free) + u' ' + quote +
               QStringLiteral(". Пополните баланс на ") + price8(total - free) + u' ' + quote;
        return;
    }
    // Success is "0" here but "OK" in GetCheckDepoShortActivation, so the two results are not
    // interchangeable.
    text = QStringLiteral("0");
}

} // namespace positions
