# The main window's commands apart from the window, the below-minimum orders' window reads and deletes, and the
# day-log menu (botengine).
target_sources(botengine PRIVATE
    database/accessors/TextRows.cpp
    services/log/DayLogs.cpp
    services/views/WindowDataError.cpp
    trading/commands/MainCommands.cpp
    trading/commands/MinimalOrders.cpp
)
