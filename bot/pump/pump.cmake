# The pump state the trading layer reads and ends: pump bands, their state, the status model and the end of a pump.
target_sources(botengine PRIVATE
    trading/pumpstate/ClearActivePump.cpp
    trading/pumpstate/PumpBands.cpp
    trading/pumpstate/PumpStatus.cpp
)
# The pump settings storage and the start of the pump status window, in botengine.
target_sources(botengine PRIVATE
    pump/PumpNow.cpp
    pump/PumpOrders.cpp
    pump/PumpSettings.cpp
)
# The recorder scripts, their stream files and the rise detection, in botengine.
target_sources(botengine PRIVATE
    pump/PumpDetection.cpp
    pump/PumpProcesses.cpp
    pump/PumpScripts.cpp
    pump/PumpStreams.cpp
)
# The pump settings window's rules and save, and the pump ignore lists, in botengine.
target_sources(botengine PRIVATE
    pump/PumpBlackList.cpp
    pump/PumpSettingsSave.cpp
)
# The pump trade step of a band thread, in botengine.
target_sources(botengine PRIVATE
    pump/PumpHeld.cpp
    pump/PumpTrade.cpp
)
# The books of a band's pump orders, in botengine.
target_sources(botengine PRIVATE
    pump/PumpBooking.cpp
)
# The pump start, the band threads and their holder, in botengine.
target_sources(botengine PRIVATE
    pump/PumpStart.cpp
    pump/PumpThreads.cpp
)
