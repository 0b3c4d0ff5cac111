#include "database/accessors/OrderAccessors.h"

#include "database/Accessor.h"

#include <array>

namespace {

using accessor::banded;
using accessor::Definition;
using accessor::SetWise;
using Q = TDM::Q;

// The fixed values that pick the bot's own long rows.
constexpr QStringView ByBot = u"ботом";
constexpr QStringView Long = u"long";

constexpr QStringView WhereStopLoss = u"where VALUTNAYAPARA=:valpair AND ORDERIDSELL=:idordersell AND "
                                      u"TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND BIRZA=:birza";

constexpr SetWise StopLossCurrentBuyRows{
    .select = u"select VALUTNAYAPARA, ORDERIDSELL, STOPLOSS from ORDERBUY",
    .where = u"where TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND BIRZA=:birza",
    .keys = {u"valpair", u"idordersell"},
    .expectedColumn = u"ORDERIDSELL"};
constexpr Definition StopLossCurrentBuy{.name = u"GetStopLossCurrentBuy",
                                        .select = u"select STOPLOSS from ORDERBUY",
                                        .where = WhereStopLoss,
                                        .bandPairs = true,
                                        .bandReport = DbReport::PumpDetailOnly,
                                        .bandSeparator = u". ",
                                        .setWise = &StopLossCurrentBuyRows};
constexpr Definition TrailingStopCurrentBuy =
    banded(u"GetTrailingStopCurrentBuy", u"select TRAILINGPRICE from ORDERBUY", WhereStopLoss);
constexpr Definition KomissiyaOrderSell =
    banded(u"GetKomissiyaOrderSell", u"select KOMISSIYA from ORDERBUY",
           u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERIDSELL=:ordersell AND TYPERECORDS=:typerecors "
           u"AND TYPEPOSITION=:typeposition");
constexpr Definition QuantitySell = banded(u"GetQuantitySell", u"select QUANTITY from ORDERBUY",
                                           u"where VALUTNAYAPARA=:valpair AND ORDERIDSELL=:id AND BIRZA=:birza");

// By kind: the WHERE line and the name of its key parameter.
struct PriceKey
{
    Definition def;
    QStringView param;
};
constexpr QStringView OrderBuyPriceSelect = u"select PRICE from ORDERBUY";
constexpr std::array<PriceKey, 3> OrderBuyPrice = {{
    {banded(u"GetOrderBuyPrice", OrderBuyPriceSelect,
            u"where VALUTNAYAPARA=:valpair AND TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND "
            u"BIRZA=:birza AND ORDERID=:orderid",
            Q::QuerySelect2),
     u"orderid"},
    {banded(u"GetOrderBuyPrice", OrderBuyPriceSelect,
            u"where VALUTNAYAPARA=:valpair AND TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND "
            u"BIRZA=:birza AND IDNUMBER=:idnumber",
            Q::QuerySelect2),
     u"idnumber"},
    {banded(u"GetOrderBuyPrice", OrderBuyPriceSelect,
            u"where VALUTNAYAPARA=:valpair AND TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND "
            u"BIRZA=:birza AND ORDERIDSELL=:orderidsell",
            Q::QuerySelect2),
     u"orderidsell"},
}};

// The stop-loss and trailing readers: one WHERE line, one set of parameters.
double longRowNumber(const Definition& def, const QString& orderIdSell, const QString& pair, const QString& birza,
                     const QString& threadName)
{
    return accessor::readNumber(def,
                                {{u"valpair", pair},
                                 {u"idordersell", orderIdSell},
                                 {u"typerecors", ByBot},
                                 {u"typeposition", Long},
                                 {u"birza", birza}},
                                threadName);
}

} // namespace

double GetStopLossCurrentBuy(const QString& orderIdSell, const QString& pair, const QString& birza,
                             const QString& threadName)
{
    return longRowNumber(StopLossCurrentBuy, orderIdSell, pair, birza, threadName);
}

double GetTrailingStopCurrentBuy(const QString& orderIdSell, const QString& pair, const QString& birza,
                                 const QString& threadName)
{
    return longRowNumber(TrailingStopCurrentBuy, orderIdSell, pair, birza, threadName);
}

double GetKomissiyaOrderSell(const QString& orderIdSell, const QString& pair, const QString& birza,
                             const QString& threadName)
{
    return accessor::readNumber(KomissiyaOrderSell,
                                {{u"valpair", pair},
                                 {u"birza", birza},
                                 {u"ordersell", orderIdSell},
                                 {u"typerecors", ByBot},
                                 {u"typeposition", Long}},
                                threadName);
}

double GetQuantitySell(const QString& pair, const QString& orderIdSell, const QString& birza, const QString& threadName)
{
    return accessor::readNumber(QuantitySell, {{u"valpair", pair}, {u"id", orderIdSell}, {u"birza", birza}},
                                threadName);
}

QString GetOrderBuyPrice(const QString& pair, const QString& key, const QString& birza, std::uint16_t kind,
                         const QString& threadName)
{
    if (kind >= OrderBuyPrice.size())
        return {};
    const PriceKey& byKind = OrderBuyPrice[kind];
    const bool onBand = !threadName.isEmpty();
    return accessor::read<QString>(
        byKind.def,
        {{u"valpair", pair}, {u"typerecors", ByBot}, {u"typeposition", Long}, {byKind.param, key}, {u"birza", birza}},
        threadName, QString(), [&](const fb::Query& q) {
            if (q.isNull(0))
                return QStringLiteral("0");
            const QString text = q.asString(0).replace(u',', u'.');
            // The band path hands an empty stored text on unchanged.
            return text.isEmpty() && !onBand ? QStringLiteral("0") : text;
        });
}
