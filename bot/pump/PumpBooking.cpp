/*
 * Writes the outcome of one pump order into the database, the logs and the announcements.
 * OrderCreatePumpPotok picks the band's query pair, splits the currency pair into its two halves,
 * wraps the order in a Booking and chooses the method by the order's type. Each method runs its
 * statements one after another through Booking::run and stops at the first database failure,
 * leaving what was written before in place. ORDERBUY comes before ORDERBUYPUMP in each of them.
 * The sell booking also puts its order and pair into the band's state, and a booked market sale
 * releases the band's pairs.
 */
#include "pump/PumpBooking.h"

#include <exception>
#include <functional>
#include <optional>

#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/fb/Query.h"
#include "positions/Announcement.h"
#include "positions/SoldOrders.h"
#include "positions/StopLoss.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/ordercreate/OrderCreateBooking.h"
#include "trading/pumpstate/ClearActivePump.h"
#include "trading/pumpstate/PumpBands.h"

namespace pump {

namespace {

using ordercreate::BookingLine;

const QString Long = QStringLiteral("long");

QString point8(double value)
{
    return numbers::format(value, u"0.00000000");
}

// The TIMESTAMP columns take the fixed day-first texts; a time not known yet is stored as none rather than failing
// the whole booking.
void setTime(fb::Query& q, QStringView name, const QString& text)
{
    if (text.isEmpty())
        q.setParamNull(name);
    else
        q.setParam(name, text);
}

// Lives for one call and holds the order by reference, so it must not outlive the order passed in.
// Its methods change nothing in it; results go to the database, the logs and the band's state.
struct Booking
{
    // The meaning of orderIdOrBuyId changes with the type: for a market buy it is that buy's id,
    // for a sell order the id of the earlier buy, and for a market sale the id of the sale, so
    // there the buy's id has to be looked up.
    const PumpOrderBooking& o;
    TDM::Q pair;
    QString base;
    QString quote;

    // Heads the success lines of the buy and of the placed sell order; the failure lines and the
    // market sale's line start with the bare thread name.
    QString prefix() const
    {
        return o.threadName + (PumpEmulationMode ? QStringLiteral(" (ЭМУЛЯЦИЯ). ") : QStringLiteral(". "));
    }

    // One committed statement on the band's pair; after a failure the kind's line goes first, then the database
    // error path, and the caller ends the booking. `changed` receives the rows the statement changed.
    bool run(const BookingLine& failure, DbReport report, const QStringList& lines,
             const std::function<void(fb::Query&)>& bind, qint64* changed = nullptr) const
    {
        // The failure's own text travels in the site, so callers only have to return false and
        // need not log the failure themselves.
        DbFailureSite site;
        site.tag = procedureTag(u"OrderCreatePumpPotok");
        site.report = report;
        site.threadName = o.threadName;
        site.separator = QStringLiteral(". ");
        site.ownMessage = failure.text;
        site.ownOutside = failure.outside;
        return accessor::runQuery(pair, site, lines, bind, [&](fb::Query& q) {
            // Callers start the counter at 0 and look at it, if at all, only after run has
            // returned true.
            if (changed)
                *changed = q.rowsAffected();
        });
    }

    // The buy line: also the text of the buy announcement.
    BookingLine buyLine(const QString& head) const
    {
        // The failure line and the success line of a buy share this tail and differ only in the
        // head.
        return ordercreate::withTail(head, {o.orderIdOrBuyId, o.quantity, base, o.price, quote, o.amount, Long}, true);
    }

    bool bookMarketBuy() const;
    void announceBuy(const BookingLine& line) const;
    bool bookSell() const;
    bool bookTrailingMove() const;
    bool bookMarketSale() const;

