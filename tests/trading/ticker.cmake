# Tests of the ticker statistics, the current-price board, the price-history questions and the order look-ups.
target_sources(test_engine PRIVATE
    trading/TickerStatisticsTest.cpp
    trading/OrderLookupsTest.cpp
    trading/PriceHistoryTest.cpp
    trading/CurrentPriceRowTest.cpp
    trading/TickerIndexTest.cpp
)
