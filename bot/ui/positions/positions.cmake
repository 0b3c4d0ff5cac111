# The windows of the stop-loss, trailing-stop and short subsystem: sources of its own go here.
target_sources(botui PRIVATE
    ui/positions/ManualEditValues.cpp
    ui/positions/ManualEditWidgets.cpp
    ui/positions/ManualEditSellOrderForm.cpp
    ui/positions/ManualEditStopLossForm.cpp
)
