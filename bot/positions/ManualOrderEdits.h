#pragma once
// What the user asks for by hand on orders that stand on the exchange: the market sale and the price raise of an
// open sell order, a new stop loss or trailing stop for it, the bookkeeping row of an order the bot did not place,
// and the cancel of a deleted pair's buy orders. GUI thread; questions and boxes go through the UiBridge. A text
// result is "" (the row insert: "Успех") on success and holds "ОШИБКА" on failure.

#include <QtCore/qstring.h>

namespace manualedits {

// The value cut (never rounded) to the pair's price decimals (mode 0, TICKSIZE) or quantity decimals (mode 1,
// STEPSIZE); a text without a point comes back unchanged. `threadName` picks the step-size reader's query pair.
QString GetValPairRazryadnostCut(const QString& pair, const QString& birza, int mode, const QString& value,
                                 const QString& threadName = {});

// Cancels the open sell order and sells its quantity at market; a booked order's row is marked sold by hand.
QString GetOrderEditSellMarketManual(const QString& pair, const QString& birza, const QString& orderIdSell,
                                     const QString& quantity);

// Cancels the open sell order and places it anew at `newPrice`; `raisePercent` is "0" for an own price. A short's
// take-profit sell (`shortOrder`) moves its ORDERBUYSHORT row, a long's its ORDERBUY row.
QString GetOrderEditSellManual(const QString& pair, const QString& birza, const QString& orderIdSell,
                               const QString& quantity, const QString& newPrice, const QString& newAmount,
                               const QString& openOrdersRow, const QString& raisePercent, bool shortOrder);

// The sale amount in the quote currency that a market sell's status answer gives, with "."; empty when the answer
// holds none.
QString saleAmount(const QString& statusAnswer, const QString& birza, const QString& quantity);

// Stores a new stop loss (oldTrailingStop empty) or a new trailing stop with its stop loss for the booked row of
// an open sell order, in OPENORDERS and ORDERBUY.
QString GetOrderEditStopLossTrailingStopManual(const QString& pair, const QString& birza, const QString& orderIdSell,
                                               const QString& oldStopLoss, const QString& newStopLoss,
                                               const QString& oldTrailingStop, const QString& newTrailingStop);

// Writes the ORDERBUY row of an order the bot did not place; `orderIdBuy` "null" writes ORDERID Null.
QString OrderStopLossTrailingStopEditManual(const QString& orderIdBuy, const QString& orderIdSell,
                                            const QString& quantity, const QString& price, const QString& buyAmount,
                                            const QString& sellAmount, const QString& pair, const QString& birza);

// Before a pair is deleted: refreshes its open orders and cancels its open buy orders (a short's ladder buys only
// on the user's word), deleting their rows. A wait window shows while orders are cancelled. True when every buy is
// confirmed cancelled and the pair may go; false keeps the pair: it is frozen and one box names what stayed open (or
// that the refresh failed, OPENORDERS then as it was).
bool AutoCancelOrderBuyDelValPair(const QString& pair, const QString& birza);

} // namespace manualedits
