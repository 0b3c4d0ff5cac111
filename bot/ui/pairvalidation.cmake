# The pair settings window's checks in front of its save.
target_sources(botui PRIVATE ui/settings/pairs/PairCheckDialogs.cpp ui/settings/pairs/SeveralPairValidation.cpp)
