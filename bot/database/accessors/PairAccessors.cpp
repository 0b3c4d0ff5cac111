#include "database/accessors/PairAccessors.h"

#include "database/Accessor.h"
#include "database/accessors/PumpAccessors.h"
#include "services/Numbers.h"

namespace {

using accessor::Definition;
using accessor::SetWise;
using accessor::WherePair;
using Q = TDM::Q;

using accessor::pairSetting;

constexpr QStringView ProcentSellTag = u"функция: GetProcentSell";

constexpr SetWise ProcentSellRows = accessor::pairRows(u"select VALPAIR, PROCENTSELL from VALUTNAYAPARA");
constexpr Definition ProcentSell =
    accessor::readSetWise(pairSetting(u"GetProcentSell", u"select PROCENTSELL from VALUTNAYAPARA"), ProcentSellRows);
constexpr Definition ProcentSellForm =
    pairSetting(u"GetProcentSellForm", u"select PROCENTSELL from VALUTNAYAPARA", Q::QueryFormSelect);
constexpr SetWise HoldOrderSellRows = accessor::pairRows(u"select VALPAIR, HOLDORDERSELL from VALUTNAYAPARA");
constexpr Definition HoldOrderSell = accessor::readSetWise(
    pairSetting(u"GetHoldOrderSell", u"select HOLDORDERSELL from VALUTNAYAPARA"), HoldOrderSellRows);
constexpr SetWise OrderSellBeforeRows = accessor::pairRows(u"select VALPAIR, ORDERSELLBEFORE from VALUTNAYAPARA");
constexpr Definition OrderSellBefore = accessor::readSetWise(
    pairSetting(u"GetOrderSellBefore", u"select ORDERSELLBEFORE from VALUTNAYAPARA"), OrderSellBeforeRows);
constexpr Definition AllowHightProfit = pairSetting(u"GetAllowHightProfit", u"select HIGHTPROFIT from VALUTNAYAPARA");
constexpr SetWise FirstSellRows = accessor::pairRows(u"select VALPAIR, FIRSTSELL from VALUTNAYAPARA");
constexpr Definition FirstSell = accessor::readSetWise(
    pairSetting(u"GetFirstSell", u"select FIRSTSELL from VALUTNAYAPARA", Q::QuerySelect, DbReport::DetailOnly),
    FirstSellRows);
constexpr Definition FirstSellNow =
    pairSetting(u"GetFirstSellNow", u"select FIRSTSELLNOW from VALUTNAYAPARA", Q::QuerySelect, DbReport::DetailOnly);
constexpr Definition FirstSellQuantity = pairSetting(
    u"GetFirstSellQuantity", u"select FIRSTSELLQUANTITY from VALUTNAYAPARA", Q::QuerySelect, DbReport::DetailOnly);
constexpr Definition FirstSellPrice = pairSetting(u"GetFirstSellPrice", u"select FIRSTSELLPRICE from VALUTNAYAPARA",
                                                  Q::QuerySelect, DbReport::DetailOnly);
constexpr SetWise ProcentBuyRows = accessor::pairRows(u"select VALPAIR, PROCENTBUY from VALUTNAYAPARA");
constexpr Definition ProcentBuy =
    accessor::readSetWise(pairSetting(u"GetProcentBuy", u"select PROCENTBUY from VALUTNAYAPARA"), ProcentBuyRows);
constexpr SetWise TradeRows = accessor::pairRows(u"select VALPAIR, TRADE from VALUTNAYAPARA");
constexpr Definition Trade =
    accessor::readSetWise(pairSetting(u"GetTrade", u"select TRADE from VALUTNAYAPARA"), TradeRows);
constexpr SetWise HoldOrderBuyRows = accessor::pairRows(u"select VALPAIR, HOLDORDERBUY from VALUTNAYAPARA");
constexpr Definition HoldOrderBuy =
    accessor::readSetWise(pairSetting(u"GetHoldOrderBuy", u"select HOLDORDERBUY from VALUTNAYAPARA"), HoldOrderBuyRows);
constexpr SetWise MaxOrderBuyRows = accessor::pairRows(u"select VALPAIR, MAXORDERBUY from VALUTNAYAPARA");
constexpr Definition MaxOrderBuy =
    accessor::readSetWise(pairSetting(u"GetMaxOrderBuy", u"select MAXORDERBUY from VALUTNAYAPARA"), MaxOrderBuyRows);
constexpr Definition TimePeriod = pairSetting(u"GetTimePeriod", u"select TIMEPRICE from VALUTNAYAPARA");
constexpr SetWise TypeStrategyRows = accessor::pairRows(u"select VALPAIR, TYPESTRATEGY from VALUTNAYAPARA");
constexpr Definition TypeStrategy =
    accessor::readSetWise(pairSetting(u"GetTypeStrategy", u"select TYPESTRATEGY from VALUTNAYAPARA", Q::QuerySelect,
                                      DbReport::Log, u"функция: GetCurrentSellBirza"),
                          TypeStrategyRows);
constexpr Definition StakanChangeMin =
    pairSetting(u"GetStakanChangeMin", u"select STAKANCHANGEPRICEMIN from VALUTNAYAPARA");
constexpr Definition StakanChangeMinProcent =
    pairSetting(u"GetStakanChangeMinProcent", u"select STAKANCHANGEPRICEMINPROCENT from VALUTNAYAPARA");
constexpr Definition MaxPriceBuyStop =
    pairSetting(u"GetMaxPriceBuyStop", u"select DONOTBUYIFTHEPRICEISHIGH from VALUTNAYAPARA");
constexpr Definition MaxProfitBuyProcent =
    pairSetting(u"GetMaxProfitBuyProcent", u"select MAXPROFITBUY from VALUTNAYAPARA");
constexpr Definition MaxProfitSellProcent =
    pairSetting(u"GetMaxProfitSellProcent", u"select MAXPROFITSELL from VALUTNAYAPARA");
constexpr Definition MaxProfitTime = pairSetting(u"GetMaxProfitTime", u"select MAXPOFITTIME from VALUTNAYAPARA");
constexpr SetWise StopLossRows = accessor::pairRows(u"select VALPAIR, STOPLOSS from VALUTNAYAPARA");
constexpr Definition StopLoss =
    accessor::readSetWise(pairSetting(u"GetStopLoss", u"select STOPLOSS from VALUTNAYAPARA"), StopLossRows);
constexpr Definition StopLossManual =
    pairSetting(u"GetStopLossManual", u"select STOPLOSS from VALUTNAYAPARA", Q::QueryFormSelect, DbReport::MessageBox);
constexpr Definition StopLossProcent = pairSetting(u"GetStopLossProcent", u"select STOPLOSSPROCENT from VALUTNAYAPARA",
                                                   Q::QuerySelect, DbReport::Log, ProcentSellTag);
constexpr Definition StopLossProcentManual =
    pairSetting(u"GetStopLossProcentManual", u"select STOPLOSSPROCENT from VALUTNAYAPARA", Q::QueryFormSelect,
                DbReport::MessageBox);
constexpr Definition StopLossFiks = pairSetting(u"GetStopLossFiks", u"select STOPLOSSFIKS from VALUTNAYAPARA",
                                                Q::QuerySelect, DbReport::Log, ProcentSellTag);
constexpr Definition StopLossFiksManual =
    pairSetting(u"GetStopLossFiksManual", u"select STOPLOSSFIKS from VALUTNAYAPARA", Q::QueryFormSelect,
                DbReport::MessageBox, ProcentSellTag);
constexpr Definition TrailingStop = pairSetting(u"GetTrailingStop", u"select TRAILINGSTOP from VALUTNAYAPARA");
constexpr Definition TrailingStopManual = pairSetting(
    u"GetTrailingStopManual", u"select TRAILINGSTOP from VALUTNAYAPARA", Q::QuerySelect2, DbReport::MessageBox);
constexpr Definition TrailingStopPorog =
    pairSetting(u"GetTrailingStopPorog", u"select TRAILINGSTOPPOROG from VALUTNAYAPARA");
constexpr Definition TrailingStopPorogForm =
    pairSetting(u"GetTrailingStopPorogForm", u"select TRAILINGSTOPPOROG from VALUTNAYAPARA", Q::QueryFormSelect);
constexpr Definition FirstTrailingStopValue =
    pairSetting(u"GetFirstTrailingStopValue", u"select TRAILINGSTOPFIRSTPROCENT from VALUTNAYAPARA");

} // namespace

