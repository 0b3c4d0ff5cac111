/*
 * Starts a pair with a sale out of its balance and adjusts a sell quantity that misses the balance
 * by the smallest unit. The first sale reads its quantity and price from the pair's settings,
 * checks the balance, then repeats OrderCreate through the resend loop until the loop ends.
 */
#include "trading/ordercreate/FirstSell.h"

#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "exchanges/ApiResend.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "trading/ordercreate/OrderCreate.h"

#include <optional>

void CheckStartWithSellBalance(const QString& pair, const QString& birza)
{
    const QString quantity = GetFirstSellQuantity(pair, birza);
    if (GetFirstSellNow(pair, birza))
        return;
    const QString price = GetFirstSellPrice(pair, birza);
    AddLog(QStringLiteral("В настройке валютной пары %1 установлен параметр \"Начинать с продажи\". Проверка баланса"),
           {pair});
    AddLogFileOnly(QStringLiteral("На балансе - %1 %2"), {GetBalanceValue(5, pair), pair.section(u'/', 0, 0)});

    const QString check = GetCheckBalanceOrderSell(quantity, pair, birza);
    // The check reports failure only through this word in its text. No order is placed then, and a
    // later call starts over from the settings.
    if (check.contains(u"ОШИБКА")) {
        AddLog(QStringLiteral("%1"), {check});
        return;
    }

    exchanges::ResendLoop loop;
    // Each pass starts with a fresh outcome, which OrderCreate fills through its last argument;
    // the loop judges the pass by it.
    loop.pass = [&] {
        exchanges::PassOutcome placed;
        OrderCreate(birza, pair, quantity, price, QStringLiteral("sell"), {}, {}, {}, QStringLiteral("long"), false,
                    false, false, {}, false, true, false, false, &placed);
        return placed;
    };
    loop.pause = http::Wait::SpeedDelay;
    loop.stop = [] { return !BotRunning.load(); };
    loop.counter = &CountErrorAPIOrder;
    // The error counter is left alone by the loop and cleared once after it, whether the loop
    // ended by success or because the bot stopped.
    loop.resetOnSuccess = false;
    exchanges::resendApi(loop);
    CountErrorAPIOrder = 0;
}

QString QuantitySellFromBalance(const QString& quantity, const QString& pair, const QString& birza)
{
    // Whole units of the eighth decimal: as doubles, 1.00000001 - 1 is not 0.00000001.
    const std::optional<qint64> wanted = numbers::tryToUnits(quantity);
    const std::optional<qint64> free = numbers::tryToUnits(GetBalanceValue(5, pair));
    // With 1.00000001 wanted and 1 free, the units are 100000001 and 100000000, so the difference
    // is 1 and the sale shrinks to 1. A larger gap, a sufficient balance or a text that does not
    // convert leaves the quantity as it was.
    if (!wanted || !free || *wanted - *free != 1)
        return quantity;

    QString result = numbers::fromUnits(*free);
    // The free balance need not fit the pair's quantity step, so the result can end up below it.
    if (birza == u"EXMO" || birza == u"BINANCE" || birza == u"HITBTC" || birza == u"KUNA")
        result = numbers::cutDecimals(result, GetLimitsStepSize(pair, birza));
    AddLog(QStringLiteral("В настройке бота установлен параметр \"Разрешить продажу ордера при разнице с балансом на "
                          "0.00000001\" изменение количества продаваемой валюты с %1 %2 на %3 %2"),
           {quantity, pair.section(u'/', 0, 0), result});
    return result;
}
