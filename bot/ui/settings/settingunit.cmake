# The settings window, split by page (botui).
target_sources(botui PRIVATE
    ui/settings/SettingUnit.cpp
    ui/settings/SettingUnitBuild.cpp
    ui/settings/SettingUnitPageBot.cpp
    ui/settings/SettingUnitPageConnect.cpp
    ui/settings/SettingUnitPageMore.cpp
)
