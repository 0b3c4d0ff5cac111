# The pump status, pump orders and pump notification windows (test_ui).
target_sources(test_ui PRIVATE ui/PumpWindowsTest.cpp)
# The pump settings window and the pump ignore-list window (test_ui).
target_sources(test_ui PRIVATE ui/PumpSettingsWindowTest.cpp)
