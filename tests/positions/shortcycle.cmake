# Tests of short activation and the short cycle.
target_sources(test_engine PRIVATE
    positions/ShortFixture.cpp
    positions/ShortCycleTest.cpp
    positions/ShortActivationTest.cpp
)
