/*
 * Decides whether a deposit, once turned into coins, still reaches the exchange's minimum at the
 * stop-loss price. The label's deposit is divided by the buy price, reduced by the fee and
 * rounded; the stop price comes from the sell price and a percentage, or straight from the input.
 * Their product is compared with the minimum, and result receives "ok" or an error text.
 */
#include "settings/StopLossDepoCheck.h"

#include <cmath>
#include <limits>

#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "services/Globals.h"
#include "services/Numbers.h"

namespace stoplossdepo {

// Finds the smallest k of at least 1 whose product is strictly above the minimum; stopPrice and
// step must be above zero. With price 2, quantity 1, step 0.5 and minimum 4 the estimate is
// floor(1 / 0.5) + 1 = 3: 2 * 2.5 = 5 passes, 2 * 2 = 4 does not.
qint64 roundsToMinimum(double stopPrice, double quantity, double step, double minimum)
{
    const auto reaches = [&](qint64 k) { return stopPrice * (quantity + static_cast<double>(k) * step) > minimum; };
    const double estimate = std::floor((minimum / stopPrice - quantity) / step) + 1.0;
    // Bounded before the cast, since converting a double outside qint64's range is undefined.
    qint64 k = estimate < 1.0 ? 1 : estimate > 9e15 ? static_cast<qint64>(9e15) : static_cast<qint64>(estimate);
    // The estimate may miss by a round either way where the products round: settle it on the loop's own test.
    while (!reaches(k))
        ++k;
    while (k > 1 && reaches(k - 1))
        --k;
    return k;
}

} // namespace stoplossdepo

namespace {

bool cutsToStepSize(const QString& birza)
{
    return birza == u"EXMO" || birza == u"BINANCE" || birza == u"HITBTC" || birza == u"KUNA";
}

// The deposit of a label text: after ": " and up to the next blank.
QString depositOf(const QString& depo)
{
    QString text = depo;
    const qsizetype colon = text.indexOf(u':');
    // Skips the colon and the blank after it: "x: 12.5 USDT" becomes "12.5 USDT", then "12.5"
    // below.
    if (colon >= 0)
        text = text.mid(colon + 2);
    const qsizetype blank = text.indexOf(u' ');
    if (blank >= 0)
        text = text.left(blank);
    return text;
}

// Digits after the point, capped at 8: "1.25" gives 2, "3" gives 0.
int decimalsOf(const QString& text)
{
    const qsizetype point = text.indexOf(u'.');
    return point < 0 ? 0 : static_cast<int>(std::min<qsizetype>(text.size() - point - 1, 8));
}

} // namespace

void GetCheckDepoStopLossValPair(const QString& depo, const QString& value, const QString& type, const QString& valPair,
                                 const QString& birza, bool noRefresh, QString& result)
{
    if (!noRefresh)
        ParsingStatValPar(valPair, birza, 0);
    const QString quote = valPair.section(u'/', 1);

    const QString depositText = depositOf(depo);
    const std::optional<double> deposit = numbers::tryParse(depositText);
    if (!deposit) {
        result = QStringLiteral("ОШИБКА! Депо \"%1\" по валютной паре %2 не является числом").arg(depositText, valPair);
        return;
    }
    const double buy = numbers::tryParse(GetCurrentBuyBirza(valPair, birza)).value_or(0);
    // A zero or unreadable buy price ends the check as passed, ahead of the division by it.
    if (buy == 0) {
        result = QStringLiteral("ok");
        return;
    }
    double quantity = *deposit / buy;
    quantity -= quantity * KomissiyaBirza.load() / 100.0;
    QString quantityText = numbers::format(quantity, u"0.00000000");
    if (cutsToStepSize(birza))
        quantityText = numbers::cutDecimals(quantityText, GetLimitsStepSize(valPair, birza));
    // Read back from the text, so the check uses the rounded quantity and the step below matches
    // its decimals.
    quantity = numbers::parse(quantityText);

    const double sell = numbers::tryParse(GetCurrentSellBirza(valPair, birza)).value_or(0);
    if (sell == 0) {
        result = QStringLiteral("ОШИБКА! Текущая цена продажи по бирже по валютной паре ") + valPair +
                 QStringLiteral(" равна 0, удалите валютную пару ");
        return;
    }
    double stopPrice = 0;
    if (type == u"procent" || type == u"fiks") {
        const std::optional<double> stop = numbers::tryParse(value);
        if (!stop) {
            result = QStringLiteral("ОШИБКА! Значение StopLoss \"%1\" по валютной паре %2 не является числом")
                         .arg(value, valPair);
            return;
        }
        // With sell 200 and value 5, "procent" gives 190 and "fiks" gives 5; another type leaves
        // 0.
        stopPrice = type == u"procent" ? sell - sell * *stop / 100.0 : *stop;
    }
    const double minimum = GetMinNotional(valPair, birza);
    if (stopPrice * quantity >= minimum) {
        result = QStringLiteral("ok");
        return;
    }
    // No quantity lifts a stop price of zero or below to the minimum.
    if (stopPrice <= 0) {
        result = QStringLiteral("ОШИБКА! Цена StopLoss по валютной паре ") + valPair +
                 QStringLiteral(" получается равной или меньше 0, StopLoss должен давать цену больше 0");
        return;
    }
    // Five units of the quantity's last decimal: two decimals give 0.05.
    const double step = 5.0 * std::pow(10.0, -decimalsOf(quantityText));
    const qint64 rounds = stoplossdepo::roundsToMinimum(stopPrice, quantity, step, minimum);
    const double amount = stopPrice * (quantity + static_cast<double>(rounds) * step);
    result = QStringLiteral("ОШИБКА! Текущее значение депо и текущая цена продажи по бирже по валютной паре ") +
             valPair +
             QStringLiteral(" не дадут выставить StopLoss, минимальное депо с учетом текущей цены продажи на бирже "
                            "должно быть ") +
             numbers::format(amount, u"0.00000000") + u' ' + quote;
}
