#pragma once
// A pair's settings for freezing (by hand, by the bot after a sale, automatically on a fall), its deposit, its short
// ladder and the protection against a sudden jump of the buy price (table VALUTNAYAPARA), and CheckZashitaCeni,
// which applies that protection. Every member takes the pair and the exchange name. The suffix names the caller's
// pair: ThreadFreezEnableDisable the freeze thread, TheadInfoDepoAndPrice the current-price panel, Form a window.
// Any thread (Accessor.h).

#include <QtCore/qstring.h>

QString GetNotBuy(const QString& pair, const QString& birza);
QString GetNotBuyThreadFreezEnableDisable(const QString& pair, const QString& birza);
QString GetNotBuySettings(const QString& pair, const QString& birza);
QString GetNotBuyAfterSell(const QString& pair, const QString& birza);
QString GetNotBuyAfterSellForm(const QString& pair, const QString& birza);
// True when the bot froze the pair (NOTBUY "да" and TYPERECORDS "ботом").
bool GetFreezOFFEnabled(const QString& pair, const QString& birza);
QString GetFreezOFF(const QString& pair, const QString& birza);
QString GetFreezOFFThreadFreezEnableDisable(const QString& pair, const QString& birza);
double GetFreezOFFProcent(const QString& pair, const QString& birza);
QString GetFreezOFFTime(const QString& pair, const QString& birza);
// The date and time the pair was frozen; the four letters "null" when none.
QString GetFreezPairTime(const QString& pair, const QString& birza);
QString GetAutoFreezBuy(const QString& pair, const QString& birza);
double GetAutoFreezBuyProcentDown(const QString& pair, const QString& birza);
QString GetAutoFreezBuyTimeDown(const QString& pair, const QString& birza);
double GetAutoFreezBuyProcentUp(const QString& pair, const QString& birza);
QString GetAutoFreezBuyTimeUp(const QString& pair, const QString& birza);
int GetAutoFreezBuyTimeValue(const QString& pair, const QString& birza);
// A failure logs nothing.
QString GetAutoFreezBuyTime(const QString& pair, const QString& birza);
QString GetDepo(const QString& pair, const QString& birza);
QString GetDepoTheadInfoDepoAndPrice(const QString& pair, const QString& birza);
QString GetDepoProcent(const QString& pair, const QString& birza);
QString GetDepoProcentTheadInfoDepoAndPrice(const QString& pair, const QString& birza);
QString GetDepoProcentFiks(const QString& pair, const QString& birza);
double GetDepoProcentFiksBalance(const QString& pair, const QString& birza);
double GetDepoReleased(const QString& pair, const QString& birza);
double GetDepoReleasedTheadInfoDepoAndPrice(const QString& pair, const QString& birza);
QString GetShortEnable(const QString& pair, const QString& birza);
bool GetShortEnableForm(const QString& pair, const QString& birza);
QString GetShortDepo(const QString& pair, const QString& birza);
QString GetShortKoefficient(const QString& pair, const QString& birza);
// `form`: a window asks (its own pair), else the trading engine.
double GetShortProcentDownKurs(const QString& pair, const QString& birza, bool form);
QString GetShortProfit(const QString& pair, const QString& birza);
QString GetShortOrdersCount(const QString& pair, const QString& birza);
QString GetShortOrdersSetka(const QString& pair, const QString& birza);
bool GetTrailingStopActiveShort(const QString& pair, const QString& birza);
double GetActiveShortDelta(const QString& pair, const QString& birza);
double GetZashitaCeniProcent(const QString& pair, const QString& birza);

// Whether a newly received buy price is held back as a jump of at least `percent` against the stored one. A held
// jump is logged and counted; once the count passes the pair's allowed number the next price is accepted and the
// count starts anew. A stored price that is no number throws numbers::NumberFormatError; a counter at 65535 throws
// std::overflow_error instead of wrapping.
bool CheckZashitaCeni(const QString& newPrice, const QString& pair, const QString& birza, double percent);
