# The open-orders grid's commands in botengine: the window-command scope, the trading thread's park, the commands'
# engine steps and the short-to-long mark.
target_sources(botengine PRIVATE
    services/WindowCommand.cpp
    trading/ManualPark.cpp
    trading/GridCommands.cpp
    trading/ManualStopLossAdd.cpp
    positions/ShortToLong.cpp
)
