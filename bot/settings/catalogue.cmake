# The catalogue of the settings window's keys with their defaults and readers, in botengine.
target_sources(botengine PRIVATE
    settings/SettingsCatalogue.cpp
)
