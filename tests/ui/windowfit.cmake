# Every window of the three programs against the system font and a screen of a set size: a program of its own, as
# its screen is set before the application starts.
add_executable(test_windowfit ui/WindowFitMain.cpp ui/WindowFit.cpp ui/WindowFitTest.cpp
    exchanges/ReferenceTestFixture.cpp)
target_include_directories(test_windowfit PRIVATE ui exchanges)
target_link_libraries(test_windowfit PRIVATE botui velmorawindows ostrellewindows enginesupport Qt6::Test GTest::gtest
    korvex_policy)
target_compile_definitions(test_windowfit PRIVATE ${KORVEX_TEST_FONTS_DEFINITION})
korvex_suite_tests(test_windowfit)
