# The pair settings: the strategy record, the pair-settings text format, its file writer and reader, and the
# section writer, in botengine.
target_sources(botengine PRIVATE
    settings/PairSettingsFile.cpp
    settings/PairSettingsFormat.cpp
    settings/PairSettingsImport.cpp
    settings/PairSettingsWriter.cpp
    settings/PairStrategy.cpp
)
