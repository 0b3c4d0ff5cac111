/*
 * Ends a short, either as sold or by turning it into a long, and works out its profit.
 * ShortDisable books the filled take-profit sell as one finished row and then clears the ladder
 * and the short's record. ShortDisableActiveLongWithTrailing moves everything the short holds into
 * a new long row and places a sell for it through placeBoughtRowSell, which works through shared
 * order flags. Amounts come from the base row plus the filled ladder buys, so those rows must stay
 * until they have been read. The two profit functions use the same sums for a short whose sell is
 * still open.
 */
#include "positions/shorts/ShortClose.h"

#include <QtCore/qset.h>

#include <exception>
#include <optional>

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/Announcement.h"
#include "positions/BnbFees.h"
#include "positions/SoldOrders.h"
#include "positions/StopLoss.h"
#include "positions/StopLossCommon.h"
#include "positions/shorts/ShortCycle.h"
#include "positions/shorts/ShortReads.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"
#include "services/views/PriceBoard.h"
#include "services/views/UiBridge.h"
#include "trading/booking/TrashOrders.h"
#include "trading/ordercreate/OrderBookingRows.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateBooking.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "trading/prices/PairPrecision.h"

namespace positions {

using namespace detail;

namespace {

using Q = TDM::Q;

constexpr QStringView Yes = u"Да";
constexpr QStringView No = u"Нет";
const QString Dashes = QStringLiteral("---");

// A pair without "/" comes back whole.
QString baseOf(const QString& pair)
{
    return pair.section(u'/', 0, 0);
}

// The base row of a short and the sums over its filled ladder buys, read in one routine.
struct ShortAmounts
{
    QString dateTime;
    QString quantity;          // Q0
    QString orderSells;        // A0
    QString orderId;           // the long order the short came from
    // The ladder's share only. Callers add the base row's quantity and amount themselves to get
    // the whole short.
    double filledQuantity = 0; // Qf
    double filledAmount = 0;   // Af
    int filled = 0;
};

// The short's one take-profit sell row in the given state (SELL "Да": filled, "Нет": open).
struct SellRowRead
{
    // Tells a missing row from a row whose columns are Null; the two optionals are empty in both
    // cases.
    bool found = false;
    std::optional<QString> orderSells;
    std::optional<QString> orderId;
};

// Null stays apart from an empty text, because ShortDisable refuses to book a sale whose sum or
// order id is Null. A decimal comma becomes a point, so "1,5" reads as "1.5".
std::optional<QString> nullable(const fb::Query& q, int field)
{
    if (q.isNull(field))
        return std::nullopt;
    return q.asString(field).replace(u',', u'.');
}

// For places where a gap may count as zero. Null and empty text both give "0".
QString orZero(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("0");
}

// Reads the base row, the filled ladder sums and the sell row in `sellState`; none after a database failure.
std::optional<std::pair<ShortAmounts, SellRowRead>> readShort(Q queryPair, const DbFailureSite& site,
                                                              const QString& pair, const QString& idShort,
                                                              const QString& birza, QStringView sellState)
{
    // One query object runs three selects in a row: the base row, the filled ladder buys and the
    // sell row. The callbacks fill these two locals, which are returned only if the whole routine
    // succeeded, so a caller does not see a half-read short.
    ShortAmounts amounts;
    SellRowRead sell;
    const auto bindShort = [&](fb::Query& q) {
        q.setParam(u"valpair", pair);
        q.setParam(u"idshort", idShort);
        q.setParam(u"birza", birza);
    };
    const bool ok = accessor::runRoutine(queryPair, site, [&](fb::Query& q, fb::Transaction& t) {
        accessor::execLines(q,
                            {QStringLiteral("select DATETIME, QUANTITY, PRICE, ORDERSELLS, ORDERID from "
                                            "ORDERSSHORTCURRENT"),
                             QStringLiteral("where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND BIRZA=:birza")},
                            bindShort);
        if (!q.eof()) {
            amounts.dateTime = orZero(nullable(q, 0));
            amounts.quantity = orZero(nullable(q, 1));
            amounts.orderSells = orZero(nullable(q, 3));
            amounts.orderId = orZero(nullable(q, 4));
        } else {
            // A missing base row is not a failure. Its fields become "0", and the sums then hold
            // the ladder's part alone.
            amounts.dateTime = amounts.quantity = amounts.orderSells = amounts.orderId = QStringLiteral("0");
        }
        // One condition serves both ladder reads; the values bound for SELL and TYPEORDER tell the
        // filled buys from the sell row.
        const QStringList ladderWhere{
            QStringLiteral("where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND BIRZA=:birza AND SELL=:sell AND "
                           "TYPEORDER=:typeorder")};
        accessor::execLines(q,
                            QStringList{QStringLiteral("select QUANTITY, ORDERSELLS from ORDERBUYSHORT")} + ladderWhere,
                            [&](fb::Query& query) {
                                bindShort(query);
                                query.setParam(u"sell", Yes.toString());
                                query.setParam(u"typeorder", QStringLiteral("buy"));
                            });
        // Levels of 0.5 and 1 coin that cost 40 and 70 give a quantity of 1.5 and an amount of
        // 110.
        for (; !q.eof(); q.next()) {
            amounts.filledQuantity += shortreads::amount(q.asString(0));
            amounts.filledAmount += shortreads::amount(q.asString(1));
            ++amounts.filled;
        }
        accessor::execLines(q,
                            QStringList{QStringLiteral("select ORDERSELLS, ORDERID from ORDERBUYSHORT")} + ladderWhere,
                            [&](fb::Query& query) {
                                bindShort(query);
                                query.setParam(u"sell", sellState.toString());
                                query.setParam(u"typeorder", QStringLiteral("sell"));
                            });
        // Only the first matching row is used, as a short is expected to have one sell row in a
        // given state.
        if (!q.eof()) {
            sell.found = true;
            sell.orderSells = nullable(q, 0);
            sell.orderId = nullable(q, 1);
        }
        if (t.active())
            t.commit();
        q.close();
    });
    if (!ok)
        return std::nullopt;
    return std::make_pair(amounts, sell);
}

// Profit and percent of selling for `sold` what cost `spent`, the fee f taken on both sides. A cost of nothing
// left after the fee has no percent: "0.00".
std::pair<QString, QString> profitTexts(double sold, double spent)
{
    // The buy fee is taken off the cost and then added back with the sell fee, so the profit comes
    // down to the sale less its own fee less `spent`. The percent is measured against the cost
    // after the fee. With f = 0.1, spent 100 and sold 110, the profit is 110 - 99.9 - 0.21 = 9.89
    // and the percent 109.89 * 100 / 99.9 - 100 = 10.
    const double f = KomissiyaBirza.load();
    const double profit = sold - (spent - spent * f / 100) - (spent * f / 100 + sold * f / 100);
    const double netSpent = spent - spent * f / 100;
    const double percent = isZero(netSpent) ? 0 : (sold - sold * f / 100) * 100 / netSpent - 100;
    return {price8(profit), percent2(percent)};
}

// "ВНУТРЕННЯЯ ОШИБКА! ..." and the routine's error line with the messengers' last reply.
void notificationFailure(QStringView routine)
{
    AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: процедура: ") + routine.toString() + QStringLiteral("%1"),
                 logstyle::Error, {NotificationReply.get()});
}

// Sends `text` as the pair's switches say, then logs the kept reply when it names a failure.
void notify(const QString& text, bool vk, bool telegram, QStringView routine, const QString& soundEvent = {})
{
    Announcement a;
    a.text = text;
    a.vk = vk;
    a.telegram = telegram;
    a.routine = routine.toString();
    // The lambda keeps a view and not a copy, so `routine` must point to text that outlives the
    // call. The callers here pass literals.
    a.onFailure = [routine](const QString&) { notificationFailure(routine); };
    a.soundEvent = soundEvent;
    announce(a);
    // Read after announce has returned, since the reply sits in a shared variable and not in a
    // result. An ordinary reply leaves no log line.
    const QString reply = NotificationReply.get();
    if (reply.contains(u"ОШИБКА"))
        AddLog(QStringLiteral("%1"), {reply});
}

// Text that is not a number gives colour 0, as toLongLong returns 0 when it cannot convert.
qint64 profitMinusColour()
{
    return GetConfValue(conf::section::core, conf::key::LogColorPrifitMinus, u"255").trimmed().toLongLong();
}

// The switch and profit cells of a short that ended, and the name cell in black unless the pair froze.
void shortEndedCells(const QString& pair, bool nameBlack)
{
    PriceBoard& board = priceBoard();
    const QString row = PriceBoard::rowName(pair);
    if (nameBlack)
        board.setColour(row, 0);
    board.setCaption(row + QStringLiteral("shorttolong"), Dashes);
    board.setCaption(row + QStringLiteral("profit"), Dashes);
    board.setColour(row + QStringLiteral("profit"), profitMinusColour());
}

// An ORDERBUY row of a short already holds the sell order: an earlier close got as far as the booking.
bool saleBooked(const QString& pair, const QString& orderIdSell, const QString& birza)
{
    // The lookup answers "0" when no row holds the order. This test lets ShortDisable run again
    // after an interrupted pass without booking the sale twice.
    return GetNumberIDBDOfOrderSell(pair, orderIdSell, QStringLiteral("short"), birza) != u"0";
}

// The columns both rows of a short's end share: a bot's buy row of the pair.
ordercreate::OrderBuyRow shortEndRow(const QString& pair, const QString& birza)
{
    // The caller still has to fill in the order id, date, amounts, sell state and position type.
    // ShortDisable makes a finished short row out of it, the switch an open long row.
    ordercreate::OrderBuyRow row;
    row.pair = pair;
    row.typeOrder = QStringLiteral("buy");
    row.typeRecords = QStringLiteral("ботом");
    row.dateTimeLocal = ordercreate::localDate();
    row.birza = birza;
    row.komissiya = ordercreate::feeText();
    row.trailingPrice = QStringLiteral("0");
    row.pump = No.toString();
    row.startOrderBuyPrice = GetCurrentBuyBirza(pair, birza);
    return row;
}

// Inserts the row and commits; false after the failure path of `site` (its own line first).
bool insertRow(const ordercreate::OrderBuyRow& row, const DbFailureSite& site)
{
    // The row is committed before this returns, which lets both callers look up its number
    // straight away.
    return accessor::runRoutine(Q::QueryADD, site, [&](fb::Query& q, fb::Transaction& t) {
        ordercreate::execOrderBuyInsert(q, row);
        if (t.active())
            t.commit();
        q.close();
    });
}

bool stopRequested()
{
    return tradingInterrupted();
}

// Takes back a switch whose sell order was not placed: the new long row goes, and so does the short's cancelled
// sell row, as after a cancel for recalculation, so the short stays whole and its next cycle places a sell again.
void undoSwitch(const QString& pair, const QString& idShort, const QString& birza, const QString& idNumber,
                const QString& orderIdSell)
{
    // Both deletes run in one routine and are committed together at its end, so the new long row
    // and the old sell row go in one step.
    DbFailureSite site;
    site.tag = procedureTag(u"ShortDisableActiveLongWithTrailing");
    accessor::runRoutine(Q::QueryDEL, site, [&](fb::Query& q, fb::Transaction& t) {
        // The Null test protects a row that did receive a sell order: only the row still without
        // one may go.
        accessor::execLines(q,
                            {QStringLiteral("delete from ORDERBUY"),
                             QStringLiteral("where IDNUMBER=:idnumber AND VALUTNAYAPARA=:valpair AND BIRZA=:birza "
                                            "AND ORDERIDSELL is null")},
                            [&](fb::Query& query) {
                                query.setParam(u"idnumber", idNumber);
                                query.setParam(u"valpair", pair);
                                query.setParam(u"birza", birza);
                            });
        // TYPEORDER limits the delete to the sell row. The filled ladder buys must stay, as they
        // still record part of what the short holds.
        accessor::execLines(q,
                            {QStringLiteral("delete from ORDERBUYSHORT"),
                             QStringLiteral("where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND BIRZA=:birza "
                                            "AND ORDERID=:orderid AND TYPEORDER=:typeorder")},
                            [&](fb::Query& query) {
                                query.setParam(u"valpair", pair);
                                query.setParam(u"idshort", idShort);
                                query.setParam(u"birza", birza);
                                query.setParam(u"orderid", orderIdSell);
                                query.setParam(u"typeorder", QStringLiteral("sell"));
                            });
        if (t.active())
            t.commit();
        q.close();
    });
    AddLog(QStringLiteral("ОШИБКА! По валютной паре %1 ордер short не удалось переключить в ордер long, ордер на "
                          "продажу не выставлен. Short остается активным"),
           {pair});
}

} // namespace

