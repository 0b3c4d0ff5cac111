# The end-to-end suite: the whole program against the fake exchange, each test in its own process.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
add_executable(test_e2e
    ui/main.cpp
    e2e/ProgramRoad.cpp
    e2e/TradingRunTest.cpp
    e2e/RunFaultsTest.cpp
    e2e/CrashRestartTest.cpp
    e2e/CleanEndTest.cpp
    e2e/ShortsTest.cpp
    e2e/EmulationTest.cpp
    e2e/DocumentedAnswersTest.cpp
)
# A new user's first hour through the windows.
target_sources(test_e2e PRIVATE e2e/FirstHourTest.cpp)
# The start-up's check of the exchange: the window thread free meanwhile, a first start out of reach in one box.
target_sources(test_e2e PRIVATE e2e/StartupExchangeCheckTest.cpp)
# The main window's buttons on the road.
target_sources(test_e2e PRIVATE e2e/MainWindowCommandsTest.cpp)
# The open-orders tab and the order-count line while a buy fills and its sell is placed.
target_sources(test_e2e PRIVATE e2e/OpenOrdersGridRoadTest.cpp)
target_link_libraries(test_e2e PRIVATE botui enginesupport Qt6::Test GTest::gtest korvex_policy)
# The windows of the roads use the tests' own fonts, as the window tests do (TestFonts.h).
target_compile_definitions(test_e2e PRIVATE ${KORVEX_TEST_FONTS_DEFINITION})
korvex_suite_tests(test_e2e EACH TIMEOUT 600)
# The pump strategy on the road: recorders against a market stream of the test's own (run alone: tests/CMakeLists.txt).
target_sources(test_e2e PRIVATE e2e/PumpStrategyTest.cpp)
# The program tried from outside through its windows: scripts/try-as-shipped.sh lays out this tree's program, starts
# the fake exchange as its own process and a screen with a window manager (built in the trial tree, the Release one).
target_sources(test_e2e PRIVATE e2e/RoadThroughTheWindowsTest.cpp)
set_property(SOURCE e2e/RoadThroughTheWindowsTest.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    KORVEX_SOURCE_ROOT="${PROJECT_SOURCE_DIR}" KORVEX_BUILD_TREE="${PROJECT_BINARY_DIR}")
# What the script lays out and starts: the fake exchange's process and the base database's maker.
add_dependencies(test_e2e fake_exchange basedb bot Velmora Ostrelle)
