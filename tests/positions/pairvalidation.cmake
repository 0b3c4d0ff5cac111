# The checks of a pair strategy before its save, and the StopLoss deposit check (test_engine).
target_sources(test_engine PRIVATE positions/PairValidationTest.cpp)
