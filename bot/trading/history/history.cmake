# The order history's reads, row outcomes and popup commands (botengine).
target_sources(botengine PRIVATE
    trading/history/OrderHistory.cpp
    trading/commands/MovieQuotes.cpp
    trading/commands/ManualOrderSell.cpp
)
