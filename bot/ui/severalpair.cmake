# The pair settings window TFormSeveralPair: its controls, grid, loader and filters.
target_sources(botui PRIVATE
    ui/settings/pairs/FormSeveralPair.cpp
    ui/settings/pairs/SeveralPairControls.cpp
    ui/settings/pairs/SeveralPairFilters.cpp
    ui/settings/pairs/SeveralPairGridModel.cpp
    ui/settings/pairs/SeveralPairLoader.cpp
)
# Saving the pair strategy, the mass-edit picker and the TrailingStop and StopLoss calculator.
target_sources(botui PRIVATE
    ui/settings/FormEmulationTrailingAndStopLoss.cpp
    ui/settings/FormMyTemplate.cpp
    ui/settings/pairs/SeveralPairSave.cpp
)
