# The export and import window, the clearing buttons of the settings window and the technical-analysis view (botui).
target_sources(botui PRIVATE
    ui/settings/pairs/FormSaveLoadSeveralPair.cpp
    ui/settings/FormTechAnaliz.cpp
    ui/settings/SettingUnitClearing.cpp
)
