/*
 * Sells a bought position by hand: places a sell order at the price chosen in the dialog and
 * writes it into the buy's history row. The price helpers compose the shown text, and
 * sellPriceText turns it back into a plain number text for the exchange. In sell the checks all
 * come before the order is placed, and each refusal there shows a box and returns an untouched
 * result. From the placing on, the result's end tells how far it got. Refreshing the views is a
 * separate call for afterwards.
 */
#include "trading/commands/ManualOrderSell.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "positions/StopLoss.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "trading/commands/ManualSell.h"
#include "trading/openorders/OpenOrdersRefresh.h"

#include <optional>

namespace manualordersell {

namespace {

const QString ErrorCaption = QStringLiteral("Ошибка");

// Accepts both decimal signs, so "0,5" and "0.5" read alike; text that is no number gives an empty
// optional, and each caller picks its own default.
std::optional<double> number(const QString& text)
{
    return numbers::tryParse(QString(text).replace(u',', u'.'));
}

void refuse(const QString& text)
{
    uiBridge().messageBox(text, ErrorCaption, UiBridge::Icon::Error);
}

} // namespace

// A price of "200" with "5%" gives 200 + 200 * 5 / 100, shown as "210.00000000" and the quote
// currency. An unreadable percent counts as 0 and shows the price unchanged.
QString newPriceFromPercent(const QString& price, const QString& percent, const QString& quote)
{
    const double p = number(price).value_or(0);
    const double r = number(QString(percent).remove(u'%')).value_or(0);
    return numbers::format(p + p * r / 100, u"0.00000000") + u' ' + quote;
}

// Only the decimal sign is changed here; whether the text is a number is checked later, in sell.
QString newPriceFromOwn(const QString& ownPrice, const QString& quote)
{
    if (ownPrice.isEmpty())
        return {};
    return QString(ownPrice).replace(u',', u'.') + u' ' + quote;
}

// Takes off the currency and pads to eight decimals: "0,015 BTC" becomes "0.015", has 3 decimals
// and gets 5 zeros, giving "0.01500000". Longer fractions are kept whole, not rounded.
QString sellPriceText(const QString& shownPrice, const QString& quote)
{
    QString text = shownPrice;
    if (!quote.isEmpty())
        text.remove(quote);
    text = text.replace(u',', u'.').trimmed();
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return text + QStringLiteral(".00000000");
    const qsizetype decimals = text.size() - point - 1;
    if (decimals < 8)
        text += QString(8 - decimals, u'0');
    return text;
}

SellResult sell(const SellInput& in)
{
    SellResult result;
    const QString base = in.pair.section(u'/', 0, 0);
    const QString quote = in.pair.section(u'/', 1);
    if (!in.percentTicked && !in.ownTicked) {
        refuse(QStringLiteral("Не выбран параметр продажи"));
        return result;
    }
    if (in.ownTicked) {
        // An own price that is no number counts as none given.
        const std::optional<double> own = number(in.ownPrice);
        if (in.ownPrice.isEmpty() || !own) {
            refuse(QStringLiteral("Не указана своя цена"));
            return result;
        }
        // An own price equal to the order's price is refused too.
        if (*own <= number(in.orderPrice).value_or(0)) {
            refuse(QStringLiteral("Своя цена не может быть ниже ") + in.orderPrice + u' ' + quote);
            return result;
        }
    }
    double free = 0;
    try {
        // The throwing parse is used on purpose of the message: an unreadable balance shows its
        // own error instead of passing for 0 and being reported as a shortage.
        free = numbers::parse(GetBalanceValue(5, in.pair));
    } catch (const numbers::NumberFormatError& error) {
        refuse(QString::fromUtf8(error.what()));
        return result;
    }
    const double quantity = number(in.quantity).value_or(0);
    // With 1.2 free and 1.5 to sell, the box names the missing 0.3.
    if (free < quantity) {
        refuse(QStringLiteral("На балансе недостаточно средств ") + base +
               QStringLiteral(" для выставления ордера на продажу.\r\rНе хватает ") +
               numbers::format(quantity - free, u"0.########") + u' ' + base);
        return result;
    }
    // The price sent is the one the dialog shows, for the percent and the own price alike; the
    // amount booked below is computed from this same text.
    const QString price = sellPriceText(in.shownNewPrice, quote);
    const double amount = quantity * number(price).value_or(0);

    QString orderId;
    try {
        GetOrderCreateEditSell(in.pair, in.quantity, price, orderId, false, in.exchange);
    } catch (const ManualSellError& error) {
        // The order's fate is unknown even after the look-up: nothing is written, the user decides.
        uiBridge().messageBox(QStringLiteral("ОШИБКА! ManualSellError ") + error.message(), ErrorCaption,
                              UiBridge::Icon::Error);
        result.end = SellEnd::NotPlaced;
        return result;
    }
    // Kept before the check because the call returns either an order id or an error text in this
    // variable; after NotPlaced it may therefore hold the error text, and after an exception it
    // stays empty.
    result.orderId = orderId;
    if (orderId.contains(QStringLiteral("ОШИБКА"))) {
        uiBridge().messageBox(orderId, ErrorCaption, UiBridge::Icon::Error);
        result.end = SellEnd::NotPlaced;
        return result;
    }

    // Derived from the new sell price and computed only once the order stands, so the row gets the
    // order id and the matching stop-loss in one update.
    const QString stopLoss = positions::GetStopLossPriceManual(price, in.pair, in.exchange);
    const bool booked = accessor::runStatement(
        TDM::Q::QueryManualEditSellOrder,
        DbFailureSite{.tag = QStringLiteral("форма: FormManualOrderSell"), .report = DbReport::DetailOnly},
        {QStringLiteral("update ORDERBUY"),
         QStringLiteral("set SELL=:sell,SUMM=:summ,ORDERIDSELL=:ordersellid,STOPLOSS=:stoploss,SELLYES=:sellyes"),
         QStringLiteral("where IDNUMBER=:idnum AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
        [&](fb::Query& q) {
            q.setParam(u"sell", QStringLiteral("Да"));
            // The amount in the program's decimal format, with the decimal comma.
            q.setParam(u"summ", numbers::format(amount, u"0.00000000").replace(u'.', u','));
            q.setParam(u"ordersellid", orderId);
            q.setParam(u"stoploss", stopLoss);
            q.setParam(u"sellyes", QStringLiteral("Нет"));
            q.setParam(u"idnum", in.idNumber.toLongLong());
            q.setParam(u"valpair", in.pair);
            q.setParam(u"birza", in.exchange);
        });
    if (!booked) {
        // The sell order stands on the exchange without a row naming it: say which, so it can be mended by hand.
        AddLog(QStringLiteral("ОШИБКА! Ордер на продажу %1 выставлен, но не записан в строку истории %2"),
               {orderId, in.idNumber});
        uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                              QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
        // Kept apart from NotPlaced because here the order does exist on the exchange, and selling
        // again would place a second one.
        result.end = SellEnd::NotBooked;
        return result;
    }
    result.end = SellEnd::Sold;
    return result;
}

void refreshAfterSale(const QString& pair, const QString& exchange)
{
    // Skipped while the bot runs; otherwise the balance is fetched first, then the pair's prices
    // and open orders.
    if (BotRunning.load())
        return;
    UpdateUserBalanceRepeat(exchange);
    UpdateStatValParAndOpenOrders(pair, exchange, false);
}

} // namespace manualordersell
