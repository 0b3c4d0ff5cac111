# The order history's reads, row outcomes and popup commands (botengine).
target_sources(botengine PRIVATE
    trading/OrderHistory.cpp
    trading/MovieQuotes.cpp
    trading/ManualOrderSell.cpp
)
