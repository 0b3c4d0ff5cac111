# The open-orders grid's commands and the manual stop-loss dialog without their widgets (test_engine).
target_sources(test_engine PRIVATE
    trading/GridCommandsTest.cpp
    trading/ManualStopLossAddTest.cpp
)
