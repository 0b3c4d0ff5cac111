#pragma once
// A pair's row of the current-price board after its stored current price changed: the buy and sell prices with a
// rise or fall arrow, cut to the pair's price digits, and the short columns (the activation price with its
// closeness, or the highlight of an active short). Prices that stand still leave their captions unwritten. Runs on the
// caller's thread; the board guards itself, and what the captions were last written from is kept under a lock.

#include <QtCore/qstring.h>

#include <functional>

// The deposit check of short activation (pair, exchange): an answer holding "ОШИБКА" keeps the activation price
// off the board. The short activation's own check unless a test installs a fake.
using CheckDepoShortActivationHook = std::function<QString(const QString& pair, const QString& exchange)>;
void setCheckDepoShortActivationHook(CheckDepoShortActivationHook hook);
QString GetCheckDepoShortActivation(const QString& pair, const QString& exchange);

// The exchanges whose prices are cut to the pair's tick digits (all but YoBit).
bool cutsToTickDigits(const QString& exchange);

// Refreshes the pair's row. `buy` and `sell` ("." texts as received) are cut to the pair's price digits in place on
// the exchanges that have them, for the history row of the same call. `currentBuy` is the pair's current buy price
// as just stored (the closeness of a short is measured against it). `notBuy` is the pair's GetNotBuy when the caller
// has just read it.
void refreshCurrentPriceRow(const QString& pair, const QString& exchange, QString& buy, QString& sell,
                            const QString& currentBuy, const QString* notBuy = nullptr);
