#include "trading/ordercreate/BuyPrice.h"

#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/prices/PairPrecision.h"

#include <cmath>

QString GetPriceProcentDown(const QString& buyPrice, const QString& sellPrice, const QString& pair,
                            const QString& birza)
{
    const double percent = numbers::parse(ValPairProcentBuy.get());
    const double buy = numbers::parse(buyPrice);
    const double base = GetTimePeriod(pair, birza) == u"0" ? buy : (buy + numbers::parse(sellPrice)) / 2;
    const double price = base - base * percent / 100;

    QString text;
    if (cutsToPairPrecision(birza))
        text = numbers::cutDecimals(numbers::format(price, u"0.00000000"), GetLimitsTickSize(pair, birza));
    else if (birza == u"YOBIT")
        text = numbers::format(price, u"0.00000000");
    return text.trimmed();
}

QString GetQuantityBySumma(const QString& price, double amount)
{
    const double p = numbers::parse(price);
    // A price of zero or below buys nothing; counting down against it would never end.
    if (p <= 0)
        return QStringLiteral("0");
    const QString start = numbers::format(amount / p, u"0.00000000");
    // Counted in units of 0.00000001 so that every step down changes the quantity: a double above about 10^8 coins
    // does not change by 0.00000001, and the loop would never end.
    std::optional<qint64> units = numbers::tryToUnits(start);
    if (!units)
        return start; // beyond 9.2 * 10^10 coins: no exchange takes such a quantity, and units cannot count it
    // The cost in double carries the rounding of both factors (100 * 0.0035 gives 0.35000000000000003): only an
    // excess beyond that noise, far below any exchange's precision, is a real one.
    const double tolerance = std::abs(amount) * 1e-12;
    while (numbers::parse(numbers::fromUnits(*units)) * p > amount + tolerance)
        --*units;
    return numbers::fromUnits(*units);
}

QString GetDepoValPairRePurchase(const QString& pair, const QString& birza, const QString& price)
{
    const double depo = GetDepoValPair(pair, birza);
    const double realised = GetDepoReleased(pair, birza);
    ValPairDepoReleased.store(realised);
    return GetQuantityBySumma(price, depo - realised);
}