// Returns true only if a try set OrderCreateOK. A stop during the first pause returns false before
// any of the shared flags is touched.
bool placeBoughtRowSell(const BoughtRowSell& sell, const http::StopTest& stop, bool pauseFirst)
{
    if (pauseFirst && !http::pauseFor(http::Wait::SpeedDelay, stop))
        return false;
    // Cleared first, so that the success of an earlier order is not taken for this one.
    OrderCreateOK = false;
    exchanges::ResendLoop placement;
    placement.pass = [&] {
        // Set for every try: a refused call must not leave the next one booking a row of its own.
        SellBoughtOrder = true;
        exchanges::PassOutcome placed;
        OrderCreate(sell.birza, sell.pair, sell.quantity, sell.price, QStringLiteral("sell"), sell.orderIdBuy, {},
                    sell.idNumber, QStringLiteral("long"), false, false, false, {}, false, false, false,
                    sell.activeShortTrailing, &placed);
        return placed;
    };
    placement.pause = http::Wait::SpeedDelay;
    placement.stop = stop;
    // Without a stop test there is nothing to ask, so the check before the first try is switched
    // on only when a test was given.
    placement.stopBeforeFirst = static_cast<bool>(stop);
    placement.counter = &CountErrorAPIOrder;
    exchanges::resendApi(placement);
    // The error counter and the flag are shared with other order code, so both are reset after the
    // loop. A later order then starts counting from zero and is not taken for the sell of a bought
    // row.
    CountErrorAPIOrder = 0;
    SellBoughtOrder = false;
    return OrderCreateOK;
}

