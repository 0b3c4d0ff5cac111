# The settings window (test_ui).
target_sources(test_ui PRIVATE ui/SettingUnitTest.cpp ui/SettingUnitLoadTest.cpp)