using accessor::pairBoolean;
using accessor::pairInteger;
using accessor::pairNumber;
using accessor::pairText;

QString GetProcentSell(const QString& pair, const QString& birza)
{
    return pairText(ProcentSell, pair, birza, u"0.65");
}

QString GetProcentSellForm(const QString& pair, const QString& birza)
{
    return pairText(ProcentSellForm, pair, birza, u"0.65");
}

QString GetHoldOrderSell(const QString& pair, const QString& birza)
{
    return pairText(HoldOrderSell, pair, birza, u"0");
}

QString GetOrderSellBefore(const QString& pair, const QString& birza)
{
    return pairText(OrderSellBefore, pair, birza, u"нет");
}

QString GetAllowHightProfit(const QString& pair, const QString& birza)
{
    return pairText(AllowHightProfit, pair, birza, u"нет");
}

bool GetFirstSell(const QString& pair, const QString& birza)
{
    return pairBoolean(FirstSell, pair, birza);
}

bool GetFirstSellNow(const QString& pair, const QString& birza)
{
    return pairBoolean(FirstSellNow, pair, birza);
}

QString GetFirstSellQuantity(const QString& pair, const QString& birza)
{
    return accessor::readDecimalText(FirstSellQuantity, {{u"valpair", pair}, {u"birza", birza}}, u"0");
}

