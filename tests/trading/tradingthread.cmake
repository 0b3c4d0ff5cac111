# Tests of the tradingthread share (test_engine).
