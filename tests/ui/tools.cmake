# The windows of the companion tools in test_ui.
target_sources(test_ui PRIVATE ui/tools/VelmoraWindowsTest.cpp ui/tools/OstrelleWindowTest.cpp)
target_link_libraries(test_ui PRIVATE velmorawindows ostrellewindows)
