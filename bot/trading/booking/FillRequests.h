#pragma once
// The order-state request of the fill check and the fill booking, resent after failures while the engine runs,
// the stop that ends every wait of those routines, whether the pass's open-order list still holds an EXMO order, and
// whether the pass's read brought that list. The trading thread (exmoListed: any thread).

#include <QtCore/qstring.h>

#include <cstdint>
#include <optional>

namespace fills {

// The engine stopped (BotRunning clear) or a manual action parked it (MarketSellEnabled set).
bool stopRequested();

// GetOrderTrade of the order, asked again after a failed try (logged, SpeedDelay, counted in CountErrorAPI, at most
// CountRepeatAPI tries). The stop is asked before every try; with `pauseBeforeEach` each try also waits SpeedDelay
// first. None when the stop fired before an answer came; after the last failed try, the (empty) answer of that try.
std::optional<QString> askOrderTrade(const QString& orderId, const QString& pair, const QString& birza,
                                     bool pauseBeforeEach);

// Whether the pass's open-order list (the grid SG as the pass last read it) lists the EXMO order `orderId` of `pair`
// ("BASE/QUOTE"). EXMO answers order_trades of an open order without trades with its "Error 50304", pass after
// pass, and a listed order may still trade: its trades are asked once the list drops it. False on other exchanges
// and for a virtual order (the book answers it without a request).
bool exmoListed(QStringView birza, const QString& orderId, const QString& pair);

// Taken just before a pass reads the exchange's open orders: fresh() tells whether that read brought the grid a list
// of its own (the read's last request, the thread's last, answered; the grid written since). A failed read leaves
// the grid as an earlier pass wrote it, and an order it lists may have left the book meanwhile. The calling thread.
class ListRead
{
public:
    ListRead();
    bool fresh() const;

private:
    std::uint64_t m_revision;
};

} // namespace fills