    QString sellSum() const
    {
        // Quantity times price with eight decimals: 2 at 0.015 gives 0.03000000. A text that
        // cannot be parsed counts as 0, so the sum becomes 0 and the booking goes on.
        return point8(numbers::tryParse(o.quantity).value_or(0) * numbers::tryParse(o.price).value_or(0));
    }
    BookingLine sellFailure(const QString& sum) const
    {
        // The numbered marks let the quote currency appear twice in the line while it is given
        // once in the values.
        return {o.threadName + QStringLiteral(". ОШИБКА! Не удалось добавить запись в БД о продаже ранее купленного "
                                              "ордера %1 (%2 %3 по цене %4 %5 на сумму %6 %5)"),
                {o.orderId, o.quantity, base, o.price, quote, sum}};
    }
    bool updateBoughtRow(const QString& sum, const BookingLine& failure, bool trailingMove, qint64& changed) const;
    bool updatePumpRowForSell(const QString& sum, const BookingLine& failure) const;
};

// Stores the ORDERBUY row, logs the buy, stores the ORDERBUYPUMP row and announces last. If the
// second insert fails, the first row and its log line stay, no announcement goes out, and the
// false result keeps the caller from marking the pair's PUMP row as bought.
bool Booking::bookMarketBuy() const
{
    // A fill that could not be read gives no price, and no stop price can come from none.
    const QString stopLoss = o.price.isEmpty() ? QString()
                                               : positions::GetStopLossPriceOrder(QStringLiteral("market_buy"), o.price,
                                                                                  o.pair, o.birza, true, o.threadName);
    // Both times are taken once, so the two rows of this buy carry the same moments even if the
    // clock moves on between the inserts.
    const QString timeBirza = TimeBirza.get();
    const QString local = ordercreate::localDate();
    const BookingLine failure =
        buyLine(o.threadName + QStringLiteral(". ОШИБКА! Не удалось добавить запись в БД о покупке по рынку "));
    if (!run(failure, DbReport::PumpLog,
             {QStringLiteral("insert into ORDERBUY (ORDERID,DATETIME,VALUTNAYAPARA,QUANTITY,PRICE,TYPEORDER,ORDERSELLS,"
                             "PROCENTSELL,SUMMASELL,SELL,SUMM,ORDERIDSELL,TYPERECORDS,TYPEPOSITION,DATETIMELOCAL,BIRZA,"
                             "KOMISSIYA,STOPLOSS,TRAILINGPRICE,SELLYES,PUMP,"),
              QStringLiteral("STARTORDERBUYPRICE,TYPEPUMP)"),
              QStringLiteral("values (:ORDERID,:DATETIME,:VALUTNAYAPARA,:QUANTITY,:PRICE,:TYPEORDER,:ORDERSELLS,"
                             ":PROCENTSELL,:SUMMASELL,:SELL,:SUMM,:ORDERIDSELL,:TYPERECORDS,:TYPEPOSITION,"
                             ":DATETIMELOCAL,:BIRZA,:KOMISSIYA,:STOPLOSS,:TRAILINGPRICE,:SELLYES,:PUMP,"),
              QStringLiteral(":STARTORDERBUYPRICE,:TYPEPUMP)")},
             [&](fb::Query& q) {
                 q.setParam(u"ORDERID", o.orderIdOrBuyId);
                 setTime(q, u"DATETIME", timeBirza);
                 q.setParam(u"VALUTNAYAPARA", o.pair);
                 q.setParam(u"QUANTITY", o.quantity);
                 q.setParam(u"PRICE", o.price);
                 q.setParam(u"TYPEORDER", o.type);
                 q.setParam(u"ORDERSELLS", o.amount);
                 q.setParam(u"PROCENTSELL", QStringLiteral("0"));
                 // Starts as the buy price; a trailing move later replaces it with the price of
                 // the moved sell order.
                 q.setParam(u"SUMMASELL", o.price);
                 // SELL stays "Нет" until something is sold against the row: a booked sell order
                 // sets it to "Да" with SELLYES "Нет", and a market sale sets both to "Да".
                 q.setParam(u"SELL", QStringLiteral("Нет"));
                 q.setParam(u"SUMM", QStringLiteral(" "));
                 q.setParamNull(u"ORDERIDSELL");
                 // bookMarketSale finds its row by this very text, so the two places must stay the
                 // same.
                 q.setParam(u"TYPERECORDS", QStringLiteral("ботом"));
                 q.setParam(u"TYPEPOSITION", Long);
                 setTime(q, u"DATETIMELOCAL", local);
                 q.setParam(u"BIRZA", o.birza);
                 q.setParam(u"KOMISSIYA", ordercreate::feeText());
                 q.setParam(u"STOPLOSS", stopLoss);
                 q.setParam(u"TRAILINGPRICE", QStringLiteral("0"));
                 q.setParam(u"SELLYES", QString());
                 q.setParam(u"PUMP", QStringLiteral("Да"));
                 // Keeps the entry price for good as far as this booking goes: no later statement
                 // here writes this column.
                 q.setParam(u"STARTORDERBUYPRICE", o.price);
                 q.setParam(u"TYPEPUMP", o.threadName);
             }))
        return false;

    // Built after the insert has succeeded, so the line in the log stands for a stored row; the
    // same line becomes the announcement's text.
    const BookingLine line = buyLine(prefix() + QStringLiteral("Куплен ордер по рынку "));
    AddLogPump(line.text, line.outside);

    if (!run(failure, DbReport::PumpLog,
             {QStringLiteral("insert into ORDERBUYPUMP (ORDERID,DATETIME,VALUTNAYAPARA,QUANTITY,PRICE,ORDERSELLS,SELL,"
                             "DATETIMELOCAL,BIRZA,ORDERIDSELL,LASTDATE)"),
              QStringLiteral("values (:ORDERID,:DATETIME,:VALUTNAYAPARA,:QUANTITY,:PRICE,:ORDERSELLS,:SELL,"
                             ":DATETIMELOCAL,:BIRZA,:ORDERIDSELL,:LASTDATE)")},
             [&](fb::Query& q) {
                 q.setParam(u"ORDERID", o.orderIdOrBuyId);
                 setTime(q, u"DATETIME", timeBirza);
                 q.setParam(u"VALUTNAYAPARA", o.pair);
                 q.setParam(u"QUANTITY", o.quantity);
                 q.setParam(u"PRICE", o.price);
                 q.setParam(u"ORDERSELLS", o.amount);
                 // The sell booking updates the pump row only while this value is "Нет"; the
                 // market sale turns it to "Да" and so closes the row to later sell updates.
                 q.setParam(u"SELL", QStringLiteral("Нет"));
                 setTime(q, u"DATETIMELOCAL", local);
                 q.setParam(u"BIRZA", o.birza);
                 q.setParamNull(u"ORDERIDSELL");
                 // Stays empty until the market sale writes its local date here.
                 q.setParamNull(u"LASTDATE");
             }))
        return false;

    announceBuy(line);
    return true;
}

// A send that raised: the short line and the detail line with this call's own failure text.
void logSendFailure(const QString& threadName, const QString& failure)
{
    // The flag covers both lines that follow and is lowered after them; an early return in between
    // would leave it raised.
    LogPumpErrorWriting = true;
    AddLogPump(threadName + QStringLiteral(". ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    WriteLogPumpHTML(threadName + QStringLiteral(". ВНУТРЕННЯЯ ОШИБКА: процедура: OrderCreatePumpPotok%1"),
                     logstyle::Error, {failure});
    LogPumpErrorWriting = false;
}

// Replies without the error word are dropped. The reply is handed over as an outside value and not
// as the line's own text, because its content comes from elsewhere.
void logErrorReply(const QString& reply)
{
    if (reply.contains(u"ОШИБКА"))
        AddLog(QStringLiteral("%1"), {reply});
}

void Booking::announceBuy(const BookingLine& line) const
{
    // One announcement object is sent twice with different switches: first for VK, with no reply
    // handler, then for Telegram with the handler and the sound.
    Announcement announcement;
    announcement.text = logtext::withOutside(line.text, line.outside, false);
    announcement.onFailure = [this](const QString& failure) { logSendFailure(o.threadName, failure); };
    announcement.routine = QStringLiteral("OrderCreatePumpPotok");
    // After a buy only the Telegram reply reaches the main log: the VK one goes out on its own.
    announcement.vk = GetVKBuyPump(o.threadName, o.birza);
    announce(announcement);
    // Must be cleared before the second send, or the VK message would be asked for again.
    announcement.vk = false;
    announcement.telegram = GetTelegramBuyPump(o.threadName, o.birza);
    announcement.logReply = logErrorReply;
    // Any text in the setting turns the sound on; what the text says is not looked at.
    if (!GetConfValue(conf::section::audio_notification, conf::key::NotificationBuyOrder, u"").isEmpty())
        announcement.soundEvent = QStringLiteral("покупка");
    announce(announcement);
}

// The bought row takes the sell order; a trailing move also stores the order's price in SUMMASELL.
bool Booking::updateBoughtRow(const QString& sum, const BookingLine& failure, bool trailingMove, qint64& changed) const
{
    // The row is matched by buy id, row number, pair and exchange together. The caller gets the
    // number of rows changed, because an update that finds no row is not a database failure and
    // has to be told apart.
    return run(
        failure, DbReport::PumpDetailOnly,
        {QStringLiteral("update ORDERBUY"),
         trailingMove
             ? QStringLiteral("set SELL=:sell,SUMM=:summ,ORDERIDSELL=:ordersellid,SELLYES=:sellyes,SUMMASELL=:summa")
             : QStringLiteral("set SELL=:sell,SUMM=:summ,ORDERIDSELL=:ordersellid,SELLYES=:sellyes"),
         QStringLiteral("where ORDERID=:orderid AND IDNUMBER=:idnum AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
        [&](fb::Query& q) {
            q.setParam(u"sell", QStringLiteral("Да"));
            // SUMM keeps the decimal comma, as the order routine writes it.
            q.setParam(u"summ", QString(sum).replace(u'.', u','));
            q.setParam(u"ordersellid", o.orderId);
            q.setParam(u"sellyes", QStringLiteral("Нет"));
            // Bound only when the chosen set line holds :summa; both choices hang on the same flag
            // and must be changed together.
            if (trailingMove)
                q.setParam(u"summa", o.price);
            q.setParam(u"orderid", o.orderIdOrBuyId);
            q.setParam(u"idnum", o.idNumber);
            q.setParam(u"valpair", o.pair);
            q.setParam(u"birza", o.birza);
        },
        &changed);
}

bool Booking::updatePumpRowForSell(const QString& sum, const BookingLine& failure) const
{
    // Overwrites PRICE and ORDERSELLS of the pump row with those of the sell order, so after this
    // the row no longer shows the buy price; ORDERBUY keeps its own PRICE.
    return run(failure, DbReport::PumpDetailOnly,
               {QStringLiteral("update ORDERBUYPUMP"),
                QStringLiteral("set ORDERIDSELL=:orderidsell,PRICE=:price,ORDERSELLS=:ordersell"),
                QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza AND SELL=:sell")},
               [&](fb::Query& q) {
                   q.setParam(u"orderidsell", o.orderId);
                   q.setParam(u"price", o.price);
                   // Stored with the decimal point, while ORDERBUY gets the same sum with a comma:
                   // 0.03000000 here, 0,03000000 there.
                   q.setParam(u"ordersell", sum);
                   q.setParam(u"orderid", o.orderIdOrBuyId);
                   q.setParam(u"valpair", o.pair);
                   q.setParam(u"birza", o.birza);
                   q.setParam(u"sell", QStringLiteral("Нет"));
               });
}

// Books a sell order that has been placed: the bought row first, then the open orders, the pump
// row and last the band's state. Only a database failure gives false; a bought row that was not
// found is logged and the rest still runs.
bool Booking::bookSell() const
{
    const QString sum = sellSum();
    const BookingLine failure = sellFailure(sum);
    qint64 changed = 0;
    if (!updateBoughtRow(sum, failure, false, changed))
        return false;
    // A row not found holds nothing of the sell order: say so instead of the success line. The order itself is
    // live on the exchange, so the band still follows it.
    if (changed == 0) {
        AddLogPump(failure.text, failure.outside);
    } else {
        const BookingLine line =
            ordercreate::withTail(prefix() + QStringLiteral("Создан ордер на продажу ранее купленного ордера "),
                                  {o.orderId, o.quantity, base, o.price, quote, sum, {}}, false);
        AddLogPump(line.text, line.outside);
    }
    // A failure to refresh the open orders is logged and passed over, since the pump row and the
    // band's state still have to learn of the new sell order.
    try {
        ordertable::OpenOrdersDel(o.orderIdOrBuyId, o.pair, o.birza);
    } catch (const std::exception& e) {
        AddLogPump(o.threadName + QStringLiteral(". ОШИБКА! Не удается обновить открытые ордера. %1"),
                   {QString::fromUtf8(e.what())});
    }
    // Leaving here means the band's state keeps its previous sell order and pair.
    if (!updatePumpRowForSell(sum, failure))
        return false;
    // The caller gets here only with a thread name that bandPair accepted, and bandState has to
    // know that name too, as the pointer is used directly.
    BandState* band = bandState(o.threadName);
    band->PumpTradeOrderIDSell.set(o.orderId);
    band->PumpTradeValPair.set(o.pair);
    positions::ViewProfitStopLossTrailingStop(o.pair, o.quantity, o.orderId, o.birza, o.threadName);
    return true;
}

// Runs only after bookSell of the same call returned true. It writes the same sell fields again
// and adds SUMMASELL; the pump row is updated only if that first write worked.
bool Booking::bookTrailingMove() const
{
    const QString sum = sellSum();
    const BookingLine failure = sellFailure(sum);
    qint64 changed = 0;
    // The sell booking of this call has already said so when the row is missing.
    return updateBoughtRow(sum, failure, true, changed) && updatePumpRowForSell(sum, failure);
}

// Closes the bought row, works out the profit, logs and announces the sale, and closes the pump
// row last. The result decides whether the caller ends the pump: true also when no bought row was
// found, false after a database failure.
bool Booking::bookMarketSale() const
{
    // The sale's amount comes with the decimal comma of the row's SUMM; everything else shows it with ".".
    const QString amount = QString(o.amount).replace(u',', u'.');
    const BookingLine failure{o.threadName + QStringLiteral(". ОШИБКА! Не удалось обновить запись в БД %1 %2 по цене "
                                                            "%3 %4 на сумму %5 %4"),
                              {o.quantity, base, o.price, quote, amount}};
    qint64 changed = 0;
    if (!run(
            failure, DbReport::PumpDetailOnly,
            {QStringLiteral("update ORDERBUY"),
             QStringLiteral("set TYPEORDER=:typeorder,SELL=:sell,SUMM=:summ,ORDERIDSELL=:idsell,SELLYES=:sellyes"),
             QStringLiteral("where TYPERECORDS=:typerecors AND IDNUMBER=:idnumber AND BIRZA=:birza")},
            [&](fb::Query& q) {
                q.setParam(u"typeorder", o.type);
                q.setParam(u"sell", QStringLiteral("Да"));
                // Stored as it came, with the comma; the lines and the pump row use the copy with
                // the point, so one sale reads "0,03" here and "0.03" there.
                q.setParam(u"summ", o.amount);
                q.setParam(u"idsell", o.orderIdOrBuyId);
                q.setParam(u"typerecors", QStringLiteral("ботом"));
                q.setParam(u"idnumber", o.idNumber);
                q.setParam(u"birza", o.birza);
                q.setParam(u"sellyes", QStringLiteral("Да"));
            },
            &changed))
        return false;
    // No row holds the sale: the books say so, and the pump still ends, since the coins are sold.
    if (changed == 0) {
        AddLogPump(failure.text, failure.outside);
        return true;
    }

    const positions::SaleProfit profit = positions::GetProfitOrderSellWithProcent(o.orderIdOrBuyId, o.idNumber, o.pair,
                                                                                  o.birza, o.threadName, false, {});
    const QString p = point8(profit.profit);
    // The order carries the id of the sale, so the id of the buy it closes is looked up; the texts
    // and the final update need it.
    const QString buyId = GetIDBuy(o.pair, o.orderIdOrBuyId, o.birza, o.threadName);
    const QStringList values{buyId, o.quantity, base, o.price, quote, amount, p, profit.percent};
    // Left without its closing bracket because the log line and the announcement each add their
    // own ending. The marks are numbered across both parts: %1 to %6 here, %7 for the profit and
    // %8 for the percent in the ending.
    const QString head =
        o.threadName + QStringLiteral(". STOP LOSS! Продан ордер %1 (%2 %3 по цене %4 %5 на сумму %6 %5");
    AddLogPump(head + QStringLiteral(") Профит %7 %5 | %8 %"), values);

    Announcement announcement;
    announcement.text = logtext::withOutside(head + QStringLiteral(")\n\nПрофит %7 %5 | %8 %"), values, false);
    announcement.vk = GetVKStopLossPump(o.birza, o.threadName);
    announcement.telegram = GetTelegramStopLossPump(o.birza, o.threadName);
    // Every reply of this sale is tested, never an older one still kept from another call.
    announcement.logReply = logErrorReply;
    announcement.onFailure = [this](const QString& failure) { logSendFailure(o.threadName, failure); };
    announcement.routine = QStringLiteral("OrderCreatePumpPotok");
    if (!GetConfValue(conf::section::audio_notification, conf::key::NotificationStopLossOrder, u"").isEmpty())
        announcement.soundEvent = QStringLiteral("stoploss");
    announce(announcement);

    // Comes after the announcement, so a failure here cannot hold the message back; it does make
    // the result false, and the caller then does not end the pump.
    return run(failure, DbReport::PumpDetailOnly,
               {QStringLiteral("update ORDERBUYPUMP"),
                QStringLiteral(
                    "set ORDERIDSELL=:orderidsell,PRICE=:price,ORDERSELLS=:ordersell,SELL=:sell,LASTDATE=:lastdate"),
                QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
               [&](fb::Query& q) {
                   q.setParam(u"orderidsell", o.orderIdOrBuyId);
                   q.setParam(u"price", o.price);
                   q.setParam(u"ordersell", amount);
                   q.setParam(u"sell", QStringLiteral("Да"));
                   setTime(q, u"lastdate", ordercreate::localDate());
                   // The pump row is known by the id of the buy; the order's own id goes into
                   // ORDERIDSELL above.
                   q.setParam(u"orderid", buyId);
                   q.setParam(u"valpair", o.pair);
                   q.setParam(u"birza", o.birza);
               });
}

// After a sale the pair and every pair the band watches leave the pump; without a band only the pair's owner, read
// from its row, is freed.
void endPump(const PumpOrderBooking& o)
{
    // The order's own pair is cleared by itself, since without a band there is no list in which it
    // could be found.
    ClearActivePump(o.threadName, o.pair, o.birza);
    if (BandState* band = bandState(o.threadName))
        for (const QString& p : band->PumpValPairList.get())
            ClearActivePump(o.threadName, p, o.birza);
}

} // namespace

void OrderCreatePumpPotok(const PumpOrderBooking& order)
{
    const std::optional<TDM::Q> pair = accessor::bandPair(order.threadName);
    // "BTC/USDT" has its slash at 3, giving the base "BTC" and the quote "USDT"; without a slash
    // the whole text is the base and the quote is empty.
    const qsizetype slash = order.pair.indexOf(u'/');
    // QueryUpdate only fills the field when the thread is no band: each branch below tests `pair`
    // before it calls a booking method, so no statement runs on that substitute.
    const Booking booking{order, pair.value_or(TDM::Q::QueryUpdate), slash < 0 ? order.pair : order.pair.left(slash),
                          slash < 0 ? QString() : order.pair.mid(slash + 1)};
    // A type other than the three tested here books nothing.
    if (order.type == u"market_buy") {
        if (pair && booking.bookMarketBuy())
            TablePumpOrderBuyEnabled(order.threadName, order.pair, order.birza);
    } else if (order.type == u"sell") {
        // A trailing move is booked on top of the sell order it belongs to, and only after that
        // booking succeeded.
        if (pair && booking.bookSell() && order.trailingUpdate)
            booking.bookTrailingMove();
    } else if (order.type == u"market_sell") {
        // Without a band there are no books to write and the pump is ended straight away; with one
        // it is ended only when the booking returned true.
        if (!pair || booking.bookMarketSale())
            endPump(order);
    }
}

void TablePumpOrderBuyEnabled(const QString& threadName, const QString& pair, const QString& birza)
{
    const std::optional<TDM::Q> queryPair = accessor::bandPair(threadName);
    if (!queryPair)
        return;
    DbFailureSite site;
    site.tag = procedureTag(u"TablePumpOrderBuyEnabled");
    site.report = DbReport::PumpDetailOnly;
    site.threadName = threadName;
    site.separator = QStringLiteral(". ");
    // Writes the band's name as the pair's TYPEPUMP whatever stood there before, as the row is
    // matched by pair and exchange alone.
    accessor::runStatement(*queryPair, site,
                           {QStringLiteral("update PUMP"), QStringLiteral("set ORDERBUY=:order,TYPEPUMP=:pump"),
                            QStringLiteral("where VALUTNAYAPARA=:valpar AND BIRZA=:birza")},
                           [&](fb::Query& q) {
                               q.setParam(u"valpar", pair);
                               q.setParam(u"order", QStringLiteral("да"));
                               q.setParam(u"birza", birza);
                               q.setParam(u"pump", threadName);
                           });
}

void installPumpBookingHooks()
{
    // A read, a change and a write back in separate steps, so it must not run beside another
    // installer, whose hook could be lost.
    OrderBookingHooks hooks = orderBookingHooks();
    hooks.orderCreatePumpPotok = &OrderCreatePumpPotok;
    setOrderBookingHooks(std::move(hooks));
}

} // namespace pump
