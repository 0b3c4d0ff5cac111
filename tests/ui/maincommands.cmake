# The main window's commands and the below-minimum orders window (test_ui).
target_sources(test_ui PRIVATE ui/HomeCommandsTest.cpp ui/FormOrdersMinimalTest.cpp)
