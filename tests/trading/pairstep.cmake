# Tests of the pairstep share (test_engine).
