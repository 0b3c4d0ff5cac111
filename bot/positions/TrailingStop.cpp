/*
 * Runs one trailing step for a bought row: it activates the trailing stop, or raises the stop loss
 * behind a rising price and moves the placed sell order further up. The row is read once; an
 * inactive row is only activated, while an active one goes through the raise and then the
 * replacement of its sell order. A stop loss is stored before it is announced, and a failed write
 * ends the step. Order placement uses the shared flags OrderCreateOK and SellBoughtOrder, which
 * have to be set and cleared around each replacement. Exceptions end in a log line, so the calling
 * thread can go on to its next order.
 */
#include "positions/StopLoss.h"

#include <exception>

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/ApiResend.h"
#include "positions/Announcement.h"
#include "positions/SoldOrders.h"
#include "positions/StopLossCommon.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/StopLossBookkeeping.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/pumpstate/PumpBands.h"

namespace positions {

using namespace detail;

namespace {

using Q = TDM::Q;

// The arguments of one step, kept as copies, so the helpers need no long parameter lists. An empty
// sell order id together with a given held row switches every query and log line to the held row.
struct Step
{
    QString orderIdSell;
    QString pair;
    QString birza;
    bool pump = false;
    QString threadName;
    HeldRow held; // used when no sell order id names the row

    bool byRow() const { return orderIdSell.isEmpty() && held.given(); }
    // The order a line names: the sell, or the buy of coins without one.
    QString shownId() const { return byRow() ? held.orderIdBuy : orderIdSell; }
    // The order's figures for a line; read only when a line is written.
    QString figures() const
    {
        if (byRow())
            return GetHoldOrderBuyExtended(pair, held.orderIdBuy, QStringLiteral("buy"), QStringLiteral("long"), birza,
                                           threadName);
        return GetHoldOrderBuyExtended(pair, orderIdSell, QStringLiteral("sell"), QStringLiteral("long"), birza,
                                       threadName);
    }
    void log(const QString& text, const QStringList& outside) const { stepLog(pump, threadName, text, outside); }
    void raiseFailed() const
    {
        log(QStringLiteral("ОШИБКА! Не удалось обновить цену StopLoss по ордеру %1%2"), {shownId(), figures()});
    }
};

// Declared ahead because checkOrder needs it, while its body stands further down, behind the
// public function that shares it.
bool storeStopLoss(const Step& s, const QString& oldStopLoss, const QString& newStopLoss);

bool stopRequested()
{
    return tradingInterrupted();
}

// Pump mode: the band's trade may have ended meanwhile (its sell order filled); then the step ends.
bool pumpFinished(const Step& s)
{
    return PumpTradeFinished(s.pair, s.birza, s.threadName);
}

// Done lets the step go on to its display update, even when no order was moved. StepEnded makes
// the caller return at once, because trading was interrupted or the band's trade is over.
enum class Replacement { Done, StepEnded };

// Moves the placed sell order up when the market comes near it, so that the stop loss and not the limit order
// decides the exit.
Replacement replaceSellOrder(const Step& s, const SellRow& row)
{
    const QString& idNumber = row.idNumber;
    const double placed = row.placed;
    const double current = amount(GetCurrentSellBirza(s.pair, s.birza, s.threadName));
    // The order stays while it is more than 5 percent above the market. At a current price of 100
    // an order at 106 is kept, since 105 is less than 106; one at 105 or below is moved. A row
    // without a placed price does not pass this test and goes on to the replacement.
    if (!isZero(placed) && less(current * (1 + TrailingStopSellProcent / 100), placed))
        return Replacement::Done;
    // Without a current sell price the new order would go out at 0, which the placement refuses: keep the order.
    if (isZero(current))
        return Replacement::Done;
    const QString& quantity = row.quantity;
    // The new order goes one and a half distances above the market: 100 + 100 * 1.5 * 5 / 100 =
    // 107.50000000. The extra half keeps it from being due for another move at the next small
    // rise.
    const QString newPrice = price8(current + current * 1.5 * TrailingStopSellProcent / 100);
    // Asked right before the cancel: a band whose sell order has filled must not have that order
    // cancelled and its coins offered again.
    if (s.pump && pumpFinished(s))
        return Replacement::StepEnded;

    const QString prefix = s.pump ? s.threadName + QStringLiteral(". ") : QString();
    CancelConfirmStep cancel;
    cancel.orderId = s.orderIdSell;
    cancel.pair = s.pair;
    cancel.birza = s.birza;
    cancel.pump = s.pump;
    cancel.deleteOpenOrder = true;
    cancel.cancelLoop.pause = http::Wait::SpeedDelay;
    cancel.cancelLoop.counter = s.pump ? &CountErrorAPIPump : &CountErrorAPI;
    cancel.cancelLoop.pump = s.pump;
    cancel.cancelLoop.linePrefix = prefix;
    cancel.statusLoop.pause = http::Wait::SpeedDelay;
    cancel.statusLoop.counter = &CountErrorAPI;
    cancel.statusLoop.pump = s.pump;
    cancel.statusLoop.linePrefix = prefix;
    // An interruption of trading ends the wait for the status, and the line below lets it end the
    // work between cancel and status check as well.
    cancel.statusLoop.stop = stopRequested;
    cancel.stopBeforeStatus = stopRequested;
    const CancelConfirmResult result = cancelAndConfirmOrder(cancel);
    // An interruption ends the whole step, unless the cancel was confirmed. A confirmed cancel
    // goes on to the placement, since the coins have no sell order from then on.
    if (result.stopped || (!result.confirmed && stopRequested()))
        return Replacement::StepEnded;
    // An unconfirmed cancel means the old order may still stand, and a second one would offer the
    // same coins twice. The exchange's answer is logged if there is one, and the next step can try
    // again.
    if (!result.confirmed) {
        if (!result.answer.isEmpty())
            s.log(QStringLiteral("%1"), {result.answer});
        return Replacement::Done;
    }

    // Read before the row changes: the failure line further down names the same figures after the
    // row has been put back.
    const QString figures = s.figures();
    s.log(QStringLiteral("Отмена ордера %1%2. Перевыставление ордера на продажу по новой цене для последующего "
                         "поднятия TrailingStop"),
          {s.orderIdSell, figures});
    const QString& orderIdBuy = row.orderIdBuy;
    std::atomic<int>& counter = s.pump ? CountErrorAPIPump : CountErrorAPIOrder;
    // Cleared before the placement, so that a success left over from an earlier order cannot pass
    // for this one in the check below.
    OrderCreateOK = false;
    exchanges::ResendLoop placement;
    placement.pass = [&] {
        // Set for every try: a refused call must not leave the next one booking a row of its own.
        SellBoughtOrder = true;
        exchanges::PassOutcome placed;
        if (s.pump)
            OrderCreate(s.birza, s.pair, quantity, newPrice, QStringLiteral("sell"), orderIdBuy, {}, idNumber,
                        QStringLiteral("long"), false, false, true, s.threadName, true, false, false, false, &placed);
        else
            OrderCreate(s.birza, s.pair, quantity, newPrice, QStringLiteral("sell"), idNumber, {}, {},
                        QStringLiteral("long"), false, true, false, {}, false, false, false, false, &placed);
        return placed;
    };
    placement.pause = http::Wait::SpeedDelay;
    placement.stop = stopRequested;
    placement.counter = &counter;
    placement.pump = s.pump;
    placement.linePrefix = prefix;
    exchanges::resendApi(placement);
    // The error counter starts afresh for the next placement. The flag beside it has to be cleared
    // as well, or a later order creation would still run as the sale of bought coins.
    counter = 0;
    SellBoughtOrder = false;
    // Without a booked order the coins would stay unguarded under a cancelled sell order: the row goes back to
    // unsold, as after the stop-loss cancel. A pump band lets go of the cancelled id too, so that its next turn
    // places the sell again and the stop loss keeps guarding the coins.
    if (!OrderCreateOK) {
        StopLossUpdateHystoryOrder(s.orderIdSell, s.birza, s.pump, s.threadName);
        if (pump::BandState* band = s.pump ? pump::bandState(s.threadName) : nullptr)
            band->PumpTradeOrderIDSell.set({});
        s.log(QStringLiteral("ОШИБКА! Ордер на продажу %1%2 отменен, новый ордер не выставлен. Запись возвращена в "
                             "состояние без ордера на продажу"),
              {s.orderIdSell, figures});
    }
    return Replacement::Done;
}

void checkOrder(const Step& s, const QString& currentPrice)
{
    // An unmatched key gives a row of zeros, which ends in the error line for a missing buy price
    // below.
    const SellRow row = s.byRow() ? readHeldRow(s.pair, s.held.idNumber, s.birza, s.threadName)
                                  : readSellRow(s.pair, s.orderIdSell, s.birza, s.threadName);
    const double trailing = row.trailing;
    // The step setting can throw when it is no number; this ends the step in
    // TrailingStopCheckOrder before anything has been written.
    const double step = GetTrailingStopPorog(s.pair, s.birza, s.pump, s.threadName);
    // A pump thread passes in the price it already has; otherwise the current buy price of the
    // pair is read.
    const double price = s.pump ? amount(currentPrice) : amount(GetCurrentBuyBirza(s.pair, s.birza, {}));

    if (isZero(trailing)) {
        const double buy = row.buy;
        // With a buy price of zero the activation price would be zero too, and any market price
        // would activate the trailing stop.
        if (isZero(buy)) {
            s.log(QStringLiteral("ОШИБКА! Не удается определить цену покупки для проверки TrailingStop валютной пары "
                                 "%1 по ордеру %2%3"),
                  {s.pair, s.shownId(), s.figures()});
            return;
        }
        const double fee = row.fee;
        // Buy 100, fee 0.1 and step 1 activate at 100 + 0.2 + 1 = 101.2. The test below lets an
        // equal price through, so 101.2 itself activates.
        const double activation = buy + buy * 2 * fee / 100 + buy * step / 100;
        if (less(price, activation))
            return;
        const double oldStop = row.stop;
        const double common = ProcentFirstTrailingStopValue.load();
        // The common percent rules as soon as it is not zero; the pair's own is read only without
        // it.
        const double first = isZero(common) ? GetFirstTrailingStopValue(s.pair, s.birza) : common;
        // The first stop loss lies above the purchase by both fees and the first percent: with buy
        // 100, fee 0.1 and first 0.2 it is 100 + (0.2 + 0.2) * 100 / 100 = 100.4. A sale there
        // still covers the fees.
        const double newStop = buy + (2 * fee + first) * buy / 100;
        if (!storeStopLoss(s, price8(oldStop), price8(newStop))) {
            s.raiseFailed();
            return;
        }
        // Written after the stop loss, because a trailing price other than zero marks the row as
        // active. In the other order a refused stop loss would leave an active row with its old
        // stop, and later raises would start from that one.
        TrailingStopPriceUpdate(s.orderIdSell, price8(activation), s.pair, s.birza, s.threadName, s.held);
        if (!s.pump && GetShortEnable(s.pair, s.birza) == u"да") {
            const QString row = PriceBoard::rowName(s.pair);
            priceBoard().setCaption(row + QStringLiteral("short"), QStringLiteral("---"));
            priceBoard().setCaption(row + QStringLiteral("shorttolong"), QStringLiteral("---"));
        }
        // Activation is a whole step: the sell order is first looked at when the next step finds
        // the row active.
        return;
    }

    const double stop = row.stop;
    const double threshold = stop + stop * step / 100;
    const double candidate = price - price * step / 100;
    // Both tests are needed. With stop 100.4 and step 1 the threshold is 101.404; a price of
    // 101.41 passes it, but its candidate is 100.3959 and would lower the stop. At 102 the
    // candidate is 100.98 and the stop is raised, so a stop loss moves only upwards here.
    if (greater(price, threshold) && greater(candidate, stop)) {
        // Coins without a sell order keep the band: no order of theirs can have filled.
        if (s.pump && !s.byRow() && pumpFinished(s))
            return;
        if (!storeStopLoss(s, price8(stop), price8(candidate))) {
            s.raiseFailed();
            return;
        }
    }
    // No sell order stands to be moved: the band's next turn places one.
    if (s.byRow())
        return;
    // Reached without a raise as well: the sell order can be too close to the market although the
    // stop loss has no reason to move.
    if (replaceSellOrder(s, row) == Replacement::StepEnded)
        return;
    const QString cell = PriceBoard::rowName(s.pair) + QStringLiteral("trailingstop");
    // The cell is refreshed only where the board already has it; the text is read anew from the
    // open orders.
    if (priceBoard().contains(cell))
        priceBoard().setCaption(cell, GetActiveOrdersWithTrailingStop(s.orderIdSell, s.pair, s.birza));
}

} // namespace

void TrailingStopCheckOrder(const QString& orderIdSell, const QString& pair, const QString& birza, bool pump,
                            const QString& threadName, const QString& currentPrice, const HeldRow& held)
{
    const Step s{orderIdSell, pair, birza, pump, threadName, held};
    try {
        // Everything below may throw on an unreadable stored value. The handler clears the sale
        // flag because an exception during a placement skips the line that normally does so.
        checkOrder(s, currentPrice);
    } catch (const std::exception& e) {
        // A stored value that is no number must not end the calling worker thread: this order waits for the next pass.
        SellBoughtOrder = false;
        s.log(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: процедура: TrailingStopCheckOrder %1"), {QString::fromUtf8(e.what())});
    }
}

bool GetStopLossUpdate(const QString& orderIdSell, const QString& oldStopLoss, const QString& newStopLoss,
                       const QString& pair, const QString& birza, bool pump, const QString& threadName)
{
    // The held row is left empty, so this entry always looks the row up by its sell order id.
    return storeStopLoss(Step{orderIdSell, pair, birza, pump, threadName, {}}, oldStopLoss, newStopLoss);
}

namespace {

bool storeStopLoss(const Step& s, const QString& oldStopLoss, const QString& newStopLoss)
{
    const QString& pair = s.pair;
    const QString& birza = s.birza;
    const bool pump = s.pump;
    const QString& threadName = s.threadName;
    // Pump writes go through the band's own query pair. Without one the function returns false
    // before any statement, and a trailing step reports that as a failed raise.
    const std::optional<Q> queryPair = pump ? accessor::bandPair(threadName) : std::optional<Q>(Q::QueryUpdate);
    if (!queryPair)
        return false;
    const QString quote = quoteOf(pair);
    const QString figures = s.figures();

    DbFailureSite site;
    site.tag = functionTag(u"GetStopLossUpdate");
    site.report = pump ? DbReport::PumpLog : DbReport::Log;
    site.threadName = threadName;
    site.ownMessage = (pump ? threadName + QStringLiteral(". ") : QString()) +
                      QStringLiteral("ОШИБКА! не удалось поднять StopLoss цену по ордеру %1%2");
    site.ownOutside = {s.shownId(), figures};
    // Nothing is announced unless the statement succeeded. The held variant repeats the null test,
    // so a row that has been given a sell order since it was read is not changed.
    if (!accessor::runStatement(*queryPair, site,
                                {QStringLiteral("update ORDERBUY"), QStringLiteral("set STOPLOSS=:stoploss"),
                                 s.byRow() ? QStringLiteral("where IDNUMBER=:key AND ORDERIDSELL is null AND "
                                                            "VALUTNAYAPARA=:valpair AND BIRZA=:birza")
                                           : QStringLiteral("where ORDERIDSELL=:key AND VALUTNAYAPARA=:valpair AND "
                                                            "BIRZA=:birza")},
                                [&](fb::Query& q) {
                                    q.setParam(u"stoploss", newStopLoss);
                                    q.setParam(u"key", s.byRow() ? s.held.idNumber : s.orderIdSell);
                                    q.setParam(u"valpair", pair);
                                    q.setParam(u"birza", birza);
                                }))
        return false;

    // The estimate of a sale at the new stop loss.
    QString profit = QStringLiteral("0.00000000");
    QString percent = QStringLiteral("0.00");
    try {
        // A held row has no sell order id, so its quantity comes from the row itself and the
        // amount spent is looked up by the buy order id.
        double quantity = s.byRow() ? amount(readHeldRow(pair, s.held.idNumber, birza, threadName).quantity)
                                    : GetQuantitySell(pair, s.orderIdSell, birza, threadName);
        if (GetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"true") == u"true")
            quantity -= quantity * KomissiyaBirza.load() / 100;
        const double spent = s.byRow()
                                 ? GetOrderSells(pair, s.held.orderIdBuy, birza, QStringLiteral("buy"), threadName)
                                 : GetOrderSells(pair, s.orderIdSell, birza, QStringLiteral("sell"), threadName);
        const double newValue = amount(newStopLoss);
        // With 9.99 coins after the fee, a new stop of 11 and 100 spent, the profit is 109.89 -
        // 100 = 9.89000000 and the percentage 9.89. Without an amount spent both keep their zero
        // texts, which also avoids the division.
        if (!isZero(spent)) {
            profit = price8(newValue * quantity - spent);
            percent = percent2(newValue * quantity * 100 / spent - 100);
        }
    } catch (const std::exception&) {
        // an amount that is no number: the estimate stays at zero
    }

    QString oldShown = oldStopLoss;
    QString newShown = newStopLoss;
    // The stored price keeps its eight decimals; only the shown texts are cut to the tick. Both
    // must contain a point, so the old and the new price appear with the same precision.
    if (birza != u"YOBIT" && oldShown.contains(u'.') && newShown.contains(u'.')) {
        const int decimals = pump ? GetLimitsTickSizePump(pair, birza, threadName) : GetLimitsTickSize(pair, birza);
        oldShown = numbers::cutDecimals(oldShown, decimals);
        newShown = numbers::cutDecimals(newShown, decimals);
    }
    // The order is fixed by the placeholders %1 to %7 in the two texts below; the log lines and
    // the notification use the same list.
    const QStringList values{s.shownId(), figures, oldShown, quote, newShown, profit, percent};
    const QString head = QStringLiteral("TRAILING STOP! Поднятие StopLoss цены по ордеру %1%2 c %3 %4 до %5 %4");
    const QString tail = QStringLiteral("Профит (примерный) %6 %4 | %7 %");
    // One pass over the placeholders, so a value that holds "%2" stays as it is.
    const QString notification = (head + QStringLiteral("\n\n") + tail)
                                     .arg(values[0], values[1], values[2], values[3], values[4], values[5], values[6]);

    Announcement announcement;
    announcement.soundEvent = QStringLiteral("trailingstop");
    announcement.storeReply = true;
    if (!pump) {
        AddLog(head + QStringLiteral(". ") + tail, values);
        if (GetConfValue(conf::section::core, conf::key::TrailingStopPlusColorEnable, u"true") == u"true")
            priceBoard().setColour(
                PriceBoard::rowName(pair),
                GetConfValue(conf::section::core, conf::key::LogColorTrailingStopPlus, u"2601756").toLongLong());
        announcement.text = notification;
        announcement.vk = GetVKTrailingStop(pair, birza);
        announcement.telegram = GetTelegramTrailingStop(pair, birza);
        // The reply of a sent message reaches the log only when it contains the error word, so
        // successful sends add no lines.
        announcement.logReply = [](const QString& reply) {
            if (reply.contains(u"ОШИБКА"))
                AddLog(QStringLiteral("%1"), {reply});
        };
        announcement.onFailure = [](const QString& failure) {
            AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
            WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: функция: GetStopLossUpdate%1"), logstyle::Error, {failure});
        };
    } else {
        AddLogPump(threadName + QStringLiteral(". ") + head + QStringLiteral(". ") + tail, values);
        pump::BandState* band = pump::bandState(threadName);
        // The profit view is asked by sell order id and therefore left out for a held row. A
        // missing band state gives an empty quantity instead of a null access.
        if (!s.byRow())
            ViewProfitStopLossTrailingStop(pair, band ? band->PumpTradeQuantity.get() : QString(), s.orderIdSell, birza,
                                           threadName);
        announcement.text = threadName + QStringLiteral(". ") + notification;
        announcement.vk = GetVKTrailingStopPump(birza, threadName);
        announcement.telegram = GetTelegramTrailingStopPump(birza, threadName);
        // The thread name is captured as a copy, so the callback does not depend on how long the
        // step and its texts live.
        announcement.logReply = [threadName](const QString& reply) {
            if (reply.contains(u"ОШИБКА"))
                AddLogPump(threadName + QStringLiteral(". %1"), {reply});
        };
        announcement.onFailure = [threadName](const QString& failure) {
            AddLogPump(threadName + QStringLiteral(". ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
            WriteLogPumpHTML(threadName + QStringLiteral(". ВНУТРЕННЯЯ ОШИБКА: функция: GetStopLossUpdate%1"),
                             logstyle::Error, {failure});
        };
    }
    announce(announcement);
    // The grid follows after the row is stored. A failed reload is only logged, so the result
    // stays true: it reports the stored stop loss, not the display.
    reloadOpenOrdersGrid(birza);
    return true;
}

} // namespace

} // namespace positions
