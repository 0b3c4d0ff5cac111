/*
 * Carries out what the user does by hand to orders and pairs: selling at market, moving a sell's
 * price, editing stops, booking a position and clearing a pair's buys before its deletion. A sell
 * that changes on the exchange follows one path: the old order is cancelled and the cancel
 * confirmed, the new one is placed, and then the tables follow. If the new sell is refused, the
 * booked row is put back to waiting. The sell, raise and stop edits return an empty text on
 * success and also after a failure already shown or logged; other text is a message for the
 * caller.
 */
#include "positions/ManualOrderEdits.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "positions/Announcement.h"
#include "positions/BnbFees.h"
#include "positions/SoldOrders.h"
#include "positions/StopLoss.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/RedactUrl.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"
#include "services/views/InitializationWindowScope.h"
#include "services/views/UiBridge.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/booking/StopLossBookkeeping.h"
#include "trading/commands/GridCommands.h"
#include "trading/commands/ManualSell.h"
#include "trading/commands/ManualStopLossAdd.h"
#include "trading/openorders/BuyOrderLists.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/ordercreate/OrderBookingRows.h"
#include "trading/ordercreate/OrderCreateBooking.h"
#include "trading/ordercreate/OrderDescription.h"

namespace manualedits {

namespace {

constexpr auto Pair = TDM::Q::QueryManualEditSellOrder;
// The text by which a caller says that there is no buy id; OrderStopLossTrailingStopEditManual
// turns it into an absent value.
const QString Null = QStringLiteral("null");

// "BTC/USDT" gives "USDT"; a name without a slash gives an empty text.
QString quoteOf(const QString& pair)
{
    return pair.section(u'/', 1, 1);
}

// "BTC/USDT" gives "BTC"; a name without a slash comes back whole.
QString baseOf(const QString& pair)
{
    return pair.section(u'/', 0, 0);
}

DbFailureSite site(QStringView routine, DbReport report)
{
    return DbFailureSite{.tag = functionTag(routine), .report = report, .restoreCursor = true};
}

// The count of the exchange's ORDERBUY rows of a sell order; none after a failure (its box already shown).
std::optional<int> bookedRows(QStringView routine, const QString& orderIdSell, const QString& birza)
{
    // Zero and failure mean different things to the callers: with zero they know the order has no
    // booking, after a failure they stop before touching anything. That is why the result is
    // optional and not a plain 0.
    int count = 0;
    const bool ok = accessor::runQuery(
        Pair, site(routine, DbReport::MessageBox),
        {QStringLiteral("select count(VALUTNAYAPARA) from ORDERBUY"),
         QStringLiteral("where ORDERIDSELL=:id AND BIRZA=:birza")},
        [&](fb::Query& q) {
            q.setParam(u"id", orderIdSell);
            q.setParam(u"birza", birza);
        },
        [&](fb::Query& q) { count = q.eof() || q.isNull(0) ? 0 : q.asString(0).toInt(); });
    if (!ok)
        return std::nullopt;
    return count;
}

// The grid shows OPENORDERS again; a reload that fails is logged and otherwise ignored.
void reloadGrid(const QString& birza)
{
    // The reload runs between two table updates, so an exception from the view must not break off
    // the booking that follows it.
    try {
        uiBridge().loadOpenOrdersGrid(birza);
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(error.what())});
    }
}

// The first scalar member named `key`, searched through the answer in its own order.
std::optional<QString> firstValue(const exchanges::json::Node& node, QStringView key)
{
    // Depth first: in {"a":{"price":"1"},"price":"2"} the key "price" gives "1", because the
    // nested one is met first. A member of that name which holds an object or a list is searched
    // inside instead of being returned.
    for (const exchanges::json::Member& member : node.members) {
        if (member.key == key && member.value.isScalar())
            return member.value.text;
        if (std::optional<QString> inner = firstValue(member.value, key))
            return inner;
    }
    for (const exchanges::json::Node& item : node.items)
        if (std::optional<QString> inner = firstValue(item, key))
            return inner;
    return std::nullopt;
}

// Whether the status answer of the sale names its state, read by member (Binance's and HitBTC's "status", YoBit's entry
// of the id, the trades of the id on EXMO and Kuna). EXMO's "no trades yet" (50304) says nothing of the sale.
bool namesSale(const QString& birza, const QString& answer, const QString& orderId)
{
    const exchanges::OrderState state = exchanges::orderStateOf(birza, answer, orderId);
    return state != exchanges::OrderState::Unknown && !(birza == u"EXMO" && state == exchanges::OrderState::Open);
}

