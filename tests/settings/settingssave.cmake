# The settings save and the exchange choice (test_engine).
target_sources(test_engine PRIVATE settings/SettingsSaveTest.cpp)
