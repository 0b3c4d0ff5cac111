# The end-to-end suite: the whole program against the fake exchange, each test in its own process.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
add_executable(test_e2e
    ui/main.cpp
    e2e/ProgramRoad.cpp
    e2e/TradingRunTest.cpp
    e2e/RunFaultsTest.cpp
    e2e/CrashRestartTest.cpp
    e2e/ShortsTest.cpp
    e2e/EmulationTest.cpp
    e2e/DocumentedAnswersTest.cpp
)
target_link_libraries(test_e2e PRIVATE botui enginesupport Qt6::Test GTest::gtest korvex_policy)
gtest_discover_tests(test_e2e DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
