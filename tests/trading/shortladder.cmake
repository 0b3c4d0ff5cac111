# Tests of the shortladder share (test_engine).
target_sources(test_engine PRIVATE
    trading/ShortLadderStepTest.cpp
)
