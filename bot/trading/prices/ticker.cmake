# The ticker statistics: current prices and their history, the current-price board, price-history questions and
# order look-ups, in botengine.
target_sources(botengine PRIVATE
    services/views/PriceBoard.cpp
    trading/prices/CurrentPriceRow.cpp
    trading/openorders/OrderLookups.cpp
    trading/prices/PriceHistory.cpp
    exchanges/TickerIndex.cpp
    trading/prices/TickerStatistics.cpp
)
