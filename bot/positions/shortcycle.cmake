# Short activation and the short cycle, in botengine.
target_sources(botengine PRIVATE
    positions/ShortCycle.cpp
    positions/ShortSteps.cpp
    positions/ShortActivation.cpp
)
