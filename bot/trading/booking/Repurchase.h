#pragma once
// The follow-up of a pair's hanging buy orders: a buy whose market has moved away (order-book mode) or that waited
// longer than the pair's hold time is cancelled, its row deleted and a new buy placed by the pair's strategy; in
// order-book mode the pair's filled buys get their sells and part-filled ones are cut to what was bought.
// Trading thread only: it reads the run values of the pair (services/Globals.h) and the hidden order grid.

#include <QtCore/qglobal.h>
#include <QtCore/qstring.h>

#include <functional>

struct CancelConfirmStep;

// The trade-history follow-up of a pair, which books the fills of its buy orders and places their sells
// (`runOrderBuyParts`, unless a test sets its own). An exception may leave it.
using OrderBuyPartsHook = std::function<void(const QString& pair, const QString& birza)>;
void setOrderBuyPartsHook(OrderBuyPartsHook hook);
void OrderBuyParts(const QString& pair, const QString& birza);

// The follow-up of the pair's buys (their fills booked and sold), then the cancel and new placement of those whose
// price moved or whose time ran out; `newBuys` false (a held pair) leaves those buys standing as they are.
void RePurchaseAndCencellOrders(const QString& pair, const QString& birza, bool newBuys = true);

namespace repurchase {

// The running check of the buy-order follow-ups: the bot runs and no manual sale has parked the trading thread.
bool running();
// OrderBuyParts with its exception logged and otherwise ignored.
void guardedOrderBuyParts(const QString& pair, const QString& birza);
// An amount in whole units of 0.00000001, so that limits and price bands compare as the texts read (as doubles,
// 0.1 + 0.1 + 0.1 exceeds 0.3).
qint64 units(double value);
// The filled test of the partial-fill check: the state answer (read by exchanges::orderStateOf) shows the order
// traded whole or in part, or ended (cancelled, expired) with a part traded. Kuna (its answer is the order's
// trades alone) and a name outside the five: never.
bool passesFilledTest(const QString& answer, const QString& birza, const QString& orderId);
// A cancel step of these routines for the order: cancel and state under CountErrorAPI with the SpeedDelay pause.
CancelConfirmStep cancelStep(const QString& orderId, const QString& pair, const QString& birza);

} // namespace repurchase

// Installs the routines of the buy-order follow-ups and cancels into their hooks. Called once at start.
void installRepurchase();