// The sale is booked before any of the short's rows is removed. If the insert fails, the function
// returns with the short intact and can be called again. If an earlier call got as far as the
// booking, saleBooked skips that part and only the cleanup is repeated.
void ShortDisable(const QString& pair, const QString& idShort, const QString& birza)
{
    if (!isShortId(idShort))
        return;
    const QString base = baseOf(pair);
    const QString quote = quoteOf(pair);
    DbFailureSite readSite;
    readSite.tag = procedureTag(u"ShortDisable");
    const auto read = readShort(Q::QuerySelect, readSite, pair, idShort, birza, Yes);
    if (!read)
        return;
    const ShortAmounts& s = read->first;
    const SellRowRead& sell = read->second;
    // Without the sold sum or the order id the sale cannot be booked, so the short stays as it is.
    // `found` needs no test here, because a missing row leaves both optionals empty.
    if (!sell.orderSells || !sell.orderId) {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
        WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: не удается определить кол-во сколько продано в конечном итоге "
                                    "по short. процедура: ShortDisable"),
                     logstyle::Error);
        return;
    }
    const QString orderIdSell = *sell.orderId;
    const QString sold = *sell.orderSells;

    if (!saleBooked(pair, orderIdSell, birza)) {
        // The base row plus the filled levels: 1.5 coins and levels of 0.5 and 1 give
        // "3.00000000". The amount spent is put together in the same way below.
        const QString quantity = numbers::format(amount(s.quantity) + s.filledQuantity, u"0.00000000");
        ordercreate::OrderBuyRow row = shortEndRow(pair, birza);
        row.orderId = s.orderId;
        row.dateTime = s.dateTime;
        row.quantity = quantity;
        // Price and planned sum are "0" in this row. Its money stands in orderSells, what was
        // spent, and in summ, what the sale brought.
        row.price = QStringLiteral("0");
        row.orderSells = numbers::format(amount(s.orderSells) + s.filledAmount, u"0.00000000");
        row.procentSell = GetShortProfit(pair, birza);
        row.summaSell = QStringLiteral("0");
        row.sell = Yes.toString();
        row.summ = ordercreate::localText(amount(sold));
        row.orderIdSell = orderIdSell;
        row.typePosition = QStringLiteral("short");
        row.stopLoss =
            positions::GetStopLossPriceOrder(QStringLiteral("buy"), QStringLiteral("0"), pair, birza, false, {});
        // With this mark and the position type "short", the row falls outside the filter by which
        // ShortActivation picks long rows, so a closed short is not taken for a long that waits
        // for its sell.
        row.sellYes = Yes.toString();

        DbFailureSite site;
        site.tag = procedureTag(u"ShortDisable");
        site.ownMessage = QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о продаже %1 %2 на сумму %3 %4 по "
                                         "позиции short");
        site.ownOutside = {quantity, base, sold, quote};
        if (!insertRow(row, site))
            return;

        // Looked up after the insert, because the profit functions below work on the booked row by
        // its number.
        const QString idNumber = GetNumberIDBDOfOrderSell(pair, orderIdSell, QStringLiteral("short"), birza);
        const QString profit = price8(positions::GetProfitOrderSell(orderIdSell, idNumber, pair, birza, {}, false, {}));
        const QString percent = positions::GetProfitOrderSellProcent(orderIdSell, idNumber, pair, birza, {}, false, {});
        const QString figures =
            GetHoldOrderBuyExtended(pair, orderIdSell, QStringLiteral("sell"), QStringLiteral("short"), birza, {});
        // One list feeds the log line and the message, so both show the same figures.
        const QStringList values{s.orderId, figures, profit, quote, percent};
        AddLog(QStringLiteral("Ордер на продажу %1%2 продан. Профит %3 %4 | %5 %"), values);
        notify(QStringLiteral("Ордер на продажу %1%2 продан\n\nПрофит %3 %4 | %5 %")
                   .arg(values[0], values[1], values[2], values[3], values[4]),
               GetVKOrderSell(pair, birza), GetTelegramOrderSell(pair, birza), u"ShortDisable",
               QStringLiteral("продажа"));
        // Inside the booking block, so a repeated call that finds the sale booked does not record
        // these fees again.
        InsertKomissiyaBinanceBNB(pair, birza, QStringLiteral("sell"), orderIdSell);
        InsertKomissiyaBinanceBNB(pair, birza, QStringLiteral("buy"), s.orderId);
    }

    // Outside the booking block on purpose of the repeat: a call that finds the sale already
    // booked still has to clear the ladder.
    DisableOrderBuyShort(pair, idShort, birza);

    // A failure in here is logged and does not end the closing; the freeze and the price board
    // cells below are still handled.
    try {
        DeleteOrderShortCurrent(idShort, pair, birza);
        const QString levels = QString::number(GetShortOrdersBuyCountFilling(pair, idShort, birza));
        AddLog(QStringLiteral("По валютной паре %1 отключен short. Было куплено уровней(ордеров): %2"), {pair, levels});
        notify(QStringLiteral("По валютной паре ") + pair +
                   QStringLiteral(" отключен short\nБыло куплено "
                                  "уровней(ордеров): ") +
                   levels,
               GetVKShortDisabled(pair, birza), GetTelegramShortDisabled(pair, birza), u"ShortDisable");
    } catch (const std::exception&) {
        AddLog(QStringLiteral("ОШИБКА! По валютной паре %1 не удалось отключить short"), {pair});
    }

    // Only the exact lower-case text "да" freezes the pair.
    const bool freeze = GetNotBuyAfterSell(pair, birza) == u"да";
    if (freeze) {
        AddLog(QStringLiteral("В настройке бота установлен параметр \"Заморозка валютной пары после продажи\", "
                              "замораживаем валютную пару %1"),
               {pair});
        FreezingValutnayaPara(pair, birza);
    }
    shortEndedCells(pair, !freeze);
}

