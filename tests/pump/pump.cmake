# Tests of the pump bands and the end of a pump, in test_engine.
target_sources(test_engine PRIVATE
    pump/ClearActivePumpTest.cpp
    pump/PumpBandsTest.cpp
)
# The recorder scripts, the stream readers and the rise detection (test_engine).
target_sources(test_engine PRIVATE pump/PumpDetectionTest.cpp pump/PumpScriptsTest.cpp pump/PumpStreamsTest.cpp)
# Real recorders against a websocket stream of the test's own; they run alone (tests/CMakeLists.txt), since the death
# tests that stop the program end every recorder process by name.
target_sources(enginesupport PRIVATE support/FakeMarketStream.cpp)
target_sources(test_engine PRIVATE pump/PumpRecorderTest.cpp)
# The pump settings window's rules and save, and the pump ignore lists (test_engine).
target_sources(test_engine PRIVATE pump/PumpSettingsSaveTest.cpp pump/PumpBlackListTest.cpp)
# The books of a band's pump orders (test_engine).
target_sources(test_engine PRIVATE pump/PumpBookingTest.cpp)
# One pass of a band's trade step against the fake exchange (test_engine).
target_sources(test_engine PRIVATE pump/PumpTradeTest.cpp)
# The pump start, the band threads' loop and the stop (test_engine); PumpThreadLoop and PumpStop start and kill
# recorders by name and run alone.
target_sources(test_engine PRIVATE pump/PumpThreadsTest.cpp)
