# Tests of Start, Stop and exit (test_ui).
target_sources(test_ui PRIVATE
    ui/StartStopTest.cpp
    ui/HomeExitTest.cpp
)
