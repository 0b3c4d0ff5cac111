# The settings window's save and exchange switch, and the active-exchange dialog (test_ui).
target_sources(test_ui PRIVATE ui/SettingUnitSaveTest.cpp)
