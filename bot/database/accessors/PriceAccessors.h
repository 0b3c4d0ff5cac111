#pragma once
// What the system knows of the active exchange's market: a pair's current buy and sell price
// (PRICEALLVALUTNAYAPARA, texts with "."), the number of pairs and coins the exchange lists, the price-jump
// protection counter, and whether the free balance covers a sale. Any thread (Accessor.h).

#include <QtCore/qglobal.h>
#include <QtCore/qstring.h>

#include <functional>

// The statistics price refresh of the trading engine (pair, exchange, list selector); it stores the pair's new
// prices. The engine installs it; until then the refresh does nothing. Any thread; the call runs outside every lock.
using PriceRefreshHook = std::function<void(const QString& pair, const QString& exchange, int list)>;
void setParsingStatValParHook(PriceRefreshHook hook);
void ParsingStatValPar(const QString& pair, const QString& exchange, int list);

// The buy price. On the plain pair (empty thread name) a text holding "статистику" asks the refresh first, at
// most three rounds; still no price gives "0" (one log line). A refresh asked from inside a refresh on the same
// thread reads "0" at once. On a band pair the text comes back as read.
QString GetCurrentBuyBirza(const QString& pair, const QString& birza, const QString& threadName = {});
// The sell price; on a band pair a text holding "статистику" gives "0".
QString GetCurrentSellBirza(const QString& pair, const QString& birza, const QString& threadName = {});
QString GetCurrentBuyBirzaForm(const QString& pair, const QString& birza);
QString GetCurrentSellBirzaForm(const QString& pair, const QString& birza);
// The freeze thread's buy price, with the refresh of GetCurrentBuyBirza (whose plain pair reads again).
QString GetCurrentBuyBirzaThreadFreezEnableDisable(const QString& pair, const QString& birza);
QString GetCurrentBuyFromBalance(const QString& pair, const QString& birza);
// Wait for a price free of "статисти" while the bot runs and no manual sale holds the trading thread: at most 120
// reads rereadPause() apart, then one log line. The empty text when it gives up or the wait ends; "0" for Null.
QString GetCurrentBuy(const QString& pair, const QString& birza);
QString GetCurrentSell(const QString& pair, const QString& birza);

// Rows of the exchange's own pair and coin tables; 0 for a name outside the five exchanges (reported).
int GetCountValutnayaPara(const QString& birza);
int GetCountCriptoValuta(const QString& birza);
// The exchange's PRICEALLVALUTNAYAPARA rows when all six limit columns of every one are filled, else 0.
int GetCountAllPriceValPair(const QString& birza);
// Mode 0: the pair's allowed number of held-back jumps (VALUTNAYAPARA); mode 1: the running counter beside the
// prices. Null, no row and any other mode: 0. A value that is no 16-bit count throws fb::ConversionError.
quint16 GetZashitaCeniCount(const QString& pair, const QString& birza, int mode);

// "OK" when the free balance of the pair's base coin covers `quantity`, else the message naming the shortfall. A coin
// the balance store does not hold has balance 0; a balance or quantity that is no number throws
// numbers::NumberFormatError. The exchange is not consulted: the store holds the active exchange.
QString GetCheckBalanceOrderSell(const QString& quantity, const QString& pair, const QString& birza);
