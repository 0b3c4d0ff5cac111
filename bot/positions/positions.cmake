# Stop loss, trailing stop and short positions, in botengine.
target_sources(botengine PRIVATE
    positions/ShortLadder.cpp
    positions/ShortReads.cpp
    positions/ShortRecords.cpp
)
