#pragma once
// Between the cancel of a position's sell order and its market sale after a stop loss: the bought rows forget
// the cancelled sell order so that the market sale finds them bought and unsold.
// The trading thread (empty thread name) and the pump threads (their band name), each on its own query pair.

#include <QtCore/qstring.h>

// Detaches the bot's ORDERBUY rows of this sell order on the exchange (SELL "Нет", SUMM "", ORDERIDSELL Null)
// and, for a pump order, resets its ORDERBUYPUMP row. Any thread name other than empty or a band name runs
// nothing. A failure is logged (a pump order's to the pump log) and ends the routine.
void StopLossUpdateHystoryOrder(const QString& orderIdSell, const QString& birza, bool isPump,
                                const QString& threadName);
