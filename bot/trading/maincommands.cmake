# The main window's commands apart from the window, the below-minimum orders' window reads and deletes, and the
# day-log menu (botengine).
target_sources(botengine PRIVATE
    database/TextRows.cpp
    services/DayLogs.cpp
    services/WindowDataError.cpp
    trading/MainCommands.cpp
    trading/MinimalOrders.cpp
)
