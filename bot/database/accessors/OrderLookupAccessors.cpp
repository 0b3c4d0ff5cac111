#include "database/accessors/OrderLookupAccessors.h"

#include "database/Accessor.h"
#include "services/TextHelpers.h"
#include "services/views/UiBridge.h"

namespace {

using accessor::banded;
using accessor::Definition;
using accessor::SetWise;
using Q = TDM::Q;

constexpr QStringView ByBot = u"ботом";
constexpr QStringView Long = u"long";

constexpr Definition FirstSellOrder{.name = u"GetFirstSellOrder",
                                    .select = u"select FIRSTSELL from ORDERBUY",
                                    .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERIDSELL=:orderid"};
// The plain path on QuerySelect2; with the pump flag the band pair, its failure the pump log's detail line alone.
constexpr Definition IDNumberBuy{.name = u"GetIDNumberBuy",
                                 .select = u"select IDNUMBER from ORDERBUY",
                                 .where = u"where VALUTNAYAPARA=:valpair AND ORDERID=:orderid AND QUANTITY=:quantity "
                                          u"AND TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND "
                                          u"BIRZA=:birza",
                                 .pair = Q::QuerySelect2,
                                 .bandPairs = true,
                                 .bandReport = DbReport::PumpDetailOnly,
                                 .bandSeparator = u". "};
// Every failure goes to the pump log; on the plain pair the line begins with the separator alone.
constexpr Definition IDNumberOpenOrders{.name = u"GetIDNumberOpenOrders",
                                        .select = u"select IDNUMBER from OPENORDERS",
                                        .where = u"where VALUTNAYAPARA=:valpair AND ORDERID=:orderid AND BIRZA=:birza",
                                        .report = DbReport::PumpDetailOnly,
                                        .bandPairs = true,
                                        .bandReport = DbReport::PumpDetailOnly,
                                        .bandSeparator = u". ",
                                        .plainSeparator = true};
constexpr Definition IDBuy = banded(u"GetIDBuy", u"select ORDERID from ORDERBUY",
                                    u"where VALUTNAYAPARA=:valpair AND ORDERIDSELL=:idsell AND BIRZA=:birza");
constexpr QStringView NumberIDBDSelect = u"select IDNUMBER from ORDERBUY";
constexpr QStringView NumberIDBDWhere =
    u"where VALUTNAYAPARA=:valpair AND ORDERIDSELL=:orderid AND TYPEPOSITION=:typeposition AND BIRZA=:birza";
constexpr Definition NumberIDBDOfOrderSell = banded(u"GetNumberIDBDOfOrderSell", NumberIDBDSelect, NumberIDBDWhere);
constexpr Definition NumberIDBDOfOrderSellWindow{.name = u"GetNumberIDBDOfOrderSell",
                                                 .select = NumberIDBDSelect,
                                                 .where = NumberIDBDWhere,
                                                 .pair = Q::QueryFormSelect};
constexpr Definition IDNumberBuyDouble{
    .name = u"GetIDNumberBuyDouble",
    .select = u"select IDNUMBER from ORDERBUY",
    .where = u"where VALUTNAYAPARA=:valpair AND ORDERID=:orderid AND QUANTITY=:quantity AND PRICE=:price AND "
             u"SELL=:sell AND TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND BIRZA=:birza"};
constexpr Definition ProcentSellNumberID{.name = u"GetProcentSellNumberID",
                                         .select = u"select PROCENTSELL from ORDERBUY",
                                         .where = u"where IDNUMBER=:idnum AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"};
constexpr Definition OrderMinSellPrice =
    banded(u"GetOrderMinSellPrice", u"select SUMMASELL from ORDERBUY",
           u"where IDNUMBER=:id AND VALUTNAYAPARA=:valpair AND TYPERECORDS=:typerecors AND "
           u"TYPEPOSITION=:typeposition AND BIRZA=:birza");
constexpr Definition DepoAmount{
    .name = u"GetDepoAmount",
    .select = u"select ORDERSELLS from ORDERBUY",
    .where = u"where (ORDERID=:id OR ORDERIDSELL=:id) AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"};
constexpr Definition OrderSellsByBuy = banded(u"GetOrderSells", u"select ORDERSELLS from ORDERBUY",
                                              u"where VALUTNAYAPARA=:valpair AND ORDERID=:id AND BIRZA=:birza");
constexpr Definition OrderSellsBySell = banded(u"GetOrderSells", u"select ORDERSELLS from ORDERBUY",
                                               u"where VALUTNAYAPARA=:valpair AND ORDERIDSELL=:id AND BIRZA=:birza");
constexpr Definition StartBuyPriceOrder{.name = u"GetStartBuyPriceOrder",
                                        .select = u"select STARTORDERBUYPRICE from ORDERBUY",
                                        .where = u"where VALUTNAYAPARA=:valpair AND ORDERID=:id AND BIRZA=:birza"};
constexpr Definition QuantityBuyByOrder{.name = u"GetQuantityBuy",
                                        .select = u"select QUANTITY from ORDERBUY",
                                        .where = u"where VALUTNAYAPARA=:valpair AND ORDERID=:id AND BIRZA=:birza"};
constexpr Definition QuantityBuyByNumber{.name = u"GetQuantityBuy",
                                         .select = u"select QUANTITY from ORDERBUY",
                                         .where = u"where VALUTNAYAPARA=:valpair AND IDNUMBER=:idnum AND BIRZA=:birza",
                                         .pair = Q::QueryFormSelect};
constexpr Definition OpenOrdersType{.name = u"GetOpenOrdersType",
                                    .select = u"select TYPEORDER from OPENORDERS",
                                    .where = u"where ORDERID=:orderid AND BIRZA=:birza AND VALUTNAYAPARA=:valpair",
                                    .report = DbReport::DetailOnly};
constexpr Definition OrderIDSell{.name = u"GetOrderIDSell",
                                 .select = u"select ORDERIDSELL from ORDERBUY",
                                 .where = u"where IDNUMBER=:idnumer AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"};
constexpr SetWise ExistTrashOrderRows{.select = u"select VALUTNAYAPARA, ORDERID, count(ORDERID) from TRASH_ORDERS",
                                      .where = u"where BIRZA=:birza AND ORDER_EXECUTED=:executed",
                                      .groupBy = u"group by VALUTNAYAPARA, ORDERID",
                                      .keys = {u"valpar", u"orderid"},
                                      .expectedColumn = u"ORDERID"};
constexpr Definition ExistTrashOrder{
    .name = u"GetExistTrashOrder",
    .select = u"select count(ORDERID) from TRASH_ORDERS",
    .where = u"where VALUTNAYAPARA=:valpar AND BIRZA=:birza AND ORDERID=:orderid AND ORDER_EXECUTED=:executed",
    .setWise = &ExistTrashOrderRows};
// Every table that books an exchange's order id, whatever the strategy: the pump's rows outlive their ORDERBUY row,
// and the long orders taken into a short or filled below the minimum have none.
constexpr Definition OrderIdBooked{
    .name = u"GetExistOrderIdBooked",
    .select = u"select count(*) from RDB$DATABASE",
    .where = u"where exists (select 1 from ORDERBUY where BIRZA=:birza AND (ORDERID=:orderid OR ORDERIDSELL=:orderid)) "
             u"OR exists (select 1 from ORDERBUYPUMP where BIRZA=:birza AND (ORDERID=:orderid OR ORDERIDSELL=:orderid)) "
             u"OR exists (select 1 from ORDERBUYSHORT where BIRZA=:birza AND ORDERID=:orderid) "
             u"OR exists (select 1 from ORDERSSHORTCURRENT where BIRZA=:birza AND ORDERID=:orderid) "
             u"OR exists (select 1 from MINIMAL where BIRZA=:birza AND ORDERID=:orderid) "
             u"OR exists (select 1 from TRASH_ORDERS where BIRZA=:birza AND ORDERID=:orderid)"};
constexpr Definition OrderSellExistManual{.name = u"GetOrderSellExistManual",
                                          .select = u"select count(ORDERIDSELL) from ORDERBUY",
                                          .where =
                                              u"where ORDERIDSELL=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza",
                                          .pair = Q::QueryFormSelect,
                                          .report = DbReport::MessageBox};
constexpr Definition LastOrderBuyID{.name = u"GetLastOrderBuyID",
                                    .select = u"select IDNUMBER from ORDERBUY",
                                    .orderBy = u"order by IDNUMBER DESC",
                                    .report = DbReport::DetailOnly};
// The box comes after the detail line and the rollback, so the frame writes the detail alone and the caller shows it.
constexpr Definition OrderProcentSellManual{.name = u"GetOrderProcentSellManual",
                                            .select = u"select PROCENTSELL from ORDERBUY",
                                            .where = u"where ORDERID=:id AND BIRZA=:birza AND VALUTNAYAPARA=:valpair",
                                            .pair = Q::QueryManualEditSellOrder,
                                            .report = DbReport::DetailOnly};
constexpr QStringView WhereOpenSell = u"where TYPEORDER=:typeorder AND VALUTNAYAPARA=:valpair AND BIRZA=:birza";
constexpr Definition OpenSellCount{.name = u"GetCurrentBirzaOrderSellOpenOrders",
                                   .select = u"select count(ORDERID) from OPENORDERS",
                                   .where = WhereOpenSell};
constexpr Definition OpenSellSelect{
    .name = u"GetCurrentBirzaOrderSellOpenOrders", .select = u"select ORDERID from OPENORDERS", .where = WhereOpenSell};
constexpr Definition OrderIDSTRING{.name = u"GetOrderIDSTRING",
                                   .select = u"select ORDERIDSTRING from ORDERID_STRING",
                                   .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERID=:orderid"};

// The pair as stored: callers holding the exchange's "BTC_USDT" form find "BTC/USDT".
QString storedPair(const QString& pair)
{
    return QString(pair).replace(u'_', u'/');
}

// The written forms of a quantity tried in turn: as given, then with one to seven more zeros (after a point when
// it has none). Rows keep the quantity as the exchange wrote it.
QStringList quantityForms(const QString& quantity)
{
    const bool hasPoint = quantity.contains(u'.');
    QStringList forms{quantity};
    for (int zeros = 1; zeros <= 7; ++zeros)
        forms.append((hasPoint ? quantity : quantity + u'.') + QString(zeros, u'0'));
    return forms;
}

} // namespace

bool GetFirstSellOrder(const QString& pair, const QString& birza, const QString& orderIdSell)
{
    return accessor::readBoolean(FirstSellOrder, {{u"valpair", pair}, {u"birza", birza}, {u"orderid", orderIdSell}});
}

QString GetIDNumberBuy(const QString& pair, const QString& orderId, const QString& quantity, const QString& birza,
                       bool pump, const QString& threadName)
{
    auto attempt = [&](const QString& form, QStringView name) {
        return accessor::readText(IDNumberBuy,
                                  {{u"valpair", pair},
                                   {u"orderid", orderId},
                                   {u"quantity", form},
                                   {u"typerecors", ByBot},
                                   {u"typeposition", Long},
                                   {u"birza", birza}},
                                  u"0", name);
    };
    if (pump)
        return threadName.isEmpty() ? QString() : attempt(quantity, threadName);

    const QStringList forms = quantityForms(quantity);
    for (qsizetype i = 0; i < forms.size(); ++i) {
        const QString found = attempt(forms[i], {});
        if (found.isEmpty()) // a failure: the miss before it stands
            return i == 0 ? QString() : QStringLiteral("0");
        if (found != u"0")
            return found;
    }
    return QStringLiteral("0");
}

QString GetIDNumberOpenOrders(const QString& pair, const QString& orderId, const QString& birza,
                              const QString& threadName)
{
    return accessor::readText(IDNumberOpenOrders, {{u"valpair", pair}, {u"orderid", orderId}, {u"birza", birza}}, u"0",
                              threadName);
}

QString GetIDBuy(const QString& pair, const QString& orderIdSell, const QString& birza, const QString& threadName)
{
    return accessor::readText(IDBuy, {{u"valpair", pair}, {u"idsell", orderIdSell}, {u"birza", birza}}, u"0",
                              threadName);
}

QString GetNumberIDBDOfOrderSell(const QString& pair, const QString& orderIdSell, const QString& typePosition,
                                 const QString& birza, const QString& threadName, bool window)
{
    const QString stored = storedPair(pair);
    const accessor::Params params{
        {u"valpair", stored}, {u"orderid", orderIdSell}, {u"typeposition", typePosition}, {u"birza", birza}};
    if (window)
        return accessor::readText(NumberIDBDOfOrderSellWindow, params, u"0");
    return accessor::readText(NumberIDBDOfOrderSell, params, u"0", threadName);
}

QString GetIDNumberBuyDouble(const QString& pair, const QString& orderId, const QString& quantity, const QString& price,
                             const QString& birza)
{
    return accessor::readText(IDNumberBuyDouble,
                              {{u"valpair", storedPair(pair)},
                               {u"orderid", orderId},
                               {u"quantity", quantity},
                               {u"price", price},
                               {u"sell", u"Нет"},
                               {u"typerecors", ByBot},
                               {u"typeposition", Long},
                               {u"birza", birza}},
                              u"0");
}

double GetProcentSellNumberID(const QString& idNumber, const QString& pair, const QString& birza)
{
    return accessor::readNumber(ProcentSellNumberID, {{u"idnum", idNumber}, {u"valpair", pair}, {u"birza", birza}});
}

QString GetOrderMinSellPrice(const QString& idNumber, const QString& pair, const QString& typePosition,
                             const QString& birza, const QString& threadName)
{
    return accessor::readText(OrderMinSellPrice,
                              {{u"id", idNumber},
                               {u"valpair", pair},
                               {u"typerecors", ByBot},
                               {u"typeposition", typePosition},
                               {u"birza", birza}},
                              u"0", threadName);
}

double GetDepoAmount(const QString& orderId, const QString& pair, const QString& birza)
{
    return accessor::readNumber(DepoAmount, {{u"id", orderId}, {u"valpair", pair}, {u"birza", birza}});
}

double GetOrderSells(const QString& pair, const QString& orderId, const QString& birza, const QString& orderKind,
                     const QString& threadName)
{
    const Definition& def = orderKind == u"buy" ? OrderSellsByBuy : OrderSellsBySell;
    return accessor::readNumber(def, {{u"valpair", pair}, {u"id", orderId}, {u"birza", birza}}, threadName);
}

double GetStartBuyPriceOrder(const QString& pair, const QString& orderId, const QString& birza)
{
    if (orderId.isEmpty() || orderId == u"0")
        return 0;
    return accessor::readNumber(StartBuyPriceOrder, {{u"valpair", pair}, {u"id", orderId}, {u"birza", birza}});
}

double GetQuantityBuy(const QString& pair, const QString& id, const QString& birza, bool byIdNumber)
{
    if (byIdNumber)
        return accessor::readNumber(QuantityBuyByNumber, {{u"valpair", pair}, {u"idnum", id}, {u"birza", birza}});
    return accessor::readNumber(QuantityBuyByOrder, {{u"valpair", pair}, {u"id", id}, {u"birza", birza}});
}

QString GetOpenOrdersType(const QString& orderId, const QString& pair, const QString& birza)
{
    return accessor::readText(OpenOrdersType, {{u"orderid", orderId}, {u"birza", birza}, {u"valpair", pair}}, u"null");
}

QString GetOrderIDSell(const QString& idNumber, const QString& pair, const QString& birza)
{
    return accessor::readText(OrderIDSell, {{u"idnumer", idNumber}, {u"valpair", pair}, {u"birza", birza}}, u"0");
}

bool GetExistTrashOrder(const QString& pair, const QString& birza, const QString& orderId)
{
    return accessor::readExists(ExistTrashOrder,
                                {{u"valpar", pair}, {u"birza", birza}, {u"orderid", orderId}, {u"executed", u"FALSE"}});
}

bool GetOrderSellExistManual(const QString& orderIdSell, const QString& pair, const QString& birza)
{
    return accessor::readExists(OrderSellExistManual,
                                {{u"orderid", orderIdSell}, {u"valpair", pair}, {u"birza", birza}});
}

int GetLastOrderBuyID()
{
    return accessor::readInteger(LastOrderBuyID, {});
}

QString GetOrderProcentSellManual(const QString& orderId, const QString& pair, const QString& birza)
{
    QString result;
    const bool ok =
        accessor::runFrame(OrderProcentSellManual, {{u"id", orderId}, {u"birza", birza}, {u"valpair", pair}}, {},
                           [&](const fb::Query& q) { result = q.isNull(0) ? QStringLiteral("0") : q.asString(0); });
    if (ok)
        return result;
    uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"), QStringLiteral("Ошибка"),
                          UiBridge::Icon::Error);
    return {};
}

QStringList GetCurrentBirzaOrderSellOpenOrders(const QString& pair, const QString& birza)
{
    return SortedUniqueIds(accessor::readList(OpenSellCount, OpenSellSelect,
                                              {{u"typeorder", u"sell"}, {u"valpair", pair}, {u"birza", birza}}));
}

QString GetOrderIDSTRING(const QString& pair, const QString& orderId, const QString& birza)
{
    return accessor::readText(OrderIDSTRING, {{u"valpair", pair}, {u"birza", birza}, {u"orderid", orderId}}, u"null");
}

bool GetExistOrderIdBooked(const QString& birza, const QString& orderId)
{
    return accessor::read<int>(OrderIdBooked, {{u"birza", birza}, {u"orderid", orderId}}, {}, 1,
                               [](const fb::Query& q) { return q.asInteger(0); }) != 0;
}
