#include "trading/booking/StopLossCheck.h"

#include <QtCore/qset.h>

#include <mutex>

#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "exchanges/ApiResend.h"
#include "positions/StopLoss.h"
#include "positions/StopLossCommon.h"
#include "positions/shorts/ShortClose.h"
#include "positions/shorts/ShortCycle.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/log/OnceLines.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/booking/StopLossBookkeeping.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderDescription.h"

namespace stoploss {

namespace {

using namespace positions::detail;

bool stopRequested()
{
    return tradingInterrupted();
}

QString core(QStringView key, QStringView defaultValue)
{
    return GetConfValue(conf::section::core, key, defaultValue);
}

// The orders whose stop-loss sale is under way on some thread; a second parse that meets one leaves it alone.
std::mutex salesMutex;
QSet<QString> salesUnderWay;

class SaleClaim
{
public:
    SaleClaim(const QString& birza, const QString& orderId) : m_key(birza + u'|' + orderId)
    {
        std::lock_guard lock(salesMutex);
        m_owned = !salesUnderWay.contains(m_key);
        if (m_owned)
            salesUnderWay.insert(m_key);
    }
    ~SaleClaim()
    {
        if (!m_owned)
            return;
        std::lock_guard lock(salesMutex);
        salesUnderWay.remove(m_key);
    }
    SaleClaim(const SaleClaim&) = delete;
    SaleClaim& operator=(const SaleClaim&) = delete;
    bool owned() const { return m_owned; }

private:
    QString m_key;
    bool m_owned = false;
};

// Market orders at price "0" are allowed only while the stop-loss sale runs, whichever way it ends.
class MarketOrderScope
{
public:
    MarketOrderScope() { MarketOrderActive = true; }
    ~MarketOrderScope() { MarketOrderActive = false; }
    MarketOrderScope(const MarketOrderScope&) = delete;
    MarketOrderScope& operator=(const MarketOrderScope&) = delete;
};

enum class Pass { Fixed, Percent };

// Cancels the sell order and sells its quantity at market; true ends the parse.
bool stopLossSale(const StopLossStepOrder& o, Pass pass, bool frozen, const QString& current, double stop)
{
    const SaleClaim claim(o.exchange, o.orderId);
    if (!claim.owned())
        return false;
    // A cancel the exchange refused a moment ago is not sent again for a minute: its lines were written when it was
    // refused, and repeating them every pass would tell of cancels that never went out.
    const bool cancelHeld = exchanges::heldCancelRefusal(o.exchange, o.pair, o.orderId).has_value();
    if (!cancelHeld)
        AddLogFileOnly(QStringLiteral("STOP LOSS Активация! Цена покупки по бирже %1 %2, цена StopLoss валютной пары "
                                      "%3 %4 %2"),
                       {current, quoteOf(o.pair), o.pair, price8(stop)});

    CancelConfirmStep cancel;
    cancel.orderId = o.orderId;
    cancel.pair = o.pair;
    cancel.birza = o.exchange;
    cancel.deleteOpenOrder = true;
    for (exchanges::ResendLoop* loop : {&cancel.cancelLoop, &cancel.statusLoop}) {
        loop->pause = http::Wait::SpeedDelay;
        loop->stop = stopRequested;
        loop->stopBeforeFirst = true;
        loop->counter = &CountErrorAPI;
    }
    cancel.stopBeforeStatus = stopRequested;
    const CancelConfirmResult cancelled = cancelAndConfirmOrder(cancel);
    if (cancelled.stopped || (!cancelled.confirmed && stopRequested()))
        return true;
    // Only a cancel the exchange confirmed frees the coins: an unanswered one may leave the sell order open.
    if (!cancelled.confirmed) {
        if (!cancelHeld)
            AddLog(QStringLiteral("ОШИБКА! не удалось отменить ордер %1\r\n%2"), {o.orderId, cancelled.answer});
        return false;
    }

    const QString figures =
        GetHoldOrderBuyExtended(o.pair, o.orderId, QStringLiteral("sell"), QStringLiteral("long"), o.exchange, {});
    const QString idNumber = GetNumberIDBDOfOrderSell(o.pair, o.orderId, QStringLiteral("long"), o.exchange);
    StopLossUpdateHystoryOrder(o.orderId, o.exchange, false, {});
    if (frozen)
        AddLog(QStringLiteral("STOP LOSS! Отмена ордера %1%2 (в настройке установлен параметр \"Разрешить продажу "
                              "StopLoss даже если пара в заморозке\")"),
               {o.orderId, figures});
    else
        AddLog(QStringLiteral("STOP LOSS! Отмена ордера %1%2"), {o.orderId, figures});

    const MarketOrderScope market;
    exchanges::ResendLoop sale;
    sale.pass = [&] {
        exchanges::PassOutcome placed;
        OrderCreate(o.exchange, o.pair, o.quantity, QStringLiteral("0"), QStringLiteral("market_sell"), idNumber, {},
                    {}, QStringLiteral("long"), false, false, false, {}, false, false, false, false, &placed);
        return placed;
    };
    sale.pause = http::Wait::SpeedDelay;
    sale.stop = stopRequested;
    sale.stopBeforeFirst = true;
    sale.counter = &CountErrorAPIOrder;
    sale.resetOnSuccess = false;
    const bool sold = exchanges::resendApi(sale);
    CountErrorAPIOrder = 0;
    if (!sold && stopRequested())
        return true;

    if (pass == Pass::Fixed && !frozen) {
        const QString label = PriceBoard::rowName(o.pair);
        if (priceBoard().contains(label))
            priceBoard().setColour(label, 0);
    }
    // A sale at a loss is told and the pair frozen once, by the market sale's booking (at a profit of 0 or less).
    return false;
}

// One pass: the trailing step above the stored stop price, the sale at or below it; true ends the parse.
bool stopCheck(const StopLossStepOrder& o, Pass pass, bool frozen)
{
    const double stop = GetStopLossCurrentBuy(o.orderId, o.pair, o.exchange);
    const QString current = GetCurrentBuyBirza(o.pair, o.exchange);
    if (current == u"0") {
        AddLog(QStringLiteral("ОШИБКА! По валютной паре %1 текущая цена покупки равна 0. Пропуск проверки StopLoss"),
               {o.pair});
        return false;
    }
    if (isZero(stop))
        return false;
    if (greater(amount(current), stop)) {
        if (GetTrailingStop(o.pair, o.exchange) == u"да")
            positions::TrailingStopCheckOrder(o.orderId, o.pair, o.exchange, false, {}, {});
        return false;
    }
    return stopLossSale(o, pass, frozen, current, stop);
}

bool stopPasses(const StopLossStepOrder& o, bool frozen)
{
    if (GetStopLossProcent(o.pair, o.exchange) != u"0" && stopCheck(o, Pass::Percent, frozen))
        return true;
    if (GetStopLossFiks(o.pair, o.exchange) != u"0" && stopCheck(o, Pass::Fixed, frozen))
        return true;
    return false;
}

void shortSwitch(const StopLossStepOrder& o)
{
    if (!::GetExistOrderShort(o.pair, o.exchange, false))
        return;
    const QString idShort = GetIdShort(o.pair, o.exchange);
    if (!positions::GetShortToLongSwitch(o.pair, o.exchange, idShort))
        return;
    positions::ShortDisableActiveLongWithTrailing(o.pair, idShort, o.exchange);
    ShortJustActivated = false;
    OpenOrdersClear(o.pair);
    reloadOpenOrdersGrid(o.exchange);
}

// A bot sell with the pair's stop loss on that belongs to no pump and to no active short. On YoBit, which takes no
// market order, the stop loss counts as off (said once a working period): its sale would only cancel the sell.
bool stopLossSell(const StopLossStepOrder& o)
{
    if (o.type != u"sell" || GetStopLoss(o.pair, o.exchange) != u"да" || o.pump ||
        ::GetExistOrderShort(o.pair, o.exchange, false))
        return false;
    if (o.exchange != u"YOBIT")
        return true;
    if (oncelines::firstTime(QStringLiteral("yobit-stoploss|") + o.pair))
        AddLog(QStringLiteral("Биржа YOBIT не поддерживает рыночные ордера: StopLoss валютной пары %1 не выполняется"),
               {o.pair});
    return false;
}

} // namespace

bool StopLossCheckOpenOrder(const StopLossStepOrder& o)
{
    if (PairLoaded.load()) {
        if (o.pair == SelectedValPair.get() && !o.pump && !::GetExistOrderShort(o.pair, o.exchange, false))
            positions::EditValPairUpdateStopLoss(o.type, GetOrderBuyPrice(o.pair, o.orderId, o.exchange, 2), o.orderId,
                                                 o.pair, o.exchange);
        return false;
    }
    if (GetNotBuy(o.pair, o.exchange) == u"да") {
        if (core(conf::key::StopLossFreez, u"false") != u"true")
            return false;
        if (o.type != u"sell") {
            shortSwitch(o);
            return false;
        }
        return stopLossSell(o) && stopPasses(o, true);
    }
    if (o.type != u"sell")
        return false;
    if (stopLossSell(o))
        return stopPasses(o, false);
    shortSwitch(o);
    return false;
}

} // namespace stoploss
