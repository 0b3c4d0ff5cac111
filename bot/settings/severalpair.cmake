# The pair settings window's engine side: its state, rules, filters and the hooks it calls, in botengine.
target_sources(botengine PRIVATE
    settings/PairFilters.cpp
    settings/SeveralPairHooks.cpp
    settings/SeveralPairRules.cpp
    settings/SeveralPairState.cpp
)
