# The common kit of the configuration windows (botui).
target_sources(botui PRIVATE
    ui/settings/Controls.cpp
    ui/settings/Dialogs.cpp
    ui/settings/KeyFilters.cpp
    ui/settings/SettingsKit.cpp
)
