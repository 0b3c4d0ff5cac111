# The settings window's save and the active-exchange choice (botengine).
target_sources(botengine PRIVATE
    settings/SettingsSave.cpp
    settings/ActiveBirzaChoice.cpp
)