namespace {

// The switch's ladder buys already reported this run: a pass that finds the same buy still open says nothing again.
Guarded<QSet<QString>> reportedStandingBuys;

// Only orders not reported before are named. If one pass finds orders 11 and 12 standing and the
// next finds 12 and 13, the second report names 13 alone. The pair is part of the key, so equal
// order ids of two pairs do not hide each other.
void reportSwitchWaiting(const QString& pair, const QStringList& standing)
{
    QStringList fresh;
    // Test and insert happen under one lock, so two threads cannot both report the same order. The
    // log line and the message box come after the lock is released, so an open box does not hold
    // up other users of the set.
    reportedStandingBuys.with([&](QSet<QString>& reported) {
        for (const QString& id : standing) {
            if (!reported.contains(pair + u'|' + id)) {
                reported.insert(pair + u'|' + id);
                fresh << id;
            }
        }
    });
    if (fresh.isEmpty())
        return;
    const QString line = QStringLiteral("ОШИБКА! По валютной паре %1 переключение из short в long отложено: на бирже "
                                        "не отменен ордер %2 по позиции short. Переключение будет повторено");
    const QStringList outside{pair, fresh.join(QStringLiteral(", "))};
    AddLog(line, outside);
    uiBridge().messageBox(logtext::withOutside(line, outside, false), QStringLiteral("Ошибка"), UiBridge::Icon::Error);
}

} // namespace

