# Tests of the settings window's engine side (test_engine).
target_sources(test_engine PRIVATE
    settings/SettingUnitStateTest.cpp
    settings/SettingUnitLoadTest.cpp
)
