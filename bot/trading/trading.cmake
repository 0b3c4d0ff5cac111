# The trading engine's bookkeeping: realised deposit, order id strings, order descriptions, stop-loss detaching and
# the order-creation journal, in botengine.
target_sources(botengine PRIVATE
    trading/OrderCreateHistory.cpp
    trading/OrderDescription.cpp
    trading/OrderIdStrings.cpp
    trading/RealisedDepo.cpp
    trading/StopLossBookkeeping.cpp
    trading/BuyPrice.cpp
    trading/MaxProfit.cpp
    trading/OrderMinimal.cpp
    trading/ShortLadderChecks.cpp
    exchanges/OrderTableHooks.cpp
    trading/ManualSell.cpp
)
# Freezing a pair after a loss, in botengine.
target_sources(botengine PRIVATE trading/FreezePair.cpp)
target_sources(botengine PRIVATE trading/StopLossCheck.cpp)
target_sources(botengine PRIVATE trading/TradeHistoryRecords.cpp)
target_sources(botengine PRIVATE trading/OrderBuyParts.cpp)
# History statistics of the history window and the web status page, in botengine.
target_sources(botengine PRIVATE trading/HistoryStatistics.cpp)
# The engine's hooks, installed by the program and by the benchmarks, in botengine.
target_sources(botengine PRIVATE trading/EngineSetup.cpp)
