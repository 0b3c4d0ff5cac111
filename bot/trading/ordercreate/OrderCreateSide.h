#pragma once
// Small routines of order placement: the cancel of a pair's open bot buys once its fixed deposit is used up, the
// judgement of an order price against the market for the exchange's price
// limit message, and the switch-off of "Начинать с продажи" once a pair's first sell is placed.
// Any thread that places orders.

#include <QtCore/qstring.h>

// "высокая" when the price is above the pair's current sell price (type "sell") or current buy price (any other
// type), else "низкая" (also when equal).
QString GetPriceHighLow(const QString& type, const QString& price, const QString& pair, const QString& birza);

// Sets the pair's FIRSTSELL to "нет" and logs why, naming the placed sell order.
void FirstSellDisabled(const QString& pair, const QString& birza, const QString& orderId);

// Cancels the pair's open bot buys that the open-order grid shows, each until the exchange confirms it (a refused
// cancel is checked against the order's state), and deletes their rows. Returns at once when the bot stops or a
// manual action begins while an order's state is asked, and after a row that cannot be deleted.
void FiksLimitOrderBuyCancel(const QString& pair, const QString& birza);
