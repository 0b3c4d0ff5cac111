# The start-up window, the help window and the contact window.
target_sources(test_ui PRIVATE ui/StartupWindowsTest.cpp ui/StartupStepsTest.cpp ui/StartupSequenceTest.cpp)