// The status of the new sell, asked again while it does not name the order and the user says Yes.
struct SaleStatus
{
    // The last answer received; after a No it is the answer that the user did not want to ask
    // about again.
    QString answer;
    // Set when the user said No. The sale itself went through, so the caller still has to book it,
    // but without an amount.
    bool declined = false;
};
SaleStatus saleStatus(const QString& orderId, const QString& pair, const QString& birza)
{
    QString status;
    bool declined = false;
    exchanges::ResendLoop loop;
    loop.pause = http::Wait::SpeedDelay;
    loop.counter = &CountErrorAPI;
    // The sale went through: EXMO's "not found" of its trades says they do not show yet, and the user is asked.
    loop.resendUnknownOrder = true;
    // A pass counts as done in two cases: the answer names the order, or the user refused another
    // try. `declined` is what tells them apart afterwards.
    loop.pass = [&] {
        exchanges::PassOutcome outcome;
        status = GetOrderTrade(orderId, pair, birza, false, &outcome, true);
        if (namesSale(birza, status, orderId))
            return exchanges::PassOutcome{true, {}, {}};
        UiBridge& ui = uiBridge();
        ui.restoreCursor();
        if (!ui.askYesNo(QStringLiteral("Ошибка запроса на API сервер биржи\rОтвет сервера: ") + status +
                             QStringLiteral("\r\rОтправить повторный запрос?"),
                         QStringLiteral("Ошибка данных"), UiBridge::Icon::Error)) {
            // Reported as a success to the loop, since a failed outcome would send the request
            // again.
            declined = true;
            return exchanges::PassOutcome{true, {}, {}};
        }
        // The user said Yes: the pass is reported as failed, with the answer as its error text, so
        // that the loop repeats it.
        return exchanges::PassOutcome{false, status, outcome.errorUrl};
    };
    exchanges::resendApi(loop);
    return {status, declined};
}

QString marketFailure(const QString& orderId, const QString& answer)
{
    return QStringLiteral("ОШИБКА! Не удалось продать по рынку ордер ") + orderId + QStringLiteral(" Ответ сервера: ") +
           answer;
}

QString raiseFailure(const QString& orderId, const QString& answer)
{
    return QStringLiteral("ОШИБКА! Не удалось поднять цену ордера ") + orderId + QStringLiteral("\r\rОтвет сервера: ") +
           answer;
}

