# Tests of the settings catalogue and its readers (test_engine).
target_sources(test_engine PRIVATE
    settings/SettingsCatalogueTest.cpp
)
