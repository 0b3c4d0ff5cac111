# Tests of the hand end of an active short and the repairs of the short orders window (test_engine).
target_sources(test_engine PRIVATE
    positions/ShortManualEndTest.cpp
    positions/ShortOrderRepairsTest.cpp
)
