# The settings window's engine side: its fields that other parts read, its link addresses and the closing's
# exchange re-initialisation, in botengine.
target_sources(botengine PRIVATE
    settings/SettingUnitState.cpp
)