// The steps go from what can wait to what cannot be repeated: cancel the ladder, read the holding,
// take down the short's sell, insert the long row, place its sell, and only then delete the
// short's rows. The returns before that delete leave the short's base row in place, so a later
// pass still finds the short.
void ShortDisableActiveLongWithTrailing(const QString& pair, const QString& idShort, const QString& birza)
{
    if (!isShortId(idShort))
        return;
    const QString base = baseOf(pair);
    const QString quote = quoteOf(pair);
    QString orderIdSell = QStringLiteral("0");
    // Kept for the whole switch: it names the sell to take down and, if the new sell is not
    // placed, the row that undoSwitch has to delete.
    GetShortOrderIDSell(pair, idShort, birza, orderIdSell);
    // The ladder buys go first: one whose cancel is not confirmed keeps its row and the switch waits for a later
    // pass with the short's sell still standing. After the switch the short's rows are deleted, so a buy left open
    // then would fill with no record, no sell and no stop loss.
    const LadderBuysLeft left = DisableOrderBuyShort(pair, idShort, birza);
    if (left.stopped)
        return;
    if (!left.standing.isEmpty()) {
        reportSwitchWaiting(pair, left.standing);
        return;
    }
    // A cancelled buy whose traded part no answer named yet keeps its row: the next pass asks again.
    if (!left.unread.isEmpty())
        return;
    // The long holds what the rows hold: the base row and every filled level, a level an earlier pass booked from its
    // cancel included, as its cost below counts them. Read before the short's sell goes, so a failed read leaves it.
    const std::optional<double> held = GetQuantityShortDisableActiveLong(pair, idShort, birza);
    // Empty means a failed read and not a holding of zero.
    if (!held)
        return;
    if (!ShortOrderSellReexamination(orderIdSell, pair, birza, true))
        return;

    // The short's own sell is down from here on, so a new sell that cannot be placed must end in
    // undoSwitch, which lets the next cycle place one for the short.
    QString quantity = numbers::format(*held, u"0.00000000");
    QString orderIdBuy, dateTime, longPrice;
    GetDataOrderShortCurrent(pair, idShort, birza, orderIdBuy, QStringLiteral("ORDERID"));
    GetDataOrderShortCurrent(pair, idShort, birza, dateTime, QStringLiteral("DATETIME"));
    GetDataOrderShortCurrent(pair, idShort, birza, longPrice, QStringLiteral("PRICE"));
    QString spent;
    GetOrderSellsShortDisableActiveLong(pair, idShort, birza, spent);

    QString sellPrice = GetCurrentSellBirza(pair, birza);
    const QString procentSell = GetProcentSell(pair, birza);
    const double s = amount(sellPrice);
    const double p = amount(procentSell);
    // A price per coin, the current sell price raised by the pair's percent: 200 and 1.5 give
    // "203.00000000".
    const QString summaSell = numbers::format(s * (1 + p / 100), u"0.00000000");

    // The price of the short's sell order. It becomes the trailing price of the new long and the
    // base for its stop loss.
    const double e = GetPriceOrderSellShort(idShort, pair, birza);
    const QString trailing = numbers::format(e, u"0.00000000");
    const double common = ProcentFirstTrailingStopValue.load();
    // The common setting wins when it is not zero; zero hands the choice to the pair's own value.
    const double p1 = isZero(common) ? GetFirstTrailingStopValue(pair, birza) : common;
    // The stop lies under e by the short's profit percent less the first trailing step. With e =
    // 200, a profit of 3 and a step of 1, it is 200 - 200 * 2 / 100 = 196.
    const QString stopLoss = numbers::format(e - e * (amount(GetShortProfit(pair, birza)) - p1) / 100, u"0.########");
    // The new sell is placed above the current sell price by one and a half times the trailing
    // percent: a price of 200 and 2 percent give "206.00000000".
    const QString newPrice = numbers::format(s + TrailingStopSellProcent * 1.5 * s / 100, u"0.00000000");

    // Quantity is cut to the lot step and price to the tick. This has to come before the row is
    // filled, because GetIDNumberBuy below finds the row by the same quantity text that was
    // stored. The stop loss, the trailing price and the new sell price were worked out from the
    // uncut price.
    if (cutsToPairPrecision(birza)) {
        quantity = numbers::cutOrFillDecimals(quantity, GetLimitsStepSize(pair, birza));
        sellPrice = numbers::cutOrFillDecimals(sellPrice, GetLimitsTickSize(pair, birza));
    }

    ordercreate::OrderBuyRow row = shortEndRow(pair, birza);
    row.orderId = orderIdBuy;
    row.dateTime = dateTime;
    row.quantity = quantity;
    row.price = sellPrice;
    row.orderSells = spent;
    row.procentSell = procentSell;
    row.summaSell = summaSell;
    row.sell = No.toString();
    row.summ = QStringLiteral(" ");
    // Null until the sell order exists. undoSwitch relies on it, as it deletes the long row only
    // while this column is Null.
    row.orderIdSell = std::nullopt;
    row.typePosition = QStringLiteral("long");
    row.stopLoss = positions::GetStopLossPriceOrder(QStringLiteral("buy"), sellPrice, pair, birza, false, {});
    row.sellYes = QString();
    row.firstSell = QStringLiteral("нет");

    DbFailureSite site;
    site.tag = procedureTag(u"ShortDisableActiveLongWithTrailing");
    site.ownMessage =
        QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о покупке %1 %2 на сумму %3 %4 по позиции long");
    site.ownOutside = {quantity, base, summaSell, quote};
    if (!insertRow(row, site))
        return;
    InsertKomissiyaBinanceBNB(pair, birza, QStringLiteral("buy"), orderIdBuy);

    QString idNumber = GetIDNumberBuy(pair, orderIdBuy, quantity, birza, false);
    // The order goes out at newPrice and not at the price in the row. A requested stop ends the
    // tries, and unless an order went through by then, the switch is taken back below.
    const bool placed =
        placeBoughtRowSell({birza, pair, quantity, newPrice, orderIdBuy, idNumber, true}, stopRequested, false);
    if (!placed) {
        undoSwitch(pair, idShort, birza, idNumber, orderIdSell);
        return;
    }

    // The row is looked up again after the placement, because it should carry the id of the new
    // sell by now. Empty and "0" both count as no id, and the short's rows are then kept.
    idNumber = GetIDNumberBuy(pair, orderIdBuy, quantity, birza, false);
    const QString newOrderIdSell = GetOrderIDSell(idNumber, pair, birza);
    if (newOrderIdSell.isEmpty() || newOrderIdSell == u"0") {
        AddLog(QStringLiteral("ОШИБКА! По валютной паре %1 ордер short не удалось переключить в ордер long, не найден "
                              "OrderIDSell"),
               {pair});
        return;
    }
    // The stop and trailing values are attached through the new sell order's id, so they can be
    // written only once that id is known.
    ShortDisableUpdateTrailingStopAndStopLoss(pair, birza, newOrderIdSell, stopLoss, trailing);
    // Has to run before DeleteShortTable, because it reads the order ids of the filled buys and of
    // the base row by the short's id.
    ShortOrdersBuyFillingTrash(pair, idShort, birza);
    DeleteShortTable(pair, idShort, birza);

    const QString line =
        QStringLiteral("По валютной паре ") + pair + QStringLiteral(" ордер short переключен в ордер long");
    AddLog(QStringLiteral("По валютной паре %1 ордер short переключен в ордер long"), {pair});
    notify(line, GetVKActiveShortTrailing(pair, birza), GetTelegramActiveShortTrailing(pair, birza),
           u"ShortDisableActiveLongWithTrailing");
    // The switch does not freeze the pair, so the name cell goes back to black in each case.
    shortEndedCells(pair, true);
}

