// The booking of placed limit orders: the buy rows of ORDERBUY and ORDERBUYSHORT, and what is done when a booking
// statement fails after the exchange took the order.

#include "trading/ordercreate/OrderCreateBooking.h"

#include "core/Core.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/OrderJournal.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "exchanges/orders/OrderRequests.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/FillAnswers.h"
#include "trading/commands/BalanceAdjust.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/ordercreate/OrderBookingRows.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/ordercreate/OrderIdStrings.h"

#include <QtCore/qset.h>

#include <mutex>

namespace ordercreate {

// The result keeps all eight decimals: 1.5 gives "1,50000000". The comma is put in after
// formatting, so the text is for rows and not for further arithmetic.
QString localText(double value)
{
    return numbers::format(value, u"0.00000000").replace(u'.', u',');
}

QString feeText()
{
    return numbers::format(KomissiyaBirza.load(), u"0.###").replace(u'.', u',');
}

QString localDate()
{
    return QString::fromStdString(core::GetDate());
}

// The numbered markers stay in the text and the values travel beside it in the same order, so a
// new marker needs its value at the matching place in the list. %5, the quote currency, stands
// twice but is listed once. With id 7, quantity 2, LTC, price 10, USDT and amount 20, the tail
// reads "7 (2 LTC по цене 10 USDT на сумму 20 USDT)".
BookingLine withTail(const QString& head, const TailValues& v, bool withPosition)
{
    // The values come from the exchange and the caller: fragments, never part of the own text.
    QString text = head + QStringLiteral("%1 (%2 %3 по цене %4 %5 на сумму %6 %5");
    QStringList outside{v.orderId, v.quantity, v.base, v.price, v.quote, v.amount};
    // The bracket is still open here, so the position lands inside it. %7 and its value are added
    // together, which keeps markers and list in step.
    if (withPosition) {
        text += QStringLiteral(" по позиции %7");
        outside << v.position;
    }
    return {text + u')', outside};
}

// Statement, virtual order, journal removal and commit share one transaction. The lambda only ever
// changes the result to NoRow; a routine that did not run through is reported as Failed, whatever
// the lambda had set.
Booked runBooking(const BookingStatement& statement, DbFailureSite site)
{
    Booked result = Booked::Done;
    const bool ran = accessor::runRoutine(statement.pair, std::move(site), [&](fb::Query& q, fb::Transaction& t) {
        statement.exec(q);
        // This check comes before the other writes, so an update that matched nothing records no
        // virtual order, keeps the journal row and writes no success line.
        if (statement.update && q.rowsAffected() == 0) {
            q.close();
            if (t.active())
                t.rollback();
            result = Booked::NoRow;
            return;
        }
        if (statement.emulated)
            RecordEmulatedOrder(q, *statement.emulated);
        // Removing the journal row under the same commit as the booking means the two changes land
        // together or not at all.
        if (!statement.journalId.isEmpty())
            execDeleteOrderJournal(q, statement.journalId);
        if (!statement.line.text.isEmpty())
            AddLog(statement.line.text, statement.line.outside);
        if (t.active())
            t.commit();
        q.close();
    });
    return ran ? result : Booked::Failed;
}

// A type other than the four named here gets no row and goes straight to successEnd.
void Call::book()
{
    // The client id goes on record before anything else, so that the order can be cancelled by it.
    recordClientId();
    if (InType == u"buy")
        bookBuy();
    else if (InType == u"sell")
        bookSell();
    else if (InType == u"market_sell")
        bookMarketSale();
    else if (InType == u"market_buy")
        bookMarketBuy();
    else
        successEnd();
}

void Call::recordClientId() const
{
    if (exchanges::birzaOf(InNameBirza) == exchanges::Birza::Hitbtc && !ClientOrderId.isEmpty())
        OrderIDSTRINGAddORDel(OrderId, ClientOrderId, InValutnayaPara, InType, InNameBirza, QStringLiteral("add"));
}

bool Call::emulated() const
{
    return EmulationMode.load() || PumpEmulationMode.load();
}

// An empty result keeps runBooking from touching the virtual order book. The side is passed in
// rather than taken from InType, so market orders can be recorded under a plain side.
std::optional<EmulatedOrder> Call::emulatedOrder(const QString& side) const
{
    if (!emulated())
        return std::nullopt;
    return EmulatedOrder{OrderId, InValutnayaPara, InNameBirza, side, InPrice, InQuantity, false, InPumpOrder};
}

// Price and amount are parameters because they are settled per booking step; the rest comes from
// the call itself.
TailValues Call::tailValues(const QString& price, const QString& amount) const
{
    return {OrderId, InQuantity, BaseCurrency, price, QuoteCurrency, amount, InPosition};
}

// The order of steps matters: the price must be final before the amount, the stop loss and the
// sell target are derived from it. When booking fails, the function leaves before the board colour
// and successEnd.
void Call::bookBuy()
{
    const QString& pair = InValutnayaPara;
    if (BuyAmount != 0)
        UpdateBalanceAfterOrder(pair, true, BuyAmount);
    // A Binance limit buy that took the book at once names its fills: its coins cost what they cost, which may be
    // below the limit. Written to the pair's tick as the order history's record of it reads.
    if (!InPumpOrder && exchanges::birzaOf(InNameBirza) == exchanges::Birza::Binance && !emulated())
        if (const std::optional<double> paid = fillanswers::filledAtOncePrice(ServerOtvet))
            InPrice = numbers::cutOrFillDecimals(numbers::format(*paid, u"0.########"),
                                                 GetLimitsTickSize(pair, InNameBirza));

    // This reads InPrice after its possible replacement by the price paid. With quantity 2, limit
    // 100 and fills at 99.5, the amount is worked out as 199, not 200. A text that does not parse
    // counts as 0.
    const double price = numbers::tryParse(InPrice).value_or(0);
    BookingStep step;
    step.amount = amountText(numbers::tryParse(InQuantity).value_or(0) * price);
    step.head = QStringLiteral("Создан ордер на покупку ");
    step.failureHead = QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о покупке ");
    step.side = QStringLiteral("buy");
    const bool isLong = InPosition == u"long";
    if (isLong) {
        // Everything is read before the insert: no other pair is waited for while the insert's pair is held.
        OrderBuyRow row = bookedRow();
        const QString& strategy = m_strategy;
        // These two strategies derive the sell target from a percentage above the buy price: price
        // 200 and 1.5 percent give 200 * 1.5 / 100 + 200 = 203, stored as "203,00000000". An
        // unreadable percentage counts as 0, so the target equals the buy price.
        if (strategy == u"агрессивная" || strategy == u"умеренная") {
            const QString percent = GetProcentSell(pair, InNameBirza);
            row.procentSell = QString(percent).replace(u'.', u',');
            const double p = numbers::tryParse(percent).value_or(0);
            row.summaSell = localText(price * p / 100 + price);
        } else if (strategy == u"макс.профит") {
            // Here the target is the caller's own sell price, not one computed from the buy; it
            // becomes 0 if it does not parse.
            row.procentSell = numbers::format(MaxProfitPercent, u"0.00");
            row.summaSell = localText(numbers::tryParse(InMaxProfitPriceSell).value_or(0));
        } else {
            row.summaSell = localText(0);
        }
        row.typeOrder = InType;
        row.price = InPrice;
        row.orderSells = step.amount;
        row.sell = QStringLiteral("Нет");
        row.summ = QStringLiteral(" ");
        // The row is captured by value because the statement runs later, in bookStatement, when
        // this block's local row is gone.
        step.exec = [row](fb::Query& q) { execOrderBuyInsert(q, row); };
    } else {
        step.exec = shortInsert(QStringLiteral("buy"), InPrice, step.amount);
    }
    if (!bookStatement(step))
        return;
    if (isLong)
        priceBoard().setColour(PriceBoard::rowName(pair), 0);
    recordClientId();
    successEnd();
}

// Fills only the fields that do not depend on the strategy; bookBuy adds the price, amount and
// sell target. The stop loss is asked for with InPrice, so that must already hold its final value.
OrderBuyRow Call::bookedRow() const
{
    OrderBuyRow row;
    row.orderId = OrderId;
    row.dateTime = TimeBirza.get();
    row.pair = InValutnayaPara;
    row.quantity = InQuantity;
    row.typeRecords = QStringLiteral("ботом");
    row.typePosition = InPosition;
    row.dateTimeLocal = localDate();
    row.birza = InNameBirza;
    row.komissiya = feeText();
    row.stopLoss = GetStopLossPriceOrder(InType, InPrice, InValutnayaPara, InNameBirza, InPumpOrder, InTypePumpPotok);
    row.trailingPrice = QStringLiteral("0");
    row.pump = QStringLiteral("Нет");
    row.startOrderBuyPrice = GetCurrentBuyBirza(InValutnayaPara, InNameBirza);
    row.firstSell = InFirstSell ? QStringLiteral("да") : QStringLiteral("нет");
    return row;
}

// Success and failure lines are both built beforehand with the same tail, since the failure site
// needs its text before the statement runs. Anything but Done, including an update that matched no
// row, goes to bookingFailed.
bool Call::bookStatement(const BookingStep& step)
{
    const TailValues tail = tailValues(InPrice, step.amount);
    BookingStatement statement;
    statement.pair = step.update ? TDM::Q::QueryUpdate : TDM::Q::QueryADD;
    statement.exec = step.exec;
    statement.update = step.update;
    statement.line = withTail(step.head, tail, step.withPosition);
    statement.emulated = emulatedOrder(step.side);
    const BookingLine failure = withTail(step.failureHead, tail, step.withPosition);
    if (bookWithJournal(statement, bookingSite(failure.text, failure.outside, InPrice, step.amount)) == Booked::Done)
        return true;
    bookingFailed(InPrice, step.amount);
    return false;
}

// The journal id rides along until one statement succeeds, and later statements of the call get an
// empty id. After Failed or NoRow the flag stays unset, so the next statement tries the removal
// again.
Booked Call::bookWithJournal(BookingStatement statement, DbFailureSite site)
{
    statement.journalId = m_journalBooked ? QString() : m_journalId;
    const Booked booked = runBooking(statement, std::move(site));
    if (booked == Booked::Done && !statement.journalId.isEmpty())
        m_journalBooked = true;
    return booked;
}

// The short id and both times are read now, before the insert holds its query. The returned
// function copies them with the arguments but reads the order id, pair and quantity through this,
// so the Call must outlive it.
std::function<void(fb::Query&)> Call::shortInsert(const QString& type, const QString& price,
                                                  const QString& amount) const
{
    const QString idShort = GetIdShort(InValutnayaPara, InNameBirza);
    const QString date = localDate();
    const QString time = TimeBirza.get();
    return [=, this](fb::Query& q) {
        accessor::execLines(
            q,
            {QStringLiteral("insert into ORDERBUYSHORT (IDSHORT,ORDERID,DATETIME,VALUTNAYAPARA,QUANTITY,PRICE,"
                            "ORDERSELLS,SELL,TYPEORDER,DATETIMELOCAL,BIRZA)"),
             QStringLiteral("values (:IDSHORT,:ORDERID,:DATETIME,:VALUTNAYAPARA,:QUANTITY,:PRICE,:ORDERSELLS,:SELL,"
                            ":TYPEORDER,:DATETIMELOCAL,:BIRZA)")},
            [&](fb::Query& b) {
                b.setParam(u"IDSHORT", idShort);
                b.setParam(u"ORDERID", OrderId);
                b.setParam(u"DATETIME", time);
                b.setParam(u"VALUTNAYAPARA", InValutnayaPara);
                b.setParam(u"QUANTITY", InQuantity);
                b.setParam(u"PRICE", price);
                b.setParam(u"ORDERSELLS", amount);
                b.setParam(u"SELL", QStringLiteral("Нет"));
                b.setParam(u"TYPEORDER", type);
                b.setParam(u"DATETIMELOCAL", date);
                b.setParam(u"BIRZA", InNameBirza);
            });
    };
}

// The callback copies price and amount but keeps a pointer to the Call, which must still exist
// when it fires. At that point no cancel has been tried, so a limit order is reported as still
// open.
DbFailureSite Call::bookingSite(const QString& line, const QStringList& outside, const QString& price,
                                const QString& amount) const
{
    DbFailureSite site;
    site.tag = procedureTag(u"OrderCreate");
    site.ownMessage = line;
    site.ownOutside = outside;
    const Cancel cancel = InType.startsWith(u"market_") ? Cancel::Market : Cancel::Stopping;
    site.beforeQuestion = [this, cancel, price, amount] { bookingLine(cancel, price, amount); };
    return site;
}

// Cancels first and logs afterwards, because the line states how the cancel ended. The pair is
// remembered as failed even when the order was cancelled.
void Call::bookingFailed(const QString& price, const QString& amount)
{
    Cancel cancel = Cancel::Market;
    if (!InType.startsWith(u"market_")) {
        // A limit order stands on the exchange: it goes, so that it neither fills unguarded nor sells a row the
        // books still show unsold.
        CancelConfirmStep step;
        step.orderId = OrderId;
        step.pair = InValutnayaPara;
        step.birza = InNameBirza;
        step.pump = pumpState();
        // The cancel and the status query use the same pause, error counter and pump state.
        for (exchanges::ResendLoop* loop : {&step.cancelLoop, &step.statusLoop}) {
            loop->pause = http::Wait::SpeedDelay;
            loop->counter = &CountErrorAPI;
            loop->pump = step.pump;
        }
        // Only a confirmed cancel counts; without confirmation the order is reported as still open
        // on the exchange.
        cancel = cancelAndConfirmOrder(step).confirmed ? Cancel::Cancelled : Cancel::NotCancelled;
    }
    bookingLine(cancel, price, amount);
    rememberBookingFailure(InNameBirza, InValutnayaPara);
    OrderCreateOK = false;
}

// The six values are the same for every outcome. The market wording alone uses %6 and repeats %5
// for the price.
void Call::bookingLine(Cancel cancel, const QString& price, const QString& amount) const
{
    QString text = QStringLiteral("ОШИБКА! Ордер %1 по валютной паре %2 (%3, количество %4, цена %5) не записан в БД");
    switch (cancel) {
    case Cancel::Cancelled:
        text += QStringLiteral(", ордер отменен на бирже");
        break;
    case Cancel::NotCancelled:
        text += QStringLiteral(", отменить ордер на бирже не удалось: он остался открытым на бирже");
        break;
    case Cancel::Stopping:
        text += QStringLiteral(", ордер не отменен и остался открытым на бирже: работа бота останавливается");
        break;
    case Cancel::Market:
        text += QStringLiteral(", рыночный ордер отменить нельзя: он исполнен по цене %5 на сумму %6");
        break;
    }
    AddLog(text, {OrderId, InValutnayaPara, InType, InQuantity, price, amount});
}

} // namespace ordercreate

namespace {

std::mutex g_bookingFailuresMutex;
QSet<QString> g_bookingFailures;

// The line break keeps joined names apart: "AB" with "C" and "A" with "BC" would otherwise both
// give "ABC".
QString bookingFailureKey(const QString& birza, const QString& pair)
{
    return birza + u'\n' + pair;
}

} // namespace

// A repeated failure of the same pair leaves the set unchanged.
void rememberBookingFailure(const QString& birza, const QString& pair)
{
    std::lock_guard lock(g_bookingFailuresMutex);
    g_bookingFailures.insert(bookingFailureKey(birza, pair));
}

// The match is exact, including letter case, so exchange and pair must be spelled as they were
// when remembered.
bool bookingFailedBefore(const QString& birza, const QString& pair)
{
    std::lock_guard lock(g_bookingFailuresMutex);
    return g_bookingFailures.contains(bookingFailureKey(birza, pair));
}

void forgetBookingFailures()
{
    std::lock_guard lock(g_bookingFailuresMutex);
    g_bookingFailures.clear();
}
