# The pump status, pump orders and pump notification windows (botui).
target_sources(botui PRIVATE
    ui/pump/FormPumpNow.cpp
    ui/pump/FormPumpOrder.cpp
    ui/pump/FormPumpSettingsNotification.cpp
)
# The pump settings window and the pump ignore-list window (botui).
target_sources(botui PRIVATE
    ui/pump/FormPumpSettings.cpp
    ui/pump/FormPumpSettingsBlackList.cpp
    ui/pump/PairListControls.cpp
    ui/pump/PumpGroupPage.cpp
)
