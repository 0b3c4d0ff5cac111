// The booking of placed sell orders: a short sell, a sell without a bought row, the sell of a bought row and the
// two re-sells of a row whose sell was cancelled (by time period, by trailing stop).

#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/orders/OrderRequests.h"
#include "positions/BnbFees.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "trading/ordercreate/OrderBookingRows.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateBooking.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/ordercreate/OrderMinimal.h"

namespace ordercreate {

namespace {

// A raised percent this long is no sensible percent (an overflowed or corrupt stored value).
constexpr qsizetype TooLongPercent = 11;

// The bought row of an order that no sell was placed for yet, the lowest row number first.
constexpr accessor::Definition UnsoldRowOfOrder{
    .name = u"GetIDNumberBuyUnsold",
    .select = u"select IDNUMBER from ORDERBUY",
    .where = u"where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza AND TYPEPOSITION='long' AND "
             u"(ORDERIDSELL IS NULL OR ORDERIDSELL='')",
    .orderBy = u"order by IDNUMBER"};

// The columns of a row whose sell order was placed: sold, the sale amount, the sell id, the stop loss, not filled.
void bindSold(fb::Query& b, const QString& summ, const QString& orderIdSell, const QString& stopLoss)
{
    b.setParam(u"sell", QStringLiteral("Да"));
    b.setParam(u"summ", summ);
    b.setParam(u"ordersellid", orderIdSell);
    b.setParam(u"stoploss", stopLoss);
    b.setParam(u"sellyes", QStringLiteral("Нет"));
}

QString raisedPercent(double percent)
{
    return numbers::format(percent * 1.5, u"0.00");
}

} // namespace

void Call::bookSell()
{
    const QString& pair = InValutnayaPara;
    const QString sellPriceText = InFirstSell ? GetCurrentBuyBirza(pair, InNameBirza) : InPrice;
    const double sellPrice = numbers::tryParse(sellPriceText).value_or(0);
    const double amount = numbers::tryParse(InQuantity).value_or(0) * sellPrice;

    BookingStep step;
    step.amount = amountText(amount);
    step.head = QStringLiteral("Создан ордер на продажу ");
    step.failureHead = QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о продаже ");
    step.side = QStringLiteral("sell");
    bool booked = true;
    if (InPosition != u"long") {
        step.exec = shortInsert(QStringLiteral("sell"), InPrice, step.amount);
        booked = bookStatement(step);
    } else if (!SellBoughtOrder && InPumpOrder) {
        handPumpSell();
    } else if (!SellBoughtOrder) {
        OrderBuyRow row = bookedRow();
        row.price = sellPriceText;
        row.typeOrder = InTypeMinimal ? QStringLiteral("minimal") : InType;
        row.orderSells = step.amount;
        row.procentSell = QStringLiteral("0");
        row.summaSell = QStringLiteral("0");
        row.sell = QStringLiteral("Да");
        row.summ = localText(amount);
        row.orderIdSell = OrderId;
        row.sellYes = QStringLiteral("Нет");
        step.exec = [row](fb::Query& q) { execOrderBuyInsert(q, row); };
        booked = bookStatement(step);
        if (booked && InTypeMinimal)
            OrderMinimalSell(pair, OrderId, InNameBirza);
    } else if (!SellTypeMinimal && !InTrailingUpdate && InPumpOrder) {
        handPumpSell();
    } else if (!SellTypeMinimal && !InTrailingUpdate) {
        booked = bookBoughtRowSell(amount);
    } else if (!InTrailingUpdate) {
        booked = bookTimeResell(amount);
    } else {
        booked = bookTrailingResell(sellPrice, amount);
    }
    if (!booked)
        return;
    SellBoughtOrder = false;
    SellTypeMinimal = false;
    recordClientId();
    successEnd();
}

void Call::handPumpSell() const
{
    OrderCreatePumpPotok({InTypePumpPotok, InOrderIDBuy, InValutnayaPara, UpdateTrailingStopPricePotok, InNumberIDBD,
                          OrderId, InNameBirza, QString(), QStringLiteral("sell"), InPrice, InQuantity});
}

namespace {

// The update of a bought row by a placed sell: its line and failure line without the position.
BookingStep rowUpdate(const QString& head, double amount, const QStringList& lines,
                      std::function<void(fb::Query&)> bind)
{
    BookingStep step;
    step.update = true;
    step.exec = [lines, bind = std::move(bind)](fb::Query& q) { accessor::execLines(q, lines, bind); };
    step.head = head;
    step.failureHead = QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о продаже ранее купленного ордера ");
    step.withPosition = false;
    step.side = QStringLiteral("sell");
    step.amount = amountText(amount);
    return step;
}

} // namespace

bool Call::bookBoughtRowSell(double amount)
{
    const QString& pair = InValutnayaPara;
    // The row the sell was placed for: the caller's row number, else the order's row without a sell. Never a row
    // that already has one, so that each of several rows of one order gets its own sell.
    QString idNumber = InNumberIDBD.trimmed();
    if (idNumber.isEmpty() || idNumber == u"0")
        idNumber = accessor::readText(UnsoldRowOfOrder,
                                      {{u"orderid", InOrderIDBuy}, {u"valpair", pair}, {u"birza", InNameBirza}}, u"0");
    const QString buyPrice = GetOrderBuyPrice(pair, idNumber, InNameBirza, 1);
    const QString stopLoss = GetStopLossPriceOrder(InType, buyPrice, pair, InNameBirza, InPumpOrder, InTypePumpPotok);
    const QString summ = localText(amount);
    const BookingStep step = rowUpdate(
        QStringLiteral("Создан ордер на продажу ранее купленного ордера "), amount,
        {QStringLiteral("update ORDERBUY"),
         QStringLiteral("set SELL=:sell,SUMM=:summ,ORDERIDSELL=:ordersellid,STOPLOSS=:stoploss, SELLYES=:sellyes"),
         QStringLiteral("where ORDERID=:orderid AND IDNUMBER=:idnum AND VALUTNAYAPARA=:valpair AND BIRZA=:birza "
                        "AND (ORDERIDSELL IS NULL OR ORDERIDSELL='')")},
        [&](fb::Query& b) {
            bindSold(b, summ, OrderId, stopLoss);
            b.setParam(u"orderid", InOrderIDBuy);
            b.setParam(u"idnum", idNumber);
            b.setParam(u"valpair", pair);
            b.setParam(u"birza", InNameBirza);
        });
    if (!bookStatement(step))
        return false;
    boughtOrderNotice();
    // The sell stands and its row is booked; a remainder row that could not be stored ends the call unfinished.
    if (!feeRemainder()) {
        OrderCreateOK = false;
        return false;
    }
    InsertKomissiyaBinanceBNB(pair, InNameBirza, QStringLiteral("buy"), InOrderIDBuy);
    if (!InActiveShortTrailing)
        CancelOrderBuyAfterSell(pair, InNameBirza, OrderId);
    return true;
}

bool Call::bookTimeResell(double amount)
{
    const QString& pair = InValutnayaPara;
    const QString buyPrice = GetOrderBuyPrice(pair, InNumberIDBD, InNameBirza, 1);
    const QString stopLoss = GetStopLossPriceOrder(InType, buyPrice, pair, InNameBirza, InPumpOrder, InTypePumpPotok);
    const QString summ = localText(amount);
    return bookStatement(rowUpdate(
        QStringLiteral("Создан ордер на продажу ранее отмененного ордера по периоду времени "), amount,
        {QStringLiteral("update ORDERBUY"),
         QStringLiteral("set SELL=:sell,SUMM=:summ,ORDERIDSELL=:ordersellid,STOPLOSS=:stoploss,SELLYES=:sellyes"),
         QStringLiteral("where IDNUMBER=:idnum AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
        [&](fb::Query& b) {
            bindSold(b, summ, OrderId, stopLoss);
            b.setParam(u"idnum", InNumberIDBD);
            b.setParam(u"valpair", pair);
            b.setParam(u"birza", InNameBirza);
        }));
}

bool Call::bookTrailingResell(double sellPrice, double amount)
{
    const QString& pair = InValutnayaPara;
    // Trailing re-sells pass the row number in the buy-id input.
    const QString& idNumber = InOrderIDBuy;
    QString percent = raisedPercent(GetProcentSellNumberID(idNumber, pair, InNameBirza));
    if (percent.size() >= TooLongPercent) {
        AddLog(QStringLiteral("ОШИБКА! Не верно рассчитан процент на продажу (значение равно = %1%) по ордеру %2 "
                              "валютной пары %3. Процент на продажу сброшен на начальное значение, установленное в "
                              "настройке валютной пары"),
               {percent, idNumber, pair});
        percent = raisedPercent(numbers::tryParse(GetProcentSell(pair, InNameBirza)).value_or(0));
        if (percent.size() >= TooLongPercent)
            percent = QStringLiteral("10.0");
    }
    const QString summaSell = localText(sellPrice);
    const QString summ = localText(amount);
    return bookStatement(
        rowUpdate(QStringLiteral("Создан ордер на продажу ранее отмененного ордера по TrailingStop "), amount,
                  {QStringLiteral("update ORDERBUY"),
                   QStringLiteral("set SUMMASELL=:summasell,SUMM=:summ,ORDERIDSELL=:ordersellid,PROCENTSELL=:procent"),
                   QStringLiteral("where IDNUMBER=:idnum AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
                  [&](fb::Query& b) {
                      b.setParam(u"summasell", summaSell);
                      b.setParam(u"summ", summ);
                      b.setParam(u"ordersellid", OrderId);
                      b.setParam(u"procent", percent);
                      b.setParam(u"idnum", idNumber);
                      b.setParam(u"valpair", pair);
                      b.setParam(u"birza", InNameBirza);
                  }));
}

} // namespace ordercreate
