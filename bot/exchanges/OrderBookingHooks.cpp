/*
 * Forwards order-booking calls to functions installed at run time, so the callers need no link to
 * the code that does the booking. The installed set sits in one guarded object; each call copies
 * its function out and invokes the copy. Until a function is installed its call does nothing or
 * gives a neutral answer.
 */
#include "exchanges/OrderBookingHooks.h"

#include "database/Accessor.h"
#include "services/Guarded.h"

namespace {

Guarded<OrderBookingHooks> hooks;

} // namespace

// Replaces the whole set: a function left empty in the new one returns to its neutral answer, even
// if it was installed before.
void setOrderBookingHooks(OrderBookingHooks installed)
{
    hooks.set(std::move(installed));
}

OrderBookingHooks orderBookingHooks()
{
    return hooks.get();
}

QString GetStopLossPriceOrder(const QString& type, const QString& price, const QString& pair, const QString& birza,
                              bool pump, const QString& threadName)
{
    // Works on a copy, so replacing the set during the call does not pull the function away from
    // under it.
    const auto hook = hooks.get().getStopLossPriceOrder;
    return hook ? hook(type, price, pair, birza, pump, threadName) : QStringLiteral("0");
}

double GetProfitOrderSell(const QString& sellOrderId, const QString& idNumber, const QString& pair,
                          const QString& birza, const QString& threadName)
{
    const auto hook = hooks.get().getProfitOrderSell;
    return hook ? hook(sellOrderId, idNumber, pair, birza, threadName) : 0.0;
}

QString GetProfitOrderSellProcent(const QString& sellOrderId, const QString& idNumber, const QString& pair,
                                  const QString& birza, const QString& threadName)
{
    const auto hook = hooks.get().getProfitOrderSellProcent;
    return hook ? hook(sellOrderId, idNumber, pair, birza, threadName) : QStringLiteral("0");
}

void FreezingValutnayaPara(const QString& pair, const QString& birza)
{
    if (const auto hook = hooks.get().freezingValutnayaPara)
        hook(pair, birza);
}

void CancelOrderBuyAfterSell(const QString& pair, const QString& birza, const QString& sellOrderId)
{
    if (const auto hook = hooks.get().cancelOrderBuyAfterSell)
        hook(pair, birza, sellOrderId);
}

QString GetPumpStreamPrice(const QString& pair, const QString& birza, const QString& threadName)
{
    const auto hook = hooks.get().getPumpStreamPrice;
    return hook ? hook(pair, birza, threadName) : QString();
}

void OrderCreatePumpPotok(const PumpOrderBooking& order)
{
    if (const auto hook = hooks.get().orderCreatePumpPotok)
        hook(order);
}

// Writes through the caller's query and leaves the commit to the caller, so the record can join a
// larger transaction.
void RecordEmulatedOrder(fb::Query& query, const EmulatedOrder& order)
{
    if (const auto hook = hooks.get().recordEmulatedOrder)
        hook(query, order);
}

// Gives the record a transaction of its own, for callers that have none open. Success means the
// routine ran without a failure; with no hook installed it still commits, having recorded nothing.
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
