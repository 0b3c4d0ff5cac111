#pragma once
// The books of a band's pump orders, called by the order routine in place of its own booking: the market buy (its
// ORDERBUY and ORDERBUYPUMP rows, the buy line and announcement, the pair's PUMP row marked bought), the sell order
// placed for it and each trailing move of that order, and the market sale that ends the band's pump.
// The calling thread (a band's pump thread, or the trading thread without a thread name); each band books on its own
// query pair and keeps nothing between calls.

#include <QtCore/qstring.h>

struct PumpOrderBooking;

namespace pump {

// A thread name other than the five bands' books nothing; after a market sale it still ends the pair's pump.
void OrderCreatePumpPotok(const PumpOrderBooking& order);
// Marks the pair's PUMP row as bought by the band; another thread name does nothing.
void TablePumpOrderBuyEnabled(const QString& threadName, const QString& pair, const QString& birza);

// Gives the order routine this booking (its orderCreatePumpPotok hook); its other hooks stay as installed.
void installPumpBookingHooks();

} // namespace pump