// The booked row sold by hand: the new sell's id, and its amount when the exchange gave it.
bool markSoldByHand(const QString& idNumber, const QString& pair, const QString& birza, const QString& newId,
                    const QString& amount)
{
    // The row is found by IDNUMBER and not by the sell's id, because that id is the very value
    // this statement replaces.
    return accessor::runStatement(
        Pair, site(u"GetOrderEditSellMarketManual", DbReport::Log),
        {QStringLiteral("update ORDERBUY"),
         QStringLiteral(
             "set TYPEORDER=:typeorder,SUMM=:SUMM,ORDERIDSELL=:ORDERIDSELL,SELLYES=:sellyes,TYPERECORDS=:type"),
         QStringLiteral("where IDNUMBER=:ID AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
        [&](fb::Query& q) {
            q.setParam(u"typeorder", QStringLiteral("market_sell"));
            q.setParam(u"SUMM", amount);
            q.setParam(u"ORDERIDSELL", newId);
            q.setParam(u"sellyes", QStringLiteral("Да"));
            q.setParam(u"type", QStringLiteral("вручную"));
            q.setParam(u"ID", idNumber);
            q.setParam(u"valpair", pair);
            q.setParam(u"birza", birza);
        });
}

// Places the new sell; the exchange's refusal as its "ОШИБКА" text, a request without an answer as `failure`'s text.
QString placeSell(const QString& pair, const QString& birza, const QString& quantity, const QString& price, bool market,
                  const std::function<QString(const QString&)>& failure, bool& noAnswer)
{
    // Two failures come back through one text. A refusal contains "ОШИБКА" and leaves noAnswer
    // false, so the caller may put the row back to waiting. An exception sets noAnswer, and the
    // caller then returns without touching the row, as it cannot tell whether the order exists on
    // the exchange.
    QString newId;
    noAnswer = false;
    try {
        // The call fills newId either with the id of the new order or with the refusal text; an
        // empty price goes with a market sell.
        GetOrderCreateEditSell(pair, quantity, price, newId, market, birza);
    } catch (const ManualSellError& error) {
        noAnswer = true;
        return failure(error.message());
    }
    return newId;
}

} // namespace

// Works out what the sale brought in, in the quote currency. EXMO and Binance answers carry the
// sum itself, while for HitBTC, Kuna and YoBit a price is multiplied by the quantity. The result
// is empty for an answer that cannot be parsed, a missing field or an exchange not listed here.
QString saleAmount(const QString& statusAnswer, const QString& birza, const QString& quantity)
{
    const std::optional<exchanges::json::Node> answer = exchanges::json::parse(statusAnswer);
    if (!answer)
        return {};
    const auto value = [&](QStringView key) { return firstValue(*answer, key).value_or(QString()); };
    // quantity x the answer's price, eight decimals at most.
    const auto times = [&](QStringView key) {
        // Quantity "0.5" at a price of "30000.1" gives 15000.05. If either number cannot be read
        // the result is empty and not 0, so an unknown amount does not look like a sale for
        // nothing.
        const std::optional<double> q = numbers::tryParse(quantity);
        const std::optional<double> p = numbers::tryParse(value(key));
        return q && p ? numbers::format(*q * *p, u"0.########") : QString();
    };
    if (birza == u"EXMO")
        return value(u"amount").replace(u',', u'.');
    if (birza == u"BINANCE")
        return value(u"cummulativeQuoteQty").replace(u',', u'.');
    if (birza == u"HITBTC")
        return times(u"price_average");
    if (birza == u"KUNA")
        return times(u"price");
    if (birza == u"YOBIT")
        return times(u"rate");
    return {};
}

// Replaces an open sell by a market sell of the same position. An order without a booking is
// finished once the new sell is placed; a booked one goes on to the status question, the update of
// its row, the profit line and the announcement.
QString GetOrderEditSellMarketManual(const QString& pair, const QString& birza, const QString& orderIdSell,
                                     const QString& quantity)
{
    static constexpr QStringView Routine = u"GetOrderEditSellMarketManual";
    // Counted before anything goes to the exchange: when the database cannot answer, the old order
    // is still in place and nothing has to be undone.
    const std::optional<int> count = bookedRows(Routine, orderIdSell, birza);
    if (!count)
        return {};
    const bool booked = *count != 0;

    // Without a confirmed cancel no new sell may go out, because an open sell order keeps its
    // coins reserved and the same amount would be offered twice.
    const CancelConfirmResult cancel = cancelOrderFromWindow(orderIdSell, pair, birza, true);
    if (!cancel.confirmed)
        return marketFailure(orderIdSell, cancel.answer);
    // Looked up while the row still carries the old sell id. Once markSoldByHand has replaced that
    // id, the row can no longer be found by it.
    const QString idNumber =
        booked ? GetNumberIDBDOfOrderSell(pair, orderIdSell, QStringLiteral("long"), birza, {}, true) : QString();

    bool noAnswer = false;
    const QString newId = placeSell(
        pair, birza, quantity, {}, true, [&](const QString& message) { return marketFailure(orderIdSell, message); },
        noAnswer);
    // The row is left as it is, because a request without an answer does not tell whether the
    // market sell was carried out.
    if (noAnswer)
        return newId;
    if (newId.contains(u"ОШИБКА")) {
        // The cancelled sell is gone: the row waits for a sale again instead of watching a dead order.
        if (booked) {
            StopLossUpdateHystoryOrder(orderIdSell, birza, false, {});
            AddLog(QStringLiteral("Ручное обновление. Ордер на продажу %1 отменён, продажа по рынку не выполнена: "
                                  "позиция снова ожидает продажи"),
                   {orderIdSell});
        }
        return marketFailure(orderIdSell, newId);
    }
    // There is no position to update for an order without a booking; the empty text tells the
    // caller that the sell was placed.
    if (!booked)
        return {};

    const SaleStatus status = saleStatus(newId, pair, birza);
    if (status.declined) {
        // Sold without a readable amount: the row must not go on showing the position.
        if (markSoldByHand(idNumber, pair, birza, newId, {}))
            AddLog(QStringLiteral("Ручное обновление. Ордер на продажу %1 продан по рынку, сумма продажи не получена "
                                  "от биржи"),
                   {newId});
        return marketFailure(orderIdSell, status.answer);
    }
    // The booking comes before the description and the profit, since both are asked for by the new
    // id and the row has to carry it by then. After a failed update no profit is worked out and
    // nothing is announced.
    if (!markSoldByHand(idNumber, pair, birza, newId, saleAmount(status.answer, birza, quantity)))
        return {};

    const QString description =
        GetHoldOrderBuyExtended(pair, newId, QStringLiteral("sell"), QStringLiteral("long"), birza, {});
    // The profit is shown with eight decimals in the log line and the announcement alike, so both
    // texts are built from this one value.
    const QString profit =
        numbers::format(positions::GetProfitOrderSell(newId, idNumber, pair, birza, {}, false, {}), u"0.00000000");
    const QString percent = positions::GetProfitOrderSellProcent(newId, idNumber, pair, birza, {}, false, {});
    const QString quote = quoteOf(pair);
    AddLog(QStringLiteral("Ручное обновление. Ордер на продажу %1%2 продан. Профит %3 %4 | %5 %"),
           {newId, description, profit, quote, percent});

    Announcement message;
    message.text = QStringLiteral("Ручное обновление\nОрдер на продажу ") + newId + description +
                   QStringLiteral(" продан\n\nПрофит ") + profit + u' ' + quote + QStringLiteral(" | ") + percent +
                   QStringLiteral(" %");
    message.vk = GetVKOrderSell(pair, birza);
    message.telegram = GetTelegramOrderSell(pair, birza);
    // Replies that do not contain "ОШИБКА" are dropped, so successful deliveries leave no line in
    // the log.
    message.logReply = [](const QString& reply) {
        if (reply.contains(u"ОШИБКА"))
            AddLog(QStringLiteral("%1"), {reply});
    };
    // The ordinary log gets a short pointer, and the failure text itself goes to the HTML log.
    message.onFailure = [](const QString& failure) {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
        WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: функция: GetOrderEditSellMarketManual%1"), logstyle::Error,
                     {failure});
    };
    message.routine = Routine.toString();
    message.soundEvent = QStringLiteral("продажа");
    announce(message);
    InsertKomissiyaBinanceBNB(pair, birza, QStringLiteral("sell"), newId);
    return {};
}

