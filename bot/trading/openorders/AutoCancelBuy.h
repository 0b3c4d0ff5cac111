#pragma once
// The withdrawal of a pair's open long buy orders without a user: at exit when the settings ask for it and when
// the freeze of a falling pair stops buying on it. Short-ladder buys are never touched. Also the small reads on
// open buy orders that this withdrawal, the open-orders table and the deposit check share.
// Main thread (the exit, and the freeze thread's synchronised call); the reads on any thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <chrono>
#include <optional>

// Cancels every open long buy of the pair (empty: of every pair) on the exchange, confirms the cancel and deletes
// the order's bought rows. With an empty pair while the bot runs, the trading thread is asked to stop first and
// nothing is cancelled unless it has stopped within the stop wait.
void AutoCancelOrderBuyLong(const QString& pair, const QString& birza);

// The cancel with its resends and, when the exchange refuses it while the bot runs and no manual sale is under
// way, the order's state: an answer that names the order cancelled turns the refusal into "ОК". The cancel's
// answer (holding "ОШИБКА" when the order stays open); none when the bot stopped or a manual sale began, so that
// the caller ends its walk.
std::optional<QString> cancelAndConfirm(const QString& orderId, const QString& pair, const QString& birza);

// How long the withdrawal of every pair waits for the trading thread to stop (60 s; tests shorten it).
std::chrono::milliseconds autoCancelStopWait();
void setAutoCancelStopWait(std::chrono::milliseconds wait);

// The exchange's open buy orders (of the pair, or all), the short-ladder buys left out.
QStringList GetOpenOrdersAutoCancelOrderBuyLong(const QString& pair, const QString& birza);
// The unfilled short-ladder buys of the exchange (of the pair, or all).
QStringList GetActiveOrdersBuyShort(const QString& pair, const QString& birza);
// True when the order is no short-ladder order and may be cancelled automatically; false after a failure.
bool GetAutoCancelOrderBuy(const QString& orderId, const QString& pair, const QString& birza);
// The quote amount of the pair's open buy orders; 0 when none or after a failure.
double GetOpenOrdersBuySummaDepo(const QString& pair, const QString& birza);
// The quote amount of one open order; 0 when it is missing or after a failure.
double GetOpenOrdersBuyDepo(const QString& orderId, const QString& pair, const QString& birza);
