# The pump settings storage and the start of the pump status window (test_engine).
target_sources(test_engine PRIVATE pump/PumpSettingsTest.cpp pump/PumpNowTest.cpp)
