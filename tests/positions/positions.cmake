# Tests of the short positions' records and ladder arithmetic.
target_sources(test_engine PRIVATE
    positions/ShortLadderTest.cpp
    positions/ShortRecordsTest.cpp
)
