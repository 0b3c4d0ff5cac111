#pragma once
// The routines the booking of OrderCreate calls whose real bodies live elsewhere: the stop loss and profit of an
// order, freezing a pair, cancelling the pair's other buys after a sell, the virtual order book of emulation, and
// the pump booking with its stream price. The calls below run the real routine; a member set here replaces it, which
// only tests do. The pump's two members are the exception: the pump strategy stands above the booking and installs
// them at start, and the start-up refuses to run without them. Any thread; the hooks are copied under a mutex and
// called outside every lock.

#include "exchanges/virtual/VirtualOrderBook.h"

#include <QtCore/qstring.h>

#include <functional>

namespace fb {
class Query;
}
struct DbFailureSite;

// One pump order handed to the pump booking instead of OrderCreate's own (the pump thread name, the order id or
// buy id, the pair, the trailing-update flag, the row number, the order id, the exchange, the amount, the type,
// the price, the quantity).
struct PumpOrderBooking
{
    QString threadName;
    QString orderIdOrBuyId;
    QString pair;
    bool trailingUpdate = false;
    QString idNumber;
    QString orderId;
    QString birza;
    QString amount;
    QString type;
    QString price;
    QString quantity;
};

struct OrderBookingHooks
{
    // (type, price, pair, exchange, pump, pump thread name): the order's stop-loss price text.
    std::function<QString(const QString& type, const QString& price, const QString& pair, const QString& birza,
                          bool pump, const QString& threadName)>
        getStopLossPriceOrder;
    // (sell order id, IDNUMBER of the row, pair, exchange, pump thread name): the sold row's profit in the quote
    // currency.
    std::function<double(const QString& sellOrderId, const QString& idNumber, const QString& pair, const QString& birza,
                         const QString& threadName)>
        getProfitOrderSell;
    // The same inputs: the profit in percent, "0.00" with ".".
    std::function<QString(const QString& sellOrderId, const QString& idNumber, const QString& pair,
                          const QString& birza, const QString& threadName)>
        getProfitOrderSellProcent;
    // Freezes the pair.
    std::function<void(const QString& pair, const QString& birza)> freezingValutnayaPara;
    // Cancels the pair's other open buy orders after a sell was placed.
    std::function<void(const QString& pair, const QString& birza, const QString& sellOrderId)> cancelOrderBuyAfterSell;
    // The pair's latest trade price from the pump thread's stream (installed by the pump).
    std::function<QString(const QString& pair, const QString& birza, const QString& threadName)> getPumpStreamPrice;
    // Books a pump order (installed by the pump).
    std::function<void(const PumpOrderBooking& order)> orderCreatePumpPotok;
    // Records an emulated order in the virtual order book on the booking's own query, inside the booking's
    // transaction (before its commit); a throw fails the booking like its own statement.
    std::function<void(fb::Query& query, const EmulatedOrder& order)> recordEmulatedOrder;
};

// Installs the hooks; an empty member runs the real routine (the pump's: nothing, and the start-up stops).
void setOrderBookingHooks(OrderBookingHooks hooks);
// The hooks as installed, so that an owner changes only its own members.
OrderBookingHooks orderBookingHooks();

QString GetStopLossPriceOrder(const QString& type, const QString& price, const QString& pair, const QString& birza,
                              bool pump = false, const QString& threadName = {});
double GetProfitOrderSell(const QString& sellOrderId, const QString& idNumber, const QString& pair,
                          const QString& birza, const QString& threadName = {});
QString GetProfitOrderSellProcent(const QString& sellOrderId, const QString& idNumber, const QString& pair,
                                  const QString& birza, const QString& threadName = {});
void FreezingValutnayaPara(const QString& pair, const QString& birza);
void CancelOrderBuyAfterSell(const QString& pair, const QString& birza, const QString& sellOrderId);
QString GetPumpStreamPrice(const QString& pair, const QString& birza, const QString& threadName);
void OrderCreatePumpPotok(const PumpOrderBooking& order);
void RecordEmulatedOrder(fb::Query& query, const EmulatedOrder& order);
// Records an emulated order whose booking writes no row in this transaction, in a routine of its own; false after
// a database failure, reported at `site`.
bool RecordEmulatedOrderAlone(const EmulatedOrder& order, const DbFailureSite& site);
