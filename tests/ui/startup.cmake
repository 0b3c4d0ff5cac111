# The start-up window, the help window and the contact window.
target_sources(test_ui PRIVATE ui/StartupWindowsTest.cpp ui/StartupStepsTest.cpp ui/StartupSequenceTest.cpp)
# The new user's first start: bot itself run as a child in a fresh program folder.
target_sources(test_ui PRIVATE ui/StartupNewUserTest.cpp)
set_source_files_properties(ui/StartupNewUserTest.cpp PROPERTIES
    COMPILE_DEFINITIONS "KORVEX_BOT_FILE=\"$<TARGET_FILE:bot>\";KORVEX_CORE_FILE=\"$<TARGET_FILE:core>\"")
add_dependencies(test_ui bot)
