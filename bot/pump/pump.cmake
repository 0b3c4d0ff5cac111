# Pump bands, their state, the pump status model and the end of a pump, in botengine.
target_sources(botengine PRIVATE
    pump/ClearActivePump.cpp
    pump/PumpBands.cpp
    pump/PumpStatus.cpp
)
