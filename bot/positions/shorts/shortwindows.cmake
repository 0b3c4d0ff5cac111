# The hand end of an active short and the repairs of the short orders window, in botengine.
target_sources(botengine PRIVATE
    positions/shorts/ShortManualEnd.cpp
    positions/shorts/ShortOrderRepairs.cpp
)
