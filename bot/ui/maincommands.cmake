# The main window's commands and the below-minimum orders window (botui).
target_sources(botui PRIVATE
    ui/main/HomeCommands.cpp
    ui/orders/FormOrdersMinimal.cpp
)
