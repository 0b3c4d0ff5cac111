// The end of OrderCreate: the report of a refused order (with the resend of a sell with a smaller quantity), the
// announcement of the buy-price stop, the result flag and the closing steps every judged order takes.

#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Limits.h"
#include "positions/Announcement.h"
#include "positions/shorts/ShortRecords.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/ordercreate/OrderCreateSide.h"
#include "trading/prices/TickerStatistics.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace ordercreate {

namespace {

// Carries a judged order to its end: an order stopped by the buy-price limit is announced, a real
// refusal is logged and may be retried, and the shared closing steps release the deposit and
// refresh the views. failurePath picks between the first two; refusalLines sorts the refusal by
// its words and hands a sell refused for lack of funds to freeBalanceSell, then to smallerSell if
// that one declines. Both retries build a new Call from m_original, not from the current fields.
// OrderCreateOK and CountErrorAPI are settled before closingSteps runs.
const QString LackOfFunds = QStringLiteral(". Не хватает средств!");
const QString BelowMinimum = QStringLiteral(". Количество по заказу меньше допустимого минимума для этой пары!");

// The exchange's own words of a refusal, read by member: EXMO's and YoBit's "error" text, Kuna's and HitBTC's
// "error" object's "message", Binance's "msg"; a text that is no JSON (the program's own) is taken whole.
QString refusalWords(const QString& answer)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    // A plain text such as the "insufficient balance" that afterStatus puts into ServerOtvet takes
    // this way out.
    if (!root || !root->isObject())
        return answer;
    const exchanges::json::Node* error = root->find(u"error");
    if (error && error->isObject())
        return error->scalar(u"message").value_or(QString());
    if (error && error->kind == exchanges::json::Node::Kind::String)
        return error->text;
    // JSON with neither member gives an empty string, which matches no known refusal, so
    // refusalLines logs the raw answer instead.
    return root->scalar(u"msg").value_or(QString());
}

} // namespace

void Call::failurePath()
{
    // Both conditions are needed: an accepted order never takes the announcement branch, and a
    // refusal without the price stop goes on to refusalLines.
    if (!RequestAccepted && BuyPriceAboveStop) {
        // An announcement, not a failure: the result flag and the error count stay.
        priceStopAnnouncement();
        closingSteps();
        return;
    }
    refusalLines();
}

void Call::priceStopAnnouncement()
{
    const QString pair = InValutnayaPara;
    const double stopValue = GetMaxPriceBuyStop(pair, InNameBirza);
    const double priceValue = numbers::parse(InPrice);
    const QString stop = numbers::format(stopValue, u"0.########");
    const QString price = numbers::format(priceValue, u"0.########");
    // The excess is a share of the current price, not of the stop: a stop of 100 against a price
    // of 125 gives 100 - 100 * 100 / 125 = 20. A zero price gives 0 instead of a division by zero.
    const QString excess = numbers::format(priceValue == 0 ? 0 : 100 - stopValue * 100 / priceValue, u"0.00");
    const QStringList values{stop, QuoteCurrency, pair, price, excess};
    AddLog(QStringLiteral("Ограничение цены покупки %1 %2 валютной пары %3. Текущая цена покупки по боту %4 %2(+%5%). "
                          "Пропуск пары"),
           values);
    priceBoard().setColour(PriceBoard::rowName(pair),
                           GetConfValue(conf::section::core, conf::key::LogColorBuyHight, u"10814861").toLongLong());
    BuyPriceLimitHit = true;

    const QString message = QStringLiteral("Ограничение цены покупки %1 %2 валютной пары %3\nТекущая цена покупки по "
                                           "боту %4 %2(+%5%). Пропуск пары")
                                .arg(stop, QuoteCurrency, pair, price, excess);
    Announcement announcement;
    announcement.text = message;
    announcement.vk = GetVKPricelimit(pair, InNameBirza);
    announcement.telegram = GetTelegramPricelimit(pair, InNameBirza);
    // Only a reply containing the error word reaches the log; other replies are dropped.
    announcement.logReply = [](const QString& reply) {
        if (reply.contains(u"ОШИБКА"))
            AddLog(QStringLiteral("%1"), {reply});
    };
    announcement.routine = QStringLiteral("OrderCreate");
    if (announcement.vk || announcement.telegram)
        announce(announcement);
}

