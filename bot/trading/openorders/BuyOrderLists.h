#pragma once
// Read-only lists, counts and tests over the bot's buy rows (ORDERBUY) and the open orders as last copied
// (OPENORDERS), for the buy-order follow-up, the cancel routines, the exit, the short code and the deposit check. A
// sorted list holds each id once, ascending without regard to case. Any thread (database/Accessor.h); nothing is
// written.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <stdexcept>

// The unsold long buy rows of the bot for the pair; while the active exchange is BINANCE its market buys are left
// out. Rows without an order id are skipped.
QStringList GetOrderBuyCountBD(const QString& pair, const QString& birza);
// The unsold long limit buys of the bot, of the pair or (empty pair) of every pair of the exchange.
QStringList GetCurrentBirzaOrderBuy(const QString& pair, const QString& birza);
// The pair's open buy orders, sorted.
QStringList GetCurrentBirzaOrderBuyOpenOrders(const QString& pair, const QString& birza);
// The pair's open buy orders in the order read, an id as often as it stands.
QStringList GetOpenOrdersBuyList(const QString& pair, const QString& birza);
// The order stands among the open orders; false after a failure.
bool GetOrderExistFromOpenOrders(const QString& orderId, const QString& pair, const QString& birza);
// The pair's open sell orders; 0 after a failure.
quint16 GetCountOrdersSellFromOpenOrders(const QString& pair, const QString& birza);

// A buy row whose booking time is missing or is no date-time: the age cannot be told.
class BuyRowTimeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
// Whole minutes since the buy row was booked (its local booking time against the local now). 1441, one more than
// a day, after a failed read, so that the row counts as old; throws BuyRowTimeError when the row or its time is
// missing.
int GetTimeADDOrderbuyBack(const QString& orderId, const QString& pair, const QString& birza);

// Whether the trade-history follow-up still looks after the unsold buy row: with [core] AutoSellOldOrdersHistory
// every row, else a row booked at most a day ago (a row whose age cannot be told: not).
bool followedUpBuyRow(const QString& orderId, const QString& pair, const QString& birza);
// The quote amount (ORDERSELLS) of the pair's bought rows that wait for their sell: the unsold rows of
// GetOrderBuyCountBD, of any age, whose order no longer stands among the open orders (it filled, and its sell was
// refused or is not placed yet). The open orders' re-read leaves them out of the realised
// deposit, though their coins still hold it.
double GetUnsoldBoughtAmount(const QString& pair, const QString& birza);
