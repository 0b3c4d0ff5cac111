#pragma once
// A pair's settings for selling, buying and the buy strategy, stop loss and trailing stop (table VALUTNAYAPARA, one
// row per pair and exchange), read value by value. Every member takes the pair and the exchange name. Window
// variants end in Form or Manual. Any thread (Accessor.h).

#include <QtCore/qstring.h>

QString GetProcentSell(const QString& pair, const QString& birza);
QString GetProcentSellForm(const QString& pair, const QString& birza);
QString GetHoldOrderSell(const QString& pair, const QString& birza);
QString GetOrderSellBefore(const QString& pair, const QString& birza);
QString GetAllowHightProfit(const QString& pair, const QString& birza);
bool GetFirstSell(const QString& pair, const QString& birza);
bool GetFirstSellNow(const QString& pair, const QString& birza);
// With "." as the decimal separator whatever was stored.
QString GetFirstSellQuantity(const QString& pair, const QString& birza);
QString GetFirstSellPrice(const QString& pair, const QString& birza);
QString GetProcentBuy(const QString& pair, const QString& birza);
QString GetTrade(const QString& pair, const QString& birza);
QString GetHoldOrderBuy(const QString& pair, const QString& birza);
QString GetMaxOrderBuy(const QString& pair, const QString& birza);
QString GetTimePeriod(const QString& pair, const QString& birza);
QString GetTypeStrategy(const QString& pair, const QString& birza);
bool GetStakanChangeMin(const QString& pair, const QString& birza);
double GetStakanChangeMinProcent(const QString& pair, const QString& birza);
double GetMaxPriceBuyStop(const QString& pair, const QString& birza);
int GetMaxProfitBuyProcent(const QString& pair, const QString& birza);
int GetMaxProfitSellProcent(const QString& pair, const QString& birza);
int GetMaxProfitTime(const QString& pair, const QString& birza);
QString GetStopLoss(const QString& pair, const QString& birza);
QString GetStopLossManual(const QString& pair, const QString& birza);
QString GetStopLossProcent(const QString& pair, const QString& birza);
QString GetStopLossProcentManual(const QString& pair, const QString& birza);
QString GetStopLossFiks(const QString& pair, const QString& birza);
QString GetStopLossFiksManual(const QString& pair, const QString& birza);
QString GetTrailingStop(const QString& pair, const QString& birza);
QString GetTrailingStopManual(const QString& pair, const QString& birza);
// For a pump order (pumpOrder true) the trailing-stop percent of the pair's pump settings group, read through the
// band pair of `threadName`; a text that is no number (the empty text after a failure) throws
// numbers::NumberFormatError. Otherwise TRAILINGSTOPPOROG; the thread name is not used.
double GetTrailingStopPorog(const QString& pair, const QString& birza, bool pumpOrder, const QString& threadName);
double GetTrailingStopPorogForm(const QString& pair, const QString& birza);
double GetFirstTrailingStopValue(const QString& pair, const QString& birza);
