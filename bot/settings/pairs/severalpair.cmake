# The pair settings window's engine side: its state, rules, filters and the hooks it calls, in botengine.
target_sources(botengine PRIVATE
    settings/pairs/PairFilters.cpp
    settings/pairs/SeveralPairHooks.cpp
    settings/pairs/SeveralPairRules.cpp
    settings/pairs/SeveralPairState.cpp
)
# The pair editors' record from their controls with its writes, and the TrailingStop and StopLoss calculator.
target_sources(botengine PRIVATE settings/pairs/PairRecordForm.cpp settings/TrailingStopEmulation.cpp)
