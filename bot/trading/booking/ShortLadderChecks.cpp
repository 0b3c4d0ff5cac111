/*
 * Looks up ladder rows that lack an order id and caps a ladder buy price at the current buy price.
 * The short step asks for the row check before anything is bought or sold, and for the cap just
 * before a single buy is sent.
 */
#include "trading/booking/ShortLadderChecks.h"

#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "trading/prices/PairPrecision.h"

namespace {

// NULL and '' are asked for separately, since in SQL a NULL compared with '' is not true and such
// a row would be missed.
constexpr accessor::Definition RowsWithoutOrderId{
    .name = u"GetExistOrderShortNotOrderID",
    .select = u"select count(IDSHORT) from ORDERBUYSHORT",
    .where = u"where VALUTNAYAPARA=:valpair AND IDSHORT=:id AND BIRZA=:birza AND (ORDERID is NULL OR ORDERID='')"};

} // namespace

bool GetExistOrderShortNotOrderID(const QString& pair, const QString& idShort, const QString& birza)
{
    return accessor::readExists(RowsWithoutOrderId, {{u"valpair", pair}, {u"id", idShort}, {u"birza", birza}});
}

QString GetShortPriceBuyCorrection(const QString& pair, const QString& price, const QString& birza)
{
    const QString quote = pair.section(u'/', 1);
    const QString current = GetCurrentBuyBirza(pair, birza);
    const double c = numbers::parse(current);
    if (numbers::parse(price) <= c)
        return price;

    // A price of 1.25 over a current 1.20 becomes 1.20000000 here; the cut to the pair's decimals
    // comes after.
    QString corrected = numbers::format(c, u"0.00000000");
    if (cutsToPairPrecision(birza))
        corrected = numbers::cutDecimals(corrected, GetLimitsTickSize(pair, birza));
    // The current price is the exchange's text as stored: an outside fragment of the line.
    AddLog(QStringLiteral("Рассчетная цена по позиции short валютной пары ") + pair +
               QStringLiteral(" выше чем текущая цена по бирже, изменение цены покупки с %1 ") + quote +
               QStringLiteral(" на %2 ") + quote,
           {price, current});
    return corrected;
}
