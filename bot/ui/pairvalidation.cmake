# The pair settings window's checks in front of its save.
target_sources(botui PRIVATE ui/settings/PairCheckDialogs.cpp ui/settings/SeveralPairValidation.cpp)
