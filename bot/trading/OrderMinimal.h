#pragma once
// The fills below the exchange minimum (table MINIMAL, SELL "Нет" while unsold): whether the unsold rows of a pair
// are large enough together to be sold as one order, and that order's price and quantity.
// The trading thread; GetOrderMinimalPriceSell reads through QuerySelect2, the others through QuerySelect.

#include <QtCore/qstring.h>

// True when the net quantity of the unsold rows (after the fee KomissiyaBirza) and its amount at the sell price
// reach the pair's minimum quantity and amount and the free base balance covers the quantity (logged); false in
// every other case and after a failed read.
bool GetOrderMinimal(const QString& pair, const QString& birza);
// The highest ([core] OrderMinimalType "макс", the default) or the mean ("средняя") price of the unsold rows as
// "0.00000000", 0 for another setting; "0" without rows; "" after a failed read.
QString GetOrderMinimalPriceSell(const QString& pair, const QString& birza);
// The summed quantity of the unsold rows as "0.00000000"; "0" when it is 0 or there are no rows; "" after a failed
// read.
QString GetOrderMinimalQuantity(const QString& pair, const QString& birza);

// The bookkeeping after a "minimal" sell order was placed (pair, the sell order's id, exchange): the pair's MINIMAL
// rows marked sold, the part of their quantity the sale did not carry stored as a new unsold row, then the open
// orders and the current-price panel refreshed.
void OrderMinimalSell(const QString& pair, const QString& orderId, const QString& birza);
