# The short activation and ladder step of the trading run, in botengine.
target_sources(botengine PRIVATE
    trading/booking/ShortLadderStep.cpp
)
