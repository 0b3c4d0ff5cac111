# Short close, switch to long and the automatic freeze pass, in botengine.
target_sources(botengine PRIVATE
    positions/shorts/ShortClose.cpp
    positions/FreezePass.cpp
)
