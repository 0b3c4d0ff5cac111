#include "trading/openorders/BuyOrderLists.h"

#include "core/Core.h"
#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/fb/Query.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/TextHelpers.h"

#include <optional>
#include <vector>

namespace {

using accessor::Definition;

constexpr QStringView WhereUnsold = u"where VALUTNAYAPARA=:valpair AND SELL=:sell AND TYPERECORDS=:typerecors AND "
                                    u"TYPEPOSITION=:typeposition AND BIRZA=:birza";
constexpr QStringView WhereUnsoldNoMarket = u"where VALUTNAYAPARA=:valpair AND SELL=:sell AND "
                                            u"TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND "
                                            u"BIRZA=:birza AND TYPEORDER<>:typeorder";
constexpr QStringView CountBuy = u"select count(ORDERID) from ORDERBUY";
constexpr QStringView SelectBuy = u"select ORDERID from ORDERBUY";
constexpr QStringView CountOpen = u"select count(ORDERID) from OPENORDERS";
constexpr QStringView SelectOpen = u"select ORDERID from OPENORDERS";

constexpr QStringView OrderBuyCountName = u"GetOrderBuyCountBD";
constexpr Definition OrderBuyCount{.name = OrderBuyCountName, .select = CountBuy, .where = WhereUnsold};
constexpr Definition OrderBuySelect{.name = OrderBuyCountName, .select = SelectBuy, .where = WhereUnsold};
constexpr Definition OrderBuyCountNoMarket{.name = OrderBuyCountName, .select = CountBuy, .where = WhereUnsoldNoMarket};
constexpr Definition OrderBuySelectNoMarket{
    .name = OrderBuyCountName, .select = SelectBuy, .where = WhereUnsoldNoMarket};

constexpr QStringView WhereCurrent =
    u"where TYPEORDER=:type AND SELL=:sell AND TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND BIRZA=:birza";
constexpr QStringView WhereCurrentPair = u"where TYPEORDER=:type AND SELL=:sell AND TYPERECORDS=:typerecors AND "
                                         u"TYPEPOSITION=:typeposition AND BIRZA=:birza AND VALUTNAYAPARA=:valpair";
constexpr QStringView CurrentName = u"GetCurrentBirzaOrderBuy";
constexpr Definition CurrentCount{.name = CurrentName, .select = CountBuy, .where = WhereCurrent};
constexpr Definition CurrentSelect{.name = CurrentName, .select = SelectBuy, .where = WhereCurrent};
constexpr Definition CurrentPairCount{.name = CurrentName, .select = CountBuy, .where = WhereCurrentPair};
constexpr Definition CurrentPairSelect{.name = CurrentName, .select = SelectBuy, .where = WhereCurrentPair};

constexpr QStringView WhereOpenBuy = u"where TYPEORDER=:typeorder AND VALUTNAYAPARA=:valpair AND BIRZA=:birza";
constexpr Definition OpenBuyCount{
    .name = u"GetCurrentBirzaOrderBuyOpenOrders", .select = CountOpen, .where = WhereOpenBuy};
constexpr Definition OpenBuySelect{
    .name = u"GetCurrentBirzaOrderBuyOpenOrders", .select = SelectOpen, .where = WhereOpenBuy};
constexpr QStringView WhereBuyList = u"where TYPEORDER=:typeorder AND BIRZA=:birza AND VALUTNAYAPARA=:valpair";
constexpr Definition BuyListCount{
    .name = u"GetOpenOrdersBuyList", .select = CountOpen, .where = WhereBuyList, .report = DbReport::DetailOnly};
constexpr Definition BuyListSelect{
    .name = u"GetOpenOrdersBuyList", .select = SelectOpen, .where = WhereBuyList, .report = DbReport::DetailOnly};
constexpr Definition OrderExist{.name = u"GetOrderExistFromOpenOrders",
                                .select = CountOpen,
                                .where = u"where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"};
constexpr Definition SellCount{.name = u"GetCountOrdersSellFromOpenOrders",
                               .select = CountOpen,
                               .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND TYPEORDER=:typeorder"};
constexpr Definition BookedTime{.name = u"GetTimeADDOrderbuyBack",
                                .select = u"select DATETIMELOCAL from ORDERBUY",
                                .where = u"where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"};

constexpr Definition UnsoldAmounts{.name = u"GetUnsoldBoughtAmount",
                                   .select = u"select ORDERSELLS from ORDERBUY",
                                   .where = u"where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND SELL=:sell AND "
                                            u"TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND BIRZA=:birza"};

constexpr QStringView Unsold = u"Нет";
constexpr QStringView ByBot = u"ботом";
constexpr QStringView Long = u"long";

// Count, then that many ids; a Null id is passed over (it still counts towards the rows read).
QStringList idsWithoutNull(const Definition& count, const Definition& select, accessor::Params params)
{
    int n = 0;
    if (!accessor::runFrame(count, params, {}, [&](fb::Query& q) { n = q.asInteger(0); }) || n <= 0)
        return {};
    QStringList ids;
    accessor::runFrame(select, params, {}, [&](fb::Query& q) {
        for (int i = 0; i < n && !q.eof(); ++i) {
            if (!q.isNull(0))
                ids.append(q.asString(0));
            q.next();
        }
    });
    return ids;
}

std::int64_t secondsOf(const QString& text)
{
    const std::optional<core::DateTime> value = core::parseDateTime(text.trimmed().toStdString());
    if (!value)
        throw BuyRowTimeError("the booking time of the buy row is no date-time");
    return core::toNaiveMsecs(*value) / 1000;
}

} // namespace

QStringList GetOrderBuyCountBD(const QString& pair, const QString& birza)
{
    if (ActiveBirzaName.get() == u"BINANCE")
        return SortedUniqueIds(idsWithoutNull(OrderBuyCountNoMarket, OrderBuySelectNoMarket,
                                              {{u"valpair", pair},
                                               {u"sell", Unsold},
                                               {u"typerecors", ByBot},
                                               {u"typeposition", Long},
                                               {u"birza", birza},
                                               {u"typeorder", u"market_buy"}}));
    return SortedUniqueIds(idsWithoutNull(
        OrderBuyCount, OrderBuySelect,
        {{u"valpair", pair}, {u"sell", Unsold}, {u"typerecors", ByBot}, {u"typeposition", Long}, {u"birza", birza}}));
}

QStringList GetCurrentBirzaOrderBuy(const QString& pair, const QString& birza)
{
    if (pair.isEmpty())
        return SortedUniqueIds(accessor::readList(CurrentCount, CurrentSelect,
                                                  {{u"type", u"buy"},
                                                   {u"sell", Unsold},
                                                   {u"typerecors", ByBot},
                                                   {u"typeposition", Long},
                                                   {u"birza", birza}}));
    return SortedUniqueIds(accessor::readList(CurrentPairCount, CurrentPairSelect,
                                              {{u"type", u"buy"},
                                               {u"sell", Unsold},
                                               {u"typerecors", ByBot},
                                               {u"typeposition", Long},
                                               {u"birza", birza},
                                               {u"valpair", pair}}));
}

QStringList GetCurrentBirzaOrderBuyOpenOrders(const QString& pair, const QString& birza)
{
    return SortedUniqueIds(accessor::readList(OpenBuyCount, OpenBuySelect,
                                              {{u"typeorder", u"buy"}, {u"valpair", pair}, {u"birza", birza}}));
}

QStringList GetOpenOrdersBuyList(const QString& pair, const QString& birza)
{
    return accessor::readList(BuyListCount, BuyListSelect,
                              {{u"typeorder", u"buy"}, {u"birza", birza}, {u"valpair", pair}});
}

bool GetOrderExistFromOpenOrders(const QString& orderId, const QString& pair, const QString& birza)
{
    return accessor::readExists(OrderExist, {{u"orderid", orderId}, {u"valpair", pair}, {u"birza", birza}});
}

quint16 GetCountOrdersSellFromOpenOrders(const QString& pair, const QString& birza)
{
    return static_cast<quint16>(
        accessor::readCount(SellCount, {{u"valpair", pair}, {u"birza", birza}, {u"typeorder", u"sell"}}));
}

int GetTimeADDOrderbuyBack(const QString& orderId, const QString& pair, const QString& birza)
{
    std::optional<QString> booked;
    const bool read = accessor::runFrame(BookedTime, {{u"orderid", orderId}, {u"valpair", pair}, {u"birza", birza}}, {},
                                         [&](fb::Query& q) {
                                             if (!q.eof() && !q.isNull(0))
                                                 booked = q.asString(0);
                                         });
    if (!read)
        return 1441;
    if (!booked)
        throw BuyRowTimeError("the buy row or its booking time is missing");
    const std::int64_t then = secondsOf(*booked);
    const std::int64_t now = secondsOf(QString::fromStdString(core::GetDate()));
    // Trunc towards zero, as a booking time ahead of the clock gives a negative age.
    return static_cast<int>((now - then) / 60);
}

bool followedUpBuyRow(const QString& orderId, const QString& pair, const QString& birza)
{
    if (GetConfValue(conf::section::core, conf::key::AutoSellOldOrdersHistory, u"false") == u"true")
        return true;
    try {
        return GetTimeADDOrderbuyBack(orderId, pair, birza) <= 1440;
    } catch (const BuyRowTimeError&) {
        return false;
    }
}

double GetUnsoldBoughtAmount(const QString& pair, const QString& birza)
{
    double amount = 0;
    for (const QString& id : GetOrderBuyCountBD(pair, birza)) {
        // Whatever its age: a row the follow-up no longer sells still holds the coins bought with the deposit.
        if (GetOrderExistFromOpenOrders(id, pair, birza))
            continue;
        // An order booked in parts has a row per part.
        const std::optional<std::vector<accessor::Row>> rows =
            accessor::readRows(UnsoldAmounts, {{u"orderid", id},
                                               {u"valpair", pair},
                                               {u"sell", Unsold},
                                               {u"typerecors", ByBot},
                                               {u"typeposition", Long},
                                               {u"birza", birza}});
        for (const accessor::Row& row : rows.value_or(std::vector<accessor::Row>{}))
            amount += numbers::tryParse(row[0].value_or(QString())).value_or(0);
    }
    return amount;
}
