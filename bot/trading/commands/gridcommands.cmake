# The open-orders grid's commands in botengine: the window-command scope, the trading thread's park, the commands'
# engine steps and the short-to-long mark.
target_sources(botengine PRIVATE
    services/views/WindowCommand.cpp
    trading/commands/ManualPark.cpp
    trading/commands/GridCommands.cpp
    trading/commands/ManualStopLossAdd.cpp
    positions/shorts/ShortToLong.cpp
)
