# The settings window (test_ui).
target_sources(test_ui PRIVATE ui/SettingUnitTest.cpp ui/SettingUnitLoadTest.cpp ui/SettingUnitLiveTest.cpp
    ui/ChildWindowsTest.cpp)
# The export and import window, the clearings of the settings window and the technical-analysis view (test_ui).
target_sources(test_ui PRIVATE
    ui/DbToolsTest.cpp
    ui/FormSaveLoadSeveralPairTest.cpp
)
