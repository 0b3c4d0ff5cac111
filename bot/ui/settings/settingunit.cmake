# The settings window, split by page (botui).
target_sources(botui PRIVATE
    ui/settings/SettingUnit.cpp
    ui/settings/SettingUnitBuild.cpp
    ui/settings/SettingUnitPageBot.cpp
    ui/settings/SettingUnitPageConnect.cpp
    ui/settings/SettingUnitPageMore.cpp
    ui/settings/SettingUnitRules.cpp
    ui/settings/SettingUnitShow.cpp
    ui/settings/SettingUnitLive.cpp
    ui/settings/SettingUnitLiveStyle.cpp
    ui/settings/WebServerSwitch.cpp
)
# The machine's own address shown for the web status server.
find_package(Qt6 REQUIRED COMPONENTS Network)
target_link_libraries(botui PRIVATE Qt6::Network)
