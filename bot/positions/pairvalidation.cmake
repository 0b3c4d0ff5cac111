# The checks of a pair strategy before its save, and the StopLoss deposit check, in botengine.
target_sources(botengine PRIVATE positions/PairValidation.cpp settings/StopLossDepoCheck.cpp)