QString GetFirstSellPrice(const QString& pair, const QString& birza)
{
    return accessor::readDecimalText(FirstSellPrice, {{u"valpair", pair}, {u"birza", birza}}, u"0");
}

QString GetProcentBuy(const QString& pair, const QString& birza)
{
    return pairText(ProcentBuy, pair, birza, u"0.35");
}

QString GetTrade(const QString& pair, const QString& birza)
{
    return pairText(Trade, pair, birza, u"0");
}

QString GetHoldOrderBuy(const QString& pair, const QString& birza)
{
    return pairText(HoldOrderBuy, pair, birza, u"0");
}

QString GetMaxOrderBuy(const QString& pair, const QString& birza)
{
    return pairText(MaxOrderBuy, pair, birza, u"1");
}

QString GetTimePeriod(const QString& pair, const QString& birza)
{
    return pairText(TimePeriod, pair, birza, u"180");
}

QString GetTypeStrategy(const QString& pair, const QString& birza)
{
    return pairText(TypeStrategy, pair, birza, u"0");
}

bool GetStakanChangeMin(const QString& pair, const QString& birza)
{
    return pairBoolean(StakanChangeMin, pair, birza);
}

double GetStakanChangeMinProcent(const QString& pair, const QString& birza)
{
    return pairNumber(StakanChangeMinProcent, pair, birza);
}

double GetMaxPriceBuyStop(const QString& pair, const QString& birza)
{
    return pairNumber(MaxPriceBuyStop, pair, birza);
}

int GetMaxProfitBuyProcent(const QString& pair, const QString& birza)
{
    return pairInteger(MaxProfitBuyProcent, pair, birza);
}

int GetMaxProfitSellProcent(const QString& pair, const QString& birza)
{
    return pairInteger(MaxProfitSellProcent, pair, birza);
}

int GetMaxProfitTime(const QString& pair, const QString& birza)
{
    return pairInteger(MaxProfitTime, pair, birza);
}

QString GetStopLoss(const QString& pair, const QString& birza)
{
    return pairText(StopLoss, pair, birza, u"нет");
}

QString GetStopLossManual(const QString& pair, const QString& birza)
{
    return pairText(StopLossManual, pair, birza, u"нет");
}

QString GetStopLossProcent(const QString& pair, const QString& birza)
{
    return pairText(StopLossProcent, pair, birza, u"0");
}

QString GetStopLossProcentManual(const QString& pair, const QString& birza)
{
    return pairText(StopLossProcentManual, pair, birza, u"0");
}

QString GetStopLossFiks(const QString& pair, const QString& birza)
{
    return pairText(StopLossFiks, pair, birza, u"0");
}

QString GetStopLossFiksManual(const QString& pair, const QString& birza)
{
    return pairText(StopLossFiksManual, pair, birza, u"0");
}

QString GetTrailingStop(const QString& pair, const QString& birza)
{
    return pairText(TrailingStop, pair, birza, u"нет");
}

QString GetTrailingStopManual(const QString& pair, const QString& birza)
{
    return pairText(TrailingStopManual, pair, birza, u"нет");
}

double GetTrailingStopPorog(const QString& pair, const QString& birza, bool pumpOrder, const QString& threadName)
{
    if (!pumpOrder)
        return pairNumber(TrailingStopPorog, pair, birza);
    // Each reader releases its pair before the next one runs.
    const QString group = GetPumpGroupRazradnostValPair(threadName, birza, pair);
    QString percent = GetTrailingStopPump(birza, group, threadName);
    return numbers::parse(percent.replace(u'.', u','));
}

double GetTrailingStopPorogForm(const QString& pair, const QString& birza)
{
    return pairNumber(TrailingStopPorogForm, pair, birza);
}

double GetFirstTrailingStopValue(const QString& pair, const QString& birza)
{
    return pairNumber(FirstTrailingStopValue, pair, birza);
}
