#pragma once
// The order-state request of the fill check and the fill booking, resent after failures while the engine runs,
// and the stop that ends every wait of those routines. The trading thread.

#include <QtCore/qstring.h>

#include <optional>

namespace fills {

// The engine stopped (BotRunning clear) or a manual action parked it (MarketSellEnabled set).
bool stopRequested();

// GetOrderTrade of the order, asked again after a failed try (logged, SpeedDelay, counted in CountErrorAPI, at most
// CountRepeatAPI tries). The stop is asked before every try; with `pauseBeforeEach` each try also waits SpeedDelay
// first. None when the stop fired before an answer came; after the last failed try, the (empty) answer of that try.
std::optional<QString> askOrderTrade(const QString& orderId, const QString& pair, const QString& birza,
                                     bool pauseBeforeEach);

} // namespace fills
