#include "trading/booking/OrderBookingHooks.h"

#include "database/Accessor.h"
#include "positions/SoldOrders.h"
#include "positions/StopLoss.h"
#include "services/Guarded.h"
#include "services/Hooks.h"
#include "trading/booking/FreezePair.h"
#include "trading/openorders/BuyOrderCancel.h"

namespace {

Guarded<OrderBookingHooks> bookingHooks;

} // namespace

void setOrderBookingHooks(OrderBookingHooks installed)
{
    bookingHooks.set(std::move(installed));
}

OrderBookingHooks orderBookingHooks()
{
    return bookingHooks.get();
}

QString GetStopLossPriceOrder(const QString& type, const QString& price, const QString& pair, const QString& birza,
                              bool pump, const QString& threadName)
{
    const auto hook = bookingHooks.get().getStopLossPriceOrder;
    return hook ? hook(type, price, pair, birza, pump, threadName)
                : positions::GetStopLossPriceOrder(type, price, pair, birza, pump, threadName);
}

double GetProfitOrderSell(const QString& sellOrderId, const QString& idNumber, const QString& pair,
                          const QString& birza, const QString& threadName)
{
    // The booking reports a sale from the row's own amounts: no window, no price.
    const auto hook = bookingHooks.get().getProfitOrderSell;
    return hook ? hook(sellOrderId, idNumber, pair, birza, threadName)
                : positions::GetProfitOrderSell(sellOrderId, idNumber, pair, birza, threadName, false, {});
}

QString GetProfitOrderSellProcent(const QString& sellOrderId, const QString& idNumber, const QString& pair,
                                  const QString& birza, const QString& threadName)
{
    const auto hook = bookingHooks.get().getProfitOrderSellProcent;
    return hook ? hook(sellOrderId, idNumber, pair, birza, threadName)
                : positions::GetProfitOrderSellProcent(sellOrderId, idNumber, pair, birza, threadName, false, {});
}

void FreezingValutnayaPara(const QString& pair, const QString& birza)
{
    if (const auto hook = bookingHooks.get().freezingValutnayaPara)
        hook(pair, birza);
    else
        pairfreeze::FreezingValutnayaPara(pair, birza);
}

void CancelOrderBuyAfterSell(const QString& pair, const QString& birza, const QString& sellOrderId)
{
    if (const auto hook = bookingHooks.get().cancelOrderBuyAfterSell)
        hook(pair, birza, sellOrderId);
    else
        repurchase::CancelOrderBuyAfterSell(pair, birza, sellOrderId);
}

QString GetPumpStreamPrice(const QString& pair, const QString& birza, const QString& threadName)
{
    const auto hook = bookingHooks.get().getPumpStreamPrice;
    return hook ? hook(pair, birza, threadName) : QString();
}

void OrderCreatePumpPotok(const PumpOrderBooking& order)
{
    if (const auto hook = bookingHooks.get().orderCreatePumpPotok)
        hook(order);
}

void RecordEmulatedOrder(fb::Query& query, const EmulatedOrder& order)
{
    if (const auto hook = bookingHooks.get().recordEmulatedOrder)
        hook(query, order);
    else
        virtualorders::recordOrder(query, order);
}

bool RecordEmulatedOrderAlone(const EmulatedOrder& order, const DbFailureSite& site)
{
    return accessor::runRoutine(TDM::Q::QueryUpdate, site, [&](fb::Query& q, fb::Transaction& t) {
        if (!t.active())
            t.startTransaction();
        RecordEmulatedOrder(q, order);
        if (t.active())
            t.commit();
    });
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("GetPumpStreamPrice", [] { return static_cast<bool>(bookingHooks.get().getPumpStreamPrice); }) &&
    hookroll::enrol("OrderCreatePumpPotok", [] { return static_cast<bool>(bookingHooks.get().orderCreatePumpPotok); });

} // namespace
