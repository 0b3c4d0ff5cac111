#pragma once
// The open-order parser: reads the active exchange's open-order answer as JSON by its documented member names,
// numbers quoted or bare (the orders in front of a broken order are still taken), and gives every order its
// OPENORDERS row, its row of the work grid SG, its stop-loss and trailing-stop texts and its pass through the
// stop-loss step. An EXMO order without its order_id is passed over with a log line. Any thread; two parses may run at
// once (the state they share is atomic or guarded).

#include <QtCore/qstring.h>

#include "services/views/OpenOrdersWorkTable.h"

#include <functional>
#include <vector>

// One order as read and shown: the values of its OPENORDERS row and its grid row.
struct OpenOrderValues
{
    QString orderId;
    QString time;
    QString pair; // BASE/QUOTE
    QString type; // "buy" or "sell"
    QString price;
    QString quantity;
    QString amount;
    QString stopLoss;
    QString trailingStop;
};

// What the stop-loss step gets of one stored order.
struct StopLossStepOrder
{
    QString orderId;
    QString pair;
    QString exchange;
    QString type;
    QString quantity;
    bool pump = false;
};

// A pump thread's record of its open sell order.
struct PumpSellRecord
{
    QString orderIdSell;
    QString pair;
    QString quantity;
};

// The parts of the parse that belong to other parts of the program: an empty member runs the real routine (the
// grid, the open-order table, the stop loss, the pump bands' records); only tests set their own.
struct OpenOrdersHooks
{
    // The header row of the work grid SG (openordersgrid::gridHeaderRow).
    std::function<OpenOrdersWorkTable::Row()> openOrdersGridHeader;
    // Stores the answer's orders, in their order (OpenOrdersStore).
    std::function<void(const std::vector<OpenOrderValues>& orders, const QString& exchange)> openOrdersStore;
    std::function<void(const QString& pair, const QString& exchange)> updateDepoReleasedFromOpenOrders;
    std::function<void(const QString& exchange)> loadOpenOrdersGrid; // may throw; the parse logs it
    std::function<QString(const QString& orderId, const QString& pair, const QString& exchange, bool pump,
                          const QString& threadName)>
        getTrailingStopActivationPrice;
    std::function<QString(const QString& orderId, const QString& stopText, const QString& pair,
                          const QString& exchange)>
        getStopLossProfitProcentView;
    std::function<PumpSellRecord(const QString& threadName)> pumpSellRecord;
    std::function<void(const QString& threadName, const PumpSellRecord& record)> setPumpSellRecord;
    // True ends the parse (the bot stopped, or a manual sale began, while the step waited).
    std::function<bool(const StopLossStepOrder& order)> stopLossStep;
};
// Installs the hooks; an empty member is the default.
void setOpenOrdersHooks(OpenOrdersHooks hooks);
// The hooks as installed (empty members where none is), so that an owner changes only its own members.
OpenOrdersHooks openOrdersHooks();

// The parse (answer, exchange name, whether no order passes through the stop-loss step). A value that is no number
// or time, or a field missing from an order, throws numbers::NumberFormatError; the rows of earlier orders stay.
// `onlyPair`: the answer lists that pair's orders alone (Binance asked by symbol), so the grid keeps the other pairs'
// rows; empty: the answer is the whole list and fills the grid alone.
void ParsingUserOpenOrders(const QString& answer, const QString& exchange, bool skipStopLoss,
                           const QString& onlyPair = {});

// An order the exchange (or the virtual book) has just accepted, stored as the next read of the open orders will
// store it: its OPENORDERS row, its work-grid row and its stop texts, its time the program's clock. The grid shows it
// at once instead of after the next read, which may come only after the step's pause behind a sell.
void storeAcceptedOrder(OpenOrderValues order, const QString& exchange);

namespace openorders {

// The database reads of one order. The real accessors by default; benchmarks install fakes to time the reading
// apart from the database. An empty member is the real accessor.
struct Reads
{
    std::function<bool(const QString& orderId, const QString& pair, const QString& exchange)> orderSellIsPump;
    std::function<QString(const QString& orderId, const QString& pair, const QString& exchange)> pumpThreadOfSell;
    std::function<double(const QString& orderId, const QString& pair, const QString& exchange)> stopLossCurrentBuy;
    std::function<double(const QString& pair, const QString& orderId, const QString& exchange)> buyAmountOfSell;
    std::function<int(const QString& pair, const QString& exchange)> tickSize;
};
void setReads(Reads reads);

// The orders of an open-order answer read by the parse's own rules, writing nothing (HitBTC's client order id
// beside each). An answer holding "ОШИБКА" reads as none; a broken order throws numbers::NumberFormatError.
struct ReadOrder
{
    OpenOrderValues values;
    QString clientOrderId;
};
std::vector<ReadOrder> readOpenOrders(const QString& answer, const QString& exchange);

} // namespace openorders