// Moves a sell to a new price by cancelling it and placing a limit sell. OPENORDERS follows first,
// then ORDERBUY for a long position or ORDERBUYSHORT for a short. A short's order counts as booked
// without a check, because bookedRows looks at ORDERBUY and would not find it there.
QString GetOrderEditSellManual(const QString& pair, const QString& birza, const QString& orderIdSell,
                               const QString& quantity, const QString& newPrice, const QString& newAmount,
                               const QString& openOrdersRow, const QString& raisePercent, bool shortOrder)
{
    static constexpr QStringView Routine = u"GetOrderEditSellManual";
    bool booked = true;
    if (!shortOrder) {
        const std::optional<int> count = bookedRows(Routine, orderIdSell, birza);
        if (!count)
            return {};
        booked = *count != 0;
    }

    // As with the market sell, the old order has to be gone before the new one is placed. Up to
    // this point no table has been changed, so an unconfirmed cancel can simply be reported.
    const CancelConfirmResult cancel = cancelOrderFromWindow(orderIdSell, pair, birza, false);
    if (!cancel.confirmed)
        return raiseFailure(orderIdSell, cancel.answer);

    // What the later updates need is looked up here by the old sell id, before the new id replaces
    // it in the row. For a short the id of the position is enough.
    QString buyId, idNumber, buyPrice, idShort;
    bool sameId = false;
    if (booked && !shortOrder) {
        buyId = GetIDBuy(pair, orderIdSell, birza);
        idNumber = GetNumberIDBDOfOrderSell(pair, orderIdSell, QStringLiteral("long"), birza, {}, true);
        buyPrice = GetOrderBuyPrice(pair, idNumber, birza, 1);
        // True when the row uses one id for both the buy and the sell. The update further down
        // then has to move both, or ORDERID would go on naming the cancelled order.
        sameId = buyId == orderIdSell;
    } else if (booked) {
        idShort = GetIdShort(pair, birza);
    }

    bool noAnswer = false;
    const QString newId = placeSell(
        pair, birza, quantity, newPrice, false,
        [&](const QString& message) { return raiseFailure(orderIdSell, message); }, noAnswer);
    // Without an answer it is open whether the new sell exists, so neither the row nor the short's
    // table is reset.
    if (noAnswer)
        return newId;
    if (newId.contains(u"ОШИБКА")) {
        // The cancelled sell is gone: a long row waits for a sale again, a short's sell is placed anew by its cycle.
        if (booked && !shortOrder) {
            StopLossUpdateHystoryOrder(orderIdSell, birza, false, {});
            AddLog(QStringLiteral("Ручное обновление. Ордер на продажу %1 отменён, новый ордер не выставлен: позиция "
                                  "снова ожидает продажи"),
                   {orderIdSell});
        } else if (booked) {
            ManualOrderShortDel(idShort, orderIdSell, pair, birza);
            AddLog(QStringLiteral("Ручное обновление. Ордер на продажу %1 по позиции short отменён, новый ордер не "
                                  "выставлен: short выставит его заново"),
                   {orderIdSell});
        }
        return newId;
    }

    // The row number picks the order; pair and exchange are conditions as well, so a number that
    // belongs to another pair matches nothing instead of changing a foreign order.
    if (!accessor::runStatement(Pair, site(Routine, DbReport::Log),
                                {QStringLiteral("update OPENORDERS"),
                                 QStringLiteral("set PRICE=:PRICE,QUANTITY=:QUANTITY,AMOUNT=:AMOUNT,ORDERID=:ORDERID"),
                                 QStringLiteral("where IDNUMBER=:ID AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
                                [&](fb::Query& q) {
                                    q.setParam(u"PRICE", newPrice);
                                    q.setParam(u"QUANTITY", quantity);
                                    q.setParam(u"AMOUNT", newAmount);
                                    q.setParam(u"ORDERID", newId);
                                    q.setParam(u"ID", openOrdersRow);
                                    q.setParam(u"valpair", pair);
                                    q.setParam(u"birza", birza);
                                }))
        return {};
    // Done before the test for a booking, so that an order without one shows its new price and id
    // in the grid too.
    reloadGrid(birza);
    if (!booked)
        return {};

    if (shortOrder) {
        // A short stores the price of the sell itself in PRICE, cut to the decimals the pair
        // allows. This differs from a long row, where PRICE is left out of the update.
        const QString price = GetValPairRazryadnostCut(pair, birza, 0, newPrice);
        // The TYPEORDER condition keeps rows of another order type with the same IDSHORT out of
        // the update. The result is not looked at because a failure is reported by the site, and
        // nothing else depends on it.
        accessor::runStatement(
            Pair, site(Routine, DbReport::Log),
            {QStringLiteral("update ORDERBUYSHORT"),
             QStringLiteral("set PRICE=:PRICE,ORDERSELLS=:SUMM,ORDERID=:ORDERIDSELL"),
             QStringLiteral("where IDSHORT=:ID AND VALUTNAYAPARA=:valpair AND BIRZA=:birza AND TYPEORDER=:TYPEORDER")},
            [&](fb::Query& q) {
                q.setParam(u"PRICE", price);
                q.setParam(u"SUMM", newAmount);
                q.setParam(u"ORDERIDSELL", newId);
                q.setParam(u"ID", idShort);
                q.setParam(u"valpair", pair);
                q.setParam(u"birza", birza);
                q.setParam(u"TYPEORDER", QStringLiteral("sell"));
            });
        return {};
    }

    const double stored = numbers::tryParse(GetOrderProcentSellManual(buyId, pair, birza)).value_or(0);
    double percent = stored;
    if (raisePercent != u"0") {
        // A raise given in percent is added to the stored one: 2 and "1.5" make 3.5. A raise that
        // cannot be read adds nothing.
        percent += numbers::tryParse(raisePercent).value_or(0);
    } else {
        const double buy = numbers::tryParse(buyPrice).value_or(0);
        const std::optional<double> price = numbers::tryParse(newPrice);
        // A row without a buy price keeps its percent: there is nothing to measure the new price against.
        if (buy != 0 && price)
            percent += *price * 100 / buy - 100;
    }
    // The buy price stays: stop loss, trailing stop and the next raise measure from it; the sell price moves.
    QStringList lines{QStringLiteral("update ORDERBUY"),
                      QStringLiteral("set SUMMASELL=:SUMMASELL,QUANTITY=:QUANTITY,SUMM=:SUMM,ORDERIDSELL=:ORDERIDSELL,"
                                     "PROCENTSELL=:PROCENTSELL")};
    // The same condition guards the ORDERID parameter below; the two have to stay in step, so that
    // the statement and its parameters match.
    if (sameId)
        lines << QStringLiteral(",ORDERID=:ORDERID");
    lines << QStringLiteral("where IDNUMBER=:ID AND VALUTNAYAPARA=:valpair AND BIRZA=:birza");
    accessor::runStatement(Pair, site(Routine, DbReport::Log), lines, [&](fb::Query& q) {
        q.setParam(u"SUMMASELL", newPrice);
        q.setParam(u"QUANTITY", quantity);
        q.setParam(u"SUMM", newAmount);
        q.setParam(u"ORDERIDSELL", newId);
        // At most two decimals and no trailing zeros: 3.5 is stored as "3.5" and 3 as "3".
        q.setParam(u"PROCENTSELL", numbers::format(percent, u"0.##"));
        if (sameId)
            q.setParam(u"ORDERID", newId);
        q.setParam(u"ID", idNumber);
        q.setParam(u"valpair", pair);
        q.setParam(u"birza", birza);
    });
    return {};
}

// Mode 0 uses the decimals of the pair's price step, any other mode those of its quantity step.
// The value has to use a decimal point: a text without one, such as "100", is taken as whole and
// returned unchanged.
QString GetValPairRazryadnostCut(const QString& pair, const QString& birza, int mode, const QString& value,
                                 const QString& threadName)
{
    const int digits = mode == 0 ? GetLimitsTickSize(pair, birza) : GetLimitsStepSize(pair, birza, threadName);
    if (!value.contains(u'.'))
        return value;
    return numbers::cutDecimals(value, digits);
}

// Stores new stop values for a booked sell; no order is cancelled or placed here, so the sell on
// the exchange stays as it is. OPENORDERS is written first, for the grid, and ORDERBUY, the row of
// the position, second.
QString GetOrderEditStopLossTrailingStopManual(const QString& pair, const QString& birza, const QString& orderIdSell,
                                               const QString& oldStopLoss, const QString& newStopLoss,
                                               const QString& oldTrailingStop, const QString& newTrailingStop)
{
    static constexpr QStringView Routine = u"GetOrderEditStopLossTrailingStopManual";
    // The old trailing stop decides the mode. If it is empty, the stop loss is edited alone and
    // newTrailingStop is ignored; otherwise both values are written together, because a moved
    // trailing stop takes the stop loss with it.
    const bool trailing = !oldTrailingStop.isEmpty();
    const std::optional<int> booked = bookedRows(Routine, orderIdSell, birza);
    if (!booked)
        return {};
    // Here a missing booking is an error, unlike in the sell edits: without a row in ORDERBUY
    // there is no position that the stop could belong to.
    if (*booked == 0)
        return QStringLiteral("ОШИБКА! В БД не найден ордер ") + orderIdSell;
    const QString description =
        GetHoldOrderBuyExtended(pair, orderIdSell, QStringLiteral("sell"), QStringLiteral("long"), birza, {});

    if (!accessor::runStatement(Pair, site(Routine, DbReport::Log),
                                {QStringLiteral("update OPENORDERS"),
                                 trailing ? QStringLiteral("set STOPLOSS=:STOPLOSS,TRAILINGSTOP=:TRAILINGSTOP")
                                          : QStringLiteral("set STOPLOSS=:STOPLOSS"),
                                 QStringLiteral("where ORDERID=:ID AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
                                [&](fb::Query& q) {
                                    q.setParam(u"STOPLOSS", newStopLoss);
                                    if (trailing)
                                        q.setParam(u"TRAILINGSTOP", newTrailingStop);
                                    q.setParam(u"ID", orderIdSell);
                                    q.setParam(u"valpair", pair);
                                    q.setParam(u"birza", birza);
                                }))
        return {};
    reloadGrid(birza);
    // The same value has two column names: TRAILINGSTOP in OPENORDERS, TRAILINGPRICE in this
    // table. The row is found by the sell id, which this edit does not change.
    if (!accessor::runStatement(
            Pair, site(Routine, DbReport::Log),
            {QStringLiteral("update ORDERBUY"),
             trailing ? QStringLiteral("set STOPLOSS=:STOPLOSS,TRAILINGPRICE=:TRAILINGPRICE")
                      : QStringLiteral("set STOPLOSS=:STOPLOSS"),
             QStringLiteral("where ORDERIDSELL=:ORDERIDSELL AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
            [&](fb::Query& q) {
                q.setParam(u"STOPLOSS", newStopLoss);
                if (trailing)
                    q.setParam(u"TRAILINGPRICE", newTrailingStop);
                q.setParam(u"ORDERIDSELL", orderIdSell);
                q.setParam(u"valpair", pair);
                q.setParam(u"birza", birza);
            }))
        return {};

    const QString quote = quoteOf(pair);
    if (trailing)
        AddLog(QStringLiteral("Ручное обновление. По ордеру %1%2 изменено значение TrailingStop c %3 %4 на %5 %4, "
                              "автоматически изменено значение StopLoss c %6 %4 на %7 %4"),
               {orderIdSell, description, oldTrailingStop, quote, newTrailingStop, oldStopLoss, newStopLoss});
    else
        AddLog(QStringLiteral("Ручное обновление. По ордеру %1%2 изменено значение StopLoss c %3 %4 на %5 %4"),
               {orderIdSell, description, oldStopLoss, quote, newStopLoss});
    return {};
}

// Books an open sell order as a long position by inserting an ORDERBUY row with the given buy
// price and amounts. Success is the text "Успех" and a failure an error text, so the caller has to
// compare the text and cannot go by emptiness as with the other edits.
QString OrderStopLossTrailingStopEditManual(const QString& orderIdBuy, const QString& orderIdSell,
                                            const QString& quantity, const QString& price, const QString& buyAmount,
                                            const QString& sellAmount, const QString& pair, const QString& birza)
{
    static constexpr QStringView Routine = u"OrderStopLossTrailingStopEditManual";
    QString amount = quantity;
    if (birza == u"EXMO" || birza == u"BINANCE" || birza == u"HITBTC" || birza == u"KUNA" || birza == u"YOBIT") {
        const std::optional<double> parsed = numbers::tryParse(quantity);
        if (parsed) {
            // The quantity gets eight decimals, so "0.5" becomes "0.50000000", and is then cut to
            // the pair's quantity step; on YoBit it stays at eight. A quantity that cannot be read
            // is stored as it was given.
            amount = numbers::format(*parsed, u"0.00000000");
            if (birza != u"YOBIT")
                amount = GetValPairRazryadnostCut(pair, birza, 1, amount);
        }
    }

    ordercreate::OrderBuyRow row;
    // The text "null" must not end up in the row as an order id, so it is turned into an absent
    // value.
    if (orderIdBuy != Null)
        row.orderId = orderIdBuy;
    else
        row.orderId = std::nullopt;
    row.dateTime = TimeBirza.get();
    row.pair = pair;
    row.quantity = amount;
    row.price = price;
    row.typeOrder = QStringLiteral("buy");
    // Takes the buy amount, whatever the name suggests; the sell amount goes into summ.
    row.orderSells = buyAmount;
    row.procentSell = QStringLiteral("0");
    row.summaSell = QStringLiteral("0");
    row.sell = QStringLiteral("Да");
    row.summ = sellAmount;
    row.orderIdSell = orderIdSell;
    row.typeRecords = QStringLiteral("ботом");
    row.typePosition = QStringLiteral("long");
    row.dateTimeLocal = ordercreate::localDate();
    row.birza = birza;
    row.komissiya = ordercreate::feeText();
    // Worked out from the given buy price and not handed in by the caller. The trailing price next
    // to it starts at 0.
    row.stopLoss = positions::GetStopLossPriceManual(price, pair, birza);
    row.trailingPrice = QStringLiteral("0");
    // The sell order exists but has not been filled; markSoldByHand is what writes "Да" for a sale
    // by hand.
    row.sellYes = QStringLiteral("Нет");
    row.pump = QStringLiteral("Нет");
    row.startOrderBuyPrice = GetCurrentBuyBirza(pair, birza);
    row.typePump = std::nullopt;
    row.firstSell = std::nullopt;

    const QString quote = quoteOf(pair);
    DbFailureSite failure = site(Routine, DbReport::Log);
    // The sentence exists twice: here with placeholders for the log, and below as finished text
    // for the caller. A change of wording has to go into both.
    failure.ownMessage = QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о покупке %1 %2 по цене %3 %4 на "
                                        "сумму %5 %4 по позиции long");
    failure.ownOutside = {amount, baseOf(pair), price, quote, sellAmount};
    // The insert is made by the shared execOrderBuyInsert, so the lambda gets the query and the
    // transaction and does the commit itself. An exception from the insert skips the commit.
    const bool ok = accessor::runRoutine(Pair, failure, [&](fb::Query& q, fb::Transaction& t) {
        ordercreate::execOrderBuyInsert(q, row);
        if (t.active())
            t.commit();
        q.close();
    });
    if (!ok)
        return QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о покупке ") + amount + u' ' + baseOf(pair) +
               QStringLiteral(" по цене ") + price + u' ' + quote + QStringLiteral(" на сумму ") + sellAmount + u' ' +
               quote + QStringLiteral(" по позиции long");
    AddLog(
        QStringLiteral("Ручное обновление. По ордеру %1%2 значения StopLoss+TrailingStop или Short добавлены вручную"),
        {orderIdSell,
         GetHoldOrderBuyExtended(pair, orderIdSell, QStringLiteral("sell"), QStringLiteral("long"), birza, {})});
    return QStringLiteral("Успех");
}

namespace {

// The pair's open orders read again from the exchange. Its rows of OPENORDERS go only once an answer came, so that
// a refresh that fails keeps what the table knew. False when the user gave up after a failed request or the resends
// ran out.
bool refreshPairOrders(const QString& pair, const QString& birza)
{
    exchanges::ResendLoop loop;
    loop.pass = [&] {
        return exchanges::ownPass([&] {
            const QString answer = openorders::openOrdersAnswer(birza, pair);
            if (answer.isEmpty())
                return;
            // Clearing and filling belong to the same pass, so a repeated pass starts from an
            // empty list for the pair and does not double its rows.
            OpenOrdersClear(pair);
            ParsingUserOpenOrders(answer, birza, true, openorders::answerPair(birza, pair));
        });
    };
    exchanges::CounterShare share(CountErrorAPI);
    int ownFailures = 0;
    bool declined = false;
    loop.onFailure = [&](const exchanges::PassOutcome& failed) {
        UiBridge& ui = uiBridge();
        ui.restoreCursor();
        if (!ui.askYesNo(QStringLiteral("ОШИБКА API! Ответ сервера: ") + failed.errorText +
                             QStringLiteral(" Запрос: ") + http::redactUrl(failed.errorUrl) +
                             QStringLiteral("\rВыполнить повторный запрос?"),
                         QStringLiteral("Ошибка"), UiBridge::Icon::Question)) {
            declined = true;
            return false;
        }
        http::pauseFor(http::Wait::SpeedDelay, {});
        // Two counts limit the repeats, the shared one and this call's own, and the first to reach
        // CountRepeatAPI ends the loop. With a limit of 3, the own count lets two failures be
        // repeated and stops at the third, even though the user said Yes.
        return share.add() < CountRepeatAPI && ++ownFailures < CountRepeatAPI;
    };
    const bool read = exchanges::resendApi(loop);
    if (read)
        share.succeed(true);
    // A No from the user counts as not read, whatever the loop itself returned.
    return read && !declined;
}

// The pair stays: frozen, so that no new buy goes out for a pair being deleted, and one box says why.
bool keepPair(const QString& pair, const QString& birza, const QString& reason, const QStringList& outside)
{
    // Freezing comes before the message box, so that the pair is already closed to new buys while
    // the user reads. The fixed false lets a caller return this call directly as its own answer.
    FreezingValutnayaPara(pair, birza);
    // %1 is taken by the pair, so placeholders inside `reason` have to start at %2 and `outside`
    // has to list their values in that order.
    const QString line = QStringLiteral("ОШИБКА! Валютная пара %1 не удалена и заморожена: ") + reason;
    AddLog(line, QStringList{pair} + outside);
    UiBridge& ui = uiBridge();
    ui.restoreCursor();
    ui.messageBox(logtext::withOutside(line, QStringList{pair} + outside, false), QStringLiteral("Ошибка удаления"),
                  UiBridge::Icon::Error);
    return false;
}

} // namespace

// True means that no buy order stands in the way of deleting the pair. Ordinary buys are cancelled
// without asking; those that belong to the pair's short need the user's consent, so the short's
// own buy ids are read as well to recognise them.
bool AutoCancelOrderBuyDelValPair(const QString& pair, const QString& birza)
{
    // The orders are read anew first, because a buy missing from an old table would be overlooked
    // and stay open on the exchange after the pair is gone.
    if (!refreshPairOrders(pair, birza))
        return keepPair(pair, birza, QStringLiteral("не удалось обновить открытые ордера"), {});
    const QStringList ids = GetOpenOrdersBuyList(pair, birza);
    QString idShort;
    QStringList ladder;
    // Without a short the ladder stays empty, and no buy is taken for one of its orders.
    if (GetExistOrderShort(pair, birza, false)) {
        idShort = GetIdShort(pair, birza);
        ladder = GetOrdersShortBuy(pair, idShort, birza);
    }
    if (ids.isEmpty())
        return true;

    InitializationWindowScope wait(QStringLiteral("Удалание активных ордеров buy"), 12);
    bool cancelLadder = false;
    // The question comes once for the whole ladder, and just when at least one of its buys is
    // really open. The number in its text is the size of the ladder, not of the open part.
    const bool ladderOpen = std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return ladder.contains(id); });
    if (ladderOpen) {
        UiBridge& ui = uiBridge();
        ui.restoreCursor();
        cancelLadder = ui.askYesNo(
            ladder.size() < 2
                ? QStringLiteral("На валютной паре имеется ордер \"buy\" по позиции \"short\"\rОтменить этот ордер?")
                : QStringLiteral("На валютной паре имеетюся ордера \"buy\"(") + QString::number(ladder.size()) +
                      QStringLiteral(") по позиции \"short\"\rОтменить эти ордера?"),
            QStringLiteral("Ошибка"), UiBridge::Icon::Question);
    }

    // Every buy is tried: one that is not cancelled keeps the pair, never the others' cancels.
    QStringList stillOpen;
    for (const QString& id : ids) {
        const bool ladderBuy = ladder.contains(id);
        if (ladderBuy && !cancelLadder) {
            // A ladder buy that the user wants to keep counts as still open, so the pair is kept
            // and frozen at the end.
            stillOpen << id;
            continue;
        }
        const CancelConfirmResult cancel = cancelOrderFromWindow(id, pair, birza, true);
        if (!cancel.confirmed) {
            stillOpen << id;
            continue;
        }
        // Fetched before the delete, because the row that it describes is gone afterwards.
        const QString description =
            GetHoldOrderBuyExtended(pair, id, QStringLiteral("buy"), QStringLiteral("long"), birza, {});
        DbFailureSite failure{.tag = procedureTag(u"AutoCancelOrderBuyDelValPair"), .restoreCursor = true};
        failure.ownMessage = QStringLiteral("ОШИБКА! не удалось удалить запись из БД об ордере buy %1 по позиции long");
        failure.ownOutside = {id};
        // Runs after the confirmed cancel, so a buy that is still open keeps its row. An order
        // that has no row here matches nothing, which SQL does not treat as an error.
        if (!accessor::runStatement(Pair, failure,
                                    {QStringLiteral("DELETE from ORDERBUY where ORDERID=:orderid AND BIRZA=:birza")},
                                    [&](fb::Query& q) {
                                        q.setParam(u"orderid", id);
                                        q.setParam(u"birza", birza);
                                    }))
            return false; // the failure path told the user; the pair stays with the row
        // A cancelled ladder buy leaves the short's table too, so the short never waits for it.
        if (ladderBuy)
            ManualOrderShortDel(idShort, id, pair, birza);
        AddLog(QStringLiteral("Автоматическая отмена ордера \"buy\" %1%2, т.к. вручную удаляется валютная пара %3"),
               {id, description, pair});
    }
    if (stillOpen.isEmpty())
        return true;
    // Closed by hand because `wait` is still in scope while keepPair shows its message box;
    // otherwise the wait window would stay up next to it.
    wait.close();
    return keepPair(pair, birza, QStringLiteral("на бирже не отменены ордера %2"), {stillOpen.join(u", ")});
}

} // namespace manualedits