// The profit if the open sell fills for its full sum. `text` has three outcomes: unchanged after a
// database failure, "null" together with a message box when there is no open sell row, otherwise
// the order's figures with profit and percent.
void GetShortVirtualProfitNow(const QString& pair, const QString& idShort, const QString& birza, QString& text)
{
    DbFailureSite site;
    site.tag = functionTag(u"GetShortVirtualProfitNow");
    const auto read = readShort(Q::QueryFormSelect, site, pair, idShort, birza, No);
    if (!read)
        return;
    const ShortAmounts& s = read->first;
    const SellRowRead& sell = read->second;
    if (!sell.found) {
        uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! не удается определить кол-во сколько продано в "
                                             "конечном итоге по short (отсутствует ордер sell)\r\rЗапустите бот чтобы "
                                             "он выставил ордер sell по позиции short"),
                              QStringLiteral("Ошибка"), UiBridge::Icon::Error);
        WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: не удается определить кол-во сколько продано в конечном итоге "
                                    "по short (отсутствует ордер sell). функция: GetShortVirtualProfitNow"),
                     logstyle::Error);
        text = QStringLiteral("null");
        return;
    }
    const double spent = amount(s.orderSells) + s.filledAmount;
    const auto [profit, percent] = profitTexts(amount(orZero(sell.orderSells)), spent);
    const QString figures =
        GetHoldOrderBuyExtended(pair, orZero(sell.orderId), QStringLiteral("sell"), QStringLiteral("short"), birza, {});
    text = figures + u'\r' + profit + u' ' + quoteOf(pair) + QStringLiteral(" | ") + percent + QStringLiteral(" %");
}

