# The pair settings: the strategy record, the pair-settings text format, its file writer and reader, and the
# section writer, in botengine.
target_sources(botengine PRIVATE
    settings/pairs/PairSettingsFile.cpp
    settings/pairs/PairSettingsFormat.cpp
    settings/pairs/PairSettingsImport.cpp
    settings/pairs/PairSettingsWriter.cpp
    settings/pairs/PairStrategy.cpp
)
