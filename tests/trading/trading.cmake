# Tests of the trading engine's bookkeeping routines.
target_sources(test_engine PRIVATE
    trading/OrderCreateHistoryTest.cpp
    trading/OrderDescriptionTest.cpp
    trading/OrderIdStringsTest.cpp
    trading/RealisedDepoTest.cpp
    trading/StopLossBookkeepingTest.cpp
    trading/BuyPriceTest.cpp
    trading/MaxProfitTest.cpp
    trading/OrderMinimalTest.cpp
    trading/ShortLadderChecksTest.cpp
    trading/ManualSellTest.cpp
)
target_sources(test_engine PRIVATE trading/FreezePairTest.cpp)
target_sources(test_engine PRIVATE trading/StopLossCheckTest.cpp)
target_sources(test_engine PRIVATE trading/TradeHistoryRecordsTest.cpp)
target_sources(test_engine PRIVATE trading/OrderBuyPartsTest.cpp)
target_sources(test_engine PRIVATE trading/HistoryStatisticsTest.cpp)
