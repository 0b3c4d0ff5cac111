/*
 * Reads single facts from ORDERBUY. Each constant definition holds a query with named parameters,
 * and each function binds the pair, the exchange and, where needed, the order id before handing
 * both to the accessor layer. The two yes/no look-ups let the accessor turn the result into a
 * bool, while the price look-up reads its row in a callback.
 */
#include "trading/openorders/OrderLookups.h"

#include "database/Accessor.h"
#include "database/fb/Query.h"

#include <optional>

namespace {

using accessor::Definition;
using Q = TDM::Q;

// TRAILINGPRICE is compared as text, so "0.00" would count as armed, while a Null price fails the
// comparison and is not counted.
constexpr Definition TrailingStopActivation{
    .name = u"GetCheckStartTrailigStopValPairActivation",
    .select = u"select count(ORDERIDSELL) from ORDERBUY",
    .where = u"where VALUTNAYAPARA=:valpair AND TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND "
             u"BIRZA=:birza AND SELLYES='Нет' AND TRAILINGPRICE<>'0'"};

constexpr Definition OrderIsParts{
    .name = u"GetOrderIsParts",
    .select = u"select ORDERPARTS from ORDERBUY",
    .where = u"where (ORDERID=:id OR ORDERIDSELL=:id) AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"};

constexpr Definition PriceBuyManualStopLoss{.name = u"GetPriceBuyManualStopLossAddForm",
                                            .select = u"select PRICE from ORDERBUY",
                                            .where = u"where ORDERID=:id AND VALUTNAYAPARA=:valpair AND BIRZA=:birza",
                                            .pair = Q::QueryFormSelect};

} // namespace

bool GetCheckStartTrailigStopValPairActivation(const QString& pair, const QString& birza)
{
    return accessor::readExists(
        TrailingStopActivation,
        {{u"valpair", pair}, {u"typerecors", u"ботом"}, {u"typeposition", u"long"}, {u"birza", birza}});
}

bool GetOrderIsParts(const QString& orderId, const QString& pair, const QString& birza)
{
    return accessor::readBoolean(OrderIsParts, {{u"id", orderId}, {u"valpair", pair}, {u"birza", birza}}, u"TRUE");
}

void GetPriceBuyManualStopLossAddForm(const QString& orderId, const QString& pair, const QString& birza, QString& price)
{
    // Stays empty unless the callback runs, which keeps a failed read apart from a missing row:
    // only the latter yields "0".
    std::optional<QString> read;
    accessor::runFrame(PriceBuyManualStopLoss, {{u"id", orderId}, {u"valpair", pair}, {u"birza", birza}}, {},
                       [&](fb::Query& q) {
                           // The end of the result is tested first, as without a row there is no
                           // column to ask for Null. A stored "0,0035" comes back as "0.0035".
                           read = (q.eof() || q.isNull(0)) ? QStringLiteral("0") : q.asString(0).replace(u',', u'.');
                       });
    if (read)
        price = *read;
}
