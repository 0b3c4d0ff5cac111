#pragma once
// The price and quantity of a new buy: the limit price a percent below the market, the largest quantity with eight
// decimals that an amount pays for, and the quantity a re-purchase may still buy within the pair's deposit.
// Prices and quantities are texts with "."; texts that are no numbers throw numbers::NumberFormatError.
// The trading thread; the reads go through the accessors (Accessor.h).

#include <QtCore/qstring.h>

// The buy price ValPairProcentBuy percent below the buy price (the pair's TIMEPRICE "0") or below the mean of the buy
// and the sell price, cut to the pair's price decimals where the exchange wants it; "" for an unknown exchange.
QString GetPriceProcentDown(const QString& buyPrice, const QString& sellPrice, const QString& pair,
                            const QString& birza);
// The largest quantity of eight decimals whose cost at `price` does not exceed `amount`; "0" for a price of 0.
// A negative amount gives a negative quantity: the caller decides what to do with it.
QString GetQuantityBySumma(const QString& price, double amount);
// The quantity at `price` of what the pair's deposit leaves after its realised deposit, which it also stores in
// ValPairDepoReleased.
QString GetDepoValPairRePurchase(const QString& pair, const QString& birza, const QString& price);
