# Tests of the pair settings: the strategy record, the text format, its files and the section writer.
target_sources(test_engine PRIVATE
    settings/PairSettingsFormatTest.cpp
    settings/PairSettingsImportTest.cpp
    settings/PairSettingsWriterTest.cpp
)
