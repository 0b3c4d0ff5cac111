#pragma once
// The fills below the exchange minimum (table MINIMAL, SELL "Нет" while unsold): whether the unsold rows of a pair
// are large enough together to be sold as one order, and that order's price and quantity.
// The trading thread; GetOrderMinimalPriceSell reads through QuerySelect2, the others through QuerySelect.

#include <QtCore/qstring.h>

namespace fb {
class Query;
}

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

namespace minimal {

// The part of a net quantity that a sale cut to the pair's step leaves over: the net written "0.00000000" and cut
// to `digits` decimals (0: the whole part) is what the sale carries; the rest is net minus that, as numbers; 0 when
// it is nothing at eight decimals.
double belowStep(double net, int digits);

// One unsold MINIMAL row as the bookings write it: quantity, price and amount (price x quantity) as "0.00000000"
// with ".", the amount once more with the decimal comma for SUMMASELL.
struct UnsoldRow
{
    QString orderId;
    QString pair;
    QString birza;
    QString quantity;
    QString price;
    QString amount;
    QString amountLocal;
};
UnsoldRow unsoldRow(const QString& orderId, const QString& pair, const QString& birza, double quantity, double price);

// Inside a routine: the row's insert with the exchange time and the local time of now, SELL "Нет"; the
// transaction stays open. Throws as the query does.
void execUnsoldInsert(fb::Query& query, const UnsoldRow& row);

// A bought quantity told to the user: `text` by VK and Telegram (mode 1) as the pair's buy switches say, an answer
// holding "ОШИБКА" logged, then the sound "покупка" when a file is set for it. A sender's failure is logged under
// `routine` ("процедура: "), or with `asFunction` under "функция: " with the reply kept in NotificationReply, and
// the rest goes on.
void announceBuy(const QString& text, const QString& pair, const QString& birza, const QString& routine,
                 bool asFunction = false);

} // namespace minimal
