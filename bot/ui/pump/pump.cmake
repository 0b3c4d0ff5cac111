# The pump status, pump orders and pump notification windows (botui).
target_sources(botui PRIVATE
    ui/pump/FormPumpNow.cpp
    ui/pump/FormPumpOrder.cpp
    ui/pump/FormPumpSettingsNotification.cpp
)
