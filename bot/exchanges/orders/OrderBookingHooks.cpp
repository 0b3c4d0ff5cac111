#include "exchanges/orders/OrderBookingHooks.h"

#include "database/Accessor.h"
#include "services/Guarded.h"
#include "services/Hooks.h"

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
    return hook ? hook(type, price, pair, birza, pump, threadName) : QStringLiteral("0");
}

double GetProfitOrderSell(const QString& sellOrderId, const QString& idNumber, const QString& pair,
                          const QString& birza, const QString& threadName)
{
    const auto hook = bookingHooks.get().getProfitOrderSell;
    return hook ? hook(sellOrderId, idNumber, pair, birza, threadName) : 0.0;
}

QString GetProfitOrderSellProcent(const QString& sellOrderId, const QString& idNumber, const QString& pair,
                                  const QString& birza, const QString& threadName)
{
    const auto hook = bookingHooks.get().getProfitOrderSellProcent;
    return hook ? hook(sellOrderId, idNumber, pair, birza, threadName) : QStringLiteral("0");
}

void FreezingValutnayaPara(const QString& pair, const QString& birza)
{
    if (const auto hook = bookingHooks.get().freezingValutnayaPara)
        hook(pair, birza);
}

void CancelOrderBuyAfterSell(const QString& pair, const QString& birza, const QString& sellOrderId)
{
    if (const auto hook = bookingHooks.get().cancelOrderBuyAfterSell)
        hook(pair, birza, sellOrderId);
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
    hookroll::enrol("GetStopLossPriceOrder",
                    [] { return static_cast<bool>(bookingHooks.get().getStopLossPriceOrder); }) &&
    hookroll::enrol("GetProfitOrderSell", [] { return static_cast<bool>(bookingHooks.get().getProfitOrderSell); }) &&
    hookroll::enrol("GetProfitOrderSellProcent",
                    [] { return static_cast<bool>(bookingHooks.get().getProfitOrderSellProcent); }) &&
    hookroll::enrol("FreezingValutnayaPara",
                    [] { return static_cast<bool>(bookingHooks.get().freezingValutnayaPara); }) &&
    hookroll::enrol("CancelOrderBuyAfterSell",
                    [] { return static_cast<bool>(bookingHooks.get().cancelOrderBuyAfterSell); }) &&
    hookroll::enrol("GetPumpStreamPrice", [] { return static_cast<bool>(bookingHooks.get().getPumpStreamPrice); }) &&
    hookroll::enrol("OrderCreatePumpPotok",
                    [] { return static_cast<bool>(bookingHooks.get().orderCreatePumpPotok); }) &&
    hookroll::enrol("RecordEmulatedOrder", [] { return static_cast<bool>(bookingHooks.get().recordEmulatedOrder); });

} // namespace
