# Tests of the shortladder share (test_engine).
