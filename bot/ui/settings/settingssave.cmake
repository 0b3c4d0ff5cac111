# The settings window's save and exchange switch, and the active-exchange dialog (botui).
target_sources(botui PRIVATE
    ui/settings/SettingUnitSave.cpp
    ui/settings/FormActiveBirza.cpp
)