// Values the whole holding at a given price instead of at the sell order's sum. A base of 1 coin
// and a level of 1 coin at a price of 55 make 110; against 100 spent and a fee of 0.1 percent the
// text is "9.89000000 | 10.00%".
void GetPriceValPairProfitShort(const QString& pair, const QString& idShort, const QString& price, const QString& birza,
                                QString& text)
{
    DbFailureSite site;
    site.tag = functionTag(u"GetPriceValPairProfitShort");
    const auto read = readShort(Q::QuerySelect, site, pair, idShort, birza, No);
    if (!read)
        return;
    const ShortAmounts& s = read->first;
    // The open sell row only shows that the short is on sale; its sum is not used. Without that
    // row the result is dashes, and here no message box is shown.
    if (!read->second.found) {
        text = Dashes;
        return;
    }
    const double sold = (amount(s.quantity) + s.filledQuantity) * amount(price);
    const auto [profit, percent] = profitTexts(sold, amount(s.orderSells) + s.filledAmount);
    text = profit + QStringLiteral(" | ") + percent + u'%';
}

// Marks the buys that made up the short as already booked, as GetAddOrderLongInShort does for
// merged buys, so that the trade-history import does not book them a second time under the new
// long.
void ShortOrdersBuyFillingTrash(const QString& pair, const QString& idShort, const QString& birza)
{
    QStringList ids = GetOrderIDBuyShortFilling(pair, idShort, birza);
    QString longOrderId;
    GetDataOrderShortCurrent(pair, idShort, birza, longOrderId, QStringLiteral("ORDERID"));
    // The long order the short came from belongs to the holding too, so it is added to the list
    // even when no ladder level was filled.
    ids << longOrderId;
    for (const QString& id : ids) {
        AddTrashOrder(pair, birza, id);
        UpdateTrashOrderIDNotAdd(pair, birza, id);
    }
}

} // namespace positions
