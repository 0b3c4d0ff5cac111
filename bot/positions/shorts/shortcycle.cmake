# Short activation and the short cycle, in botengine.
target_sources(botengine PRIVATE
    positions/shorts/ShortCycle.cpp
    positions/shorts/ShortSteps.cpp
    positions/shorts/ShortActivation.cpp
)
