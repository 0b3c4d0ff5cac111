# Tests of the worker-thread frame and the worker threads.
target_sources(test_engine PRIVATE
    trading/WorkerThreadTest.cpp
    trading/FatalEndTest.cpp
    trading/BalanceBackupThreadsTest.cpp
    trading/ClockThreadTest.cpp
    trading/HousekeepingThreadTest.cpp
    trading/CriticalErrorCountdownTest.cpp
    trading/WorkerThreadModelTest.cpp
    trading/WorkerThreadsControlTest.cpp
)