void Call::refusalLines()
{
    const bool buy = InType == u"buy" || InType == u"market_buy";
    const bool sell = InType == u"sell" || InType == u"market_sell";
    // Any other order type gets no log line and no retry, but still counts as a failure.
    if (!buy && !sell) {
        failureEnd();
        return;
    }
    const QString head = buy ? QStringLiteral("ОШИБКА! не удалось создать ордер на покупку")
                             : QStringLiteral("ОШИБКА! не удалось создать ордер на продажу");
    const QString words = refusalWords(ServerOtvet);
    // The two spellings differ in case as well as in words, and the comparison is case-sensitive.
    // The second is also the text afterStatus sets when the HTTP status carried the refusal.
    const bool lack = words.contains(u"Insufficient funds") || words.contains(u"insufficient balance");
    const bool minimum = words.contains(u"Quantity by order is less than permissible minimum for this pair");
    // The count rises before the quiet flag is tested, so silenced refusals are counted too. Quiet
    // drops only the log line: failureEnd still runs.
    if (lack && buy && !InPumpOrder) {
        ++FundsRefusedBuys;
        if (FundsRefusalQuiet) {
            failureEnd();
            return;
        }
    }
    QString text = head;
    QStringList outside;
    if (lack) {
        text += LackOfFunds;
    } else if (minimum) {
        text += BelowMinimum;
    } else {
        // The raw answer travels as a value for %1 and is not joined into the template, where a
        // percent sign of its own could be taken for a placeholder.
        text += QStringLiteral("\r\n%1");
        outside << ServerOtvet;
    }
    // The pump line puts InTypePumpPotok first as %1, so the answer's placeholder moves to %2 and
    // its value is appended second, keeping numbers and values in step.
    if (InPumpOrder)
        AddLogPump(QStringLiteral("%1. ") + text.replace(QStringLiteral("%1"), QStringLiteral("%2")),
                   QStringList{InTypePumpPotok} + outside);
    else
        AddLog(text, outside);

    // When freeBalanceSell returns true the second call has taken over, so this one skips
    // failureEnd and its closing steps; otherwise its error count and false result would be added
    // on top.
    if (lack && sell) {
        if (freeBalanceSell())
            return;
        smallerSell();
        return;
    }
    failureEnd();
}

// Retries a refused sell with what the account really has free, when that is less than what was
// asked. It returns false without sending if a condition fails or a figure can't be read, leaving
// the refusal to smallerSell. m_freeBalanceTry, set on the second call, keeps that call from
// retrying the same way again.
bool Call::freeBalanceSell()
{
    if (InNameBirza != u"BINANCE" || InType != u"sell" || InOrderIDBuy.isEmpty() || SellFeeTaken || m_freeBalanceTry ||
        InFirstSell || InActiveShortTrailing || InTypeMinimal || emulated())
        return false;
    const QString& pair = InValutnayaPara;
    const std::optional<double> bought = numbers::tryParse(m_original.InQuantity);
    if (!bought || !(*bought > 0))
        return false;
    const std::optional<double> free = openorders::freeBaseBalance(InNameBirza, pair);
    if (!free)
        return false;
    // The free balance may exceed this order's purchase, so the bought quantity is the upper
    // bound. With 10 bought and 9.9 free the target is 9.9; with 12 free it stays 10.
    const double target = std::min(*free, *bought);
    const QString quantity = numbers::cutDecimals(amountText(target), GetLimitsStepSize(pair, InNameBirza));
    // Nothing to sell, or the free coins cover what was asked: the balance is not what refused the sell.
    const double sellable = numbers::tryParse(quantity).value_or(0);
    // An InQuantity that doesn't parse counts as 0, so the second test then holds and no retry is
    // made.
    if (!(sellable > 0) || sellable >= numbers::tryParse(InQuantity).value_or(0))
        return false;

    const QString line = QStringLiteral("Свободный баланс %1 %2 меньше количества на продажу ордера %3 (%4 %2), "
                                        "ордер на продажу выставляется на %5 %2");
    const QStringList figures{amountText(*free), BaseCurrency, InOrderIDBuy, InQuantity, quantity};
    // The shared line already uses %1 to %5, so the pump prefix takes %6 and its value goes last.
    if (InPumpOrder)
        AddLogPump(QStringLiteral("%6. ") + line, figures + QStringList{InTypePumpPotok});
    else
        AddLog(line, figures);
    // The sell rules take the bought quantity less what the buy delivered short of it.
    SellFeeTaken = *bought - target;
    // SellFeeTaken must be set before this call runs. For 10 bought and a target of 9.9 it is 0.1.
    Call again(m_original);
    again.m_freeBalanceTry = true;
    again.runJudged();
    // Set whatever the second call's result was; that result isn't examined here.
    m_freeBalanceSent = true;
    return true;
}

