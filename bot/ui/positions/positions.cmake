# The windows of the stop-loss, trailing-stop and short subsystem: sources of its own go here.
target_sources(botui PRIVATE
    ui/positions/ManualEditValues.cpp
    ui/positions/ManualEditWidgets.cpp
    ui/positions/ManualEditSellOrderForm.cpp
    ui/positions/ManualEditStopLossForm.cpp
)
# The short calculator and its ladder table, and the pair window's trailing-stop hints.
target_sources(botui PRIVATE
    ui/positions/FormShortEmulation.cpp
    ui/positions/FormShortRachetEmulation.cpp
    ui/settings/TrailingStopView.cpp
)
