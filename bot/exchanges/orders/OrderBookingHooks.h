#pragma once
// The routines the booking of OrderCreate calls whose real bodies belong to other parts of the program: the stop
// loss and profit of an order, freezing a pair, cancelling the pair's other buys after a sell, the pump booking and
// its stream price, and the virtual order book of emulation. Each owner installs its member at start; until then a
// call gives the default named below. Tests install fakes. Any thread; the hooks are copied under a mutex and
// called outside every lock.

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

// An emulated order as the booking records it: nothing of it went to the exchange. `side` is "buy" or "sell";
// `market` orders are filled at `price` when they are booked.
struct EmulatedOrder
{
    QString orderId;
    QString pair;
    QString birza;
    QString side;
    QString price;
    QString quantity;
    bool market = false;
    bool pump = false;
};

struct OrderBookingHooks
{
    // (type, price, pair, exchange, pump, pump thread name): the order's stop-loss price text; default "0".
    std::function<QString(const QString& type, const QString& price, const QString& pair, const QString& birza,
                          bool pump, const QString& threadName)>
        getStopLossPriceOrder;
    // (sell order id, IDNUMBER of the row, pair, exchange, pump thread name): the sold row's profit in the quote
    // currency; default 0.
    std::function<double(const QString& sellOrderId, const QString& idNumber, const QString& pair, const QString& birza,
                         const QString& threadName)>
        getProfitOrderSell;
    // The same inputs: the profit in percent, "0.00" with "."; default "0".
    std::function<QString(const QString& sellOrderId, const QString& idNumber, const QString& pair,
                          const QString& birza, const QString& threadName)>
        getProfitOrderSellProcent;
    // Freezes the pair; default nothing.
    std::function<void(const QString& pair, const QString& birza)> freezingValutnayaPara;
    // Cancels the pair's other open buy orders after a sell was placed; default nothing.
    std::function<void(const QString& pair, const QString& birza, const QString& sellOrderId)> cancelOrderBuyAfterSell;
    // The pair's latest trade price from the pump thread's stream; default "".
    std::function<QString(const QString& pair, const QString& birza, const QString& threadName)> getPumpStreamPrice;
    // Books a pump order; default nothing.
    std::function<void(const PumpOrderBooking& order)> orderCreatePumpPotok;
    // Records an emulated order in the virtual order book on the booking's own query, inside the booking's
    // transaction (before its commit); a throw fails the booking like its own statement. Default nothing.
    std::function<void(fb::Query& query, const EmulatedOrder& order)> recordEmulatedOrder;
};

// Installs the hooks; an empty member is the default.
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
// Calls the recorder when one is installed; nothing otherwise.
void RecordEmulatedOrder(fb::Query& query, const EmulatedOrder& order);
// Records an emulated order whose booking writes no row in this transaction, in a routine of its own; false after
// a database failure, reported at `site`.
bool RecordEmulatedOrderAlone(const EmulatedOrder& order, const DbFailureSite& site);
