# The open-orders grid's popup menu and the manual stop-loss dialog.
target_sources(botui PRIVATE
    ui/main/OpenOrdersCommands.cpp
    ui/main/ManualStopLossAddForm.cpp
)
