# The pair settings window's engine side: its state, rules, filters and the hooks it calls, in botengine.
target_sources(botengine PRIVATE
    settings/PairFilters.cpp
    settings/SeveralPairHooks.cpp
    settings/SeveralPairRules.cpp
    settings/SeveralPairState.cpp
)
# The pair editors' record from their controls with its writes, and the TrailingStop and StopLoss calculator.
target_sources(botengine PRIVATE settings/PairRecordForm.cpp settings/TrailingStopEmulation.cpp)
