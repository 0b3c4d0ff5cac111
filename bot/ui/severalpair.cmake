# The pair settings window TFormSeveralPair: its controls, grid, loader and filters.
target_sources(botui PRIVATE
    ui/settings/FormSeveralPair.cpp
    ui/settings/SeveralPairControls.cpp
    ui/settings/SeveralPairFilters.cpp
    ui/settings/SeveralPairGridModel.cpp
    ui/settings/SeveralPairLoader.cpp
)
