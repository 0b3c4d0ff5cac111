#pragma once
// Sold-order synchronisation and profit: the check that finds the filled sell orders of a pair on the exchange and
// books them (ordinary orders of the trading thread, or the pump orders of one band), the two profit formulas of
// every sale report, the pump status row of stop loss and trailing stop, the text about the last buy, the
// executed-quantity test and the booking of a sold pump order. Any thread; nothing is kept between calls.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace positions {

// `threadName` empty: the trading thread's check of the pair's ordinary orders; a band name: that band's pump orders.
void OrderSellsInSell(const QString& pair, const QString& birza, const QString& threadName);
// The trading thread's check of the pair's ordinary orders once the pass has read the exchange's open orders;
// `listFresh`: that read brought the pass its own list (fills::ListRead). An EXMO sell that list holds stands on the
// book and is not asked about: EXMO answers the trades of an order without any with its "Error 50304". True when a
// sell was found filled (the sale may have frozen the pair or freed its deposit); without a fresh list the pair's
// stored open orders were dropped then, to be read again.
bool OrderSellsInSellAfterRead(const QString& pair, const QString& birza, bool listFresh);
// A band's open pump order before its sale or trailing move: the band's sell orders are checked for fills first.
// True when the band's trade has ended (its sell order id emptied by a booked fill, or no unsold row of the pair
// holds it any more): the pair and every pair of the band's list leave the pump. False for another thread name.
bool PumpTradeFinished(const QString& pair, const QString& birza, const QString& threadName);
QStringList GetOrderIdSellAll(const QString& pair, const QString& birza);
// Profit of a sold row in the quote currency and in percent ("0.00" with "."); the arguments choose the amounts.
double GetProfitOrderSell(const QString& orderIdSell, const QString& idNumber, const QString& pair,
                          const QString& birza, const QString& threadName, bool window, const QString& price);
QString GetProfitOrderSellProcent(const QString& orderIdSell, const QString& idNumber, const QString& pair,
                                  const QString& birza, const QString& threadName, bool window, const QString& price);
// The percent of the stored sale (ORDERSELLS and SUMM of the row), read on the windows' pair QueryFormSelect so that
// a window's report never shares the trading thread's pair. The window flag above prices the held quantity instead.
QString GetProfitOrderSellProcentForm(const QString& orderIdSell, const QString& idNumber, const QString& pair,
                                      const QString& birza);
// Both of the above from one read of the row, for callers that show them side by side.
struct SaleProfit
{
    double profit = 0;
    QString percent;
};
SaleProfit GetProfitOrderSellWithProcent(const QString& orderIdSell, const QString& idNumber, const QString& pair,
                                         const QString& birza, const QString& threadName, bool window,
                                         const QString& price);
// The band's stop-loss and trailing-stop cells of the pump status model.
void ViewProfitStopLossTrailingStop(const QString& pair, const QString& quantity, const QString& orderIdSell,
                                    const QString& birza, const QString& threadName);
QString GetDifferenceLastOrderBuy(const QString& leadingText, const QString& lastBuyPrice, const QString& pair,
                                  const QString& birza);
// side: 0 sell, 1 buy. True when the status answer shows the order fully executed.
bool GetShortOrderQuantityExecuted(const QString& pair, const QString& birza, const QString& orderId,
                                   const QString& position, int side, const QString& status);
double GetOrderQuantityBuyOrSellInLongOrShort(const QString& orderId, const QString& pair, const QString& birza,
                                              const QString& type, const QString& position);
// Books a filled pump sale on both rows in one transaction and frees the band's sell order id.
void UpdatePumpOrderSells(const QString& orderIdSell, const QString& orderIdBuy, const QString& pair,
                          const QString& idNumber, const QString& birza, const QString& type, const QString& price,
                          const QString& amount, const QString& threadName);

} // namespace positions
