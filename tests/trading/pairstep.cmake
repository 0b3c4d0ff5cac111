# Tests of the pairstep share (test_engine).
target_sources(test_engine PRIVATE trading/PairStepTest.cpp)
