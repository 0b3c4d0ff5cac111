# Tests of the pump bands and the end of a pump, in test_engine.
target_sources(test_engine PRIVATE
    pump/ClearActivePumpTest.cpp
    pump/PumpBandsTest.cpp
)
# The pump settings window's rules and save, and the pump ignore lists (test_engine).
target_sources(test_engine PRIVATE pump/PumpSettingsSaveTest.cpp pump/PumpBlackListTest.cpp)
