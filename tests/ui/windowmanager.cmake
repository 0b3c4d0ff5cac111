# Every window of bot and Velmora's under a real window manager (Xvfb + openbox, started by the test program itself): a
# program of its own, as its display is chosen before the application starts.
add_executable(test_windowmanager ui/WindowManagerMain.cpp ui/WindowManagerTest.cpp ui/FramedDisplay.cpp
    exchanges/ReferenceTestFixture.cpp)
target_include_directories(test_windowmanager PRIVATE ui exchanges)
target_link_libraries(test_windowmanager PRIVATE botui velmorawindows enginesupport Qt6::Test GTest::gtest korvex_policy)
target_compile_definitions(test_windowmanager PRIVATE ${KORVEX_TEST_FONTS_DEFINITION})
korvex_suite_tests(test_windowmanager)
