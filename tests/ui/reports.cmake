# Tests of the history export window and the profit chart window (test_ui).
find_package(Qt6 REQUIRED COMPONENTS Charts)
target_sources(test_ui PRIVATE ui/ReportWindowsTest.cpp)
target_link_libraries(test_ui PRIVATE Qt6::Charts)
