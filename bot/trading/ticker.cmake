# The ticker statistics: current prices and their history, the current-price board, price-history questions and
# order look-ups, in botengine.
target_sources(botengine PRIVATE
    services/PriceBoard.cpp
    trading/CurrentPriceRow.cpp
    trading/OrderLookups.cpp
    trading/PriceHistory.cpp
    exchanges/TickerIndex.cpp
    trading/TickerStatistics.cpp
)
