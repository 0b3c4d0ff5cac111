# Tests of the pair settings: the strategy record, the text format, its files and the section writer.
target_sources(test_engine PRIVATE
    settings/PairSettingsFormatTest.cpp
    settings/PairSettingsImportTest.cpp
    settings/PairSettingsWriterTest.cpp
)
# The database clearings and the technical-analysis decisions.
target_sources(test_engine PRIVATE
    database/DatabaseClearingTest.cpp
    settings/TechAnalizTest.cpp
)
