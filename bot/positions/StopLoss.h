#pragma once
// Stop loss and trailing stop of the bought long rows: the first stop-loss price of an order, its recomputation
// after a pair edit, the trailing step (activation, raise, moving the sell order out of the price's way), the
// announcement of a raise, and the texts and queries the windows and the web page show about them.
// The trading thread calls with an empty thread name; a pump thread passes its band name and the pump flag, and its
// reads, writes and lines go to its band's query pair and the pump log. Any thread; nothing is kept between calls.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace positions {

// "0" = none. Pump: the pump group's percent below the price, whatever the type; otherwise only a "sell" of a pair
// with stop loss on: the percent price, replaced by the fixed price when that is set.
QString GetStopLossPriceOrder(const QString& type, const QString& price, const QString& pair, const QString& birza,
                              bool pump, const QString& threadName);
// The sell rule above without the pair's switch, through the windows' query pair.
QString GetStopLossPriceManual(const QString& price, const QString& pair, const QString& birza);
// The pair was edited: the order's stop loss is computed again and its trailing stop starts anew.
void EditValPairUpdateStopLoss(const QString& type, const QString& buyPrice, const QString& orderIdSell,
                               const QString& pair, const QString& birza);
// Bought pump coins whose sell was refused: no sell order id names their row, its IDNUMBER does; lines name the buy.
struct HeldRow
{
    QString idNumber;
    QString orderIdBuy;
    bool given() const { return !idNumber.isEmpty(); }
};

// One trailing step of an open sell order; `currentPrice` is the pump thread's price (pump mode only). With an empty
// `orderIdSell` the step works on the `held` row and moves no sell order (none stands).
void TrailingStopCheckOrder(const QString& orderIdSell, const QString& pair, const QString& birza, bool pump,
                            const QString& threadName, const QString& currentPrice, const HeldRow& held = {});
// Stores the new stop loss and announces it; true when it is stored.
bool GetStopLossUpdate(const QString& orderIdSell, const QString& oldStopLoss, const QString& newStopLoss,
                       const QString& pair, const QString& birza, bool pump, const QString& threadName);
// With an empty `orderIdSell`, the `held` row's.
void TrailingStopPriceUpdate(const QString& orderIdSell, const QString& price, const QString& pair,
                             const QString& birza, const QString& threadName, const HeldRow& held = {});
// The price of the order's next trailing event, or "---" for an inactive row without a buy price.
QString GetTrailingStopActivationPrice(const QString& orderIdSell, const QString& pair, const QString& birza, bool pump,
                                       const QString& threadName);
// Mode 0: every pair's break-even percent "0" (the common one rules); mode 1: "0.2". Another mode does nothing.
void UpdateFirstTrailingStop(int mode, const QString& birza);
// The sell order ids of the exchange's unsold rows with an active trailing stop (windows' pair).
QStringList GetActiveOrdersWithTrailingStopFormOrderBuy(const QString& birza);
// The trailing column of the pair's row on the current-price board.
QString GetActiveOrdersWithTrailingStop(const QString& orderId, const QString& pair, const QString& birza);
// The order's (or, for an empty id, any of the pair's) stop-loss text shows a gain.
bool GetWebServerGenereateTrailingStopExist(const QString& orderId, const QString& pair, const QString& birza);
// The result in percent of selling the order's quantity at `price`, "0.00" with ".".
QString GetStopLossProfitProcentView(const QString& orderIdSell, const QString& price, const QString& pair,
                                     const QString& birza);

// The distance by which an open sell order stays ahead of a rising price, in percent.
inline constexpr double TrailingStopSellProcent = 5;

} // namespace positions
