# test_tools: the logic of the companion tools (their windows are tested in test_ui).
add_executable(test_tools
    tools/main.cpp
    tools/VelmoraSettingsTest.cpp
    tools/VelmoraSitesTest.cpp
    tools/VelmoraCheckTest.cpp
    tools/OstrelleTest.cpp
    services/http/HttpTestFixture.cpp
)
target_include_directories(test_tools PRIVATE services/http)
target_link_libraries(test_tools PRIVATE velmoralogic ostrellelogic enginesupport GTest::gtest korvex_policy)
korvex_suite_tests(test_tools)
