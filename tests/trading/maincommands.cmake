# The main window's commands apart from the window and the below-minimum orders' reads and deletes (test_engine).
target_sources(test_engine PRIVATE trading/MainCommandsTest.cpp)
