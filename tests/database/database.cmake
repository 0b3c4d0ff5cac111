# Tests of the local-database layer in test_engine.
