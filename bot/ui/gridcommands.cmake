# The open-orders grid's popup menu and the manual stop-loss dialog.
target_sources(botui PRIVATE
    ui/orders/OpenOrdersCommands.cpp
    ui/orders/ManualStopLossAddForm.cpp
)
