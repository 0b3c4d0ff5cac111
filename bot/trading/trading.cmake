# The trading engine's bookkeeping: realised deposit, order id strings, order descriptions, stop-loss detaching and
# the order-creation journal, in botengine.
target_sources(botengine PRIVATE
    trading/ordercreate/OrderCreateHistory.cpp
    trading/ordercreate/OrderDescription.cpp
    trading/ordercreate/OrderIdStrings.cpp
    trading/booking/RealisedDepo.cpp
    trading/booking/StopLossBookkeeping.cpp
    trading/ordercreate/BuyPrice.cpp
    trading/booking/MaxProfit.cpp
    trading/ordercreate/OrderMinimal.cpp
    trading/booking/ShortLadderChecks.cpp
    exchanges/orders/OrderTableHooks.cpp
    trading/commands/ManualSell.cpp
)
# Freezing a pair after a loss, in botengine.
target_sources(botengine PRIVATE trading/booking/FreezePair.cpp)
target_sources(botengine PRIVATE trading/booking/StopLossCheck.cpp)
target_sources(botengine PRIVATE trading/booking/TradeHistoryRecords.cpp)
target_sources(botengine PRIVATE trading/openorders/OrderBuyParts.cpp)
# History statistics of the history window and the web status page, in botengine.
target_sources(botengine PRIVATE trading/history/HistoryStatistics.cpp)
# The engine's hooks, installed by the program and by the benchmarks, in botengine.
target_sources(botengine PRIVATE trading/threads/EngineSetup.cpp)
