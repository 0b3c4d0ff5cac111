# Tests of Start, Stop and exit (test_ui).
