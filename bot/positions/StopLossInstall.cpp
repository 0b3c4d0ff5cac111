/*
 * Connects the stop-loss and sold-order routines to the order booking and to the open-order
 * parsing, which call them through hook sets. Each set is fetched, changed in a few members and
 * stored again, so hooks that others have put there stay in place.
 */
#include "exchanges/orders/OrderBookingHooks.h"
#include "positions/SoldOrders.h"
#include "positions/StopLoss.h"
#include "trading/openorders/OpenOrdersParsing.h"

namespace positions {

void installStopLossTrailing()
{
    OrderBookingHooks booking = orderBookingHooks();
    booking.getStopLossPriceOrder = &GetStopLossPriceOrder;
    // The booking reports a sale from the row's own amounts: no window, no price.
    booking.getProfitOrderSell = [](const QString& sellOrderId, const QString& idNumber, const QString& pair,
                                    const QString& birza, const QString& threadName) {
        // The hook has five parameters and the routine seven; the lambda supplies the last two,
        // which is why no plain function pointer is used here.
        return GetProfitOrderSell(sellOrderId, idNumber, pair, birza, threadName, false, {});
    };
    booking.getProfitOrderSellProcent = [](const QString& sellOrderId, const QString& idNumber, const QString& pair,
                                           const QString& birza, const QString& threadName) {
        return GetProfitOrderSellProcent(sellOrderId, idNumber, pair, birza, threadName, false, {});
    };
    setOrderBookingHooks(std::move(booking));

    OpenOrdersHooks parse = openOrdersHooks();
    parse.getTrailingStopActivationPrice = &GetTrailingStopActivationPrice;
    parse.getStopLossProfitProcentView = &GetStopLossProfitProcentView;
    setOpenOrdersHooks(std::move(parse));
}

} // namespace positions
