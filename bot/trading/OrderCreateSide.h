#pragma once
// Small routines of order placement: the judgement of an order price against the market for the exchange's price
// limit message, and the switch-off of "Начинать с продажи" once a pair's first sell is placed.
// Any thread that places orders.

#include <QtCore/qstring.h>

// "высокая" when the price is above the pair's current sell price (type "sell") or current buy price (any other
// type), else "низкая" (also when equal).
QString GetPriceHighLow(const QString& type, const QString& price, const QString& pair, const QString& birza);

// Sets the pair's FIRSTSELL to "нет" and logs why, naming the placed sell order.
void FirstSellDisabled(const QString& pair, const QString& birza, const QString& orderId);