// Resends a sell with a reduced quantity, if the setting allows it and the order belongs to an
// existing short or a trailing update. A flag already raised, a market sell or a reduced quantity
// of "0" goes straight to failureEnd.
void Call::smallerSell()
{
    const QString& pair = InValutnayaPara;
    if (HomeForm.CheckQuantityOrderSell.load() ||
        GetConfValue(conf::section::core, conf::key::CheckCountQuantityOrderSell, u"false") != u"true" ||
        InType != u"sell" || !(GetExistOrderShort(pair, InNameBirza, InPumpOrder) || InTrailingUpdate)) {
        failureEnd();
        return;
    }
    const QString q = GetPriceRazryadnost(m_original.InQuantity, pair, InNameBirza);
    if (q == u"0") {
        failureEnd();
        return;
    }
    // Raised before the resends: one refused for funds again that still finds it raised ends in
    // failureEnd instead of opening a nested loop.
    HomeForm.CheckQuantityOrderSell = true;
    AddLog(QStringLiteral("В настройке бота установлен параметр \"Проверка количества валюты перед выставлением "
                          "ордера на продажу\", попытка отправки меньшего количества валюты на продажу %1 %2"),
           {q, BaseCurrency});

    const auto stopped = [] { return tradingInterrupted(); };
    Inputs smaller = m_original;
    smaller.InQuantity = q;
    exchanges::ResendLoop loop;
    // Each pass builds a fresh Call from the same reduced inputs, so no state of a refused attempt
    // carries over through its members. The lambda holds a reference to smaller, which outlives
    // the loop.
    loop.pass = [&smaller] { return Call(smaller).runJudged(); };
    loop.pause = http::Wait::SpeedDelay;
    loop.stop = stopped;
    loop.stopBeforeFirst = true;
    loop.counter = &CountErrorAPIOrder;
    loop.resetOnSuccess = false;
    exchanges::resendApi(loop);
    // Cleared before the stop test, so an interrupted loop leaves no count behind either.
    CountErrorAPIOrder = 0;
    // A stop or a manual action ends the call at once, without its closing steps.
    if (stopped())
        return;
    failureEnd();
}

void Call::successEnd()
{
    OrderCreateOK = true;
    closingSteps();
}

void Call::failureEnd()
{
    OrderCreateOK = false;
    ++CountErrorAPI;
    closingSteps();
}

// Runs for accepted and refused orders alike; the steps for the long position come first, the
// open-orders refresh last. For an accepted order of 2 at a price of 50 the deposit change gets
// 100, for a refused one 0. Market types match neither "buy" nor "sell" here and change no
// deposit.
void Call::closingSteps()
{
    const QString& pair = InValutnayaPara;
    if (InPosition == u"long") {
        if (!InActiveShortTrailing) {
            // What the booking engaged: the order's amount once it stands on the exchange.
            const double amount =
                RequestAccepted ? numbers::parse(InQuantity) * numbers::tryParse(InPrice).value_or(0) : 0;
            if (InType == u"buy")
                DepoReleasedChange(pair, InNameBirza, false, amount, true, {});
            else if (InType == u"sell")
                DepoReleasedChange(pair, InNameBirza, false, amount, true, OrderId);
        }
        UpdateCurrentPriceText(pair, InNameBirza);
        // The step reads the sell back only after the pause below: the grid shows it now, as that read will.
        if (InType == u"sell" && RequestAccepted && !InPumpOrder) {
            OpenOrderValues placed;
            placed.orderId = OrderId;
            placed.pair = pair;
            placed.type = InType;
            placed.price = InPrice;
            placed.quantity = InQuantity;
            storeAcceptedOrder(std::move(placed), InNameBirza);
        }
        // Let go before the five-second pause, so that it isn't held through the wait.
        m_placing.reset();
        // A refused sell waits here too, since acceptance isn't tested. The deposit check follows
        // only when GetShortEnable answers "нет" (no).
        if (InType == u"sell" && !InFirstSell) {
            http::pauseFor(http::Wait::FiveSeconds);
            if (GetShortEnable(pair, InNameBirza) == u"нет")
                CheckDepoOrdersBuy(pair, InNameBirza);
        }
        // A refused first sell has no order id, and the empty id keeps the first sell from being
        // switched off.
        if (InFirstSell && !OrderId.isEmpty())
            FirstSellDisabled(pair, InNameBirza, OrderId);
    }
    if (RequestAccepted) {
        try {
            // The hook is copied and tested because it may be unset, and calling an empty
            // std::function would throw.
            const std::function<void(const QString&)> load = openOrdersHooks().loadOpenOrdersGrid;
            if (load)
                load(InNameBirza);
        } catch (const std::exception& e) {
            // The order already stands by now, so a failed refresh is only logged and leaves
            // OrderCreateOK as it was.
            AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(e.what())});
        }
    }
}

} // namespace ordercreate
