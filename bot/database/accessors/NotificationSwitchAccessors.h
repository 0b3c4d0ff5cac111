#pragma once
// Whether an event is told by VK or Telegram: per pair (VALUTNAYAPARA) and, for the pump strategy, per exchange
// (PUMP_NOTIFICATION). True exactly for the stored "да". Any thread (see Accessor.h).

#include <QtCore/qstring.h>

bool GetVKOrderBuy(const QString& pair, const QString& birza);
bool GetVKOrderSell(const QString& pair, const QString& birza);
bool GetVKStopLoss(const QString& pair, const QString& birza);
bool GetVKTrailingStop(const QString& pair, const QString& birza);
bool GetVKActiveShortTrailing(const QString& pair, const QString& birza);
bool GetVKShortEnabled(const QString& pair, const QString& birza);
bool GetVKShortDisabled(const QString& pair, const QString& birza);
bool GetTelegramOrderBuy(const QString& pair, const QString& birza);
bool GetTelegramOrderSell(const QString& pair, const QString& birza);
bool GetTelegramStopLoss(const QString& pair, const QString& birza);
bool GetTelegramTrailingStop(const QString& pair, const QString& birza);
bool GetTelegramShortEnabled(const QString& pair, const QString& birza);
bool GetTelegramActiveShortTrailing(const QString& pair, const QString& birza);
bool GetTelegramShortDisabled(const QString& pair, const QString& birza);

// Once-a-day gates of the price-limit message: true when the switch is "да" and the last message is 86,400 s or
// more ago (none, or a time that does not read, counts as 01.01.2018 00:00:00); the time is then rewritten to now.
// True also when that write fails, so the message is not lost. Each step releases its pair before the next.
bool GetVKPricelimit(const QString& pair, const QString& birza);
bool GetTelegramPricelimit(const QString& pair, const QString& birza);

// The pump strategy's switches. The buy switches have no plain pair: only a pump thread's name reads. The others
// read through QuerySelect for the empty name and report their failures to the pump log.
bool GetVKBuyPump(const QString& threadName, const QString& birza);
bool GetTelegramBuyPump(const QString& threadName, const QString& birza);
bool GetVKStopLossPump(const QString& birza, const QString& threadName = {});
bool GetTelegramStopLossPump(const QString& birza, const QString& threadName = {});
bool GetVKTrailingStopPump(const QString& birza, const QString& threadName = {});
bool GetTelegramTrailingStopPump(const QString& birza, const QString& threadName = {});
