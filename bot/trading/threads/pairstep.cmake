# The per-pair trading step, in botengine.
target_sources(botengine PRIVATE
    trading/threads/PairStep.cpp
)
