# Tests of the HTTP request layer in test_engine.
