# The settings window's engine side: its fields that other parts read, its link addresses and the closing's
# exchange re-initialisation, and its loading from conf.conf, in botengine.
target_sources(botengine PRIVATE
    settings/SettingUnitState.cpp
    settings/SettingUnitLoad.cpp
)
