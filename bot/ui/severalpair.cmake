# The pair settings window TFormSeveralPair: its controls, grid, loader and filters.
target_sources(botui PRIVATE
    ui/settings/FormSeveralPair.cpp
    ui/settings/SeveralPairControls.cpp
    ui/settings/SeveralPairFilters.cpp
    ui/settings/SeveralPairGridModel.cpp
    ui/settings/SeveralPairLoader.cpp
)
# Saving the pair strategy, the mass-edit picker and the TrailingStop and StopLoss calculator.
target_sources(botui PRIVATE
    ui/settings/FormEmulationTrailingAndStopLoss.cpp
    ui/settings/FormMyTemplate.cpp
    ui/settings/SeveralPairSave.cpp
)
